#include "servers/serverwindowlauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "core/ipv4.h"

namespace {

QString ProgramFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("zerv-servers.exe");
#else
    return QStringLiteral("zerv-servers");
#endif
}

}  // namespace

QString ServerWindowProgram() {
    const QFileInfo beside(
        QDir(QCoreApplication::applicationDirPath()).filePath(ProgramFileName()));
    if (beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("zerv-servers"));
}

bool OpenServerWindow(const QString& address) {
    const QString program = ServerWindowProgram();
    if (program.isEmpty()) {
        return false;
    }
    QStringList arguments;
    // Only a well-formed address is handed on, and as an argument of its own (no shell).
    if (const std::optional<quint32> parsed = ParseIPv4(address.trimmed())) {
        arguments << QStringLiteral("--server") << IPv4Text(*parsed);
    }
    return QProcess::startDetached(program, arguments);
}

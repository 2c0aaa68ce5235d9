#include "shell/serverwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString ServerWindowProgram() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("zerv-servers.exe");
#else
    const QString name = QStringLiteral("zerv-servers");
#endif
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(beside).isExecutable()) {
        return beside;
    }
    // The build tree keeps the programs of tools/ and servers/ in folders of their own.
    for (const QString& folder : {QStringLiteral("servers"), QStringLiteral("tools")}) {
        const QString built =
            QDir(QCoreApplication::applicationDirPath()).filePath(folder + QLatin1Char('/') + name);
        if (QFileInfo(built).isExecutable()) {
            return built;
        }
    }
    return QStandardPaths::findExecutable(name);
}

}  // namespace

bool OpenServerWindow(const QString& address) {
    const QString program = ServerWindowProgram();
    if (program.isEmpty()) {
        return false;
    }
    QStringList arguments;
    if (!address.isEmpty()) {
        // Passed as one argument of its own; no shell ever sees it.
        arguments << QStringLiteral("--server") << address;
    }
    return QProcess::startDetached(program, arguments);
}

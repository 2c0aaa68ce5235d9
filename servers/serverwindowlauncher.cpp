/*
 * Finds the zerv-servers program, builds its command line from an address and a window frame, and
 * starts it as a process of its own.
 */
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
    // A folder of that name, or a file without execute permission, is passed over and the search
    // goes on to PATH.
    if (beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath();
    }
    // The name goes without ".exe" on Windows too, where findExecutable tries the usual suffixes
    // itself.
    return QStandardPaths::findExecutable(QStringLiteral("zerv-servers"));
}

QStringList ServerWindowArguments(const QString& address, const std::optional<QRect>& beside) {
    QStringList arguments;
    // Only a well-formed address is handed on, and as an argument of its own (no shell).
    if (const std::optional<quint32> parsed = ParseIPv4(address.trimmed())) {
        arguments << QStringLiteral("--server") << IPv4Text(*parsed);
    }
    // A rectangle without width or height counts as none; one at 10,20 sized 300 by 200 gives
    // "10,20,300,200".
    if (beside && beside->isValid()) {
        arguments << QStringLiteral("--beside")
                  << QStringLiteral("%1,%2,%3,%4")
                         .arg(beside->x())
                         .arg(beside->y())
                         .arg(beside->width())
                         .arg(beside->height());
    }
    return arguments;
}

bool OpenServerWindow(const QString& address, const std::optional<QRect>& beside) {
    const QString program = ServerWindowProgram();
    if (program.isEmpty()) {
        return false;
    }
    return QProcess::startDetached(program, ServerWindowArguments(address, beside));
}

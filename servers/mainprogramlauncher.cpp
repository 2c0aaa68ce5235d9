/*
 * Finds the zerv program and starts it detached with the hosts to add. AddToMainHostList builds
 * the arguments and looks up the program, and starts nothing if either comes back empty.
 */
#include "servers/mainprogramlauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/ipv4.h"

namespace {

QString ProgramFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("zerv.exe");
#else
    return QStringLiteral("zerv");
#endif
}

}  // namespace

QString MainProgram() {
    const QFileInfo beside(
        QDir(QCoreApplication::applicationDirPath()).filePath(ProgramFileName()));
    // A directory can count as executable too, so isFile() is needed to pass over one of that
    // name.
    if (beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("zerv"));
}

QStringList AddHostArguments(const QStringList& addresses) {
    QStringList arguments;
    QStringList added;
    // Only well-formed addresses are handed on, each as an argument of its own (no shell).
    for (const QString& text : addresses) {
        const std::optional<quint32> address = ParseIPv4(text.trimmed());
        if (!address) {
            continue;
        }
        const QString dotted = IPv4Text(*address);
        if (!added.contains(dotted)) {
            added << dotted;
            arguments << QStringLiteral("--add-host") << dotted;
        }
    }
    return arguments;
}

bool AddToMainHostList(const QStringList& addresses) {
    const QStringList arguments = AddHostArguments(addresses);
    const QString program = MainProgram();
    if (arguments.isEmpty() || program.isEmpty()) {
        return false;
    }
    return QProcess::startDetached(program, arguments);
}

#include "tools/commandline.h"

#include "sources/programversion.h"

// Last, so that its macros reach no other header.
#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>
#endif

QString HelpText(const QCommandLineParser& parser, const QString& name, const QString& epilogue) {
    QString text = parser.helpText();
    // "Usage: <path as started> [options]...": the path becomes the name.
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        const qsizetype end = text.indexOf(u' ', usage.size());
        if (end > 0) {
            text.replace(usage.size(), end - usage.size(), name);
        }
    }
    return text + u'\n' + epilogue;
}

QString VersionText(const QString& name) {
    return QStringLiteral("%1 (Quellin) %2\n").arg(name, QString::fromLatin1(kProgramVersionText));
}

void WriteToParentConsole() {
#ifdef Q_OS_WIN
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        if (std::freopen("CONOUT$", "w", stdout) == nullptr) {
            return;
        }
    }
#endif
}

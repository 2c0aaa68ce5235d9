// Autostart on XDG desktops: a desktop entry in $XDG_CONFIG_HOME/autostart, which the desktop
// session runs at logon.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/autostart.h"
#include "core/textfile.h"

namespace {

QString AutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString EntryPath() {
    return AutostartFolder() + QStringLiteral("/quellin.desktop");
}

// One argument of an Exec line: in double quotes, with '"', '`', '$' and '\' each preceded by a
// backslash. A '%' would start a field code, so a literal one is written "%%".
QString QuotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            quoted += u'%';
        }
        quoted += c;
    }
    return quoted + u'"';
}

// A value of the desktop entry's string type: a backslash, a line end and a tab are written as
// escape sequences. Readers undo this before they undo the quoting of Exec's arguments.
QString EscapedStringValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (c == u'\r') {
            escaped += QStringLiteral("\\r");
        } else if (c == u'\t') {
            escaped += QStringLiteral("\\t");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QByteArray DesktopEntry(const QString& executablePath) {
    const QString exec = EscapedStringValue(QuotedExecArgument(executablePath) + " hide");
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Quellin\n"
                              "Comment=Finds running Airfix Dogfighter servers\n"
                              "Exec=%1\n"
                              "Icon=quellin\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    return entry.toUtf8();
}

}  // namespace

namespace Autostart {

void Enable(const QString& executablePath) {
    if (!QDir().mkpath(AutostartFolder())) {
        throw AutostartError();
    }
    try {
        WriteFileAtomically(EntryPath(), DesktopEntry(executablePath));
    } catch (const FileError&) {
        throw AutostartError();
    }
}

void Disable() {
    const QString path = EntryPath();
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink()) {
        return;
    }
    if (!QFile::remove(path)) {
        throw AutostartError();
    }
}

}  // namespace Autostart

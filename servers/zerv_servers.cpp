// zerv-servers: the server window, "Quellin Servers". Reads the history Quellin keeps of every
// pass and shows every server seen, with charts of when people play.
//
// Exit status: 0 when the window was closed, 2 on bad usage.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTextStream>
#include <optional>

#include "core/displaytext.h"
#include "core/ipv4.h"
#include "history/historypaths.h"
#include "history/passrecord.h"
#include "servers/serverwindow.h"
#include "sources/programversion.h"

namespace {

constexpr int kExitUsage = 2;

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-servers", text);
}

void SetNames() {
    QCoreApplication::setApplicationName(QStringLiteral("zerv-servers"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quellin"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersionText));
}

// What the command line asks for, or the exit status when it asks for no window.
struct Arguments {
    ServerWindowOptions options;
    std::optional<int> exitStatus;
};

// Reads the command line with a core application only, so --help, --version and bad usage
// need no display.
Arguments ReadArguments(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    SetNames();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        Tr("The server window of Quellin: every server its history has seen, with charts of "
           "players over time and by hour of the week.\n\n"
           "Keys: Ctrl+F filter, Ctrl+C copy the address, Ctrl+Shift+C copy \"address: name\", "
           "Space or Ctrl+D favourite, Ctrl+1/2/3 chart period, F5 read again, Ctrl+W close."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption db(QStringLiteral("db"),
                                Tr("Use the history database FILE (default: %1).")
                                    .arg(QStringLiteral("history.sqlite in Quellin's data folder")),
                                QStringLiteral("FILE"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    Tr("Select the server at ADDRESS (IPv4) at start."),
                                    QStringLiteral("ADDRESS"));
    parser.addOptions({db, server});
    // Qt's own options (-platform, -geometry, ...) are taken by QApplication later.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    Arguments result;
    const auto usage = [&result](const QString& message) {
        QTextStream(stderr) << "zerv-servers: " << EscapeControlCharacters(message) << Qt::endl;
        result.exitStatus = kExitUsage;
        return result;
    };
    if (!parser.parse(QCoreApplication::arguments())) {
        // Unknown options may be Qt's own, for the window system.
        const QStringList unknown = parser.unknownOptionNames();
        static const QStringList qtOptions = {
            QStringLiteral("platform"),   QStringLiteral("geometry"),
            QStringLiteral("display"),    QStringLiteral("style"),
            QStringLiteral("stylesheet"), QStringLiteral("qwindowgeometry"),
            QStringLiteral("reverse"),    QStringLiteral("qwindowtitle")};
        for (const QString& name : unknown) {
            if (!qtOptions.contains(name)) {
                return usage(parser.errorText());
            }
        }
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }
    result.options.databasePath = parser.isSet(db) ? parser.value(db) : HistoryDatabasePath();
    if (parser.isSet(server)) {
        result.options.selectServer = ParseIPv4(parser.value(server).trimmed());
        if (!result.options.selectServer) {
            return usage(Tr("--server takes an IPv4 address such as 192.0.2.1"));
        }
    }
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    Arguments arguments = ReadArguments(argc, argv);
    if (arguments.exitStatus) {
        return *arguments.exitStatus;
    }
    QApplication app(argc, argv);
    SetNames();
    QApplication::setDesktopFileName(QStringLiteral("quellin-servers"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/quellin-16.png"));
    icon.addFile(QStringLiteral(":/icons/quellin-32.png"));
    QApplication::setWindowIcon(icon);
    ServerWindow window(std::move(arguments.options));
    window.show();
    return QApplication::exec();
}

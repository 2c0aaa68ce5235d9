// zerv-servers: the server window, "Quellin Servers". Reads the history Quellin keeps of every
// pass and shows every server seen, with charts of when people play. One window per user: a later
// start hands over to the running window and ends.
//
// Exit status: 0 when the window was closed or a running window took the start over, 2 on bad
// usage.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <array>
#include <optional>

#include "app/singleinstance.h"
#include "core/configpaths.h"
#include "core/displaytext.h"
#include "core/ipv4.h"
#include "history/historypaths.h"
#include "servers/serverwindow.h"
#include "servers/serverwindowinstance.h"
#include "sources/programversion.h"
#include "tools/commandline.h"
#include "ui/programicon.h"
#include "ui/uifont.h"

namespace {

// "X,Y,W,H": four whole numbers, the width and height above zero; nothing otherwise.
std::optional<QRect> ParseFrame(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<int, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[static_cast<qsizetype>(i)].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    const QRect frame(numbers[0], numbers[1], numbers[2], numbers[3]);
    return frame.isValid() ? std::optional<QRect>(frame) : std::nullopt;
}

constexpr int kExitUsage = 2;

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-servers", text);
}

const QString kProgramName = QStringLiteral("zerv-servers");

QString ExitStatusHelp() {
    return Tr(
        "Exit status:\n"
        "  0  the window was closed, or a running server window took the start over\n"
        "  2  bad usage\n");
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
        Tr("The server window of Quellin, \"Quellin Servers\": every server its history has\n"
           "seen, with charts of players over time and by hour of the week. A server that\n"
           "did not answer the latest pass that asked it is shown as offline. One window\n"
           "per user: a later start brings the running window forward (selecting the\n"
           "server of --server) and ends. The window keeps its place, sort, filters and\n"
           "charts in the section [servers] of Quellin's settings file.\n\n"
           "Keys:\n"
           "  Ctrl+F         filter\n"
           "  Ctrl+C         copy the selected server's address\n"
           "  Ctrl+Shift+C   copy \"address: name\"\n"
           "  Space, Ctrl+D  mark or unmark the selected server as a favourite\n"
           "  Ctrl+1/2/3     charts of the last 24 hours, 7 days, 30 days\n"
           "  F5             read the history again\n"
           "  Ctrl+N         notifications\n"
           "  Ctrl+,         settings\n"
           "  Ctrl+L         search the LAN for servers, to add to Quellin's host list\n"
           "  Ctrl+W         close\n"
           "  Tab            walk the filter, check boxes, table and chart choices\n"
           "  Alt+letter     the control of a caption's underlined letter"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  Tr("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     Tr("Show the version and exit."));
    parser.addOptions({help, version});
    const QCommandLineOption db(QStringLiteral("db"),
                                Tr("Use the history database FILE (default: %1).")
                                    .arg(QStringLiteral("history.sqlite in Quellin's data folder")),
                                QStringLiteral("FILE"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    Tr("Select the server at ADDRESS (IPv4) at start."),
                                    QStringLiteral("ADDRESS"));
    const QCommandLineOption beside(
        QStringLiteral("beside"),
        Tr("Open beside the window whose frame is at X,Y, W wide and H high (a first start)."),
        QStringLiteral("X,Y,W,H"));
    parser.addOptions({db, server, beside});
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
    if (parser.isSet(help) || parser.isSet(version)) {
        WriteToParentConsole();
        QTextStream(stdout) << (parser.isSet(help)
                                    ? HelpText(parser, kProgramName, ExitStatusHelp())
                                    : VersionText(kProgramName));
        result.exitStatus = 0;
        return result;
    }
    result.options.databasePath = parser.isSet(db) ? parser.value(db) : HistoryDatabasePath();
    if (parser.isSet(server)) {
        result.options.selectServer = ParseIPv4(parser.value(server).trimmed());
        if (!result.options.selectServer) {
            return usage(Tr("--server takes an IPv4 address such as 192.0.2.1"));
        }
    }
    if (parser.isSet(beside)) {
        result.options.besideWindow = ParseFrame(parser.value(beside));
        if (!result.options.besideWindow) {
            return usage(Tr("--beside takes four whole numbers X,Y,W,H"));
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
    QApplication::setWindowIcon(ProgramIcon());
    // The main window's typeface at the system's text size: the window, its dialogs and the
    // chart pictures drawn for it (Windows has no sans-serif default that Qt finds by itself).
    QApplication::setFont(InterfaceFontLike(QApplication::font()));

    // One window per user: a running one takes this start over (and its server) instead.
    SingleInstance instance(ConfigFolder(), kServerWindowInstanceName);
    if (instance.Claim(true, ServerWindowRequest(arguments.options.selectServer)) ==
        SingleInstance::Start::HandedOver) {
        return 0;
    }
    ServerWindow window(std::move(arguments.options));
    FollowLaterStarts(instance, window);
    window.show();
    if (!instance.Problem().isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &instance] {
            // The text names files of the user's folders: read literally.
            QMessageBox box(QMessageBox::Warning, window.windowTitle(), instance.Problem(),
                            QMessageBox::Ok, &window);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
    }
    return QApplication::exec();
}

// zerv-emulator: a stand-in game server. It answers the scan's query on UDP with a reply built
// from its options, so the scanner can be tried without the game.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "sources/programversion.h"
#include "tools/commandline.h"
#include "tools/emulator/serveremulator.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-emulator", text);
}

// Returns the exit status, so main can report and leave in one statement. Every failure shares
// status 2, as ExitStatusHelp tells the user.
int Fail(const QString& message) {
    QTextStream(stderr) << "zerv-emulator: " << message << Qt::endl;
    return 2;
}

QString ExitStatusHelp() {
    return Tr(
        "It answers until it is stopped (Ctrl+C).\n\n"
        "Exit status:\n"
        "  0  --help or --version\n"
        "  2  bad usage, or the address and port could not be listened on\n");
}

// `value` is written even when the text is refused: "300" stores 44 (300 - 256) and "abc" stores
// 0, both with false returned. Callers must not use it then.
bool ToByte(const QString& text, quint8& value) {
    bool ok = false;
    const uint number = text.toUInt(&ok);
    value = static_cast<quint8>(number);
    return ok && number <= 255;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerv-emulator"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersionText));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        Tr("Answers the Airfix Dogfighter server query like a game server, to try Quellin "
           "without the game."));
    // Help and version are plain options here: parse() does not act on them, so the isSet checks
    // below print the text, with the exit statuses added to the help.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  Tr("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     Tr("Show the version and exit."));
    // With the default address, only programs on the same machine can reach the emulator.
    const QCommandLineOption bind(
        QStringLiteral("bind"),
        Tr("Address to listen on; 0.0.0.0 answers on every IPv4 address of the machine, "
           "broadcasts to its networks included."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), Tr("UDP port."), QStringLiteral("port"),
                                  QString::number(kGameServerPort));
    const QCommandLineOption name(QStringLiteral("name"), Tr("Server name."),
                                  QStringLiteral("text"), QStringLiteral("Quellin test server"));
    const QCommandLineOption mode(QStringLiteral("mode"), Tr("Game mode."), QStringLiteral("text"),
                                  QStringLiteral("Dogfight"));
    const QCommandLineOption level(QStringLiteral("level"), Tr("Level."), QStringLiteral("text"),
                                   QStringLiteral("Canyon"));
    const QCommandLineOption players(QStringLiteral("players"), Tr("Players (0-255)."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption maxPlayers(QStringLiteral("max-players"),
                                        Tr("Maximum players (0-255)."), QStringLiteral("n"),
                                        QStringLiteral("8"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"),
                                   Tr("Answer this many milliseconds late."), QStringLiteral("ms"),
                                   QStringLiteral("0"));
    parser.addOptions({help, version, bind, port, name, mode, level, players, maxPlayers, delay});
    // parse() leaves the error to the caller, where process() would print it and exit with status
    // 1; this way bad usage ends with status 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        return Fail(parser.errorText());
    }
    // Help and version come before the values are checked, so "--help --port x" still shows the
    // help.
    if (parser.isSet(help)) {
        QTextStream(stdout) << HelpText(parser, QStringLiteral("zerv-emulator"), ExitStatusHelp());
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << VersionText(QStringLiteral("zerv-emulator"));
        return 0;
    }

    // QHostAddress does not look up names: "localhost" gives a null address and is refused like
    // any other text that is no IP address.
    const QHostAddress address(parser.value(bind));
    if (address.isNull()) {
        return Fail(Tr("not an IP address: %1").arg(parser.value(bind)));
    }
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    bool delayOk = false;
    const int delayMs = parser.value(delay).toInt(&delayOk);
    // Both player counts start at 0 and are filled in by the ToByte calls in the check below, so
    // the content is complete only once that check has passed.
    ReplyContent content{parser.value(name), parser.value(mode), parser.value(level), 0, 0};
    // A text that is no number leaves its flag false. Port 0 is a valid number but refused,
    // because to the system it means any free port, which a scanner would not know to ask.
    if (!portOk || portNumber == 0 || portNumber > 65535 || !delayOk || delayMs < 0 ||
        !ToByte(parser.value(players), content.Players) ||
        !ToByte(parser.value(maxPlayers), content.MaxPlayers)) {
        return Fail(Tr("bad option value; see --help"));
    }

    ServerEmulator server;
    server.SetContent(content);
    server.SetDelayMs(delayMs);
    // The cast loses nothing: the check above has kept the number within 1 to 65535.
    if (!server.Listen(address, static_cast<quint16>(portNumber))) {
        return Fail(Tr("cannot listen on %1:%2: %3")
                        .arg(address.toString())
                        .arg(portNumber)
                        .arg(server.ErrorText()));
    }
    // Printed once listening has succeeded. It goes to stderr, like the errors; stdout carries
    // just the help and version texts.
    QTextStream(stderr) << "zerv-emulator: answering on " << address.toString() << ':' << portNumber
                        << Qt::endl;
    // Nothing in main asks the event loop to quit, so the program runs until it is stopped from
    // outside. `server` lives on main's stack for all that time.
    return QCoreApplication::exec();
}

// zerv-emulator: a stand-in game server. It answers the scan's query on UDP with a reply built
// from its options, so the scanner can be tried without the game.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "tools/emulator/serveremulator.h"

namespace {

int Fail(const QString& message) {
    QTextStream(stderr) << "zerv-emulator: " << message << Qt::endl;
    return 2;
}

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

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers the Airfix Dogfighter server query like a game server."));
    parser.addHelpOption();
    const QCommandLineOption bind(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("UDP port."),
                                  QStringLiteral("port"), QString::number(kGameServerPort));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Server name."),
                                  QStringLiteral("text"), QStringLiteral("Quellin test server"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("Game mode."),
                                  QStringLiteral("text"), QStringLiteral("Dogfight"));
    const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("Level."),
                                   QStringLiteral("text"), QStringLiteral("Canyon"));
    const QCommandLineOption players(QStringLiteral("players"), QStringLiteral("Players (0-255)."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption maxPlayers(QStringLiteral("max-players"),
                                        QStringLiteral("Maximum players (0-255)."),
                                        QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"),
                                   QStringLiteral("Answer this many milliseconds late."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({bind, port, name, mode, level, players, maxPlayers, delay});
    parser.process(app);

    const QHostAddress address(parser.value(bind));
    if (address.isNull()) {
        return Fail(QStringLiteral("not an IP address: %1").arg(parser.value(bind)));
    }
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    bool delayOk = false;
    const int delayMs = parser.value(delay).toInt(&delayOk);
    ReplyContent content{parser.value(name), parser.value(mode), parser.value(level), 0, 0};
    if (!portOk || portNumber == 0 || portNumber > 65535 || !delayOk || delayMs < 0 ||
        !ToByte(parser.value(players), content.Players) ||
        !ToByte(parser.value(maxPlayers), content.MaxPlayers)) {
        return Fail(QStringLiteral("bad option value; see --help"));
    }

    ServerEmulator server;
    server.SetContent(content);
    server.SetDelayMs(delayMs);
    if (!server.Listen(address, static_cast<quint16>(portNumber))) {
        return Fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(address.toString())
                        .arg(portNumber)
                        .arg(server.ErrorText()));
    }
    QTextStream(stderr) << "zerv-emulator: answering on " << address.toString() << ':' << portNumber
                        << Qt::endl;
    return QCoreApplication::exec();
}

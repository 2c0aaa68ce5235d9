// zerv-query: one scan pass from a terminal. Prints every server that answers, as lines or as
// JSON, so players can check their own server and scripts can poll the list.
//
// Hosts come from the command line, a host file (--hosts) and the community's online list
// (--online-list, from the update host named in Quellin's settings file or by --update-host).
//
// Exit status: 0 when at least one server answered, 1 when none did, 2 on bad usage, a host
// source that could not be read, or a machine that could send no query at all.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <chrono>
#include <optional>

#include "core/configpaths.h"
#include "core/displaytext.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "history/historyrecorder.h"
#include "scan/scanner.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"

namespace {

int UsageError(const QString& message) {
    QTextStream(stderr) << "zerv-query: " << message << Qt::endl;
    return 2;
}

QJsonObject ToJson(const ServerReply& reply, qint64 pingMs) {
    return QJsonObject{{QStringLiteral("address"), reply.Address},
                       {QStringLiteral("name"), reply.ServerName},
                       {QStringLiteral("mode"), reply.GameMode},
                       {QStringLiteral("level"), reply.Level},
                       {QStringLiteral("players"), reply.Players},
                       {QStringLiteral("maxPlayers"), reply.MaxPlayers},
                       {QStringLiteral("pingMs"), pingMs}};
}

// One line per server, fields split by tabs. The texts come from the server: every control
// character in them is written as an escape, so a name can neither drive the terminal (ESC
// sequences that write the clipboard or clear the screen) nor forge lines or columns. All fields
// go in with one arg() call, so a "%1" inside a name stays text and is never filled in.
QString ToLine(const ServerReply& reply, qint64 pingMs) {
    return QStringLiteral("%1\t%2\t%3\t%4\t%5/%6\t%7 ms")
        .arg(reply.Address, EscapeControlCharacters(reply.ServerName),
             EscapeControlCharacters(reply.GameMode), EscapeControlCharacters(reply.Level),
             QString::number(reply.Players), QString::number(reply.MaxPlayers),
             QString::number(pingMs));
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerv-query"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Queries Airfix Dogfighter servers on UDP port 19400 and lists those that answer."));
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON array of servers."));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  QStringLiteral("Wait for replies this long after the last "
                                                 "query (default 1000)."),
                                  QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption hostsFile(QStringLiteral("hosts"),
                                       QStringLiteral("Read hosts from FILE, one a line."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption onlineList(
        QStringLiteral("online-list"),
        QStringLiteral("Also query the hosts of the community's online list, fetched from the "
                       "update host (\"updatehost\" in Quellin's settings file)."));
    const QCommandLineOption updateHost(
        QStringLiteral("update-host"),
        QStringLiteral("Fetch the online list from HOST[:PORT] instead of the settings' one."),
        QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption record(
        QStringLiteral("record"),
        QCoreApplication::translate("zerv-query", "Keep the pass in Quellin's history."));
    parser.addOptions({json, wait, hostsFile, onlineList, updateHost, record});
    parser.addPositionalArgument(QStringLiteral("HOST"),
                                 QStringLiteral("Host name or IPv4 address."),
                                 QStringLiteral("[HOST...]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return UsageError(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }

    bool waitOk = false;
    const int waitMs = parser.value(wait).toInt(&waitOk);
    if (!waitOk || waitMs < 0) {
        return UsageError(QStringLiteral("--wait takes a number of milliseconds"));
    }

    HostList hosts;
    if (parser.isSet(hostsFile)) {
        try {
            hosts.AppendLines(HostList::ReadHostFile(parser.value(hostsFile)));
        } catch (const FileError& error) {
            return UsageError(error.Message());
        }
    }
    hosts.AppendLines(parser.positionalArguments());
    if (parser.isSet(updateHost) && !parser.isSet(onlineList)) {
        return UsageError(QStringLiteral("--update-host goes with --online-list"));
    }
    if (!parser.isSet(hostsFile) && !parser.isSet(onlineList) && hosts.Count() == 0) {
        return UsageError(QStringLiteral("no hosts given; see --help"));
    }

    ScanTimings timings;
    timings.replyWindow = std::chrono::milliseconds(waitMs);
    Scanner scanner(std::make_shared<SystemResolver>(), std::make_shared<SteadyClock>(), timings);
    // Written on its own thread; the pass is in the database before the program ends.
    std::optional<HistoryRecorder> history;
    if (parser.isSet(record)) {
        history.emplace(scanner);
        QObject::connect(&scanner, &Scanner::passFinished, &*history, &HistoryRecorder::Finish);
        QObject::connect(&*history, &HistoryRecorder::failed, [](const QString& message) {
            QTextStream(stderr) << "zerv-query: " << message << Qt::endl;
        });
    }

    // Lines leave in blocks of the stream's buffer and the rest when the pass ends: a flush per
    // line would cost one write to the terminal or pipe for every server.
    QTextStream out(stdout);
    const bool asJson = parser.isSet(json);
    QJsonArray servers;
    int found = 0;
    QObject::connect(&scanner, &Scanner::serverFound, [&](const ServerReply& reply, qint64 pingMs) {
        ++found;
        if (asJson) {
            servers.append(ToJson(reply, pingMs));
        } else {
            out << ToLine(reply, pingMs) << '\n';
        }
    });
    // A machine that cannot send is not "no servers": say so, and end with status 2.
    bool socketFailed = false;
    QObject::connect(&scanner, &Scanner::socketFailed, [&](const QString& message) {
        socketFailed = true;
        QTextStream(stderr) << "zerv-query: " << message << Qt::endl;
    });
    QObject::connect(&scanner, &Scanner::passFinished, &app, [&] {
        scanner.CloseSocket();
        if (asJson) {
            out << QJsonDocument(servers).toJson(QJsonDocument::Compact) << '\n';
        }
        out.flush();
        QCoreApplication::exit(socketFailed && found == 0 ? 2 : (found == 0 ? 1 : 0));
    });
    if (!parser.isSet(onlineList)) {
        scanner.RunScan(hosts);
        return QCoreApplication::exec();
    }

    // The online list first, then one pass over every host.
    WebClient web;
    HostSources sources(web);
    QObject::connect(&sources, &HostSources::hostsFound, [&](const QStringList& lines) {
        hosts.AppendLines(lines);
        scanner.RunScan(hosts);
    });
    QObject::connect(&sources, &HostSources::failed, &app, [&](const QString& message) {
        QTextStream(stderr) << "zerv-query: " << message << Qt::endl;
        QCoreApplication::exit(2);
    });
    const QString listHost = parser.isSet(updateHost) ? parser.value(updateHost)
                                                      : ReadSettings(SettingsFilePath()).updateHost;
    if (listHost.trimmed().isEmpty()) {
        return UsageError(NoUpdateHostMessage(QStringLiteral("--online-list")) +
                          QStringLiteral(" Or give it with --update-host HOST[:PORT]."));
    }
    sources.FetchOnlineList(listHost);
    return QCoreApplication::exec();
}

// zerv-query: one scan pass from a terminal. Prints every server that answers, as lines or as
// JSON, so players can check their own server and scripts can poll the list.
//
// Hosts come from the command line, a host file (--hosts, read a block at a time: any length)
// and the community's online list (--online-list, from the update host named in Quellin's
// settings file or by --update-host); with none of these, from the user's saved host list. With
// --lan no host list is read: the query is broadcast on the local networks instead.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/configpaths.h"
#include "core/displaytext.h"
#include "core/textfile.h"
#include "history/historyrecorder.h"
#include "history/historysettings.h"
#include "history/passrecord.h"
#include "scan/hostlist.h"
#include "scan/lansearch.h"
#include "scan/scanner.h"
#include "sources/programversion.h"
#include "tools/chunkedscan.h"
#include "tools/commandline.h"
#include "tools/hostfilestream.h"
#include "tools/onlinelistfetch.h"
#include "tools/serverline.h"

namespace {

#ifdef __GLIBC__
// Blocks up to this size come from the heap, and this much free memory at its top stays there.
constexpr int kHeapKeepBytes = 64 * 1024 * 1024;
#endif

// The exit status.
enum ExitStatus {
    kServersFound = 0,
    kNoServer = 1,
    kFailure = 2,  // bad usage, hosts that could not be read, or no query could be sent
    kNotKept = 3,  // --record: the pass could not be kept in the history
};

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-query", text);
}

void PrintError(const QString& message) {
    QTextStream(stderr) << "zerv-query: " << message << Qt::endl;
}

int UsageError(const QString& message) {
    PrintError(message);
    return kFailure;
}

QString ExitStatusHelp() {
    return Tr(
        "Exit status:\n"
        "  0  at least one server answered\n"
        "  1  no server answered\n"
        "  2  bad usage, a host file, saved host list or online list that could not be\n"
        "     read, no hosts at all, or a machine that could send no query (with --lan:\n"
        "     no local network that can broadcast, or none the query could be sent on)\n"
        "  3  --record: the pass could not be kept in the history (the reason is on\n"
        "     stderr); the servers found are listed all the same\n");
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

// The lines of the servers found (AppendServerLine), written to standard output a block at a
// time: a write per line would cost one system call per server. They go through the C stream that
// `out` writes to, so what `out` holds is written first and the order stays.
class ServerLines {
public:
    explicit ServerLines(QTextStream& out) : out_(out) { pending_.reserve(kBlockBytes + 1024); }
    ServerLines(const ServerLines&) = delete;
    ServerLines& operator=(const ServerLines&) = delete;
    ~ServerLines() { Flush(); }

    void Add(const ServerReply& reply, qint64 pingMs) {
        AppendServerLine(pending_, reply, pingMs);
        if (pending_.size() >= kBlockBytes) {
            Write();
        }
    }

    // Writes every line added, and the stream's buffer with them.
    void Flush() {
        Write();
        std::fflush(stdout);
    }

private:
    static constexpr qsizetype kBlockBytes = 64 * 1024;

    void Write() {
        if (pending_.isEmpty()) {
            return;
        }
        out_.flush();
        std::fwrite(pending_.constData(), 1, size_t(pending_.size()), stdout);
        pending_.resize(0);  // the block's room stays for the next lines
    }

    QTextStream& out_;
    QByteArray pending_;
};

// The user's saved host list, read as the window reads it at start. Empty when there is none.
HostList SavedHostList() {
    HostList hosts;
    hosts.Load(SavedHostsFilePath());
    return hosts;
}

// The servers of the local networks (--lan), printed as a pass prints them. The exit status as
// a scan's: 0 when a server answered, 1 when none did, 2 when no network could be searched.
int SearchLan(std::chrono::milliseconds wait, bool asJson) {
    LanSearch search;
    search.SetWait(wait);
    QTextStream out(stdout);
    ServerLines lines(out);
    QJsonArray servers;
    QObject::connect(&search, &LanSearch::serverFound,
                     [&](const ServerReply& reply, qint64 pingMs) {
                         if (asJson) {
                             servers.append(ToJson(reply, pingMs));
                         } else {
                             lines.Add(reply, pingMs);
                         }
                     });
    QObject::connect(&search, &LanSearch::finished, [&](const std::vector<PassReply>& found) {
        lines.Flush();
        if (asJson) {
            out << QJsonDocument(servers).toJson(QJsonDocument::Compact) << '\n';
        }
        out.flush();
        QCoreApplication::exit(found.empty() ? kNoServer : kServersFound);
    });
    QObject::connect(&search, &LanSearch::failed, [](const QString& message) {
        PrintError(message);
        QCoreApplication::exit(kFailure);
    });
    search.Start();
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // A scan allocates and frees a few megabytes per pass (host lines, a pass's tables). Freed
    // memory stays in the heap for the next allocation instead of going back to the system and
    // being faulted in afresh, page by page; large blocks come from the heap too. The program
    // ends after its scan, and that gives everything back.
    mallopt(M_MMAP_THRESHOLD, kHeapKeepBytes);
    mallopt(M_TRIM_THRESHOLD, kHeapKeepBytes);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerv-query"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersionText));
    // The query goes straight to each server: no proxy is looked for. Looking for one would start
    // the system's proxy library (a thread, its configuration, name-service files) at the first
    // socket, which costs more than a short scan itself.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        Tr("Queries Airfix Dogfighter servers on UDP port 19400 and lists those that answer,\n"
           "one line each (address, name, mode, level, players/max, ping), or as JSON.\n"
           "With no HOST, --hosts or --online-list it queries the hosts of Quellin's saved\n"
           "host list (savedips.ini in Quellin's configuration folder). Each host that could\n"
           "not be queried is named on stderr, one line each. With --lan it reads no host\n"
           "list: it broadcasts the query on every local IPv4 network (each interface that\n"
           "is up and can broadcast, virtual LAN adapters too) and lists the servers that\n"
           "answer from inside those networks."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  Tr("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     Tr("Show the version and exit."));
    const QCommandLineOption json(QStringLiteral("json"), Tr("Print one JSON array of servers."));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  Tr("Wait for replies this long after the last query (default "
                                     "1000)."),
                                  QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption hostsFile(QStringLiteral("hosts"),
                                       Tr("Read hosts from FILE, one a line (any number)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption onlineList(
        QStringLiteral("online-list"),
        Tr("Also query the hosts of the community's online list, fetched from the update host "
           "(\"updatehost\" in Quellin's settings file)."));
    const QCommandLineOption updateHost(
        QStringLiteral("update-host"),
        Tr("Fetch the online list from HOST[:PORT] instead of the settings' one."),
        QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    Tr("Keep the pass in Quellin's history."));
    const QCommandLineOption lan(
        QStringLiteral("lan"),
        Tr("Search the local networks instead of a host list: broadcast the query on each and "
           "list the servers that answer from inside them."));
    const QCommandLineOption lanWait(QStringLiteral("wait-ms"),
                                     Tr("With --lan: collect replies this long (default 1500)."),
                                     QStringLiteral("ms"), QStringLiteral("1500"));
    parser.addOptions(
        {help, version, json, wait, hostsFile, onlineList, updateHost, record, lan, lanWait});
    parser.addPositionalArgument(QStringLiteral("HOST"), Tr("Host name or IPv4 address."),
                                 QStringLiteral("[HOST...]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return UsageError(parser.errorText());
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << HelpText(parser, QStringLiteral("zerv-query"), ExitStatusHelp());
        return kServersFound;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << VersionText(QStringLiteral("zerv-query"));
        return kServersFound;
    }

    bool waitOk = false;
    const int waitMs = parser.value(wait).toInt(&waitOk);
    if (!waitOk || waitMs < 0) {
        return UsageError(Tr("--wait takes a number of milliseconds"));
    }
    if (parser.isSet(updateHost) && !parser.isSet(onlineList)) {
        return UsageError(Tr("--update-host goes with --online-list"));
    }
    if (parser.isSet(lanWait) && !parser.isSet(lan)) {
        return UsageError(Tr("--wait-ms goes with --lan"));
    }
    const bool asJson = parser.isSet(json);
    if (parser.isSet(lan)) {
        if (parser.isSet(hostsFile) || parser.isSet(onlineList) || parser.isSet(record) ||
            parser.isSet(wait) || !parser.positionalArguments().isEmpty()) {
            return UsageError(
                Tr("--lan takes no HOST, --hosts, --online-list, --record or --wait; see --help"));
        }
        bool lanWaitOk = false;
        const int lanWaitMs = parser.value(lanWait).toInt(&lanWaitOk);
        if (!lanWaitOk || lanWaitMs < 0) {
            return UsageError(Tr("--wait-ms takes a number of milliseconds"));
        }
        return SearchLan(std::chrono::milliseconds(lanWaitMs), asJson);
    }

    // The hosts, in this order: the host file a block at a time, the command line's, then the
    // online list's or, when none of these is given, the saved list's.
    struct Feed {
        std::optional<HostFileReader> file;
        std::deque<QStringList> rest;
    };
    auto feed = std::make_shared<Feed>();
    try {
        if (parser.isSet(hostsFile)) {
            feed->file.emplace(parser.value(hostsFile));
        }
        feed->rest.push_back(parser.positionalArguments());
        if (!parser.isSet(hostsFile) && !parser.isSet(onlineList) &&
            parser.positionalArguments().isEmpty()) {
            const HostList saved = SavedHostList();
            if (saved.Count() == 0) {
                return UsageError(Tr("no hosts given, and the saved host list \"%1\" holds none; "
                                     "see --help")
                                      .arg(QDir::toNativeSeparators(SavedHostsFilePath())));
            }
            feed->rest.push_back(saved.Lines());
        }
    } catch (const FileError& error) {
        return UsageError(error.Message());
    }
    const ChunkedScan::Source source = [feed]() -> std::optional<QStringList> {
        if (feed->file) {
            if (std::optional<QStringList> block = feed->file->NextBlock()) {
                return block;
            }
            feed->file.reset();
        }
        if (feed->rest.empty()) {
            return std::nullopt;
        }
        QStringList block = std::move(feed->rest.front());
        feed->rest.pop_front();
        return block;
    };

    ScanTimings timings;
    timings.replyWindow = std::chrono::milliseconds(waitMs);
    // --record keeps the scan as one pass of the history (unless the settings file switches the
    // history off): the servers found, the hosts asked, and when it began. A scan in several
    // passes is one record of them all, each pass's hosts counted by the scanner's one rule
    // (ScanPass::hostsQueried), as the window's passes are.
    std::optional<HistoryRecorder> history;
    PassRecord recorded;
    if (parser.isSet(record)) {
        const HistorySettings settings = ReadHistorySettings(SettingsFilePath());
        if (settings.enabled) {
            RecorderOptions options;
            options.retentionDays = settings.retentionDays;
            // No window goes on recording after it: an older file is brought over before it ends.
            options.convertBeforeEnd = true;
            history.emplace(options);
            recorded.time = QDateTime::currentSecsSinceEpoch();
        }
    }
    ChunkedScan scan(source, timings);

    // Lines leave in blocks of the stream's buffer and the rest when the scan ends: a flush per
    // line would cost one write to the terminal or pipe for every server.
    QTextStream out(stdout);
    QTextStream err(stderr);
    ServerLines lines(out);
    QJsonArray servers;
    int found = 0;
    QObject::connect(&scan, &ChunkedScan::serverFound,
                     [&](const ServerReply& reply, qint64 pingMs) {
                         ++found;
                         if (asJson) {
                             servers.append(ToJson(reply, pingMs));
                         } else {
                             lines.Add(reply, pingMs);
                         }
                     });
    // Every pass's hosts, addresses asked (so the history knows which known servers were asked
    // and silent) and servers. Taken only for the history: without a listener the passes keep no
    // replies.
    if (history) {
        QObject::connect(&scan, &ChunkedScan::passCompleted,
                         [&](const ScanPass& pass) { AddToRecord(recorded, pass); });
    }
    // Each host that could not be asked is named on stderr, one line each; the line is the
    // user's text, so its control characters are escaped like a server's.
    QObject::connect(&scan, &ChunkedScan::hostFailed,
                     [&err](const QString& line, const QString& reason) {
                         err << "zerv-query: " << EscapeControlCharacters(line) << ": "
                             << EscapeControlCharacters(reason) << '\n';
                     });
    // A machine that cannot send is not "no servers", and neither is a host file that could not
    // be read to its end: say so, and end with status 2.
    bool failed = false;
    QObject::connect(&scan, &ChunkedScan::socketFailed, [&](const QString& message) {
        failed = true;
        err << "zerv-query: " << message << '\n';
    });
    QObject::connect(&scan, &ChunkedScan::sourceFailed, [&](const QString& message) {
        failed = true;
        err << "zerv-query: " << message << '\n';
    });
    QObject::connect(&scan, &ChunkedScan::finished, &app, [&] {
        // A scan that could send nothing is no pass of the history: "nobody playing" would be
        // untrue. The pass is in the database before the program ends, or the reason why not
        // is known here, before the writer's thread ends.
        QString notKept;
        if (history && !(failed && found == 0)) {
            history->Record(std::move(recorded));
            notKept = history->Finish();
        }
        history.reset();
        lines.Flush();
        if (asJson) {
            out << QJsonDocument(servers).toJson(QJsonDocument::Compact) << '\n';
        }
        out.flush();
        if (!notKept.isEmpty()) {
            err << "zerv-query: " << Tr("the pass could not be kept in the history: ")
                << EscapeControlCharacters(notKept) << '\n';
        }
        err.flush();
        if (!notKept.isEmpty()) {
            QCoreApplication::exit(kNotKept);
            return;
        }
        QCoreApplication::exit(failed && found == 0 ? kFailure
                                                    : (found == 0 ? kNoServer : kServersFound));
    });
    if (!parser.isSet(onlineList)) {
        scan.Start();
        return QCoreApplication::exec();
    }

    // The online list first (through zerv-fetch, so that only this run loads HTTP), then the
    // scan over every host.
    OnlineListFetch online;
    QObject::connect(&online, &OnlineListFetch::fetched, [&](const QStringList& lines) {
        feed->rest.push_back(lines);
        scan.Start();
    });
    QObject::connect(&online, &OnlineListFetch::failed, &app, [](const QString& message) {
        PrintError(message);
        QCoreApplication::exit(kFailure);
    });
    online.Start(parser.value(updateHost));
    return QCoreApplication::exec();
}

// zerv-history as the user runs it, over a history recorded from real passes: emulated servers
// on their own loopback addresses (127.77.1.x) follow a script of player counts, a Scanner
// queries them, a HistoryRecorder keeps each pass, and the program must report the script.
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#if QUELLIN_HAVE_QT_SVG
#include <QSvgRenderer>
#endif
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <map>
#include <memory>
#include <set>

#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "history/historywriter.h"
#include "scan/scanner.h"
#include "tests/support/fakeresolver.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

namespace {

// Milliseconds. It bounds each wait for a child process to finish, so a program that hangs fails
// its test instead of stalling the whole run.
constexpr int kProgramTimeoutMs = 30000;
// Also the length of each server's row in the script. When this grows, extend the rows too: a
// std::array fills values left out with 0, which here means a server that answers with nobody on
// it, not a silent one.
constexpr int kPasses = 6;
// Seconds between two passes. At 1200 s apart, up to three passes fall into the same clock hour,
// which is why active hours are counted as a set and not per pass.
constexpr qint64 kPassEvery = 20 * 60;
// Negative, so that it cannot be confused with 0, the count of a server that answers but is empty.
constexpr int kOffline = -1;

// Each server's players in each pass; kOffline: not answering. Server 4 never answers. The names
// hold what a terminal, a CSV reader and an XML parser must not take as their own: ESC, comma,
// quotes, "<", "&" and "]]>".
struct ScriptedServer {
    QString address;
    // Indexed by pass number, from 0 to kPasses - 1.
    std::array<int, kPasses> players;
    // The name it gives from pass `renamedAt` on (the name before ends in "old").
    QString name;
    // 0 means the name is the same in all passes. With 3, passes 0 to 2 give the name with "old"
    // appended and passes 3 to 5 the plain one.
    int renamedAt;
};

// The single source for both sides of the test: initTestCase() plays it through emulators and
// TruthFrom() works out the expected answers from it, so changing a row changes both together.
// Some tests also rely on fixed rows, such as the second server answering passes 1 to 3 only.
const std::vector<ScriptedServer>& Script() {
    static const std::vector<ScriptedServer> script{
        {QStringLiteral("127.77.1.1"),
         {3, 5, kOffline, 2, 0, 4},
         QStringLiteral("Alpha \x1b[31mred\x1b[0m"),
         3},
        {QStringLiteral("127.77.1.2"),
         {kOffline, 1, 7, 7, kOffline, kOffline},
         QStringLiteral("Bravo, \"quoted\""),
         0},
        {QStringLiteral("127.77.1.3"),
         {0, 0, 0, 0, 0, 0},
         QStringLiteral("Charlie <i>&amp; ]]>"),
         0},
        {QStringLiteral("127.77.1.4"),
         {kOffline, kOffline, kOffline, kOffline, kOffline, kOffline},
         QStringLiteral("Delta"),
         0},
    };
    return script;
}

// UTC, so the text ends in "Z" and compares equal whatever the time zone of the machine. The JSON
// and CSV outputs are checked against this form, the tab-separated lines against local time.
QString IsoTime(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString(Qt::ISODate);
}

// Output and errors are kept apart because several tests demand that a failing run prints nothing
// on standard output.
struct Run {
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
};

// Blocks until the program ends, without running the test's event loop. An emulator in this
// process could therefore not answer a program started here; zervQueryRecords() drives its own
// QProcess for that reason.
Run RunProgram(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted() || !process.waitForFinished(kProgramTimeoutMs)) {
        // The exit code stays -1 here, a value no test expects, so a program that did not start or
        // ran too long fails the caller's check, with Qt's reason as the error text.
        run.err = process.errorString().toUtf8();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // After a crash exitCode() has no meaning, so a crash is reported as -1 as well.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

}  // namespace

// initTestCase() fills the three members below once, and the other tests then only read that
// database; a test that needs different content or changes the data works on a file of its own in
// dir_. The temporary folder goes away with the object, and all files with it.
class TestZervHistory : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString db_;
    // Seconds since the epoch of pass 0, set in initTestCase(). PassTime() gives meaningful times
    // only after that.
    qint64 firstPass_ = 0;

    QString History() const { return QStringLiteral(ZERV_HISTORY_PATH); }

    // Pass 5, the last, lies 5 * 1200 = 6000 s after the first. As the first is set three hours
    // back, the last is 80 minutes old when recording starts.
    qint64 PassTime(int pass) const { return firstPass_ + pass * kPassEvery; }

    // The script's truth over the passes from `fromPass` on.
    struct Truth {
        qint64 first = 0, last = 0;
        // `players` is the count from the latest pass that got an answer, not a sum over the
        // passes.
        int passes = 0, peak = 0, players = 0;
        QString name;
        std::set<qint64> activeHours;
    };
    // Servers that did not answer within the period have no entry, so the map's size is also the
    // number of servers the program should list. From pass 3 on, the first server has 3 passes
    // seen, a peak of 4 (from 2, 0, 4) and 4 players; the second has the single pass with 7
    // players; the fourth is absent.
    std::map<QString, Truth> TruthFrom(int fromPass) const {
        std::map<QString, Truth> truth;
        for (const ScriptedServer& server : Script()) {
            for (int pass = fromPass; pass < kPasses; ++pass) {
                const int players = server.players[pass];
                if (players == kOffline) {
                    continue;
                }
                // Creates the entry on the first answered pass. This comes after the check for
                // kOffline, so a silent server never gets one.
                Truth& t = truth[server.address];
                // Must run before `passes` is raised: zero passes marks the first sighting in the
                // period.
                t.first = t.passes == 0 ? PassTime(pass) : t.first;
                t.last = PassTime(pass);
                ++t.passes;
                t.peak = std::max(t.peak, players);
                t.players = players;
                // Overwritten at each sighting, so the name from the latest one remains.
                t.name = pass >= server.renamedAt ? server.name : server.name + "old";
            }
            // Hours with players count the last 7 days, whatever the period.
            for (int pass = 0; pass < kPasses && truth.count(server.address); ++pass) {
                if (server.players[pass] > 0) {
                    // Whole hours since the epoch. The set merges passes in the same hour, so the
                    // expected number depends on where the hour boundaries fall when the test
                    // runs. The loop's check for an existing entry matters, because operator[]
                    // would otherwise add a server that was never seen.
                    truth[server.address].activeHours.insert(PassTime(pass) / 3600);
                }
            }
        }
        return truth;
    }

    // Compares the program's JSON with the truth, by address, so the order of the servers does not
    // matter. A failed check returns from this helper only, but Qt Test still marks the calling
    // test as failed.
    void CheckSummary(const QByteArray& out, const std::map<QString, Truth>& truth) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonArray servers = document.array();
        QCOMPARE(std::size_t(servers.size()), truth.size());
        for (const QJsonValue value : servers) {
            const QJsonObject server = value.toObject();
            const QString address = server[QStringLiteral("address")].toString();
            // Checked before at(), which would throw on an address the truth does not hold.
            QVERIFY2(truth.count(address), qPrintable(address));
            const Truth& t = truth.at(address);
            QCOMPARE(server[QStringLiteral("name")].toString(), t.name);
            QCOMPARE(server[QStringLiteral("firstSeen")].toString(), IsoTime(t.first));
            QCOMPARE(server[QStringLiteral("lastSeen")].toString(), IsoTime(t.last));
            QCOMPARE(server[QStringLiteral("passesSeen")].toInt(), t.passes);
            QCOMPARE(server[QStringLiteral("peakPlayers")].toInt(), t.peak);
            QCOMPARE(server[QStringLiteral("players")].toInt(), t.players);
            // The script has no maximum; initTestCase() gives each emulator 8.
            QCOMPARE(server[QStringLiteral("maxPlayers")].toInt(), 8);
            QCOMPARE(server[QStringLiteral("hoursWithPlayers7d")].toInt(),
                     int(t.activeHours.size()));
            // Every pass asked every server; the last one was more than five minutes ago.
            QCOMPARE(server[QStringLiteral("state")].toString(), QStringLiteral("not checked"));
            QCOMPARE(server[QStringLiteral("stateSince")].toString(),
                     IsoTime(PassTime(kPasses - 1)));
            QCOMPARE(server[QStringLiteral("lastAsked")].toString(),
                     IsoTime(PassTime(kPasses - 1)));
        }
    }

private slots:
    // Records the script's passes once, with pass times on a clock of the test's own: the
    // first pass three hours ago, then one every twenty minutes.
    void initTestCase() {
        // If any check in initTestCase() fails, Qt Test runs none of the tests, so they can rely
        // on a complete recording.
        QVERIFY(dir_.isValid());
        db_ = dir_.filePath(QStringLiteral("history.sqlite"));
        // Far enough back that all six passes lie in the past, and recent enough that they count
        // in the last 7 days.
        firstPass_ = QDateTime::currentSecsSinceEpoch() - 3 * 3600;
        ScanTimings timings;
        timings.replyWindow = 400ms;
        timings.socketLinger = 50ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        int pass = 0;
        RecorderOptions options;
        options.databasePath = db_;
        // Captures `pass` by reference, so the recorder stamps a pass with the time of the loop's
        // current round. The loop must reuse this variable, not declare its own, and must not
        // advance it before the pass is recorded.
        options.clock = [&] { return PassTime(pass); };
        HistoryRecorder recorder(scanner, options);
        QSignalSpy recorded(&recorder, &HistoryRecorder::passRecorded);
        QSignalSpy failed(&recorder, &HistoryRecorder::failed);
        QSignalSpy finished(&scanner, &Scanner::passFinished);
        QStringList hosts;
        for (const ScriptedServer& server : Script()) {
            // All servers are asked in each pass, including the silent ones; that is what makes
            // the last pass the "last asked" time of each server.
            hosts << server.address;
        }
        for (pass = 0; pass < kPasses; ++pass) {
            // Owned by one round of the loop: the emulators are destroyed at its end, so a server
            // scripted as offline in the next pass has nothing listening on its address.
            std::vector<std::unique_ptr<ServerEmulator>> servers;
            for (const ScriptedServer& scripted : Script()) {
                if (scripted.players[pass] == kOffline) {
                    continue;
                }
                auto server = std::make_unique<ServerEmulator>();
                const QString name =
                    pass >= scripted.renamedAt ? scripted.name : scripted.name + "old";
                // The cast is sound because offline servers were skipped above; kOffline would
                // turn into 255 players.
                server->SetContent({name, QStringLiteral("DM"), QStringLiteral("Canyon"),
                                    quint8(scripted.players[pass]), 8});
                QVERIFY2(server->Listen(QHostAddress(scripted.address)),
                         qPrintable(server->ErrorText()));
                servers.push_back(std::move(server));
            }
            // The scanner keeps its socket for a short while after a pass, so the next scan waits
            // until it is closed.
            QTRY_VERIFY(!scanner.IsSocketOpen());
            QVERIFY(scanner.RunScan(HostList(hosts)));
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), pass + 1, 10000);
            // Finishing a scan and storing it are separate signals. Both are awaited before `pass`
            // moves on, since the clock reads `pass`.
            QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), pass + 1, 10000);
        }
        // The message is chosen by the same condition, so that failed[0] is not read from an empty
        // list.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed[0][0].toString()));
    }

    void summaryIsTheScript() {
        const Run run =
            RunProgram(History(), {QStringLiteral("--db"), db_, QStringLiteral("--json")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        CheckSummary(run.out, TruthFrom(0));
    }

    // "--since 110m" starts between the fourth and the fifth pass... counted back from now, so
    // take the passes that began within it.
    void sinceTakesTheLastPassesOnly() {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const Run run =
            RunProgram(History(), {QStringLiteral("--db"), db_, QStringLiteral("--json"),
                                   QStringLiteral("--since"), QStringLiteral("130m")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        int fromPass = 0;
        // With 130 minutes, passes 0, 1 and 2 (180, 160 and 140 minutes old) drop out and pass 3
        // (120 minutes) is the first to count. The ten minutes on either side absorb the time the
        // tests themselves take and the gap between this clock reading and the program's.
        while (fromPass < kPasses && PassTime(fromPass) < now - 130 * 60) {
            ++fromPass;
        }
        // Guards the test itself: the period must cut off some passes and keep others, or the
        // comparison would prove nothing about --since.
        QVERIFY(fromPass > 0 && fromPass < kPasses);
        CheckSummary(run.out, TruthFrom(fromPass));
    }

    void linesEscapeControlCharacters() {
        const Run run = RunProgram(History(), {QStringLiteral("--db"), db_});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // A header line naming the columns, then a line per server.
        QCOMPARE(run.out.count('\n'), 4);
        QVERIFY2(run.out.startsWith("address\tname\tstate\tfirst seen\tlast seen\tpasses seen\t"
                                    "peak players\thours with players (7 days)\n"),
                 run.out.constData());
        QVERIFY(!run.out.contains('\x1b'));
        QVERIFY(run.out.contains("Alpha \\x1b[31mred\\x1b[0m"));
        for (const QByteArray& line : run.out.trimmed().split('\n')) {
            // Seven tabs make eight columns. A tab let through from a server's name would show up
            // here as an extra one.
            QCOMPARE(line.count('\t'), 7);
        }
    }

    // Online, offline since the first silent pass, or not checked since the last pass that
    // asked: the same in the lines, the JSON and the CSV.
    void eachServersState() {
        const QString path = dir_.filePath(QStringLiteral("state.sqlite"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Addresses are plain numbers here, so 1 appears in the output as 0.0.0.1. No network is
        // involved: the passes are written straight to a database.
        const auto sighting = [](quint32 address) {
            return Sighting{{address, QStringLiteral("S%1").arg(address), QStringLiteral("DM"),
                             QStringLiteral("Canyon"), 1, 8},
                            10};
        };
        {
            // The extra scope destroys the writer before the program opens the same file.
            HistoryWriter writer(path);
            PassRecord old;
            old.time = now - 1000;
            old.sightings = {sighting(3)};
            // Only this pass asks server 3. The two later passes leave it out, so its silence
            // there must not count as being offline; at 1000 s old, its last check is too old to
            // call it online.
            old.queried = {3};
            writer.Record(old);
            PassRecord first;
            first.time = now - 120;
            first.sightings = {sighting(1), sighting(2)};
            first.queried = {1, 2};
            writer.Record(first);
            PassRecord second;
            second.time = now - 60;
            second.sightings = {sighting(1)};
            // Server 2 was asked but is not among the sightings: that difference is what makes it
            // offline, from this pass on and not from its last sighting a minute earlier.
            second.queried = {1, 2};
            writer.Record(second);
        }
        const std::map<QString, std::pair<QString, QJsonValue>> expected{
            {QStringLiteral("0.0.0.1"), {QStringLiteral("online"), QJsonValue()}},
            {QStringLiteral("0.0.0.2"), {QStringLiteral("offline"), IsoTime(now - 60)}},
            {QStringLiteral("0.0.0.3"), {QStringLiteral("not checked"), IsoTime(now - 1000)}},
        };
        const Run json = RunProgram(History(), {"--db", path, "--json"});
        QVERIFY2(json.exitCode == 0, json.err.constData());
        const QJsonArray servers = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(servers.size(), 3);
        for (const QJsonValue value : servers) {
            const QJsonObject server = value.toObject();
            const auto& [state, since] = expected.at(server[QStringLiteral("address")].toString());
            QCOMPARE(server[QStringLiteral("state")].toString(), state);
            QCOMPARE(server[QStringLiteral("stateSince")],
                     since.isUndefined() ? QJsonValue(QJsonValue::Null) : since);
        }
        const Run lines = RunProgram(History(), {"--db", path});
        QVERIFY2(lines.exitCode == 0, lines.err.constData());
        const QList<QByteArray> rows = lines.out.trimmed().split('\n');
        QCOMPARE(rows.size(), 4);
        // The lines for people show local time, unlike the JSON and CSV. The program inherits this
        // process's environment, so both use the same time zone.
        const auto local = [](qint64 time) {
            return QDateTime::fromSecsSinceEpoch(time)
                .toLocalTime()
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                .toUtf8();
        };
        // Row 0 is the header, and the servers follow in order of address.
        QCOMPARE(rows[1].split('\t').at(2), QByteArray("online"));
        QCOMPARE(rows[2].split('\t').at(2), "offline since " + local(now - 60));
        QCOMPARE(rows[3].split('\t').at(2), "not checked since " + local(now - 1000));
        const Run csv = RunProgram(History(), {"--db", path, "--csv"});
        QVERIFY2(csv.exitCode == 0, csv.err.constData());
        // CSV records end in CR LF, so splitting at LF leaves a CR on each. trimmed() takes it off
        // the last record, which is why the checks below look only at earlier ones.
        const QList<QByteArray> records = csv.out.trimmed().split('\n');
        QVERIFY2(records[0].endsWith(",favourite,state,stateSince,lastAsked\r"),
                 records[0].constData());
        // The last two columns are equal because the only silent pass is also the last one that
        // asked this server.
        QVERIFY2(records[2].endsWith(",offline," + IsoTime(now - 60).toUtf8() + ',' +
                                     IsoTime(now - 60).toUtf8() + '\r'),
                 records[2].constData());
    }

    // A server the history never saw is not an empty answer: it is said, with status 1.
    void aServerNeverSeenIsSaid_data() {
        QTest::addColumn<QStringList>("arguments");
        // The recording did query this address, so the program has to tell "asked" from "seen".
        QTest::newRow("asked, never answered") << QStringList{"--server", "127.77.1.4"};
        QTest::newRow("never asked") << QStringList{"--server", "192.0.2.1", "--json"};
        QTest::newRow("its chart") << QStringList{"--server", "192.0.2.1", "--plot", "never.png"};
    }

    void aServerNeverSeenIsSaid() {
        QFETCH(QStringList, arguments);
        const Run run = RunProgram(History(), QStringList{QStringLiteral("--db"), db_} + arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("zerv-history: the history never saw a server at "),
                 run.err.constData());
        // The chart's path is relative, and the program inherits this process's working directory,
        // so both mean the same file.
        QVERIFY(!QFile::exists(QStringLiteral("never.png")));
    }

    // A database that does not exist is said, with status 1, and is not created.
    void aMissingDatabaseIsNeverCreated_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("summary") << QStringList();
        QTest::newRow("json") << QStringList{"--json"};
        // Marking a favourite has to write, which makes it the case most likely to create the file
        // by accident.
        QTest::newRow("favourite") << QStringList{"--favourite", "127.77.1.1"};
    }

    void aMissingDatabaseIsNeverCreated() {
        QFETCH(QStringList, arguments);
        const QString path = dir_.filePath(QStringLiteral("missing.sqlite"));
        const Run run =
            RunProgram(History(), QStringList{QStringLiteral("--db"), path} + arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("missing.sqlite") && run.err.contains("does not exist"),
                 run.err.constData());
        QVERIFY(!QFile::exists(path));
        // SQLite's write-ahead log, which could be left behind beside the database even where the
        // main file is not.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void oneServersSightingsAndCsv() {
        const Run run =
            RunProgram(History(), {QStringLiteral("--db"), db_, QStringLiteral("--csv"),
                                   QStringLiteral("--server"), QStringLiteral("127.77.1.2")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.first(), QByteArray("time,name,mode,level,players,maxPlayers,pingMs\r"));
        // A header and one record for each sighting: the second server answered three passes, so
        // four line ends.
        QCOMPARE(run.out.count('\n'), 1 + TruthFrom(0).at(QStringLiteral("127.77.1.2")).passes);
        // The comma in the name forces quotes around the field, and the quotes inside it are
        // doubled. The record stops short of the ping, which varies from run to run.
        QVERIFY2(lines.at(1).startsWith(IsoTime(PassTime(1)).toLatin1() +
                                        ",\"Bravo, \"\"quoted\"\"\",DM,Canyon,1,8,"),
                 lines.at(1).constData());
    }

    void chartsRender_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("more");
        QTest::newRow("plot svg") << "--plot"
                                  << "plot.svg" << QStringList();
        QTest::newRow("plot png") << "--plot"
                                  << "plot.png" << QStringList();
        QTest::newRow("heat map svg") << "--heatmap"
                                      << "heat.svg" << QStringList();
        QTest::newRow("heat map png") << "--heatmap"
                                      << "heat.png" << QStringList();
        QTest::newRow("one server, last day")
            << "--plot"
            << "one.svg" << QStringList{"--server", "127.77.1.1", "--since", "1d"};
    }

    void chartsRender() {
        QFETCH(QString, option);
        QFETCH(QString, file);
        QFETCH(QStringList, more);
        const QString path = dir_.filePath(file);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program must draw without a screen: with the display variables and the choice of
        // platform plugin gone, it cannot lean on the desktop the tests run in.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const Run run = RunProgram(
            History(), QStringList{QStringLiteral("--db"), db_, option, path} + more, environment);
        if (file.endsWith(QStringLiteral(".svg"))) {
#if QUELLIN_HAVE_QT_SVG
            QVERIFY2(run.exitCode == 0, run.err.constData());
            QFile svg(path);
            QVERIFY(svg.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&svg);
            int shapes = 0;
            // atEnd() also becomes true on a parse error, so the loop ends on broken XML too;
            // hasError() afterwards tells the two apart.
            while (!xml.atEnd()) {
                xml.readNext();
                shapes += xml.isStartElement() && (xml.name() == QStringLiteral("path") ||
                                                   xml.name() == QStringLiteral("rect") ||
                                                   xml.name() == QStringLiteral("polyline"));
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            // An empty picture is also valid XML. At least one drawn element shows that data or
            // axes got into it.
            QVERIFY(shapes > 0);
            QVERIFY(QSvgRenderer(path).isValid());
#else
            // A build without SVG support says so and leaves no file behind.
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("PNG pictures only"), run.err.constData());
            QVERIFY(!QFile::exists(path));
#endif
        } else {
            QVERIFY2(run.exitCode == 0, run.err.constData());
            const QImage image(path);
            QVERIFY(!image.isNull());
            QVERIFY(image.width() >= 600 && image.height() >= 300);
        }
    }

    // A server's chart over a period without its sightings names that server, by its latest
    // name and address, never "All servers". The SVG keeps the legend's words as text.
    void oneServersChartNamesItWithoutSightings_data() {
        QTest::addColumn<QString>("since");
        // 90 minutes reach back to the last pass only, at 80 minutes; 4 hours cover the whole
        // recording.
        QTest::newRow("not seen in the period") << QStringLiteral("90m");
        QTest::newRow("seen in the period") << QStringLiteral("4h");
    }

    void oneServersChartNamesItWithoutSightings() {
#if QUELLIN_HAVE_QT_SVG
        QFETCH(QString, since);
        // Bravo answered passes 1 to 3 only: the last pass (80 minutes ago) did not see it.
        const QString path = dir_.filePath(QStringLiteral("bravo-%1.svg").arg(since));
        const Run run =
            RunProgram(History(), {QStringLiteral("--db"), db_, QStringLiteral("--plot"), path,
                                   QStringLiteral("--server"), QStringLiteral("127.77.1.2"),
                                   QStringLiteral("--since"), since});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QFile svg(path);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QString text;
        int depth = 0;  // inside a <text> element
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QStringLiteral("text")) {
                ++depth;
            } else if (xml.isEndElement() && xml.name() == QStringLiteral("text")) {
                --depth;
                // Keeps the words of separate text elements apart, so that a match cannot arise
                // from two neighbours run together.
                text += u'\n';
            } else if (depth > 0 && xml.isCharacters()) {
                // The reader has already resolved the XML escapes, so the name can be compared
                // with its plain quotes.
                text += xml.text();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY2(text.contains(QStringLiteral("127.77.1.2")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Bravo, \"quoted\"")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("All servers")), qPrintable(text));
#else
        QSKIP("this build writes PNG pictures only");
#endif
    }

    void badUsage_data() {
        QTest::addColumn<QStringList>("arguments");
        // These arguments go to a database that exists and is complete, so the refusal can only
        // come from the arguments themselves.
        QTest::newRow("bad period") << QStringList{"--since", "7 days"};
        QTest::newRow("bad address") << QStringList{"--server", "example.invalid"};
        QTest::newRow("chart type") << QStringList{"--plot", "chart.gif"};
        QTest::newRow("json and csv") << QStringList{"--json", "--csv"};
        QTest::newRow("stray argument") << QStringList{"servers"};
    }

    void badUsage() {
        QFETCH(QStringList, arguments);
        const Run run = RunProgram(History(), QStringList{QStringLiteral("--db"), db_} + arguments);
        // 2 marks a wrong command line, as distinct from 1 for a request that was understood but
        // could not be met.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.isEmpty());
    }

    void favouritesAreMarked() {
        const QString path = dir_.filePath(QStringLiteral("favourites.sqlite"));
        // Marks are written into the database, so this works on a copy and leaves the shared
        // recording as the other tests expect it.
        QFile::copy(db_, path);
        QCOMPARE(RunProgram(History(), {"--db", path, "--favourite", "127.77.1.3"}).exitCode, 0);
        QCOMPARE(RunProgram(History(), {"--db", path, "--favourite", "127.77.1.2"}).exitCode, 0);
        // The second server is marked and then unmarked, so only the third should still carry the
        // mark below.
        QCOMPARE(RunProgram(History(), {"--db", path, "--unfavourite", "127.77.1.2"}).exitCode, 0);
        const Run run = RunProgram(History(), {"--db", path, "--json"});
        const QJsonArray servers = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(servers.size(), 3);
        for (const QJsonValue server : servers) {
            QCOMPARE(server[QStringLiteral("favourite")].toBool(),
                     server[QStringLiteral("address")].toString() == QStringLiteral("127.77.1.3"));
        }
    }

    // zerv-query --record puts its pass into the history of the data folder.
    void zervQueryRecords() {
        ServerEmulator server;
        server.SetContent(
            {QStringLiteral("Echo"), QStringLiteral("DM"), QStringLiteral("Canyon"), 6, 8});
        QVERIFY2(server.Listen(QHostAddress(QStringLiteral("127.77.3.1"))),
                 qPrintable(server.ErrorText()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString data = dir_.filePath(QStringLiteral("data"));
        // Sends the program's data and settings into the temporary folder, so the test neither
        // reads nor changes the user's own history.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("cfg")));
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(QStringLiteral(ZERV_QUERY_PATH),
                    {QStringLiteral("--record"), QStringLiteral("--wait"), QStringLiteral("300"),
                     QStringLiteral("127.77.3.1")});
        QVERIFY(query.waitForStarted());
        // This test's event loop keeps the emulator answering meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(query.state() == QProcess::NotRunning, kProgramTimeoutMs);
        QCOMPARE(query.exitCode(), 0);
        QVERIFY2(query.readAllStandardError().isEmpty(), "an error was reported");
        HistoryReader reader(data + QStringLiteral("/Quellin/history.sqlite"));
        const std::vector<ServerSummary> servers =
            reader.Servers(0, QDateTime::currentSecsSinceEpoch());
        QCOMPARE(servers.size(), std::size_t(1));
        QCOMPARE(servers[0].server.name, QStringLiteral("Echo"));
        QCOMPARE(servers[0].server.players, 6);
        QCOMPARE(reader.PassCount(), 1);
        QCOMPARE(int(servers[0].state), int(ServerState::Online));

        // The server is gone: the next pass asks its address and gets no answer.
        server.SetQueriesToIgnore(1000);
        QProcess again;
        again.setProcessEnvironment(environment);
        again.start(QStringLiteral(ZERV_QUERY_PATH),
                    {QStringLiteral("--record"), QStringLiteral("--wait"), QStringLiteral("300"),
                     QStringLiteral("127.77.3.1")});
        QVERIFY(again.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(again.state() == QProcess::NotRunning, kProgramTimeoutMs);
        // With no answer from any server the program exits with 1, yet the pass is still recorded,
        // as the count of 2 below shows.
        QCOMPARE(again.exitCode(), 1);
        const std::vector<ServerSummary> after =
            reader.Servers(0, QDateTime::currentSecsSinceEpoch());
        QCOMPARE(after.size(), std::size_t(1));
        QCOMPARE(int(after[0].state), int(ServerState::Offline));
        // Times are whole seconds and the two passes may fall within the same one, hence "not
        // earlier" and not "later".
        QVERIFY(after[0].offlineSince >= after[0].lastSeen);
        QCOMPARE(after[0].offlineSince, after[0].lastAsked);
        QCOMPARE(reader.PassCount(), 2);
    }
};

// Supplies the application object whose event loop the scanner, the emulators and the QTRY checks
// depend on. The moc include after it is needed because the class with Q_OBJECT is defined in this
// source file.
QTEST_MAIN(TestZervHistory)
#include "tst_zerv_history.moc"

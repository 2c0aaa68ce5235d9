// Writing the history: a killed writer leaves whole passes and a sound file, old passes go, and a
// database that cannot be used is reported once while scans go on.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/configpaths.h"
#include "history/historypaths.h"
#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "history/historysettings.h"
#include "history/historywriter.h"
#include "scan/scanner.h"
#include "tests/history/historyanswers.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

namespace {

constexpr qint64 kDay = 86400;

PassRecord Pass(qint64 time, std::initializer_list<quint32> addresses) {
    PassRecord pass;
    pass.time = time;
    pass.hostsQueried = int(addresses.size());
    for (const quint32 address : addresses) {
        pass.sightings.push_back(Sighting{
            {address, QStringLiteral("S"), QStringLiteral("DM"), QStringLiteral("Canyon"), 2, 8},
            10});
    }
    return pass;
}

// One value of `sql` on the database at `path`.
QVariant Scalar(const QString& path, const QString& sql) {
    HistoryConnection connection(path);
    QSqlQuery query(connection.Database());
    if (!query.exec(sql) || !query.next()) {
        return {};
    }
    return query.value(0);
}

// Fills `path` with a pass every `every` seconds over `days` days before `end`, each seeing
// `servers` servers.
void FillHistory(const QString& path, qint64 end, int days, qint64 every, quint32 servers) {
    HistoryWriter writer(path);
    for (qint64 time = end - days * kDay; time < end; time += every) {
        PassRecord pass;
        pass.time = time;
        pass.hostsQueried = int(servers);
        for (quint32 i = 1; i <= servers; ++i) {
            pass.sightings.push_back(
                Sighting{{i, QStringLiteral("Server %1").arg(i), QStringLiteral("DM"),
                          QStringLiteral("Canyon"), int((time / every + i) % 9), 8},
                         10});
            pass.queried.push_back(i);
        }
        writer.Record(pass);
    }
}

// The same as FillHistory, made in a few statements: a large history in seconds.
void FillLargeHistory(const QString& path, qint64 end, int days, qint64 every, int servers) {
    { HistoryWriter writer(path); }
    HistoryConnection connection(path);
    const qint64 passes = days * kDay / every;
    for (const QString& sql : {
             QStringLiteral("BEGIN"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < %1) INSERT INTO passes (id, time, hosts) SELECT i + 1, "
                            "%2 + i * %3, %4 FROM n")
                 .arg(passes - 1)
                 .arg(end - days * kDay)
                 .arg(every)
                 .arg(servers),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < %1) INSERT INTO servers (id, address, asked) SELECT i, i, "
                            "%2 FROM n")
                 .arg(servers)
                 .arg(end - every),
             QStringLiteral("INSERT INTO names (id, name, mode, level) VALUES (1, 'S', 'DM', "
                            "'Canyon')"),
             // Players change every pass: a change of every server in every pass.
             QStringLiteral("INSERT INTO changes (server, pass, name, players, max, ping) "
                            "SELECT v.id, p.id, 1, (p.id + v.id) % 9, 8, 10 FROM passes p, "
                            "servers v"),
             QStringLiteral("UPDATE passes SET players = (SELECT sum((passes.id + v.id) % 9) "
                            "FROM servers v)"),
             QStringLiteral("INSERT INTO hourly (hour, server, passes, players, peak) SELECT "
                            "p.time / 3600, c.server, count(*), sum(c.players), max(c.players) "
                            "FROM changes c JOIN passes p ON p.id = c.pass GROUP BY 1, 2"),
             QStringLiteral("INSERT INTO daily (day, server, passes, players, peak) SELECT "
                            "hour / 24, server, sum(passes), sum(players), max(peak) FROM hourly "
                            "GROUP BY 1, 2"),
             QStringLiteral("INSERT INTO days (day, passes, peak) SELECT time / 86400, count(*), "
                            "max(players) FROM passes GROUP BY 1"),
             QStringLiteral("COMMIT"),
         }) {
        Execute(connection, sql);
    }
}

// Every row of every table of the history at `path`, as text, in a fixed order.
QStringList Rows(const QString& path) {
    QStringList rows;
    HistoryConnection connection(path);
    for (const char* table : {"passes", "servers", "names", "changes", "hourly", "daily", "days"}) {
        QSqlQuery query(connection.Database());
        if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) {
            rows << QStringLiteral("%1: %2").arg(table, query.lastError().text());
            continue;
        }
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i) {
                values << query.value(i).toString();
            }
            rows << QString::fromLatin1(table) + QStringLiteral(": ") + values.join(u',');
        }
    }
    return rows;
}

// The reply of server `address` as the scanner gives it.
ServerReply ReplyOf(quint32 address) {
    ServerReply reply;
    reply.IPv4 = address;
    reply.Address = QStringLiteral("10.0.0.%1").arg(address);
    reply.Port = 19400;
    reply.ServerName = QStringLiteral("Server %1").arg(address);
    reply.GameMode = QStringLiteral("DM");
    reply.Level = QStringLiteral("Canyon");
    reply.Players = int(address % 9);
    reply.MaxPlayers = 8;
    return reply;
}

}  // namespace

class TestHistoryWriter : public QObject {
    Q_OBJECT

private slots:
    // A scanner's pass is kept as the record of what the pass did: its time (the recorder's
    // clock, or when the pass began), its host count, the addresses it asked, and a sighting of
    // each reply in order with its ping within 0 .. 2^30 ms. The rows are those of that record
    // written directly.
    void aScannersPassIsKeptAsItsRecord_data() {
        QTest::addColumn<QList<quint32>>("answered");
        QTest::addColumn<QList<qint64>>("pings");
        QTest::addColumn<QList<int>>("keptPings");
        QTest::addColumn<QList<quint32>>("queried");
        QTest::addColumn<int>("hosts");
        QTest::addColumn<bool>("recorderClock");
        QTest::newRow("replies and a silent address")
            << QList<quint32>{2, 1} << QList<qint64>{12, 40} << QList<int>{12, 40}
            << QList<quint32>{1, 2, 3} << 4 << false;
        QTest::newRow("on the recorder's clock")
            << QList<quint32>{2, 1} << QList<qint64>{12, 40} << QList<int>{12, 40}
            << QList<quint32>{1, 2, 3} << 4 << true;
        QTest::newRow("pings out of range")
            << QList<quint32>{5, 6} << QList<qint64>{-5, 5'000'000'000} << QList<int>{0, 1 << 30}
            << QList<quint32>{5, 6} << 2 << false;
        QTest::newRow("nobody answered") << QList<quint32>{} << QList<qint64>{} << QList<int>{}
                                         << QList<quint32>{7, 8} << 3 << false;
        QTest::newRow("nothing asked") << QList<quint32>{} << QList<qint64>{} << QList<int>{}
                                       << QList<quint32>{} << 0 << false;
    }

    void aScannersPassIsKeptAsItsRecord() {
        QFETCH(QList<quint32>, answered);
        QFETCH(QList<qint64>, pings);
        QFETCH(QList<int>, keptPings);
        QFETCH(QList<quint32>, queried);
        QFETCH(int, hosts);
        QFETCH(bool, recorderClock);
        const qint64 began = 1'800'000'500;
        constexpr qint64 kRecorderTime = 1'800'000'000;
        ScanPass pass;
        pass.beganUtc = began;
        pass.hostsQueried = hosts;
        pass.queried.assign(queried.cbegin(), queried.cend());
        PassRecord expected;
        expected.time = recorderClock ? kRecorderTime : began;
        expected.hostsQueried = hosts;
        expected.queried = pass.queried;
        for (qsizetype i = 0; i < answered.size(); ++i) {
            const ServerRecord server = RecordOf(ReplyOf(answered[i]));
            pass.replies.push_back(PassReply{server, pings[i]});
            expected.sightings.push_back(Sighting{server, keptPings[i]});
        }
        const QTemporaryDir dir;
        const QString recorded = dir.filePath(QStringLiteral("recorded.sqlite"));
        const QString written = dir.filePath(QStringLiteral("written.sqlite"));
        {
            Scanner scanner;
            RecorderOptions options;
            options.databasePath = recorded;
            if (recorderClock) {
                options.clock = [] { return kRecorderTime; };
            }
            HistoryRecorder recorder(scanner, options);
            emit scanner.passCompleted(pass);
            QCOMPARE(recorder.Finish(), QString());
        }
        { HistoryWriter(written).Record(expected); }
        const QStringList rows = Rows(recorded);
        QCOMPARE(rows, Rows(written));
        int players = 0;
        for (const Sighting& sighting : expected.sightings) {
            players += sighting.server.players;
        }
        QVERIFY(rows.contains(
            QStringLiteral("passes: 1,%1,%2,%3").arg(expected.time).arg(hosts).arg(players)));
    }

    // A pass's new servers and names are written together: each server keeps the texts it
    // came with, whatever characters they hold, servers sharing texts share their name row, and
    // a later pass that changes some of them keeps the others as they were.
    void manyNewServersKeepTheirTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Dogfight Club");
        QTest::newRow("quotes and backslashes") << QStringLiteral("\"Ace\" \\ [1,2] {x}");
        QTest::newRow("letters and symbols") << QStringLiteral("Ünïcode ✈ 空戦 \U0001F6E9");
        QTest::newRow("control characters") << QStringLiteral("tab\there\nline\x01");
        QTest::newRow("empty") << QString();
    }

    void manyNewServersKeepTheirTexts() {
        QFETCH(QString, name);
        constexpr quint32 kServers = 3000;
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 time = 1'800'000'000;
        const auto textsOf = [&](quint32 i, int round) {
            // Every third server shares the first name; the rest have one of their own, which
            // the second round changes for every fifth.
            const QString own =
                i % 3 == 0 ? name
                           : name + QStringLiteral(" %1").arg(i) +
                                 (round > 0 && i % 5 == 0 ? QStringLiteral("'") : QString());
            return ServerRecord{i + 1, own, QStringLiteral("Dogfight"), name, int(i % 9), 16};
        };
        {
            HistoryWriter writer(path);
            for (int round = 0; round < 2; ++round) {
                PassRecord pass;
                pass.time = time + round * 60;
                pass.hostsQueried = int(kServers);
                for (quint32 i = 0; i < kServers; ++i) {
                    pass.sightings.push_back(Sighting{textsOf(i, round), 10});
                    pass.queried.push_back(i + 1);
                }
                writer.Record(pass);
            }
        }
        HistoryReader reader(path);
        const std::vector<ServerSummary> servers = reader.Servers(0, time + 120);
        QCOMPARE(servers.size(), std::size_t(kServers));
        for (const ServerSummary& summary : servers) {
            const ServerRecord expected = textsOf(summary.server.address - 1, 1);
            QCOMPARE(summary.server.name, expected.name.isNull() ? QString("") : expected.name);
            QCOMPARE(summary.server.mode, expected.mode);
            QCOMPARE(summary.server.level, expected.level.isNull() ? QString("") : expected.level);
            QCOMPARE(summary.server.players, expected.players);
            QCOMPARE(summary.passesSeen, 2);
        }
        // One name row for the 1000 that share their texts, one for each of the 2000 others,
        // one for each of the 400 renamed (a multiple of 5, not of 3); a change for each server
        // and each rename.
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM names")).toInt(), 2401);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM changes")).toInt(), 3400);
    }

    // A writer killed at any moment leaves every committed pass whole and nothing of the pass it
    // was writing; the file passes SQLite's own check.
    void killedWriterLeavesWholePasses() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        QProcess child;
        child.start(QStringLiteral(HISTORY_WRITER_CHILD_PATH), {path});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Windows ends the child's lines with CR LF.
        const auto output = [&child] {
            return child.readAllStandardOutput().replace('\r', QByteArray());
        };
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += output()).contains("committed 30\n"), 30000);
        child.kill();  // SIGKILL (Windows: TerminateProcess): no clean-up of any kind
        QVERIFY(child.waitForFinished());
        out += output();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        const qint64 committed = lines.last().split(' ').last().toLongLong();

        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        const qint64 passes =
            Scalar(path, QStringLiteral("SELECT count(*) FROM passes")).toLongLong();
        QVERIFY2(passes == committed || passes == committed + 1,
                 qPrintable(QStringLiteral("%1 passes, %2 reported").arg(passes).arg(committed)));
        // Each pass renames every server: a change of each.
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM changes")).toLongLong(),
                 passes * 200);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT sum(passes) FROM hourly")).toLongLong(),
                 passes * 200);
    }

    // Passes older than the retention go with their sightings and hourly figures; a server
    // seen only in them goes too, unless it is a favourite.
    void retentionDeletesOldPasses() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 now = 1'800'000'000;
        {
            { HistoryWriter writer(path); }
            HistoryReader reader(path);
            reader.SetFavourite(3, true);
        }
        qint64 clock = now - 100 * kDay;
        {
            RecorderOptions options;
            options.databasePath = path;
            options.retentionDays = 90;
            HistoryRecorder recorder(options);
            QSignalSpy recorded(&recorder, &HistoryRecorder::passRecorded);
            recorder.Record(Pass(now - 100 * kDay, {1, 2, 3}));
            recorder.Record(Pass(now - 91 * kDay, {1, 2}));
            recorder.Record(Pass(now - 89 * kDay, {1}));
            recorder.Record(Pass(now, {1}));
            QTRY_COMPARE(recorded.size(), 4);
        }
        Q_UNUSED(clock);
        HistoryReader reader(path);
        QCOMPARE(reader.PassCount(), 2);
        QCOMPARE(reader.SightingCount(), 2);
        const std::vector<ServerSummary> servers = reader.Servers(0, now);
        QCOMPARE(servers.size(), std::size_t(1));
        QCOMPARE(servers[0].server.address, quint32(1));
        QCOMPARE(servers[0].passesSeen, 2);
        QCOMPARE(servers[0].firstSeen, now - 89 * kDay);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM servers")).toInt(), 2);
        QCOMPARE(reader.Favourites(), std::vector<quint32>{3});
        QCOMPARE(Scalar(path, QStringLiteral("SELECT sum(passes) FROM hourly")).toInt(), 2);
    }

    // One step of pruning takes the oldest whole hours only, about its budget of rows, in a
    // transaction of its own: between steps another connection may write at once, and what is
    // left is whole hours.
    void pruningGoesInStepsOfWholeHours() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 end = 1'800'000'000 - 1'800'000'000 % 3600;
        FillHistory(path, end, 2, 600, 20);  // 6 passes an hour of 20 servers: 140 rows an hour
        HistoryWriter writer(path);
        HistoryConnection other(path);
        Execute(other, QStringLiteral("PRAGMA busy_timeout=0"));
        const qint64 cutoff = end - kDay;
        int steps = 0;
        int passes = 0;
        for (PruneProgress step; !step.done; ++steps) {
            step = writer.PruneStep(cutoff, 500);
            passes += step.passes;
            QVERIFY(step.passes <= 4 * 6);  // 500 rows: four hours of 140 at most
            // The other connection writes at once between steps.
            Execute(other, QStringLiteral("BEGIN IMMEDIATE"));
            Execute(other, QStringLiteral("COMMIT"));
            QSqlQuery hours(other.Database());
            QVERIFY(
                hours.exec(QStringLiteral("SELECT time / 3600, count(*) FROM passes "
                                          "GROUP BY 1 HAVING count(*) <> 6")));
            QVERIFY2(!hours.next(), "an hour was left in part");
            QVERIFY(steps < 100);
        }
        QCOMPARE(passes, 24 * 6);
        QVERIFY(steps > 6);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT min(time) FROM passes")).toLongLong(), cutoff);
        // Players change every pass: a change of each server in each pass left.
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM changes")).toInt(), 24 * 6 * 20);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT min(hour) FROM hourly")).toLongLong(),
                 cutoff / 3600);
    }

    // Pruning cuts into a day: the days before it go, and its daily figures are what is left of
    // its hours and passes, after every step.
    void pruningKeepsEachDayTheSumOfItsHours() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 end = 1'800'000'000;  // 08:00 UTC
        FillHistory(path, end, 3, 600, 20);
        HistoryWriter writer(path);
        const qint64 cutoff = end - kDay - 5 * 3600 - 17 * 60;
        int steps = 0;
        for (PruneProgress step; !step.done; ++steps) {
            step = writer.PruneStep(cutoff, 500);
            const QStringList differences = DailyFigureDifferences(path);
            QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 10).join(u'\n')));
            QVERIFY(steps < 100);
        }
        QVERIFY(steps > 3);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT min(day) FROM daily")).toLongLong(),
                 cutoff / kDay);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT min(day) FROM days")).toLongLong(),
                 cutoff / kDay);
        // The day cut into keeps the passes from the cutoff's hour on.
        QCOMPARE(Scalar(path,
                        QStringLiteral("SELECT passes FROM days WHERE day = %1").arg(cutoff / kDay))
                     .toLongLong(),
                 ((cutoff / kDay + 1) * kDay - cutoff / 3600 * 3600) / 600);
    }

    // After most passes are pruned the file shrinks: the recorder prunes in steps and gives the
    // freed pages back; a file made before that was possible is rewritten once for it.
    void theFileShrinksAfterPruning_data() {
        QTest::addColumn<bool>("oldFile");
        QTest::newRow("a new file") << false;
        QTest::newRow("a file that kept its free pages") << true;
    }

    void theFileShrinksAfterPruning() {
        QFETCH(bool, oldFile);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 end = 1'800'000'000;
        FillHistory(path, end, 20, 1800, 40);
        if (oldFile) {
            HistoryConnection connection(path);
            Execute(connection, QStringLiteral("PRAGMA auto_vacuum=NONE"));
            Execute(connection, QStringLiteral("VACUUM"));
        }
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA auto_vacuum")).toInt(), oldFile ? 0 : 2);
        const qint64 before = QFileInfo(path).size();
        {
            RecorderOptions options;
            options.databasePath = path;
            options.retentionDays = 2;
            HistoryRecorder recorder(options);
            PassRecord pass;
            pass.time = end;
            recorder.Record(pass);
            QCOMPARE(recorder.Finish(), QString());
            // The steps go on on the writer's thread. Each look opens and closes its own
            // connection: one held open between looks would hold back the writer's VACUUM.
            const auto value = [&path](const char* sql) {
                HistoryConnection reading(path, HistoryAccess::ReadOnly);
                QSqlQuery query(reading.Database());
                const qint64 found = query.exec(QString::fromLatin1(sql)) && query.next()
                                         ? query.value(0).toLongLong()
                                         : -1;
                query.finish();
                return found;
            };
            QTRY_COMPARE_WITH_TIMEOUT(value("SELECT count(*) FROM passes"), qint64(2 * 48 + 1),
                                      30000);
            QTRY_COMPARE_WITH_TIMEOUT(value("PRAGMA auto_vacuum"), qint64(2), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(value("PRAGMA freelist_count"), qint64(0), 30000);
        }
        const qint64 after = QFileInfo(path).size();
        QVERIFY2(after * 4 < before,
                 qPrintable(QStringLiteral("%1 bytes, before %2").arg(after).arg(before)));
        HistoryReader reader(path);
        QCOMPARE(reader.SightingCount(), 2 * 48 * 40);
    }

    // Each reclaiming step gives back as many free pages as asked, the last one what is left.
    void reclaimingGivesBackPagesInSteps() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 end = 1'800'000'000;
        FillHistory(path, end, 20, 1800, 40);
        HistoryWriter writer(path);
        QVERIFY(writer.UsesIncrementalVacuum());
        QVERIFY(writer.Prune(end) > 0);
        const auto freePages = [&path] {
            return Scalar(path, QStringLiteral("PRAGMA freelist_count")).toLongLong();
        };
        const qint64 before = freePages();
        QVERIFY2(before > 250, qPrintable(QString::number(before)));
        QVERIFY(writer.ReclaimFreePages(100));
        QCOMPARE(freePages(), before - 100);
        QVERIFY(!writer.ReclaimFreePages(int(before)));
        QCOMPARE(freePages(), 0);
        QVERIFY(!writer.ReclaimFreePages(100));
    }

    // While the recorder prunes a large history, another writer, waiting for the database as the
    // program's own connections do (5 s), is never refused: the steps are short. How short is
    // history_bench's figure (its longest step), not this test's: on a busy machine the writer's
    // low-priority thread can be held back for longer than any fixed second.
    void aWriterIsNeverRefusedWhilePruning() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 end = 1'800'000'000;
        FillLargeHistory(path, end, 30, 300, 200);
        const qint64 passesBefore =
            Scalar(path, QStringLiteral("SELECT count(*) FROM passes")).toLongLong();
        HistoryConnection other(path);
        Execute(other, QStringLiteral("PRAGMA busy_timeout=5000"));
        RecorderOptions options;
        options.databasePath = path;
        options.retentionDays = 1;
        HistoryRecorder recorder(options);
        PassRecord pass;
        pass.time = end;
        recorder.Record(pass);
        int writes = 0;
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const qint64 passes =
                Scalar(path, QStringLiteral("SELECT count(*) FROM passes")).toLongLong();
            if (passes <= 12 * 24 + 1 + writes || timer.elapsed() > 120000) {
                break;
            }
            QSqlQuery insert(other.Database());
            QVERIFY2(insert.exec(QStringLiteral("INSERT INTO passes (time, hosts) VALUES (%1, 0)")
                                     .arg(end + 1 + writes)),
                     qPrintable(insert.lastError().text()));
            ++writes;
        }
        QVERIFY(writes > 0);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM passes")).toLongLong(),
                 qint64(12 * 24 + 1 + writes));
        QCOMPARE(passesBefore, 12 * 24 * 30);
    }

    // A file that is no database at all: every pass still ends and lists its server, and the
    // recorder says so once, not once a pass.
    void unusableDatabaseIsReportedOnceAndScansGoOn_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("read-only") << QStringLiteral("readonly");
        QTest::newRow("locked by another writer") << QStringLiteral("locked");
    }

    void unusableDatabaseIsReportedOnceAndScansGoOn() {
        QFETCH(QString, kind);
        const QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("h.sqlite"));
        std::unique_ptr<HistoryConnection> lockHolder;
        if (kind == QStringLiteral("locked")) {
            lockHolder = std::make_unique<HistoryConnection>(path);
            Execute(*lockHolder, QStringLiteral("BEGIN EXCLUSIVE"));
        } else if (kind == QStringLiteral("garbage")) {
            WriteFile(path, QByteArray(8192, 'x'));
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QStringLiteral("readonly")) {
            { HistoryWriter writer(path); }
            const QString folder = dir.filePath(QStringLiteral("ro"));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::rename(path, folder + QStringLiteral("/h.sqlite")));
            path = folder + QStringLiteral("/h.sqlite");
            QFile::setPermissions(path, QFile::ReadOwner);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            QFile probe(path);
            if (probe.open(QIODevice::ReadWrite)) {
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("This user may write any file (root): nothing is read-only to it");
            }
        }

        ServerEmulator server;
        server.SetContent(
            {QStringLiteral("Up"), QStringLiteral("DM"), QStringLiteral("Canyon"), 1, 8});
        QVERIFY2(server.Listen(QHostAddress(QStringLiteral("127.77.2.1"))),
                 qPrintable(server.ErrorText()));
        ScanTimings timings;
        timings.replyWindow = 300ms;
        timings.socketLinger = 100ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        RecorderOptions options;
        options.databasePath = path;
        HistoryRecorder recorder(scanner, options);
        QSignalSpy failed(&recorder, &HistoryRecorder::failed);
        QSignalSpy found(&scanner, &Scanner::serverFound);
        QSignalSpy finished(&scanner, &Scanner::passFinished);
        for (int pass = 1; pass <= 3; ++pass) {
            QTRY_VERIFY(!scanner.IsScanning());
            QVERIFY(scanner.RunScan(HostList({QStringLiteral("127.77.2.1")})));
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), pass, 10000);
            QCOMPARE(found.size(), pass);
        }
        // A locked database is given up after the writer's wait for the lock.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("h.sqlite")));
        // Finish says so too, at once: a tool learns it before it ends.
        QVERIFY(recorder.Finish().contains(QStringLiteral("h.sqlite")));
        QCOMPARE(recorder.Finish(), QString());
        QCOMPARE(failed.size(), 1);
        if (kind == QStringLiteral("readonly")) {
            QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // A pass that could send nothing is no pass that saw no one: it is not kept, the next one is.
    // (Port 0 is refused by the system for every send.)
    void aPassThatCannotSendIsNotKept() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        ScanTimings timings;
        timings.replyWindow = 200ms;
        timings.socketLinger = 50ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        GameProtocol unsendable = AirfixDogfighterProtocol();
        unsendable.port = 0;
        scanner.SetProtocol(unsendable);
        RecorderOptions options;
        options.databasePath = path;
        HistoryRecorder recorder(scanner, options);
        QSignalSpy socketFailed(&scanner, &Scanner::socketFailed);
        QSignalSpy finished(&scanner, &Scanner::passFinished);
        QVERIFY(scanner.RunScan(HostList({QStringLiteral("127.77.4.1")})));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(socketFailed.size(), 1);
        QTRY_VERIFY(!scanner.IsSocketOpen());
        scanner.SetProtocol(AirfixDogfighterProtocol());
        QVERIFY(scanner.RunScan(HostList({QStringLiteral("127.77.4.1")})));
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(recorder.Finish(), QString());
        HistoryReader reader(path);
        QCOMPARE(reader.PassCount(), 1);
    }

    // A reader in the middle of a read (the server window, zerv-history) never keeps a pass
    // out: with a rollback journal the commit would wait for the reader and fail.
    void aReaderNeverBlocksTheWriter() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        HistoryWriter writer(path);
        writer.Record(Pass(1'800'000'000, {1, 2}));
        HistoryConnection reader(path);
        QVERIFY(reader.Database().transaction());
        QSqlQuery reading(reader.Database());
        QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM changes")));
        QVERIFY(reading.next());
        QCOMPARE(reading.value(0).toInt(), 2);
        writer.Record(Pass(1'800'000'060, {1, 2, 3}));
        // The reader's snapshot stays as it was until its transaction ends.
        QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM changes")));
        QVERIFY(reading.next());
        QCOMPARE(reading.value(0).toInt(), 2);
        reading.finish();
        QVERIFY(reader.Database().commit());
        // Servers 1 and 2 are as they were: only server 3 is a change.
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM changes")).toInt(), 3);
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }

    // The history lives in the per-user data folder, which only its owner may enter.
    void theDataFolderIsTheUsersOwn() {
        const QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        const QString path = HistoryDatabasePath();
#ifdef Q_OS_WIN
        QVERIFY(path.endsWith(QStringLiteral("/Quellin/history.sqlite")));
#else
        QCOMPARE(path, dir.path() + QStringLiteral("/Quellin/history.sqlite"));
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/Quellin")).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
#endif
        qunsetenv("XDG_DATA_HOME");
    }

    // The recorder does as its caller's settings say, whatever the settings file says: the
    // program reads the file once and hands the values over.
    void followsItsCallersSettings_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on, the file says off") << QByteArray("[settings]\r\nhistory=0\r\n") << true;
        QTest::newRow("off, the file says on")
            << QByteArray("[settings]\r\nhistory=1\r\n") << false;
        QTest::newRow("off, no file") << QByteArray() << false;
    }

    void followsItsCallersSettings() {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        const TempConfigHome config;
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(config.AppFolder()));
            WriteFile(config.AppFolder() + QStringLiteral("/qulnsettings.ini"), file);
        }
        Scanner scanner;
        HistoryRecorder recorder(scanner, HistorySettings{enabled, 30});
        QCOMPARE(recorder.IsEnabled(), enabled);
        recorder.Record(Pass(1'800'000'000, {1}));
        QCOMPARE(recorder.Finish(), QString());
        QCOMPARE(QFile::exists(HistoryDatabasePath()), enabled);
    }

    void recordingOffLeavesNoDatabase() {
        const TempConfigHome config;
        QVERIFY(QDir().mkpath(config.AppFolder()));
        WriteFile(config.AppFolder() + QStringLiteral("/qulnsettings.ini"),
                  "[settings]\r\nhistory=0\r\n");
        Scanner scanner;
        // The program reads the history's settings and hands them to its recorder.
        HistoryRecorder recorder(scanner, ReadHistorySettings(SettingsFilePath()));
        QVERIFY(!recorder.IsEnabled());
        recorder.Record(Pass(1'800'000'000, {1}));
        recorder.Finish();
        QCOMPARE(HistoryDatabasePath(),
                 config.Path() + QStringLiteral("/data/Quellin/history.sqlite"));
        QVERIFY(!QFile::exists(HistoryDatabasePath()));
    }
};

QTEST_GUILESS_MAIN(TestHistoryWriter)
#include "tst_historywriter.moc"

// The read side against a brute-force count over the same passes: the summary mixes hourly
// figures and single sightings, the charts take means per step; both must give exactly what the
// passes say, for any start of the period.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "history/historyreader.h"
#include "history/historywriter.h"

namespace {

constexpr qint64 kStart = 1'700'000'000;  // a Tuesday, 22:13:20 UTC: not on an hour

// Passes every `every` seconds from kStart; five servers, each answering in about two passes of
// three with a random number of players.
std::vector<PassRecord> MakePasses(int count, qint64 every, quint32 seed) {
    QRandomGenerator random(seed);
    std::vector<PassRecord> passes;
    for (int i = 0; i < count; ++i) {
        PassRecord pass;
        pass.time = kStart + i * every;
        pass.hostsQueried = 6;
        for (quint32 server = 1; server <= 5; ++server) {
            if (random.bounded(3) == 0) {
                continue;
            }
            pass.sightings.push_back(Sighting{
                {0x0A000000 + server, QStringLiteral("Server %1 v%2").arg(server).arg(i / 7),
                 QStringLiteral("DM"), QStringLiteral("Canyon"), int(random.bounded(9)), 8},
                int(random.bounded(200))});
        }
        passes.push_back(std::move(pass));
    }
    return passes;
}

void Write(const QString& path, const std::vector<PassRecord>& passes) {
    HistoryWriter writer(path);
    for (const PassRecord& pass : passes) {
        writer.Record(pass);
    }
}

}  // namespace

class TestHistoryReader : public QObject {
    Q_OBJECT

private slots:
    void summaryMatchesThePasses_data() {
        QTest::addColumn<qint64>("sinceOffset");
        QTest::newRow("everything") << qint64(-1);
        QTest::newRow("from the first pass") << qint64(0);
        QTest::newRow("mid-hour") << qint64(5 * 3600 + 1234);
        QTest::newRow("on an hour") << qint64(6 * 3600 - (kStart % 3600));
        QTest::newRow("last minutes") << qint64(11 * 3600);
        QTest::newRow("after the last pass") << qint64(20 * 3600);
    }

    void summaryMatchesThePasses() {
        QFETCH(qint64, sinceOffset);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const std::vector<PassRecord> passes = MakePasses(100, 7 * 60, 7);
        Write(path, passes);
        const qint64 since = sinceOffset < 0 ? 0 : kStart + sinceOffset;
        const qint64 now = passes.back().time + 600;

        struct Truth {
            qint64 first = 0, last = 0;
            int passes = 0, peak = 0;
            QString name;
            int players = 0;
        };
        std::map<quint32, Truth> truth;
        std::map<quint32, std::set<qint64>> activeHours;
        for (const PassRecord& pass : passes) {
            for (const Sighting& s : pass.sightings) {
                // Hours with players count the last 7 days, whatever the period.
                if (s.server.players > 0 && pass.time / 3600 * 3600 >= now - 7 * 86400) {
                    activeHours[s.server.address].insert(pass.time / 3600);
                }
                if (pass.time < since) {
                    continue;
                }
                Truth& t = truth[s.server.address];
                t.first = t.passes == 0 ? pass.time : t.first;
                t.last = pass.time;
                ++t.passes;
                t.peak = std::max(t.peak, s.server.players);
                t.name = s.server.name;
                t.players = s.server.players;
            }
        }

        HistoryReader reader(path);
        const std::vector<ServerSummary> servers = reader.Servers(since, now);
        QCOMPARE(servers.size(), truth.size());
        for (const ServerSummary& s : servers) {
            QVERIFY(truth.count(s.server.address));
            const Truth& t = truth[s.server.address];
            QCOMPARE(s.firstSeen, t.first);
            QCOMPARE(s.lastSeen, t.last);
            QCOMPARE(s.passesSeen, t.passes);
            QCOMPARE(s.peakPlayers, t.peak);
            QCOMPARE(s.server.name, t.name);
            QCOMPARE(s.server.players, t.players);
            QCOMPARE(s.hoursWithPlayers, int(activeHours[s.server.address].size()));
        }
    }

    // Short periods come from the sightings, long ones from the hourly figures: either way a
    // step's value is the mean over its passes of the players then online.
    void playersOverTimeIsTheMeanPerStep_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("every");
        QTest::newRow("three hours, a point a pass") << 30 << qint64(6 * 60);
        QTest::newRow("forty days, hourly figures") << 600 << qint64(97 * 60);
    }

    void playersOverTimeIsTheMeanPerStep() {
        QFETCH(int, count);
        QFETCH(qint64, every);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const std::vector<PassRecord> passes = MakePasses(count, every, 11);
        Write(path, passes);

        HistoryReader reader(path);
        const PlayersOverTime series =
            reader.PlayersOverTimeIn(passes.front().time, passes.back().time);
        QVERIFY(series.step > 0);
        QVERIFY((series.to - series.from) / series.step <= kMaxSeriesPoints);
        std::map<qint64, std::pair<double, int>> expected;    // step -> players summed, passes
        std::map<qint64, int> expectedPeak;                   // step -> busiest pass's players
        std::map<quint32, std::map<qint64, int>> serverPeak;  // server -> step -> its most
        for (const PassRecord& pass : passes) {
            const qint64 at = pass.time / series.step * series.step;
            auto& [players, passCount] = expected[at];
            int inPass = 0;
            for (const Sighting& s : pass.sightings) {
                players += s.server.players;
                inPass += s.server.players;
                int& most = serverPeak[s.server.address][at];
                most = std::max(most, s.server.players);
            }
            ++passCount;
            expectedPeak[at] = std::max(expectedPeak[at], inPass);
        }
        QCOMPARE(series.total.size(), expected.size());
        for (const SeriesPoint& point : series.total) {
            const auto& [players, passCount] = expected.at(point.time);
            QVERIFY2(qAbs(point.players - players / passCount) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2, not %3")
                                    .arg(point.time)
                                    .arg(point.players)
                                    .arg(players / passCount)));
            QCOMPARE(point.peak, double(expectedPeak.at(point.time)));
        }
        QCOMPARE(series.servers.size(), std::size_t(5));
        double sumOfServers = 0;
        for (const ServerSeries& server : series.servers) {
            QCOMPARE(server.points.size(), series.total.size());
            sumOfServers += server.points.front().players;
            for (const SeriesPoint& point : server.points) {
                const std::map<qint64, int>& peaks = serverPeak[server.address];
                const auto peak = peaks.find(point.time);
                QCOMPARE(point.peak, peak != peaks.end() ? double(peak->second) : 0.0);
            }
        }
        QVERIFY(qAbs(sumOfServers - series.total.front().players) < 1e-9);
    }

    // Within one step: the mean of its passes and the most in one of them, per server and in
    // total. A and B are busiest in different passes, so the total's peak is the busiest pass's
    // sum, below the sum of their peaks. A later step's busier pass stays in its own point.
    void peakIsTheBusiestPassOfAStep_data() {
        QTest::addColumn<qint64>("span");     // the period asked for
        QTest::addColumn<qint64>("spacing");  // between the step's passes
        QTest::addColumn<QList<int>>("a");    // A's players in each pass; -1: not seen
        QTest::addColumn<QList<int>>("b");
        QTest::addColumn<double>("meanA");
        QTest::addColumn<double>("peakA");
        QTest::addColumn<double>("meanB");
        QTest::addColumn<double>("peakB");
        QTest::addColumn<double>("meanTotal");
        QTest::addColumn<double>("peakTotal");
        const QList<int> a{2, 5, 1};
        const QList<int> b{4, 0, 6};
        QTest::newRow("minute step, from the sightings")
            << qint64(3 * 3600) << qint64(15) << a << b << 8 / 3.0 << 5.0 << 10 / 3.0 << 6.0 << 6.0
            << 7.0;
        QTest::newRow("hour step, from the hourly figures")
            << qint64(20 * 86400) << qint64(15 * 60) << a << b << 8 / 3.0 << 5.0 << 10 / 3.0 << 6.0
            << 6.0 << 7.0;
        QTest::newRow("two-hour step, passes in both hours")
            << qint64(40 * 86400) << qint64(40 * 60) << a << b << 8 / 3.0 << 5.0 << 10 / 3.0 << 6.0
            << 6.0 << 7.0;
        QTest::newRow("a server missing from the busiest pass")
            << qint64(3 * 3600) << qint64(15) << QList<int>{3, -1, 1} << QList<int>{1, 8, -1}
            << 4 / 3.0 << 3.0 << 3.0 << 8.0 << 13 / 3.0 << 8.0;
        QTest::newRow("hourly, a server missing from the busiest pass")
            << qint64(20 * 86400) << qint64(15 * 60) << QList<int>{3, -1, 1} << QList<int>{1, 8, -1}
            << 4 / 3.0 << 3.0 << 3.0 << 8.0 << 13 / 3.0 << 8.0;
    }

    void peakIsTheBusiestPassOfAStep() {
        QFETCH(qint64, span);
        QFETCH(qint64, spacing);
        QFETCH(QList<int>, a);
        QFETCH(QList<int>, b);
        QFETCH(double, meanA);
        QFETCH(double, peakA);
        QFETCH(double, meanB);
        QFETCH(double, peakB);
        QFETCH(double, meanTotal);
        QFETCH(double, peakTotal);
        constexpr quint32 kA = 0x0A000001;
        constexpr quint32 kB = 0x0A000002;
        const auto sighting = [](quint32 address, int players) {
            return Sighting{{address, QStringLiteral("S%1").arg(address & 0xFF),
                             QStringLiteral("DM"), QStringLiteral("C"), players, 8},
                            10};
        };
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 start = kStart - kStart % 86400;  // midnight: on every step's start
        std::vector<PassRecord> passes;
        for (qsizetype i = 0; i < a.size(); ++i) {
            PassRecord pass;
            pass.time = start + i * spacing;
            pass.queried = {kA, kB};
            for (const auto& [address, players] : {std::pair{kA, a[i]}, std::pair{kB, b[i]}}) {
                if (players >= 0) {
                    pass.sightings.push_back(sighting(address, players));
                }
            }
            passes.push_back(pass);
        }
        PassRecord later;  // busier than any pass above, two hours on: another step
        later.time = start + 2 * 3600;
        later.sightings = {sighting(kA, 9)};
        passes.push_back(later);
        Write(path, passes);

        HistoryReader reader(path);
        const PlayersOverTime series = reader.PlayersOverTimeIn(start, start + span);
        QVERIFY(series.step > 0 && (a.size() - 1) * spacing < series.step);
        QCOMPARE(series.total.size(), std::size_t(2));
        QCOMPARE(series.total[0].time, start);
        QCOMPARE(series.total[0].players, meanTotal);
        QCOMPARE(series.total[0].peak, peakTotal);
        QCOMPARE(series.total[1].peak, 9.0);
        QCOMPARE(series.servers.size(), std::size_t(2));
        const std::array<std::pair<double, double>, 2> byServer{std::pair{meanA, peakA},
                                                                std::pair{meanB, peakB}};
        for (std::size_t s = 0; s < byServer.size(); ++s) {
            const ServerSeries& server = series.servers[s];
            QCOMPARE(server.address, s == 0 ? kA : kB);
            QCOMPARE(server.points[0].players, byServer[s].first);
            QCOMPARE(server.points[0].peak, byServer[s].second);
            QCOMPARE(server.points[1].peak, s == 0 ? 9.0 : 0.0);
        }

        // One server asked for: its own line is the total.
        const PlayersOverTime ofB = reader.PlayersOverTimeIn(start, start + span, kB);
        QCOMPARE(ofB.servers.size(), std::size_t(1));
        QCOMPARE(ofB.total.size(), std::size_t(2));
        QCOMPARE(ofB.total[0].players, meanB);
        QCOMPARE(ofB.total[0].peak, peakB);
        QCOMPARE(ofB.total[1].peak, 0.0);
    }

    // The first pass of the period asked for (not of the whole hours a long period reads), and
    // of one server its first sighting in it; 0 when there is none.
    void firstPassOfThePeriod_data() {
        QTest::addColumn<qint64>("fromOffset");  // the period's start after the first pass
        QTest::addColumn<qint64>("span");
        QTest::addColumn<int>("server");       // 0: all; 1: A, seen from the first pass on; 2: B,
                                               // seen from the third; 3: never seen
        QTest::addColumn<qint64>("expected");  // offset of the first pass; -1: none
        for (const auto& [steps, span] :
             {std::pair{"minutes", qint64(3 * 3600)}, std::pair{"hours", qint64(20 * 86400)}}) {
            const auto row = [steps = steps](const char* what) -> QTestData& {
                return QTest::addRow("%s, %s", steps, what);
            };
            row("all, from before the first pass") << qint64(-600) << span << 0 << qint64(0);
            row("all, from mid-hour after a pass") << qint64(1) << span << 0 << qint64(1200);
            row("A") << qint64(-600) << span << 1 << qint64(0);
            row("B, first seen later") << qint64(-600) << span << 2 << qint64(2400);
            row("B, from after its first sighting") << qint64(2401) << span << 2 << qint64(3600);
            row("never seen") << qint64(-600) << span << 3 << qint64(-1);
            row("after the last pass") << qint64(3601) << span << 0 << qint64(-1);
        }
    }

    void firstPassOfThePeriod() {
        QFETCH(qint64, fromOffset);
        QFETCH(qint64, span);
        QFETCH(int, server);
        QFETCH(qint64, expected);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 first = kStart - kStart % 3600 + 600;  // ten minutes into an hour
        std::vector<PassRecord> passes;
        for (const qint64 offset : {0, 1200, 2400, 3600}) {
            PassRecord pass;
            pass.time = first + offset;
            pass.sightings = {Sighting{
                {1, QStringLiteral("A"), QStringLiteral("DM"), QStringLiteral("C"), 1, 8}, 10}};
            if (offset >= 2400) {
                pass.sightings.push_back(Sighting{
                    {2, QStringLiteral("B"), QStringLiteral("DM"), QStringLiteral("C"), 0, 8}, 10});
            }
            passes.push_back(pass);
        }
        Write(path, passes);
        HistoryReader reader(path);
        const qint64 from = first + fromOffset;
        const std::optional<quint32> address =
            server == 0 ? std::nullopt : std::optional<quint32>(quint32(server));
        const PlayersOverTime series = reader.PlayersOverTimeIn(from, from + span, address);
        QCOMPARE(series.firstPass, expected < 0 ? 0 : first + expected);
    }

    // A step that holds no pass is a gap (no point at all); a pass that asked a server and got
    // no answer counts 0 for it in its step, and in the total.
    void playersOverTimeHasGapsWhereNoPassRan_data() {
        QTest::addColumn<qint64>("span");  // the period asked for, from the first pass
        QTest::newRow("a point a minute, from the sightings") << qint64(3 * 3600);
        QTest::newRow("a point an hour, from the hourly figures") << qint64(40 * 86400);
    }

    void playersOverTimeHasGapsWhereNoPassRan() {
        QFETCH(qint64, span);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 start = kStart - kStart % 86400;  // midnight: whole minutes and hours
        // Offsets of the passes and the server's players in each; -1: asked, no answer.
        const std::vector<std::pair<qint64, int>> script{
            {0, 4}, {60, 6}, {120, -1}, {7200, 2}, {7260, -1}};
        std::vector<PassRecord> passes;
        for (const auto& [offset, players] : script) {
            PassRecord pass;
            pass.time = start + offset;
            pass.queried = {1};
            pass.hostsQueried = 1;
            if (players >= 0) {
                pass.sightings = {Sighting{
                    {1, QStringLiteral("A"), QStringLiteral("DM"), QStringLiteral("C"), players, 8},
                    10}};
            }
            passes.push_back(pass);
        }
        Write(path, passes);
        HistoryReader reader(path);
        const PlayersOverTime series = reader.PlayersOverTimeIn(start, start + span);
        // Expected: the mean per step of the passes in it; steps without a pass are absent.
        std::map<qint64, std::pair<double, int>> expected;
        for (const auto& [offset, players] : script) {
            auto& [sum, count] = expected[(start + offset) / series.step * series.step];
            sum += std::max(players, 0);
            ++count;
        }
        QVERIFY(expected.size() < std::size_t((span + series.step - 1) / series.step));
        QCOMPARE(series.total.size(), expected.size());
        QCOMPARE(series.servers.size(), std::size_t(1));
        QCOMPARE(series.servers[0].points.size(), expected.size());
        for (std::size_t i = 0; i < series.total.size(); ++i) {
            const SeriesPoint& point = series.total[i];
            QVERIFY2(expected.count(point.time), qPrintable(QString::number(point.time)));
            const auto& [sum, count] = expected.at(point.time);
            QCOMPARE(point.players, sum / count);
            QCOMPARE(series.servers[0].points[i].time, point.time);
            QCOMPARE(series.servers[0].points[i].players, sum / count);
        }
        if (series.step == 60) {
            // The silent pass is a point of 0 players, not a gap.
            QCOMPARE(series.total[2].time, start + 120);
            QCOMPARE(series.total[2].players, 0.0);
        }
    }

    void aServerHandedOverTwiceInOnePassCountsOnce() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        PassRecord pass;
        pass.time = kStart;
        pass.sightings = {
            Sighting{{1, QStringLiteral("A"), QStringLiteral("DM"), QStringLiteral("C"), 4, 8}, 10},
            Sighting{
                {1, QStringLiteral("A again"), QStringLiteral("DM"), QStringLiteral("C"), 6, 8},
                10}};
        Write(path, {pass});
        HistoryReader reader(path);
        const std::vector<ServerSummary> servers = reader.Servers(0, kStart + 60);
        QCOMPARE(servers.size(), std::size_t(1));
        QCOMPARE(servers[0].passesSeen, 1);
        QCOMPARE(servers[0].server.name, QStringLiteral("A"));
        QCOMPARE(reader.SightingCount(), 1);
        QCOMPARE(reader.PlayersOverTimeIn(kStart, kStart + 60).total.front().players, 4.0);
    }

    // A null QString binds as SQL NULL: texts a reply left out are kept as empty texts, and the
    // pass is written.
    void textsLeftOutAreStoredEmpty() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        PassRecord pass;
        pass.time = kStart;
        pass.sightings = {Sighting{{1, QString(), QString(), QString(), 2, 8}, 10}};
        Write(path, {pass});
        HistoryReader reader(path);
        const std::vector<ServerSummary> servers = reader.Servers(0, kStart + 60);
        QCOMPARE(servers.size(), std::size_t(1));
        QVERIFY(servers[0].server.name.isEmpty() && servers[0].server.mode.isEmpty());
        QCOMPARE(servers[0].server.players, 2);
    }

    void favouritesAreKeptForServersNeverSeen() {
        const QTemporaryDir dir;
        // Readers never create the history: the writer makes it.
        { HistoryWriter writer(dir.filePath(QStringLiteral("h.sqlite"))); }
        HistoryReader reader(dir.filePath(QStringLiteral("h.sqlite")));
        reader.SetFavourite(0x7F000001, true);
        reader.SetFavourite(0x0A000001, true);
        QCOMPARE(reader.Favourites(), (std::vector<quint32>{0x0A000001, 0x7F000001}));
        reader.SetFavourite(0x7F000001, false);
        QCOMPARE(reader.Favourites(), (std::vector<quint32>{0x0A000001}));
        QVERIFY(reader.Servers(0, kStart).empty());
    }
};

QTEST_GUILESS_MAIN(TestHistoryReader)
#include "tst_historyreader.moc"

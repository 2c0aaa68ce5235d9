// The read side against a brute-force count over the same passes: the summary mixes hourly
// figures and single sightings, the charts take means per step; both must give exactly what the
// passes say, for any start of the period.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <map>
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
                0x0A000000 + server, QStringLiteral("Server %1 v%2").arg(server).arg(i / 7),
                QStringLiteral("DM"), QStringLiteral("Canyon"), int(random.bounded(9)), 8,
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
                if (s.players > 0 && pass.time / 3600 * 3600 >= now - 7 * 86400) {
                    activeHours[s.address].insert(pass.time / 3600);
                }
                if (pass.time < since) {
                    continue;
                }
                Truth& t = truth[s.address];
                t.first = t.passes == 0 ? pass.time : t.first;
                t.last = pass.time;
                ++t.passes;
                t.peak = std::max(t.peak, s.players);
                t.name = s.name;
                t.players = s.players;
            }
        }

        HistoryReader reader(path);
        const std::vector<ServerSummary> servers = reader.Servers(since, now);
        QCOMPARE(servers.size(), truth.size());
        for (const ServerSummary& s : servers) {
            QVERIFY(truth.count(s.address));
            const Truth& t = truth[s.address];
            QCOMPARE(s.firstSeen, t.first);
            QCOMPARE(s.lastSeen, t.last);
            QCOMPARE(s.passesSeen, t.passes);
            QCOMPARE(s.peakPlayers, t.peak);
            QCOMPARE(s.name, t.name);
            QCOMPARE(s.players, t.players);
            QCOMPARE(s.hoursWithPlayers, int(activeHours[s.address].size()));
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
        std::map<qint64, std::pair<double, int>> expected;  // step -> players summed, passes
        for (const PassRecord& pass : passes) {
            auto& [players, passCount] = expected[pass.time / series.step * series.step];
            for (const Sighting& s : pass.sightings) {
                players += s.players;
            }
            ++passCount;
        }
        QCOMPARE(series.total.size(), expected.size());
        for (const SeriesPoint& point : series.total) {
            const auto& [players, passCount] = expected.at(point.time);
            QVERIFY2(qAbs(point.players - players / passCount) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2, not %3")
                                    .arg(point.time)
                                    .arg(point.players)
                                    .arg(players / passCount)));
        }
        QCOMPARE(series.servers.size(), std::size_t(5));
        double sumOfServers = 0;
        for (const ServerSeries& server : series.servers) {
            QCOMPARE(server.points.size(), series.total.size());
            sumOfServers += server.points.front().players;
        }
        QVERIFY(qAbs(sumOfServers - series.total.front().players) < 1e-9);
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
                pass.sightings = {Sighting{1, QStringLiteral("A"), QStringLiteral("DM"),
                                           QStringLiteral("C"), players, 8, 10}};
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
            Sighting{1, QStringLiteral("A"), QStringLiteral("DM"), QStringLiteral("C"), 4, 8, 10},
            Sighting{1, QStringLiteral("A again"), QStringLiteral("DM"), QStringLiteral("C"), 6, 8,
                     10}};
        Write(path, {pass});
        HistoryReader reader(path);
        const std::vector<ServerSummary> servers = reader.Servers(0, kStart + 60);
        QCOMPARE(servers.size(), std::size_t(1));
        QCOMPARE(servers[0].passesSeen, 1);
        QCOMPARE(servers[0].name, QStringLiteral("A"));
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
        pass.sightings = {Sighting{1, QString(), QString(), QString(), 2, 8, 10}};
        Write(path, {pass});
        HistoryReader reader(path);
        const std::vector<ServerSummary> servers = reader.Servers(0, kStart + 60);
        QCOMPARE(servers.size(), std::size_t(1));
        QVERIFY(servers[0].name.isEmpty() && servers[0].mode.isEmpty());
        QCOMPARE(servers[0].players, 2);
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

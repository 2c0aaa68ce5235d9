// What a players chart draws of a series: where its line breaks (no pass asked), that a pass
// without answers is a 0 on the line, how high it reaches and since when it has data.
#include <QTest>
#include <QTimeZone>

#include "pictures/playersline.h"

namespace {

constexpr qint64 kNow = 1742996231;  // 2025-03-26 13:37:11 UTC

// Points `step` apart from `start`, one per entry of `players`; a negative entry is a step
// without any pass (no point).
std::vector<SeriesPoint> Points(qint64 start, qint64 step, const QList<double>& players) {
    std::vector<SeriesPoint> points;
    for (qsizetype i = 0; i < players.size(); ++i) {
        if (players[i] >= 0) {
            points.push_back({start + i * step, players[i]});
        }
    }
    return points;
}

}  // namespace

class TestPlayersLine : public QObject {
    Q_OBJECT

private slots:
    void segments_data() {
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QList<double>>("players");  // -1: no pass in that step
        QTest::addColumn<QList<int>>("lengths");     // points of each segment, in order
        QTest::newRow("no points") << qint64{300} << QList<double>{} << QList<int>{};
        QTest::newRow("one point") << qint64{7200} << QList<double>{3} << QList<int>{1};
        QTest::newRow("unbroken") << qint64{300} << QList<double>{1, 2, 3} << QList<int>{3};
        QTest::newRow("nobody answered: zeros joined")
            << qint64{300} << QList<double>{2, 0, 0, 4} << QList<int>{4};
        QTest::newRow("not running for a step of 5 minutes")
            << qint64{300} << QList<double>{1, 2, -1, 3} << QList<int>{2, 1};
        QTest::newRow("not running for 2 hours of a 30-day chart")
            << qint64{7200} << QList<double>{5, -1, 5, 6} << QList<int>{1, 2};
        // Minute steps: a late rescan may leave a minute without a pass; five minutes without
        // one mean nobody asked.
        QTest::newRow("a missed minute") << qint64{60} << QList<double>{1, -1, 1} << QList<int>{2};
        QTest::newRow("five missed minutes")
            << qint64{60} << QList<double>{1, 1, 1, -1, -1, -1, -1, -1, 1, 1} << QList<int>{3, 2};
        // A history recorded every half hour, read in steps of 15 minutes.
        QTest::newRow("a pass every half hour")
            << qint64{900} << QList<double>{1, -1, 2, -1, 3, -1, 4} << QList<int>{4};
        QTest::newRow("a missed half hour")
            << qint64{900} << QList<double>{1, -1, 2, -1, -1, -1, 3, -1, 4} << QList<int>{2, 2};
        QTest::newRow("several gaps") << qint64{900} << QList<double>{1, -1, 2, 2, -1, -1, 3, -1, 4}
                                      << QList<int>{1, 2, 1, 1};
    }

    void segments() {
        QFETCH(qint64, step);
        QFETCH(QList<double>, players);
        QFETCH(QList<int>, lengths);
        const std::vector<SeriesPoint> points = Points(kNow, step, players);
        const std::vector<LineSegment> segments = LineSegments(points, step);
        QCOMPARE(qsizetype(segments.size()), lengths.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // Every point once, in order.
            QCOMPARE(segments[i].begin, next);
            QCOMPARE(int(segments[i].end - segments[i].begin), lengths[qsizetype(i)]);
            next = segments[i].end;
        }
        QCOMPARE(next, points.size());
    }

    void peak_data() {
        QTest::addColumn<QList<double>>("total");
        QTest::addColumn<QList<double>>("server");
        QTest::addColumn<double>("peak");
        QTest::newRow("none") << QList<double>{} << QList<double>{} << 0.0;
        QTest::newRow("total") << QList<double>{1, 7, 2} << QList<double>{1, 3, 2} << 7.0;
        // A lone server's line can never be above the total, but the peak reads both.
        QTest::newRow("server") << QList<double>{0, 0} << QList<double>{4, 0} << 4.0;
    }

    void peak() {
        QFETCH(QList<double>, total);
        QFETCH(QList<double>, server);
        QFETCH(double, peak);
        PlayersOverTime series;
        series.step = 300;
        series.total = Points(kNow, 300, total);
        series.servers.push_back({1, QStringLiteral("one"), Points(kNow, 300, server)});
        QCOMPARE(PeakPlayers(series), peak);
    }

    void since_data() {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("firstAgo");      // the first point's age; -1: no point
        QTest::addColumn<qint64>("firstPassAgo");  // the reader's first pass; 0: not given
        QTest::addColumn<qint64>("since");         // -1: data from the period's start
        QTest::newRow("an hour of 24")
            << qint64{86400} << qint64{120} << qint64{3600} << qint64{0} << qint64{kNow - 3600};
        QTest::newRow("an hour of 30 days") << qint64{30 * 86400} << qint64{7200} << qint64{3600}
                                            << qint64{0} << qint64{kNow - 3600};
        // The first point of a two-hour step begins up to two hours before its first pass.
        QTest::newRow("the first pass within its step")
            << qint64{30 * 86400} << qint64{7200} << qint64{7200} << qint64{7200 - 1800}
            << qint64{kNow - 7200 + 1800};
        QTest::newRow("from the start")
            << qint64{86400} << qint64{120} << qint64{86400} << qint64{0} << qint64{-1};
        QTest::newRow("a step late")
            << qint64{86400} << qint64{300} << qint64{86400 - 300} << qint64{0} << qint64{-1};
        QTest::newRow("empty") << qint64{86400} << qint64{120} << qint64{-1} << qint64{0}
                               << qint64{-1};
    }

    void since() {
        QFETCH(qint64, period);
        QFETCH(qint64, step);
        QFETCH(qint64, firstAgo);
        QFETCH(qint64, firstPassAgo);
        QFETCH(qint64, since);
        PlayersOverTime series;
        series.from = kNow - period;
        series.to = kNow;
        series.step = step;
        series.firstPass = firstPassAgo > 0 ? kNow - firstPassAgo : 0;
        if (firstAgo >= 0) {
            series.total.push_back({kNow - firstAgo, 1});
            series.total.push_back({kNow, 1});
        }
        const std::optional<qint64> found = DataSince(series);
        QCOMPARE(found.value_or(-1), since);
    }

    void sinceText() {
        const QTimeZone utc = QTimeZone::utc();
        QCOMPARE(SinceText(kNow - 3600, kNow, utc), QStringLiteral("since 12:37"));
        QCOMPARE(SinceText(kNow - 86400, kNow, utc), QStringLiteral("since 2025-03-25 13:37"));
    }
};

QTEST_GUILESS_MAIN(TestPlayersLine)
#include "tst_playersline.moc"

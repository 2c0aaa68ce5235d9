// The players chart's axes: a time axis over the whole period with round, even ticks and labels
// that never repeat, and a players axis of whole numbers that reaches the peak.
#include <QDateTime>
#include <QSet>
#include <QTest>
#include <QTimeZone>
#include <cmath>

#include "pictures/chartaxes.h"

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// 2025-03-26 13:37:11 UTC: a Wednesday, four days before Europe's clocks go forward.
constexpr qint64 kNow = 1742996231;

bool IsRoundNumber(int step) {
    int mantissa = step;
    while (mantissa % 10 == 0) {
        mantissa /= 10;
    }
    return mantissa == 1 || mantissa == 2 || mantissa == 5;
}

}  // namespace

class TestChartAxes : public QObject {
    Q_OBJECT

private slots:
    void timeAxis_data() {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<qint64>("step");  // the round step the period gets
        for (const QByteArray& zone : {QByteArray("UTC"), QByteArray("Europe/Berlin")}) {
            const auto row = [&](const char* name, qint64 span, int maxTicks, qint64 step) {
                QTest::addRow("%s, %s", name, zone.constData()) << span << zone << maxTicks << step;
            };
            row("1 hour", kHour, 8, 10 * 60);
            row("24 hours", kDay, 8, 6 * kHour);
            row("24 hours, room for 9", kDay, 9, 3 * kHour);
            row("7 days", 7 * kDay, 8, kDay);
            row("30 days", 30 * kDay, 8, 7 * kDay);
            row("30 days, room for 2", 30 * kDay, 2, 28 * kDay);
            row("90 days", 90 * kDay, 8, 14 * kDay);
            row("5 minutes", 300, 8, 60);
        }
    }

    void timeAxis() {
        QFETCH(qint64, span);
        QFETCH(QByteArray, zone);
        QFETCH(int, maxTicks);
        QFETCH(qint64, step);
        const QTimeZone timeZone(zone);
        QVERIFY(timeZone.isValid());
        const TimeAxis axis = MakeTimeAxis(kNow - span, kNow, maxTicks, timeZone);

        // The axis spans the whole period, whatever data it will hold.
        QCOMPARE(axis.from, kNow - span);
        QCOMPARE(axis.to, kNow);
        QCOMPARE(axis.step, step);
        QVERIFY2(axis.ticks.size() >= 1 && axis.ticks.size() <= std::size_t(maxTicks),
                 qPrintable(QString::number(axis.ticks.size())));
        QSet<QString> labels;
        for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
            const TimeTick& tick = axis.ticks[i];
            QVERIFY(tick.time >= axis.from && tick.time <= axis.to);
            QVERIFY(!tick.label.isEmpty());
            QVERIFY2(!labels.contains(tick.label), qPrintable(tick.label));
            labels.insert(tick.label);
            // Round local times: whole steps of the day, or midnights.
            const QDateTime local = QDateTime::fromSecsSinceEpoch(tick.time, timeZone);
            const qint64 ofDay = local.time().msecsSinceStartOfDay() / 1000;
            QCOMPARE(ofDay % std::min(step, kDay), 0);
            if (i > 0) {
                // Even: one step apart (an hour more or less where the clock changes).
                const qint64 apart = tick.time - axis.ticks[i - 1].time;
                const qint64 shift = timeZone.offsetFromUtc(local) -
                                     timeZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(
                                         axis.ticks[i - 1].time, timeZone));
                QCOMPARE(apart + shift, step);
            }
        }
        // No room is left unmarked: the gap before the first and after the last tick is less
        // than a step.
        QVERIFY(axis.ticks.front().time - axis.from < step + kHour);
        QVERIFY(axis.to - axis.ticks.back().time < step + kHour);
    }

    void timeAxisAcrossClockChange() {
        // A week over the night Europe's clocks go forward keeps its local midnights.
        const QTimeZone berlin("Europe/Berlin");
        const TimeAxis axis = MakeTimeAxis(kNow, kNow + 7 * kDay, 8, berlin);
        QCOMPARE(axis.step, kDay);
        QCOMPARE(axis.ticks.size(), std::size_t(7));
        for (const TimeTick& tick : axis.ticks) {
            QCOMPARE(QDateTime::fromSecsSinceEpoch(tick.time, berlin).time(), QTime(0, 0));
        }
        // Sunday the 30th is 23 hours long.
        QCOMPARE(axis.ticks[4].time - axis.ticks[3].time, 23 * kHour);
    }

    void timeAxisOfNothing() {
        // An empty or reversed period still gets an axis of at least a second.
        const TimeAxis axis = MakeTimeAxis(kNow, kNow - 10, 8, QTimeZone::utc());
        QCOMPARE(axis.from, kNow);
        QVERIFY(axis.to > axis.from);
    }

    void playersAxis_data() {
        QTest::addColumn<double>("peak");
        QTest::addColumn<int>("maximum");
        QTest::newRow("nobody") << 0.0 << 1;
        QTest::newRow("a mean under one") << 0.2 << 1;
        QTest::newRow("one") << 1.0 << 1;
        QTest::newRow("a mean of 2.5") << 2.5 << 3;
        QTest::newRow("five") << 5.0 << 5;
        QTest::newRow("seven") << 7.0 << 8;
        QTest::newRow("23") << 23.0 << 25;
        QTest::newRow("255") << 255.0 << 300;
        QTest::newRow("not a number") << std::nan("") << 1;
        QTest::newRow("below nothing") << -3.0 << 1;
    }

    void playersAxis() {
        QFETCH(double, peak);
        QFETCH(int, maximum);
        constexpr int kIntervals = 5;
        const PlayersAxis axis = MakePlayersAxis(peak, kIntervals);
        QCOMPARE(axis.maximum, maximum);
        if (std::isfinite(peak)) {
            QVERIFY(axis.maximum >= peak);
        }
        QVERIFY(axis.maximum >= 1);
        QVERIFY2(IsRoundNumber(axis.step), qPrintable(QString::number(axis.step)));
        // Whole, evenly spaced ticks from 0 to the maximum, none of them repeated.
        QVERIFY(axis.ticks.size() >= 2);
        QVERIFY(axis.ticks.size() <= std::size_t(kIntervals + 1));
        QCOMPARE(axis.ticks.front(), 0);
        QCOMPARE(axis.ticks.back(), axis.maximum);
        QSet<QString> labels;
        for (std::size_t i = 1; i < axis.ticks.size(); ++i) {
            QCOMPARE(axis.ticks[i] - axis.ticks[i - 1], axis.step);
        }
        for (const int tick : axis.ticks) {
            const QString label = QString::number(tick);
            QVERIFY(!labels.contains(label));
            labels.insert(label);
        }
        // No taller than needed: one step less would not reach the peak.
        QVERIFY(axis.maximum - axis.step < std::max(1.0, std::ceil(peak)) || !std::isfinite(peak));
    }
};

QTEST_GUILESS_MAIN(TestChartAxes)
#include "tst_chartaxes.moc"

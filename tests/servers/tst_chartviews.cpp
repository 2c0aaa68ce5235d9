// The server window's Qt Charts charts on a history of one hour, as a player sees them: the time
// axis spans the whole period with round ticks, the players axis is whole, unrepeated and reaches
// the peak, the line breaks where no pass asked, the title says since when there is data; the
// hour-of-week chart has a colour scale with values and a tooltip per hour.
#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHelpEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>
#include <map>
#include <memory>

#include "pictures/chartaxes.h"
#include "servers/chartviews.h"
#include "servers/serverscharts.h"

namespace {

constexpr qint64 kDay = 86400;

// The last hour of `period` seconds up to now, one pass a minute with 3 to 7 players; steps
// of `step` seconds, and `gapAt` minutes (counted from the first) without a pass.
PlayersOverTime LastHour(qint64 period, qint64 step, const QSet<int>& gap = {}) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    PlayersOverTime data;
    data.from = now - period;
    data.to = now;
    data.step = step;
    std::map<qint64, std::pair<double, int>> steps;
    for (int minute = 0; minute < 60; ++minute) {
        if (gap.contains(minute)) {
            continue;
        }
        const qint64 time = now - (59 - minute) * 60;
        auto& [sum, count] = steps[time / step * step];
        sum += 3 + minute % 5;
        ++count;
    }
    for (const auto& [time, value] : steps) {
        data.total.push_back({time, value.first / value.second});
    }
    return data;
}

template <typename Axis>
Axis* AxisOf(QChart& chart, Qt::Orientation orientation) {
    const QList<QAbstractAxis*> axes = chart.axes(orientation);
    return axes.isEmpty() ? nullptr : qobject_cast<Axis*>(axes.constFirst());
}

int VisibleMarkers(QChart& chart) {
    int visible = 0;
    for (QLegendMarker* marker : chart.legend()->markers()) {
        visible += marker->isVisible() ? 1 : 0;
    }
    return visible;
}

}  // namespace

class TestChartViews : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void playersOfAShortHistory_data() {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("step");
        QTest::newRow("24 hours") << kDay << qint64{120};
        QTest::newRow("7 days") << 7 * kDay << qint64{900};
        QTest::newRow("30 days") << 30 * kDay << qint64{7200};
    }

    void playersOfAShortHistory() {
        QFETCH(qint64, period);
        QFETCH(qint64, step);
        const PlayersOverTime data = LastHour(period, step);
        const std::unique_ptr<QChartView> view(MakeChartView(QStringLiteral("players"), nullptr));
        ShowPlayersChart(*view, data, QStringLiteral("All servers"), QPalette());
        QChart& chart = *view->chart();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));

        // The time axis spans the whole period, with the round ticks of the shared rules.
        auto* time = AxisOf<QCategoryAxis>(chart, Qt::Horizontal);
        QVERIFY(time);
        QCOMPARE(time->min(), data.from * 1000.0);
        QCOMPARE(time->max(), data.to * 1000.0);
        const TimeAxis expected = MakeTimeAxis(data.from, data.to, 7);
        QCOMPARE(time->count(), static_cast<int>(expected.ticks.size()));
        QVERIFY(time->count() >= 3);
        for (int i = 0; i < time->count(); ++i) {
            QCOMPARE(time->endValue(time->categoriesLabels().at(i)),
                     expected.ticks[static_cast<std::size_t>(i)].time * 1000.0);
        }

        // The players axis: whole ticks from 0, reaching the busiest step.
        auto* players = AxisOf<QValueAxis>(chart, Qt::Vertical);
        QVERIFY(players);
        QCOMPARE(players->min(), 0.0);
        double peak = 0;
        for (const SeriesPoint& point : data.total) {
            peak = std::max(peak, point.players);
        }
        QVERIFY(peak > 4);
        QVERIFY(players->max() >= peak);
        const double interval = players->max() / (players->tickCount() - 1);
        QCOMPARE(interval, std::round(interval));
        QCOMPARE(players->tickType(), QValueAxis::TicksFixed);

        // The data is drawn, and the title says since when.
        int points = 0;
        for (QAbstractSeries* series : chart.series()) {
            auto* line = qobject_cast<QLineSeries*>(series);
            QVERIFY(line);
            points += line->count();
            // A lone point between gaps is drawn as a point.
            QVERIFY(line->count() > 1 || line->pointsVisible());
        }
        QCOMPARE(points, static_cast<int>(data.total.size()));
        QVERIFY2(chart.title().contains(QStringLiteral("since")), qPrintable(chart.title()));
        QCOMPARE(VisibleMarkers(chart), 1);
    }

    void lineBreaksWhereNoPassAsked() {
        // Minutes 20 to 39 without a pass: two runs, one legend entry.
        QSet<int> gap;
        for (int minute = 20; minute < 40; ++minute) {
            gap.insert(minute);
        }
        const std::unique_ptr<QChartView> view(MakeChartView(QStringLiteral("players"), nullptr));
        ShowPlayersChart(*view, LastHour(kDay, 120, gap), QStringLiteral("All servers"),
                         QPalette());
        QChart& chart = *view->chart();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(chart.series().size(), 2);
        QCOMPARE(VisibleMarkers(chart), 1);
        QCOMPARE(chart.series().constFirst()->name(), QStringLiteral("All servers"));
    }

    void elideKeepsTheAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ending");
        QTest::newRow("server") << QString(40, u'W') + QStringLiteral(" (10.20.0.3)")
                                << QStringLiteral(" (10.20.0.3)");
        QTest::newRow("a name with brackets")
            << QStringLiteral("The (best) ") + QString(30, u'W') + QStringLiteral(" (10.20.0.4)")
            << QStringLiteral(" (10.20.0.4)");
    }

    void elideKeepsTheAddress() {
        QFETCH(QString, text);
        QFETCH(QString, ending);
        const QFontMetricsF metrics{QFont()};
        const double width = metrics.horizontalAdvance(text) / 2;
        const QString shown = ElideKeepingAddress(text, metrics, width);
        QVERIFY2(shown.endsWith(ending), qPrintable(shown));
        QVERIFY(metrics.horizontalAdvance(shown) <= width + 1);
        QCOMPARE(ElideKeepingAddress(text, metrics, 1e6), text);
    }

    void hourScaleAndTooltip() {
        HourOfWeekMap map;
        map.players[24 + 20] = 5;  // Tuesday 20:00
        map.hoursCounted[24 + 20] = 1;
        map.players[3] = 1;  // Monday 03:00
        map.hoursCounted[3] = 1;
        const std::unique_ptr<QChartView> owner(MakeChartView(QStringLiteral("hours"), nullptr));
        QChartView* view = owner.get();
        view->resize(800, 500);
        ShowHoursChart(*view, map, QStringLiteral("Hours"), QPalette());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));

        // The legend is the scale: every step once, in order, with its players.
        QStringList scale;
        for (QLegendMarker* marker : view->chart()->legend()->markers()) {
            if (marker->isVisible()) {
                scale << marker->label();
            }
        }
        QStringList expected;
        for (int step = 0; step <= kHeatSteps; ++step) {
            expected << HeatStepRange(step, 5);
        }
        QCOMPARE(scale, expected);
        QCOMPARE(HeatStepRange(0, 5), QStringLiteral("no players"));
        QCOMPARE(HeatStepRange(5, 5), QStringLiteral("4.0\u20135.0"));

        // A tooltip over Tuesday 20:00 tells the hour and its mean players.
        QChart* chart = view->chart();
        const QPointF inChart = chart->mapToPosition(QPointF(20.5, 7 - 1 - 1 + 0.5));
        const QPoint inView = view->mapFromScene(chart->mapToScene(inChart));
        QHelpEvent help(QEvent::ToolTip, inView, view->viewport()->mapToGlobal(inView));
        QApplication::sendEvent(view->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Tue 20:00\u201321:00: 5.0 players (mean)"));
        QCOMPARE(HourOfWeekAt(*chart, inChart), std::optional<int>(24 + 20));
    }
};

QTEST_MAIN(TestChartViews)
#include "tst_chartviews.moc"

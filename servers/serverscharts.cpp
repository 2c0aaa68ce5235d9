#include "servers/serverscharts.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QLocale>
#include <QPalette>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kDaysPerWeek = 7;
constexpr int kHoursPerDay = 24;
constexpr int kLightnessMiddle = 128;

// Qt Charts draws titles, legend entries and axis labels as rich text: a text from outside is
// escaped so it reads literally.
QString Literal(const QString& text) {
    return text.toHtmlEscaped();
}

void ClearChart(QChart& chart) {
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
}

QColor Mix(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

void StyleAxis(QAbstractAxis& axis, const QPalette& palette) {
    axis.setLabelsBrush(palette.brush(QPalette::WindowText));
    axis.setTitleBrush(palette.brush(QPalette::WindowText));
    axis.setLinePen(QPen(palette.color(QPalette::Mid)));
    axis.setGridLinePen(QPen(palette.color(QPalette::Midlight)));
}

}  // namespace

void StyleChart(QChart& chart, const QPalette& palette) {
    const bool dark = palette.color(QPalette::Window).lightness() < kLightnessMiddle;
    chart.setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart.setBackgroundBrush(palette.brush(QPalette::Window));
    chart.setBackgroundRoundness(0);
    chart.setPlotAreaBackgroundVisible(false);
    chart.setTitleBrush(palette.brush(QPalette::WindowText));
    chart.legend()->setLabelBrush(palette.brush(QPalette::WindowText));
    chart.setAnimationOptions(QChart::NoAnimation);
    // Room for the plot, not for margins.
    const int margin = QFontMetrics(chart.font()).height() / 3;
    chart.setMargins(QMargins(margin, margin, margin, margin));
    chart.layout()->setContentsMargins(0, 0, 0, 0);
}

void ShowPlayersOverTime(QChart& chart, const PlayersOverTime& data, const QString& lineName,
                         const QPalette& palette) {
    ClearChart(chart);
    StyleChart(chart, palette);
    chart.setTitle(QCoreApplication::translate("ServerWindow", "Players online"));
    chart.legend()->setVisible(true);
    chart.legend()->setAlignment(Qt::AlignBottom);

    auto* line = new QLineSeries(&chart);
    line->setName(Literal(lineName));
    double peak = 0;
    for (const SeriesPoint& point : data.total) {
        line->append(static_cast<qreal>(point.time) * 1000.0, point.players);
        peak = std::max(peak, point.players);
    }
    QPen pen(palette.color(QPalette::Highlight));
    pen.setWidthF(2.0);
    pen.setCosmetic(true);
    line->setPen(pen);
    chart.addSeries(line);

    auto* time = new QDateTimeAxis(&chart);
    const qint64 span = data.to - data.from;
    // A tick every 4 hours of a day, every day of a week, every 6 days of a month.
    constexpr qint64 kDay = 86400;
    time->setFormat(span <= kDay       ? QStringLiteral("HH:mm")
                    : span <= 7 * kDay ? QStringLiteral("ddd")
                                       : QStringLiteral("d MMM"));
    time->setTickCount(span <= kDay ? 7 : span <= 7 * kDay ? 8 : 6);
    time->setRange(QDateTime::fromSecsSinceEpoch(data.from),
                   QDateTime::fromSecsSinceEpoch(data.to));
    auto* players = new QValueAxis(&chart);
    players->setRange(0, std::max(1.0, std::ceil(peak)));
    players->setLabelFormat(QStringLiteral("%d"));
    players->applyNiceNumbers();
    StyleAxis(*time, palette);
    StyleAxis(*players, palette);
    chart.addAxis(time, Qt::AlignBottom);
    chart.addAxis(players, Qt::AlignLeft);
    line->attachAxis(time);
    line->attachAxis(players);
}

int HeatStep(double players, double peak) {
    if (players <= 0 || peak <= 0) {
        return 0;
    }
    const int step = static_cast<int>(std::ceil(players / peak * kHeatSteps));
    return std::clamp(step, 1, kHeatSteps);
}

void ShowHourOfWeek(QChart& chart, const HourOfWeekMap& map, const QString& title,
                    const QPalette& palette) {
    ClearChart(chart);
    StyleChart(chart, palette);
    chart.setTitle(Literal(title));
    chart.legend()->setVisible(false);

    const double peak = *std::max_element(map.players.begin(), map.players.end());
    const QColor none = palette.color(QPalette::AlternateBase);
    const QColor low = Mix(palette.color(QPalette::Base), palette.color(QPalette::Highlight), 0.2);
    const QColor high = palette.color(QPalette::Highlight);

    auto* hours = new QValueAxis(&chart);
    hours->setRange(0, kHoursPerDay);
    hours->setTickCount(9);
    hours->setLabelFormat(QStringLiteral("%d"));
    hours->setGridLineVisible(false);
    auto* days = new QCategoryAxis(&chart);
    days->setRange(0, kDaysPerWeek);
    days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    days->setGridLineVisible(false);
    // Monday at the top: day d fills the band [6 - d, 7 - d].
    for (int day = kDaysPerWeek - 1; day >= 0; --day) {
        days->append(QLocale().dayName(day + 1, QLocale::ShortFormat), kDaysPerWeek - day);
    }
    StyleAxis(*hours, palette);
    StyleAxis(*days, palette);
    chart.addAxis(hours, Qt::AlignBottom);
    chart.addAxis(days, Qt::AlignLeft);

    // One series per day and colour step: a band whose upper edge rises by one over the hours
    // of that step and lies flat on the band's floor elsewhere.
    for (int day = 0; day < kDaysPerWeek; ++day) {
        const double floor = kDaysPerWeek - 1 - day;
        std::array<QLineSeries*, kHeatSteps + 1> upper{};
        for (int hour = 0; hour < kHoursPerDay; ++hour) {
            const int step = HeatStep(
                map.players[static_cast<size_t>(day) * kHoursPerDay + static_cast<size_t>(hour)],
                peak);
            if (upper[static_cast<size_t>(step)] == nullptr) {
                upper[static_cast<size_t>(step)] = new QLineSeries;
            }
        }
        for (int step = 0; step <= kHeatSteps; ++step) {
            QLineSeries* top = upper[static_cast<size_t>(step)];
            if (top == nullptr) {
                continue;
            }
            auto* bottom = new QLineSeries;
            for (int hour = 0; hour < kHoursPerDay; ++hour) {
                const int here = HeatStep(map.players[static_cast<size_t>(day) * kHoursPerDay +
                                                      static_cast<size_t>(hour)],
                                          peak);
                const double height = here == step ? floor + 1 : floor;
                top->append(hour, height);
                top->append(hour + 1, height);
            }
            bottom->append(0, floor);
            bottom->append(kHoursPerDay, floor);
            auto* band = new QAreaSeries(top, bottom);
            // The band owns its edges, so clearing the chart frees them too.
            top->setParent(band);
            bottom->setParent(band);
            const QColor colour =
                step == 0
                    ? none
                    : Mix(low, high, kHeatSteps == 1 ? 1.0 : (step - 1.0) / (kHeatSteps - 1.0));
            band->setBrush(colour);
            band->setPen(Qt::NoPen);
            band->setName(QStringLiteral("%1/%2").arg(day).arg(step));
            chart.addSeries(band);
            band->attachAxis(hours);
            band->attachAxis(days);
        }
    }
}

#include "servers/serverscharts.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPalette>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "pictures/chartaxes.h"
#include "pictures/playersline.h"

namespace {

constexpr int kDaysPerWeek = 7;
constexpr int kHoursPerDay = 24;
constexpr int kLightnessMiddle = 128;
// At most this many time labels: the chart has half a window's width.
constexpr int kTimeTicks = 7;

qreal Milliseconds(qint64 seconds) {
    return static_cast<qreal>(seconds) * 1000.0;
}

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
    chart.setProperty(kHourOfWeekProperty, QVariant());
    QString title = QCoreApplication::translate("ServerWindow", "Players online");
    if (const std::optional<qint64> since = DataSince(data)) {
        title += QStringLiteral(" (%1)").arg(SinceText(*since, data.to));
    }
    chart.setTitle(Literal(title));
    chart.legend()->setVisible(true);
    chart.legend()->setAlignment(Qt::AlignBottom);

    // The axes: the whole period with ticks at round local times, and whole players up to the
    // period's peak.
    const TimeAxis period = MakeTimeAxis(data.from, data.to, kTimeTicks);
    auto* time = new QCategoryAxis(&chart);
    time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    time->setRange(Milliseconds(period.from), Milliseconds(period.to));
    time->setStartValue(Milliseconds(period.from));
    for (const TimeTick& tick : period.ticks) {
        time->append(Literal(tick.label), Milliseconds(tick.time));
    }
    const PlayersAxis scale = MakePlayersAxis(PeakPlayers(data));
    auto* players = new QValueAxis(&chart);
    players->setRange(0, scale.maximum);
    players->setTickCount(static_cast<int>(scale.ticks.size()));
    players->setLabelFormat(QStringLiteral("%d"));
    StyleAxis(*time, palette);
    StyleAxis(*players, palette);
    chart.addAxis(time, Qt::AlignBottom);
    chart.addAxis(players, Qt::AlignLeft);

    // One line per run of steps that passes asked; the legend names the first only. A lone
    // step between gaps shows as a point.
    QPen pen(palette.color(QPalette::Highlight));
    pen.setWidthF(2.0);
    pen.setCosmetic(true);
    std::vector<LineSegment> segments = LineSegments(data.total, data.step);
    if (segments.empty()) {
        segments.push_back({0, 0});  // an empty line keeps the legend's name
    }
    QLineSeries* first = nullptr;
    for (const LineSegment& segment : segments) {
        auto* line = new QLineSeries(&chart);
        for (std::size_t i = segment.begin; i < segment.end; ++i) {
            line->append(Milliseconds(data.total[i].time), data.total[i].players);
        }
        line->setPen(pen);
        line->setPointsVisible(segment.end - segment.begin == 1);
        chart.addSeries(line);
        line->attachAxis(time);
        line->attachAxis(players);
        if (first == nullptr) {
            first = line;
            line->setName(Literal(lineName));
        } else {
            for (QLegendMarker* marker : chart.legend()->markers(line)) {
                marker->setVisible(false);
            }
        }
    }
    // The legend cuts a long name, never the address after it.
    const auto fitLegend = [&chart, first, lineName] {
        const QFontMetricsF metrics(chart.legend()->font());
        const double room = chart.size().width() - 4 * metrics.height();
        for (QLegendMarker* marker : chart.legend()->markers(first)) {
            marker->setLabel(Literal(ElideKeepingAddress(lineName, metrics, room)));
        }
    };
    fitLegend();
    QObject::connect(&chart, &QGraphicsWidget::geometryChanged, first, fitLegend);
}

QString ElideKeepingAddress(const QString& text, const QFontMetricsF& metrics, double width) {
    if (width <= 0 || metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ("));
    if (open < 0 || !text.endsWith(u')')) {
        return metrics.elidedText(text, Qt::ElideRight, width);
    }
    const QString address = text.mid(open);
    return metrics.elidedText(text.left(open), Qt::ElideRight,
                              std::max(0.0, width - metrics.horizontalAdvance(address))) +
           address;
}

int HeatStep(double players, double peak) {
    if (players <= 0 || peak <= 0) {
        return 0;
    }
    const int step = static_cast<int>(std::ceil(players / peak * kHeatSteps));
    return std::clamp(step, 1, kHeatSteps);
}

QString HeatStepRange(int step, double peak) {
    if (step <= 0 || peak <= 0) {
        return QCoreApplication::translate("ServerWindow", "no players");
    }
    const QLocale locale;
    return QStringLiteral("%1\u2013%2")
        .arg(locale.toString(peak * (step - 1) / kHeatSteps, 'f', 1),
             locale.toString(peak * step / kHeatSteps, 'f', 1));
}

void ShowHourOfWeek(QChart& chart, const HourOfWeekMap& map, const QString& title,
                    const QPalette& palette) {
    ClearChart(chart);
    StyleChart(chart, palette);
    chart.setTitle(Literal(title));
    // The legend is the colour scale: one entry per colour step, with its players.
    chart.legend()->setVisible(true);
    chart.legend()->setAlignment(Qt::AlignBottom);
    chart.setProperty(kHourOfWeekProperty, QVariant::fromValue(map));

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
    // Three letters a day: a narrow chart whose legend takes the width must not cut them to "…".
    days->setTruncateLabels(false);
    // Monday at the top: day d fills the band [6 - d, 7 - d].
    for (int day = kDaysPerWeek - 1; day >= 0; --day) {
        days->append(QLocale().dayName(day + 1, QLocale::ShortFormat), kDaysPerWeek - day);
    }
    StyleAxis(*hours, palette);
    StyleAxis(*days, palette);
    chart.addAxis(hours, Qt::AlignBottom);
    chart.addAxis(days, Qt::AlignLeft);

    std::array<std::array<int, kHoursPerDay>, kDaysPerWeek> steps{};
    std::array<std::array<bool, kHeatSteps + 1>, kDaysPerWeek> used{};
    std::array<bool, kHeatSteps + 1> anyUses{};
    for (std::size_t day = 0; day < kDaysPerWeek; ++day) {
        for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
            const int step = HeatStep(map.players[day * kHoursPerDay + hour], peak);
            steps[day][hour] = step;
            used[day][static_cast<std::size_t>(step)] = true;
            anyUses[static_cast<std::size_t>(step)] = true;
        }
    }
    // The scale names every step of a week with players, so a step no day uses is a flat band
    // of Monday's that shows nothing but its legend entry.
    if (peak > 0) {
        for (std::size_t step = 0; step <= kHeatSteps; ++step) {
            used[0][step] = used[0][step] || !anyUses[step];
        }
    }

    // One series per colour step and day, step by step so the legend reads as a scale: a band
    // whose upper edge rises by one over the hours of that step and lies flat on the band's floor
    // elsewhere.
    for (int step = 0; step <= kHeatSteps; ++step) {
        bool named = false;
        for (int day = 0; day < kDaysPerWeek; ++day) {
            const auto d = static_cast<std::size_t>(day);
            if (!used[d][static_cast<std::size_t>(step)]) {
                continue;
            }
            const double floor = kDaysPerWeek - 1 - day;
            auto* top = new QLineSeries;
            auto* bottom = new QLineSeries;
            for (int hour = 0; hour < kHoursPerDay; ++hour) {
                const double height =
                    steps[d][static_cast<std::size_t>(hour)] == step ? floor + 1 : floor;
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
            for (QLegendMarker* marker : chart.legend()->markers(band)) {
                marker->setVisible(!named);
                marker->setLabel(HeatStepRange(step, peak));
            }
            named = true;
        }
    }
}

std::optional<int> HourOfWeekAt(QChart& chart, QPointF position) {
    const QPointF value = chart.mapToValue(position);
    if (chart.series().isEmpty() || !chart.plotArea().contains(position)) {
        return std::nullopt;
    }
    const int hour = std::clamp(static_cast<int>(std::floor(value.x())), 0, kHoursPerDay - 1);
    const int day =
        std::clamp(kDaysPerWeek - 1 - static_cast<int>(std::floor(value.y())), 0, kDaysPerWeek - 1);
    return day * kHoursPerDay + hour;
}

/*
 * Paints two pictures of the history with a QPainter: the servers' players over time as lines with
 * a legend, and the mean players by hour of the week as a coloured grid. Both painters start with
 * BeginPicture, which fills the background and sets the font, and build their layout from the text
 * measures it returns, so the margins grow with textPixels. Nothing is kept between calls, but the
 * painter is left with the font and pen set here.
 */
#include "pictures/historypictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "core/displaytext.h"
#include "core/ipv4.h"

namespace {

// How many servers the legend names; the others are drawn without a name.
constexpr std::size_t kLegendServers = 8;
// Limits the name alone; the address is appended after the cut.
constexpr qsizetype kLegendNameChars = 40;

QString Tr(const char* text) {
    return QCoreApplication::translate("HistoryCharts", text);
}

// A round upper end for an axis of values up to `value`.
double NiceMaximum(double value) {
    // Also takes in 0, whose logarithm is not finite, and keeps the axis from having no height,
    // which the painter divides by.
    if (value <= 1) {
        return 1;
    }
    // For 37 the magnitude is 10; 10, 20 and 25 are too small, so the axis ends at 50.
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (value <= factor * magnitude) {
            return factor * magnitude;
        }
    }
    return 10 * magnitude;
}

// Steps of 47 degrees keep neighbouring ranks apart in hue: 0, 47, 94, and at index 8 the circle
// wraps to 16. As 47 and 360 share no divisor, a hue repeats only after 360 series.
QColor SeriesColour(int index) {
    return QColor::fromHsv((index * 47) % 360, 200, 200);
}

// The format follows the whole period, not the single time, so the labels of one axis look alike:
// weekday and clock time up to two days, the date alone beyond that.
QString LocalTimeText(qint64 time, qint64 span) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    return local.toString(span <= 2 * 86400 ? QStringLiteral("ddd HH:mm")
                                            : QStringLiteral("yyyy-MM-dd"));
}

// The busiest hour's colour; quieter hours lie between it and the background.
QColor Busiest() {
    return QColor::fromRgbF(0.15f, 0.4f, 1.0f);
}

// `from` moved by `share` (0 to 1) toward `to`.
QColor Mix(const QColor& from, const QColor& to, double share) {
    // A share of 0.2 from 1.0 toward 0.0 gives 0.8. Alpha is not mixed; the result is opaque.
    const auto channel = [share](float a, float b) { return float(a + (b - a) * share); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()));
}

// A page of the background colour with the text size set, and the measures the layout is made of: a
// text line's height and half of it as the gap between things.
struct Page {
    QFontMetricsF metrics;
    double line;
    double gap;
};

// The same font goes to the painter and to the metrics, so widths measured for the layout match
// the text drawn later.
Page BeginPicture(QPainter& p, QSize size, int textPixels, const QColor& background) {
    p.fillRect(QRect(QPoint(0, 0), size), background);
    QFont font = p.font();
    font.setPixelSize(textPixels);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    return {metrics, metrics.height(), metrics.height() / 2};
}

}  // namespace

PictureColours PictureColours::FromPalette(const QPalette& palette) {
    PictureColours colours;
    colours.background = palette.color(QPalette::Base);
    colours.text = palette.color(QPalette::Text);
    colours.grid = Mix(colours.background, colours.text, 0.2);
    // A faint tint tells an hour without a pass from an hour counted with no players, which gets
    // the plain background.
    colours.noPass = Mix(colours.background, colours.text, 0.07);
    return colours;
}

void PaintPlayersOverTime(QPainter& p, QSize size, const PlayersOverTime& series, int textPixels,
                          const PictureColours& colours) {
    const auto [metrics, line, gap] = BeginPicture(p, size, textPixels, colours.background);

    // The legend's lines first: they decide its width (at most a third of the picture).
    std::vector<std::size_t> order(series.servers.size());
    // Ranks by the sum over a server's points, not by its mean, so one with more points can
    // outrank one with a higher peak. Only the indices in `order` are sorted; equal sums keep the
    // order of the series.
    std::vector<double> sums(series.servers.size());
    for (std::size_t i = 0; i < series.servers.size(); ++i) {
        order[i] = i;
        for (const SeriesPoint& point : series.servers[i].points) {
            sums[i] += point.players;
        }
    }
    // Servers first, the total over them; the busiest servers get the legend.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sums[a] > sums[b]; });
    // Row 0 is the total and row i the server of rank i - 1; the swatch colours below rely on
    // this.
    QStringList legend{Tr("All servers")};
    for (std::size_t rank = 0; rank < order.size() && rank < kLegendServers; ++rank) {
        const ServerSeries& server = series.servers[order[rank]];
        legend << ShortenText(EscapeControlCharacters(server.name), kLegendNameChars) +
                      QStringLiteral(" (") + IPv4Text(server.address) + QStringLiteral(")");
    }
    if (order.size() > kLegendServers) {
        legend << Tr("and %1 more").arg(order.size() - kLegendServers);
    }
    double legendText = 0;
    for (const QString& text : legend) {
        legendText = std::max(legendText, metrics.horizontalAdvance(text));
    }
    const double swatch = 2 * line;
    const double legendWidth = std::min(swatch + gap + legendText, size.width() / 3.0);

    // With a line of 20 and a gap of 10, a picture 400 high has its plot from 50 to 360: the title
    // goes above, the time labels into the 40 below. On the right, three gaps and the legend's
    // width stay free; the legend starts two gaps from the plot, which leaves one at the edge.
    const QRectF plot(metrics.horizontalAdvance(QStringLiteral("0000")) + gap, 2 * line + gap,
                      size.width() - metrics.horizontalAdvance(QStringLiteral("0000")) - 3 * gap -
                          legendWidth - gap,
                      size.height() - 4 * line - gap);
    p.setPen(colours.text);
    p.drawText(QRectF(0, gap / 2, size.width(), line * 1.5), Qt::AlignHCenter,
               Tr("Players online, %1 to %2")
                   .arg(QDateTime::fromSecsSinceEpoch(series.from)
                            .toLocalTime()
                            .toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                        QDateTime::fromSecsSinceEpoch(series.to).toLocalTime().toString(
                            QStringLiteral("yyyy-MM-dd HH:mm"))));
    double top = 0;
    for (const SeriesPoint& point : series.total) {
        top = std::max(top, point.players);
    }
    // With no points the top is 0, which becomes 1, so the axis can still be drawn.
    top = NiceMaximum(top);
    // At least one second, because x() divides by it.
    const qint64 span = std::max<qint64>(series.to - series.from, 1);
    const auto x = [&](qint64 t) {
        return plot.left() + plot.width() * double(t - series.from) / double(span);
    };
    const auto y = [&](double v) { return plot.bottom() - plot.height() * v / top; };

    // Grid and axes; as many time labels as fit.
    p.setPen(QPen(colours.grid, 1));
    for (int i = 0; i <= 5; ++i) {
        const double value = top * i / 5;
        p.drawLine(QPointF(plot.left(), y(value)), QPointF(plot.right(), y(value)));
        // Saving and restoring brings back the grid pen for the next line after the label's text
        // pen.
        p.save();
        p.setPen(colours.text);
        p.drawText(QRectF(0, y(value) - line / 2, plot.left() - gap / 2, line),
                   Qt::AlignRight | Qt::AlignVCenter, QLocale().toString(value, 'g', 4));
        p.restore();
    }
    const double labelWidth = metrics.horizontalAdvance(LocalTimeText(series.from, span)) + gap;
    // A plot 500 wide with labels of 90 gets 5 steps, thus 6 labels. The lower bound of 1 matters:
    // the loop below divides by the number of steps.
    const int steps = std::clamp(int(plot.width() / std::max(labelWidth, 1.0)), 1, 6);
    for (int i = 0; i <= steps; ++i) {
        const qint64 t = series.from + span * i / steps;
        p.drawLine(QPointF(x(t), plot.top()), QPointF(x(t), plot.bottom()));
        p.save();
        p.setPen(colours.text);
        p.drawText(QRectF(x(t) - labelWidth / 2, plot.bottom() + gap / 2, labelWidth, line),
                   Qt::AlignHCenter, LocalTimeText(t, span));
        p.restore();
    }
    p.setPen(QPen(colours.text, 1));
    p.drawRect(plot);

    const auto polyline = [&](const std::vector<SeriesPoint>& points) {
        QPolygonF result;
        result.reserve(qsizetype(points.size()));
        for (const SeriesPoint& point : points) {
            result.append(QPointF(x(point.time), y(point.players)));
        }
        return result;
    };
    p.setBrush(Qt::NoBrush);
    // The rank picks the colour here as in the legend, so a server's line and its swatch match.
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        p.setPen(QPen(SeriesColour(int(rank)), 1.2));
        p.drawPolyline(polyline(series.servers[order[rank]].points));
    }
    p.setPen(QPen(colours.text, 2.5));
    p.drawPolyline(polyline(series.total));

    // Legend
    const double legendX = plot.right() + 2 * gap;
    double legendY = plot.top();
    for (qsizetype i = 0; i < legend.size(); ++i) {
        // The closing "and %1 more" row stands for several lines, so it has no swatch and its text
        // starts at the legend's left edge.
        const bool more = order.size() > kLegendServers && i == legend.size() - 1;
        if (!more) {
            p.setPen(i == 0 ? QPen(colours.text, 2.5) : QPen(SeriesColour(int(i - 1)), 2));
            p.drawLine(QPointF(legendX, legendY + line / 2),
                       QPointF(legendX + swatch - gap, legendY + line / 2));
        }
        p.setPen(colours.text);
        const double textX = more ? legendX : legendX + swatch;
        // The legend's width was capped at a third of the picture, so a long row is elided to the
        // room that is really left.
        p.drawText(QRectF(textX, legendY, size.width() - textX - 2, line),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(legend.at(i), Qt::ElideRight, size.width() - textX - 2));
        legendY += line * 1.3;
    }
    if (series.total.empty()) {
        p.drawText(plot, Qt::AlignCenter, Tr("No passes in this period"));
    }
}

void PaintHourOfWeek(QPainter& p, QSize size, const HourOfWeekMap& map, int textPixels,
                     const PictureColours& colours) {
    const auto [metrics, line, gap] = BeginPicture(p, size, textPixels, colours.background);
    p.setPen(colours.text);
    p.drawText(QRectF(0, gap / 2, size.width(), line * 1.5), Qt::AlignHCenter,
               Tr("Players online by hour of the week (local time, mean)"));
    // Day names vary in width with the locale, so the widest of the seven sets the left margin.
    double dayWidth = 0;
    for (int day = 1; day <= 7; ++day) {
        dayWidth = std::max(
            dayWidth, metrics.horizontalAdvance(QLocale().dayName(day, QLocale::ShortFormat)));
    }
    const QRectF grid(dayWidth + 2 * gap, 2 * line + gap, size.width() - dayWidth - 4 * gap,
                      size.height() - 4 * line - gap);
    const double cellW = grid.width() / 24;
    const double cellH = grid.height() / 7;
    // The tiny lower bound turns a map of zeros into shares of 0 instead of dividing by zero.
    const double top = std::max(1e-9, *std::max_element(map.players.begin(), map.players.end()));
    // The cells' numbers only where they fit.
    const bool numbers =
        metrics.horizontalAdvance(QStringLiteral("00.0")) <= cellW && line <= cellH;
    for (int day = 0; day < 7; ++day) {
        p.setPen(colours.text);
        p.drawText(QRectF(0, grid.top() + day * cellH, grid.left() - gap, cellH),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QLocale().dayName(day + 1, QLocale::ShortFormat));
        for (int hour = 0; hour < 24; ++hour) {
            // The map holds the days one after another from Monday, 24 hours each: Wednesday 13:00
            // is 2 * 24 + 13 = 61.
            const int index = day * 24 + hour;
            const QRectF cell(grid.left() + hour * cellW, grid.top() + day * cellH, cellW, cellH);
            const double share = map.players[index] / top;
            const QColor colour = map.hoursCounted[index] == 0
                                      ? colours.noPass
                                      : Mix(colours.background, Busiest(), share);
            p.fillRect(cell, colour);
            p.setPen(colours.grid);
            p.drawRect(cell);
            if (numbers && map.hoursCounted[index] > 0) {
                // Above this share the cell is mostly the busiest hour's blue, so its number turns
                // white: with a top of 20, a mean of 13 (0.65) is white and 10 (0.5) keeps the
                // text colour.
                p.setPen(share > 0.6 ? QColor(Qt::white) : colours.text);
                p.drawText(cell, Qt::AlignCenter, QLocale().toString(map.players[index], 'f', 1));
            }
        }
    }
    p.setPen(colours.text);
    // Every hour where the labels fit, else every third.
    const int every = metrics.horizontalAdvance(QStringLiteral("00")) + 2 <= cellW ? 1 : 3;
    for (int hour = 0; hour < 24; hour += every) {
        // The box begins one cell to the left and is three wide, so the label is centred on its
        // own cell and has room even where a cell is narrower than the text.
        p.drawText(
            QRectF(grid.left() + hour * cellW - cellW, grid.bottom() + gap / 2, 3 * cellW, line),
            Qt::AlignHCenter, QStringLiteral("%1").arg(hour, 2, 10, QChar(u'0')));
    }
}

// The players-over-time picture: laid out from the series and its axes, then painted.
#include <QDateTime>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <numeric>

#include "core/displaytext.h"
#include "core/ipv4.h"
#include "pictures/historypictures.h"
#include "pictures/picturepage.h"
#include "pictures/playersline.h"

namespace {

// A name is never longer than this in a legend, however wide it is.
constexpr qsizetype kLegendNameChars = 40;
// The widest time label an axis may have, to count how many fit.
constexpr const char* kWidestTimeLabel = "Wed 00:00";
// Room for the players axis' labels.
constexpr const char* kWidestPlayersLabel = "0000";
constexpr int kMostTimeTicks = 12;
constexpr double kTotalWidth = 2.5;
constexpr double kServerWidth = 1.5;
// Points in one stroke of a line (see PaintPlayersOverTime).
constexpr std::size_t kPointsPerStroke = 32;

// Colours that tell the servers' lines apart on light and dark backgrounds alike.
constexpr std::array<QRgb, kPictureServers> kServerColours = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x17becf,
};

QString LocalText(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The servers in order of their players over the period, busiest first.
std::vector<std::size_t> BusiestFirst(const PlayersOverTime& series) {
    std::vector<double> sums(series.servers.size());
    for (std::size_t i = 0; i < series.servers.size(); ++i) {
        for (const SeriesPoint& point : series.servers[i].points) {
            sums[i] += point.players;
        }
    }
    std::vector<std::size_t> order(series.servers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sums[a] > sums[b]; });
    return order;
}

PictureLine ServerLine(const PlayersOverTime& series, std::size_t index, QColor colour) {
    const ServerSeries& server = series.servers[index];
    return {index, ShortenText(EscapeControlCharacters(server.name), kLegendNameChars),
            IPv4Text(server.address), colour};
}

// The lines drawn: the busiest servers, then the total over every server; one server alone is
// its own total.
std::vector<PictureLine> LinesOf(const PlayersOverTime& series, const QString& subject) {
    std::vector<PictureLine> lines;
    if (series.servers.size() == 1) {
        lines.push_back(ServerLine(series, 0, QColor()));
        return lines;
    }
    const std::vector<std::size_t> order = BusiestFirst(series);
    for (std::size_t rank = 0; rank < order.size() && rank < kPictureServers; ++rank) {
        lines.push_back(ServerLine(series, order[rank], QColor(kServerColours[rank])));
    }
    const QString total =
        subject.isEmpty() ? PictureText("All servers") : ShortenText(subject, kLegendNameChars);
    lines.push_back({std::nullopt, total, {}, QColor()});
    return lines;
}

const std::vector<SeriesPoint>& PointsOf(const PlayersOverTime& series, const PictureLine& line) {
    return line.server ? series.servers[*line.server].points : series.total;
}

}  // namespace

QString LegendEntryText(const PictureLine& line, const QFontMetricsF& metrics, double width) {
    if (line.address.isEmpty()) {
        return metrics.elidedText(line.name, Qt::ElideRight, width);
    }
    const QString address = QStringLiteral(" (%1)").arg(line.address);
    return metrics.elidedText(line.name, Qt::ElideRight,
                              std::max(0.0, width - metrics.horizontalAdvance(address))) +
           address;
}

PlayersPictureLayout LayOutPlayersOverTime(QSize size, const PlayersOverTime& series,
                                           const QString& subject, int textPixels) {
    const auto [metrics, line, gap] = MeasuresFor(textPixels);
    PlayersPictureLayout layout;
    layout.lines = LinesOf(series, subject);
    const std::size_t servers = series.servers.size();
    const std::size_t drawnServers = servers == 1 ? 1 : std::min(servers, kPictureServers);
    if (servers > drawnServers) {
        layout.notDrawn = PictureText("and %1 more, in the total").arg(servers - drawnServers);
    }

    layout.title =
        PictureText("Players online, %1 to %2").arg(LocalText(series.from), LocalText(series.to));
    if (const std::optional<qint64> since = DataSince(series)) {
        layout.title += QStringLiteral(" (") +
                        SinceText(*since, series.to, QTimeZone::systemTimeZone()) +
                        QStringLiteral(")");
    }

    // The legend takes what its entries need, at most a third of the width.
    const double swatch = 2 * line;
    double legendText = metrics.horizontalAdvance(layout.notDrawn);
    for (const PictureLine& each : layout.lines) {
        legendText =
            std::max(legendText, metrics.horizontalAdvance(LegendEntryText(each, metrics, 1e6)));
    }
    const double legendWidth = std::min(swatch + legendText + gap, size.width() / 3.0);
    const double axisLabels = metrics.horizontalAdvance(QLatin1String(kWidestPlayersLabel));
    const double left = axisLabels + gap;
    const double top = 2 * line + gap;
    layout.plot = QRectF(left, top, std::max(1.0, size.width() - left - 2 * gap - legendWidth),
                         std::max(1.0, size.height() - top - line - gap));
    layout.legend = QRectF(layout.plot.right() + gap, top, legendWidth, layout.plot.height());

    const double timeLabel = metrics.horizontalAdvance(QLatin1String(kWidestTimeLabel)) + 2 * gap;
    const int timeTicks =
        std::clamp(static_cast<int>(layout.plot.width() / timeLabel), 2, kMostTimeTicks);
    layout.time = MakeTimeAxis(series.from, series.to, timeTicks);
    const int intervals = std::clamp(static_cast<int>(layout.plot.height() / (2 * line)), 1, 5);
    layout.players = MakePlayersAxis(PeakPlayers(series), intervals);
    return layout;
}

void PaintPlayersOverTime(QPainter& p, QSize size, const PlayersOverTime& series,
                          const QString& subject, int textPixels, const PictureColours& colours) {
    const PlayersPictureLayout layout = LayOutPlayersOverTime(size, series, subject, textPixels);
    const PageMeasures page = BeginPicture(p, size, textPixels, colours.background);
    const QFontMetricsF& metrics = page.metrics;
    const double line = page.line;
    const double gap = page.gap;
    const QRectF& plot = layout.plot;
    const qint64 span = std::max<qint64>(layout.time.to - layout.time.from, 1);
    const auto x = [&](qint64 t) {
        return plot.left() + plot.width() * double(t - layout.time.from) / double(span);
    };
    const auto y = [&](double v) {
        return plot.bottom() - plot.height() * v / layout.players.maximum;
    };

    p.setPen(colours.text);
    p.drawText(QRectF(0, gap / 2, size.width(), line * 1.5), Qt::AlignHCenter,
               metrics.elidedText(layout.title, Qt::ElideRight, size.width()));

    // Grid and axes' labels: whole players up the left, round local times along the bottom.
    for (const int value : layout.players.ticks) {
        p.setPen(QPen(colours.grid, 1));
        p.drawLine(QPointF(plot.left(), y(value)), QPointF(plot.right(), y(value)));
        p.setPen(colours.text);
        p.drawText(QRectF(0, y(value) - line / 2, plot.left() - gap / 2, line),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }
    for (const TimeTick& tick : layout.time.ticks) {
        const double at = x(tick.time);
        p.setPen(QPen(colours.grid, 1));
        p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        const double width = metrics.horizontalAdvance(tick.label) + gap;
        // A label near an end stays on the page.
        const double labelLeft = std::clamp(at - width / 2, 0.0, size.width() - width);
        p.setPen(colours.text);
        p.drawText(QRectF(labelLeft, plot.bottom() + gap / 2, width, line), Qt::AlignHCenter,
                   tick.label);
    }

    // The lines, inside the frame only: a step that began before the period has its point at
    // the step's start, left of the frame.
    p.save();
    p.setClipRect(plot);
    p.setBrush(Qt::NoBrush);
    for (const PictureLine& each : layout.lines) {
        const QColor colour = each.colour.isValid() ? each.colour : colours.text;
        const double width = each.server && layout.lines.size() > 1 ? kServerWidth : kTotalWidth;
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const std::vector<SeriesPoint>& points = PointsOf(series, each);
        for (const LineSegment& segment : LineSegments(points, series.step)) {
            if (segment.end - segment.begin == 1) {
                // A lone step between gaps: a dot.
                const SeriesPoint& point = points[segment.begin];
                p.save();
                p.setBrush(colour);
                p.drawEllipse(QPointF(x(point.time), y(point.players)), width * 1.5, width * 1.5);
                p.restore();
                continue;
            }
            // In pieces of a few dozen points that share their ends: one wide antialiased stroke
            // of hundreds of points is filled as one large shape, many times slower; round caps
            // and joins make the pieces one line.
            for (std::size_t first = segment.begin; first + 1 < segment.end;
                 first += kPointsPerStroke - 1) {
                const std::size_t last = std::min(first + kPointsPerStroke, segment.end);
                QPolygonF polyline;
                polyline.reserve(qsizetype(last - first));
                for (std::size_t i = first; i < last; ++i) {
                    polyline.append(QPointF(x(points[i].time), y(points[i].players)));
                }
                p.drawPolyline(polyline);
            }
        }
    }
    p.restore();
    p.setPen(QPen(colours.text, 1));
    p.drawRect(plot);
    if (series.total.empty()) {
        p.drawText(plot, Qt::AlignCenter, PictureText("No passes in this period"));
    }

    // The legend: one entry per line drawn, the total first.
    const double swatch = 2 * line;
    const QRectF& legend = layout.legend;
    double legendY = legend.top();
    const auto entry = [&](const PictureLine& each) {
        const bool total = !each.server || layout.lines.size() == 1;
        p.setPen(QPen(each.colour.isValid() ? each.colour : colours.text,
                      total ? kTotalWidth : kServerWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(legend.left(), legendY + line / 2),
                   QPointF(legend.left() + swatch - gap, legendY + line / 2));
        p.setPen(colours.text);
        const double textWidth = legend.width() - swatch;
        p.drawText(QRectF(legend.left() + swatch, legendY, textWidth, line),
                   Qt::AlignLeft | Qt::AlignVCenter, LegendEntryText(each, metrics, textWidth));
        legendY += line * 1.3;
    };
    entry(layout.lines.back());
    for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) {
        entry(layout.lines[i]);
    }
    if (!layout.notDrawn.isEmpty()) {
        p.setPen(colours.text);
        p.drawText(QRectF(legend.left(), legendY, legend.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(layout.notDrawn, Qt::ElideRight, legend.width()));
    }
}

#include "pictures/historypictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "core/displaytext.h"
#include "history/passrecord.h"

namespace {

// How many servers the legend names; the others are drawn without a name.
constexpr std::size_t kLegendServers = 8;
constexpr qsizetype kLegendNameChars = 40;

QString Tr(const char* text) {
    return QCoreApplication::translate("HistoryCharts", text);
}

// A round upper end for an axis of values up to `value`.
double NiceMaximum(double value) {
    if (value <= 1) {
        return 1;
    }
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (value <= factor * magnitude) {
            return factor * magnitude;
        }
    }
    return 10 * magnitude;
}

QColor SeriesColour(int index) {
    return QColor::fromHsv((index * 47) % 360, 200, 200);
}

QString LocalTimeText(qint64 time, qint64 span) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    return local.toString(span <= 2 * 86400 ? QStringLiteral("ddd HH:mm")
                                            : QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

void PaintPlayersOverTime(QPainter& p, QSize size, const PlayersOverTime& series) {
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const QRectF plot(70, 50, size.width() - 300, size.height() - 110);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(QRectF(0, 10, size.width(), 30), Qt::AlignHCenter,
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
    top = NiceMaximum(top);
    const qint64 span = std::max<qint64>(series.to - series.from, 1);
    const auto x = [&](qint64 t) {
        return plot.left() + plot.width() * double(t - series.from) / double(span);
    };
    const auto y = [&](double v) { return plot.bottom() - plot.height() * v / top; };

    // Grid and axes
    p.setPen(QPen(QColor(220, 220, 220), 1));
    for (int i = 0; i <= 5; ++i) {
        const double value = top * i / 5;
        p.drawLine(QPointF(plot.left(), y(value)), QPointF(plot.right(), y(value)));
        p.save();
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y(value) - 10, plot.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                   QLocale().toString(value, 'g', 4));
        p.restore();
    }
    for (int i = 0; i <= 6; ++i) {
        const qint64 t = series.from + span * i / 6;
        p.drawLine(QPointF(x(t), plot.top()), QPointF(x(t), plot.bottom()));
        p.save();
        p.setPen(Qt::black);
        p.drawText(QRectF(x(t) - 60, plot.bottom() + 6, 120, 20), Qt::AlignHCenter,
                   LocalTimeText(t, span));
        p.restore();
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(plot);

    const auto line = [&](const std::vector<SeriesPoint>& points) {
        QPolygonF polyline;
        polyline.reserve(qsizetype(points.size()));
        for (const SeriesPoint& point : points) {
            polyline.append(QPointF(x(point.time), y(point.players)));
        }
        return polyline;
    };
    // Servers first, the total over them; the busiest servers get the legend.
    std::vector<std::size_t> order(series.servers.size());
    std::vector<double> sums(series.servers.size());
    for (std::size_t i = 0; i < series.servers.size(); ++i) {
        order[i] = i;
        for (const SeriesPoint& point : series.servers[i].points) {
            sums[i] += point.players;
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sums[a] > sums[b]; });
    p.setBrush(Qt::NoBrush);
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        p.setPen(QPen(SeriesColour(int(rank)), 1.2));
        p.drawPolyline(line(series.servers[order[rank]].points));
    }
    p.setPen(QPen(Qt::black, 2.5));
    p.drawPolyline(line(series.total));

    // Legend
    double legendY = plot.top();
    const double legendX = plot.right() + 16;
    const auto legendEntry = [&](const QPen& pen, const QString& text) {
        p.setPen(pen);
        p.drawLine(QPointF(legendX, legendY + 8), QPointF(legendX + 24, legendY + 8));
        p.setPen(Qt::black);
        p.drawText(QRectF(legendX + 30, legendY, size.width() - legendX - 34, 18),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        legendY += 22;
    };
    legendEntry(QPen(Qt::black, 2.5), Tr("All servers"));
    for (std::size_t rank = 0; rank < order.size() && rank < kLegendServers; ++rank) {
        const ServerSeries& server = series.servers[order[rank]];
        legendEntry(QPen(SeriesColour(int(rank)), 2),
                    ShortenText(EscapeControlCharacters(server.name), kLegendNameChars) +
                        QStringLiteral(" (") + IPv4Text(server.address) + QStringLiteral(")"));
    }
    if (order.size() > kLegendServers) {
        p.drawText(QRectF(legendX, legendY, size.width() - legendX - 4, 18), Qt::AlignLeft,
                   Tr("and %1 more").arg(order.size() - kLegendServers));
    }
    if (series.total.empty()) {
        p.drawText(plot, Qt::AlignCenter, Tr("No passes in this period"));
    }
}

void PaintHourOfWeek(QPainter& p, QSize size, const HourOfWeekMap& map) {
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 10, size.width(), 30), Qt::AlignHCenter,
               Tr("Players online by hour of the week (local time, mean)"));
    const QRectF grid(70, 50, size.width() - 90, size.height() - 90);
    const double cellW = grid.width() / 24;
    const double cellH = grid.height() / 7;
    const double top = std::max(1e-9, *std::max_element(map.players.begin(), map.players.end()));
    for (int day = 0; day < 7; ++day) {
        p.setPen(Qt::black);
        p.drawText(QRectF(0, grid.top() + day * cellH, grid.left() - 8, cellH),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QLocale().dayName(day + 1, QLocale::ShortFormat));
        for (int hour = 0; hour < 24; ++hour) {
            const int index = day * 24 + hour;
            const QRectF cell(grid.left() + hour * cellW, grid.top() + day * cellH, cellW, cellH);
            const double share = map.players[index] / top;
            const QColor colour =
                map.hoursCounted[index] == 0
                    ? QColor(240, 240, 240)
                    : QColor::fromRgbF(float(1 - 0.85 * share), float(1 - 0.6 * share), 1.0f);
            p.fillRect(cell, colour);
            p.setPen(QColor(200, 200, 200));
            p.drawRect(cell);
            if (map.hoursCounted[index] > 0) {
                p.setPen(share > 0.6 ? Qt::white : Qt::black);
                p.drawText(cell, Qt::AlignCenter, QLocale().toString(map.players[index], 'f', 1));
            }
        }
    }
    p.setPen(Qt::black);
    for (int hour = 0; hour < 24; ++hour) {
        p.drawText(QRectF(grid.left() + hour * cellW, grid.bottom() + 4, cellW, 20),
                   Qt::AlignHCenter, QStringLiteral("%1").arg(hour, 2, 10, QChar(u'0')));
    }
}

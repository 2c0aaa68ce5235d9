#include "pictures/playersline.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace {

// How far apart two points of a line may be: a step, or the time within which a running
// Quellin asks every server again, whichever is longer.
qint64 LongestJoin(qint64 step) {
    return std::max(step, kCheckedWithinSeconds);
}

}  // namespace

std::vector<LineSegment> LineSegments(const std::vector<SeriesPoint>& points, qint64 step) {
    std::vector<LineSegment> segments;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (segments.empty() || points[i].time - points[i - 1].time > LongestJoin(step)) {
            segments.push_back({i, i + 1});
        } else {
            segments.back().end = i + 1;
        }
    }
    return segments;
}

double PeakPlayers(const PlayersOverTime& series) {
    double peak = 0;
    for (const SeriesPoint& point : series.total) {
        peak = std::max(peak, PeakOf(point));
    }
    for (const ServerSeries& server : series.servers) {
        for (const SeriesPoint& point : server.points) {
            peak = std::max(peak, PeakOf(point));
        }
    }
    return peak;
}

std::optional<qint64> DataSince(const PlayersOverTime& series) {
    if (series.total.empty()) {
        return std::nullopt;
    }
    const qint64 first = series.total.front().time;
    if (first - series.from <= LongestJoin(series.step)) {
        return std::nullopt;
    }
    return first;
}

QString SinceText(qint64 since, qint64 now, const QTimeZone& zone) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(since, zone);
    const bool today = local.date() == QDateTime::fromSecsSinceEpoch(now, zone).date();
    return QCoreApplication::translate("HistoryCharts", "since %1")
        .arg(QLocale().toString(
            local, today ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm")));
}

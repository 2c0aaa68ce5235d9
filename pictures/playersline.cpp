#include "pictures/playersline.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace {

// How far apart two points of a line may be: a step, the time within which a running Quellin
// asks every server again, or one and a half times the history's own spacing of passes (the
// closest two points, where three spacings or more tell it), whichever is longest. A history
// recorded every half hour (zerv-query --record from a timer) is a line, not a row of dots.
qint64 LongestJoin(const std::vector<SeriesPoint>& points, qint64 step) {
    constexpr std::size_t kSpacingsThatTell = 3;
    qint64 usual = 0;
    if (points.size() > kSpacingsThatTell) {
        qint64 closest = points[1].time - points[0].time;
        for (std::size_t i = 2; i < points.size(); ++i) {
            closest = std::min(closest, points[i].time - points[i - 1].time);
        }
        usual = closest + closest / 2;
    }
    return std::max({step, kCheckedWithinSeconds, usual});
}

}  // namespace

std::vector<LineSegment> LineSegments(const std::vector<SeriesPoint>& points, qint64 step) {
    std::vector<LineSegment> segments;
    const qint64 longest = LongestJoin(points, step);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (segments.empty() || points[i].time - points[i - 1].time > longest) {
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
    // The first pass itself where the reader says it; else the start of the first step.
    const qint64 first = series.firstPass > 0 ? series.firstPass : series.total.front().time;
    if (first - series.from <= LongestJoin(series.total, series.step)) {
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

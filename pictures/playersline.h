// What a players chart draws of a series, as plain rules shared by the Qt Charts view and the
// QPainter pictures: where its line breaks, how high it reaches and since when it has data.
#pragma once

#include <QString>
#include <QTimeZone>
#include <cstddef>
#include <optional>
#include <vector>

#include "history/historyreader.h"

// A run of points [begin, end) of a series drawn as one line.
struct LineSegment {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The runs of `points` (one per step of `step` seconds that holds a pass) that a line joins.
// Between two points further apart than a step, than kCheckedWithinSeconds (a late rescan may
// leave a short step without a pass) and than one and a half times the history's closest spacing
// of passes, no pass asked: the line breaks there. A step whose passes got no answer is a
// point of 0 and joins its neighbours.
std::vector<LineSegment> LineSegments(const std::vector<SeriesPoint>& points, qint64 step);

// The most players a step of `point` had: its busiest pass where the history tells it (a
// `peak` per point, never below the mean of its passes), else the mean of its passes.
template <typename Point>
double PeakOf(const Point& point) {
    if constexpr (requires { point.peak; }) {
        return point.peak > point.players ? point.peak : point.players;
    } else {
        return point.players;
    }
}

// The most players of any step of `series`, in total and of every server.
double PeakPlayers(const PlayersOverTime& series);

// When `series` has data from only part of its period on: the time of its first point (never
// before the period's start); nothing when its data begins with the period or it has none.
std::optional<qint64> DataSince(const PlayersOverTime& series);

// "since 14:02", or with the date when it is not the day of `now` ("since 2025-03-01 14:02").
QString SinceText(qint64 since, qint64 now, const QTimeZone& zone = QTimeZone::systemTimeZone());

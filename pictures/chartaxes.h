// The players chart's two axes as plain rules, without widgets, for the Qt Charts view and the
// QPainter pictures alike: a time axis that spans the whole period with ticks at round local
// times, and a players axis of whole numbers that reaches the period's peak.
#pragma once

#include <QString>
#include <QTimeZone>
#include <QtGlobal>
#include <vector>

// One mark of the time axis: a round local time and its label.
struct TimeTick {
    qint64 time = 0;  // seconds since 1970-01-01 UTC
    QString label;
};

// The time axis of [from, to]: ticks at round local times (minutes, hours, 6 hours, days,
// weeks), `step` apart, each label different from the others.
struct TimeAxis {
    qint64 from = 0;
    qint64 to = 0;
    qint64 step = 0;  // seconds between ticks (a day's ticks are local midnights)
    std::vector<TimeTick> ticks;
};

// The time axis of the period [from, to] with at most `maxTicks` ticks (at least 2), at round
// times of `zone`.
TimeAxis MakeTimeAxis(qint64 from, qint64 to, int maxTicks = 8,
                      const QTimeZone& zone = QTimeZone::systemTimeZone());

// The players axis: 0 to `maximum` in whole steps of 1, 2 or 5 times a power of ten.
struct PlayersAxis {
    int maximum = 1;
    int step = 1;
    std::vector<int> ticks;  // 0, step, 2 * step, ..., maximum
};

// The players axis for a period whose busiest moment had `peak` players: its maximum is at least
// the peak and at least 1, with at most `maxIntervals` steps between its ticks.
PlayersAxis MakePlayersAxis(double peak, int maxIntervals = 5);

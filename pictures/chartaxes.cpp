#include "pictures/chartaxes.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
constexpr qint64 kWeek = 7 * kDay;
// Longer than this, a week's label carries the year.
constexpr qint64 kLabelsWithYear = 300 * kDay;

// The round steps a time axis may take, shortest first; beyond them, whole weeks.
constexpr std::array<qint64, 19> kTimeSteps = {
    kMinute,   2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,
    2 * kHour, 3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     kWeek,
    2 * kWeek, 4 * kWeek,   8 * kWeek,   13 * kWeek,   26 * kWeek,
};

qint64 TimeStepFor(qint64 span, int maxTicks) {
    // At most maxTicks ticks fit into the span when it holds maxTicks - 1 steps.
    const qint64 intervals = std::max(1, maxTicks - 1);
    for (const qint64 step : kTimeSteps) {
        if (span / step <= intervals) {
            return step;
        }
    }
    const qint64 weeks = (span / intervals + kWeek - 1) / kWeek;
    return weeks * kWeek;
}

// Whether the local date `date` begins a tick of a step of whole days.
bool DayStarts(const QDate& date, qint64 step) {
    const qint64 days = step / kDay;
    const qint64 julian = date.toJulianDay();  // a Monday is a multiple of 7
    if (days % 7 == 0) {
        return julian % 7 == 0 && (julian / 7) % (days / 7) == 0;
    }
    return julian % days == 0;
}

std::vector<qint64> TickTimes(qint64 from, qint64 to, qint64 step, const QTimeZone& zone) {
    std::vector<qint64> times;
    const QDate first = QDateTime::fromSecsSinceEpoch(from, zone).date();
    const QDate last = QDateTime::fromSecsSinceEpoch(to, zone).date();
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        const qint64 midnight = QDateTime(date, QTime(0, 0), zone).toSecsSinceEpoch();
        if (step >= kDay) {
            if (DayStarts(date, step) && midnight >= from && midnight <= to) {
                times.push_back(midnight);
            }
            continue;
        }
        // Round local times of the day: a day of a clock change keeps its round hours.
        for (qint64 offset = 0; offset < kDay; offset += step) {
            const QTime clock = QTime(0, 0).addSecs(static_cast<int>(offset));
            const qint64 time = QDateTime(date, clock, zone).toSecsSinceEpoch();
            if (time >= from && time <= to && (times.empty() || time > times.back())) {
                times.push_back(time);
            }
        }
    }
    return times;
}

QString Label(qint64 time, qint64 step, qint64 span, const QTimeZone& zone) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time, zone);
    const QLocale locale;
    if (step < kDay) {
        // The day's first tick names the day, so the hours read as that day's.
        return local.time() == QTime(0, 0) ? locale.toString(local, QStringLiteral("ddd HH:mm"))
                                           : locale.toString(local, QStringLiteral("HH:mm"));
    }
    if (step < kWeek) {
        return locale.toString(local, QStringLiteral("ddd d"));
    }
    return locale.toString(
        local, span > kLabelsWithYear ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
}

}  // namespace

TimeAxis MakeTimeAxis(qint64 from, qint64 to, int maxTicks, const QTimeZone& zone) {
    TimeAxis axis;
    axis.from = from;
    axis.to = std::max(to, from + 1);
    const qint64 span = axis.to - axis.from;
    axis.step = TimeStepFor(span, std::max(2, maxTicks));
    const std::vector<qint64> times = TickTimes(axis.from, axis.to, axis.step, zone);
    QSet<QString> seen;
    bool distinct = true;
    for (const qint64 time : times) {
        TimeTick tick{time, Label(time, axis.step, span, zone)};
        distinct = distinct && !seen.contains(tick.label);
        seen.insert(tick.label);
        axis.ticks.push_back(std::move(tick));
    }
    if (!distinct) {
        // Labels that repeat (a clock change's hour, a period of years) say the whole time.
        for (TimeTick& tick : axis.ticks) {
            tick.label = QLocale().toString(QDateTime::fromSecsSinceEpoch(tick.time, zone),
                                            QStringLiteral("yyyy-MM-dd HH:mm"));
        }
    }
    return axis;
}

PlayersAxis MakePlayersAxis(double peak, int maxIntervals) {
    const qint64 intervals = std::max(1, maxIntervals);
    // A peak is a whole number of players: a mean of 2.5 needs room for 3. Far beyond any
    // server's size the figure is cut, to keep the arithmetic whole.
    constexpr double kLargest = 1e9;
    const double whole = std::ceil(std::clamp(std::isfinite(peak) ? peak : 0.0, 0.0, kLargest));
    const qint64 top = std::max<qint64>(1, static_cast<qint64>(whole));
    // The smallest step of 1, 2 or 5 times a power of ten that reaches the peak in time.
    qint64 step = 1;
    for (qint64 magnitude = 1; (top + step - 1) / step > intervals; magnitude *= 10) {
        for (const qint64 factor : {1, 2, 5}) {
            step = factor * magnitude;
            if ((top + step - 1) / step <= intervals) {
                break;
            }
        }
    }
    PlayersAxis axis;
    axis.step = static_cast<int>(step);
    axis.maximum = static_cast<int>((top + step - 1) / step * step);
    for (qint64 value = 0; value <= axis.maximum; value += step) {
        axis.ticks.push_back(static_cast<int>(value));
    }
    return axis;
}

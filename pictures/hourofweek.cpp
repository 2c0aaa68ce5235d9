/*
 * Puts an hour-of-week index into words in the default locale. HourOfWeekTip checks the index and
 * chooses the wording, and HourOfWeekName splits the index into a day and an hour.
 */
#include "pictures/hourofweek.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>

namespace {

constexpr int kHoursPerDay = 24;

QString Tr(const char* text) {
    return QCoreApplication::translate("HistoryCharts", text);
}

}  // namespace

// Checks no range itself. Index 44 is day 1, hour 20: Tue 20:00–21:00.
QString HourOfWeekName(int index) {
    const int day = index / kHoursPerDay;
    const int hour = index % kHoursPerDay;
    const QLocale locale;
    const auto clock = [&](int h) {
        // The day's last hour ends at 24, which QTime rejects; the remainder makes it 00:00.
        return locale.toString(QTime(h % kHoursPerDay, 0), QStringLiteral("HH:mm"));
    };
    return QStringLiteral("%1 %2\u2013%3")
        .arg(locale.dayName(day + 1, QLocale::ShortFormat), clock(hour), clock(hour + 1));
}

QString HourOfWeekTip(const HourOfWeekMap& map, int index) {
    if (index < 0 || index >= kHoursPerWeek) {
        return {};
    }
    const auto at = static_cast<std::size_t>(index);
    if (map.hoursCounted[at] == 0) {
        return Tr("%1: no pass").arg(HourOfWeekName(index));
    }
    return Tr("%1: %2 players (mean)")
        .arg(HourOfWeekName(index), QLocale().toString(map.players[at], 'f', 1));
}

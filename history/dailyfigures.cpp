/*
 * Builds the rows of `daily` and `days` from `hourly` and `passes`, working backwards in time. The
 * number in table `rollup` marks the progress: days from it on are done, and a filling step
 * rebuilds the newest earlier day that has data, then lowers the number to it. Dropping the table
 * records that nothing is left. Trimming rebuilds a partly pruned day through the same routine. No
 * transaction is begun here, so the caller's must hold the figures and the mark together.
 */
#include "history/dailyfigures.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <initializer_list>
#include <limits>

#include "history/historydatabase.h"

namespace {

constexpr const char* kCannotConvert = QT_TRANSLATE_NOOP("History", "cannot convert");
constexpr const char* kCannotWrite = QT_TRANSLATE_NOOP("History", "cannot write");

// A statement of the filling: its failure says "cannot convert".
QSqlQuery RunFilling(HistoryConnection& connection, const QString& sql,
                     std::initializer_list<QVariant> values = {}) {
    return RunQuery(connection, sql, values, kCannotConvert);
}

// Rounds down where C++ division truncates towards zero: -1 / 24 gives 0, corrected to -1, while
// -24 / 24 is exact and stays -1. The divisor must be positive.
qint64 FloorDiv(qint64 value, qint64 divisor) {
    const qint64 q = value / divisor;
    return (value < 0 && q * divisor != value) ? q - 1 : q;
}

// One nullable number of `sql`.
std::optional<qint64> Number(HistoryConnection& connection, const QString& sql,
                             std::initializer_list<QVariant> values = {}) {
    QSqlQuery query = RunFilling(connection, sql, values);
    // max() over no rows still returns one row, holding NULL, so an empty range ends up here too.
    if (!query.next() || query.value(0).isNull()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

// Makes the rows of `day` in both tables from its hourly rows and its passes; a failure says
// `what`.
void FillDay(HistoryConnection& connection, qint64 day, const char* what) {
    const qint64 firstHour = day * kHoursPerDay;
    // The old rows go first, or the inserts would collide with their primary keys when a day is
    // made again. Day 2 takes hours 48 to 71.
    RunQuery(connection, QStringLiteral("DELETE FROM daily WHERE day = ?"), {day}, what);
    RunQuery(connection,
             QStringLiteral("INSERT INTO daily (day, server, passes, players, peak) "
                            "SELECT ?, server, sum(passes), sum(players), max(peak) FROM hourly "
                            "WHERE hour >= ? AND hour < ? GROUP BY server"),
             {day, firstHour, firstHour + kHoursPerDay}, what);
    RunQuery(connection, QStringLiteral("DELETE FROM days WHERE day = ?"), {day}, what);
    // Without GROUP BY an aggregate gives a row even for a day with no passes, its peak NULL,
    // which the column refuses; HAVING drops that row.
    RunQuery(connection,
             QStringLiteral("INSERT INTO days (day, passes, peak) SELECT ?, count(*), "
                            "max(players) FROM passes WHERE time >= ? AND time < ? "
                            "HAVING count(*) > 0"),
             {day, day * kSecondsPerDay, (day + 1) * kSecondsPerDay}, what);
}

}  // namespace

bool DailyFiguresPending(HistoryConnection& connection) {
    return Number(connection, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                             "type = 'table' AND name = 'rollup'"))
               .value_or(0) > 0;
}

bool FillDailyFiguresStep(HistoryConnection& connection) {
    if (!DailyFiguresPending(connection)) {
        return false;
    }
    const auto below = Number(connection, QStringLiteral("SELECT below FROM rollup"));
    // The newest day before `below` that holds an hour or a pass: days without either are
    // skipped, not filled one by one.
    std::optional<qint64> day;
    const auto newer = [&day](qint64 candidate) {
        day = std::max(day.value_or(candidate), candidate);
    };
    if (below) {
        if (const auto hour =
                Number(connection, QStringLiteral("SELECT max(hour) FROM hourly WHERE hour < ?"),
                       {*below * kHoursPerDay})) {
            newer(FloorDiv(*hour, kHoursPerDay));
        }
        if (const auto time =
                Number(connection, QStringLiteral("SELECT max(time) FROM passes WHERE time < ?"),
                       {*below * kSecondsPerDay})) {
            newer(FloorDiv(*time, kSecondsPerDay));
        }
    }
    if (!day) {
        // This drop happens on the call that returns false, so that call needs its commit too.
        RunFilling(connection, QStringLiteral("DROP TABLE rollup"));
        return false;
    }
    FillDay(connection, *day, kCannotConvert);
    // The searches above look strictly below the mark, so the filled day itself is stored: after
    // day 7, hours under 168 come next.
    RunFilling(connection, QStringLiteral("UPDATE rollup SET below = ?"), {*day});
    return true;
}

void TrimDailyFigures(HistoryConnection& connection, qint64 endHour) {
    const qint64 day = FloorDiv(endHour, kHoursPerDay);
    RunQuery(connection, QStringLiteral("DELETE FROM daily WHERE day < ?"), {day}, kCannotWrite);
    RunQuery(connection, QStringLiteral("DELETE FROM days WHERE day < ?"), {day}, kCannotWrite);
    // Hour 50 cuts into day 2, which starts at hour 48, so its figures are rebuilt; hour 48 leaves
    // the day whole.
    if (endHour != day * kHoursPerDay) {
        FillDay(connection, day, kCannotWrite);
    }
}

std::optional<qint64> FirstFilledDay(HistoryConnection& connection) {
    if (!DailyFiguresPending(connection)) {
        return std::nullopt;
    }
    // Without its row, no day is known to be filled: a day beyond any time, whose seconds are
    // still a number.
    return Number(connection, QStringLiteral("SELECT below FROM rollup"))
        .value_or(std::numeric_limits<qint64>::max() / kSecondsPerDay);
}

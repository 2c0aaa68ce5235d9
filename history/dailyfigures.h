// The daily figures (history/historydatabase.h): per UTC day and server the passes that saw it,
// their players added up and the most in one of them (`daily`), and per day its passes and the
// most players one pass had (`days`). A day's rows are its hours' rows and its passes added up,
// so a reader takes a whole day from one row in place of 24: a year's summary reads 365 rows a
// server, not 8 760.
//
// The writer adds to them with every pass and makes the day a pruning step cuts into again. A
// file of the layout before them gets them day by day, newest first, in the conversion's steps;
// meanwhile the days not yet filled are read from the hourly rows.
// Private to history/: included by its own units and their tests only.
#pragma once

#include <QtGlobal>
#include <optional>

class HistoryConnection;

inline constexpr qint64 kSecondsPerDay = 86400;
inline constexpr qint64 kHoursPerDay = 24;

// Whether days are still to be filled. Throws HistoryError.
bool DailyFiguresPending(HistoryConnection& connection);

// Fills the newest day not yet filled, in the transaction the caller has begun; once none is
// left, ends the filling and returns false. Throws HistoryError.
bool FillDailyFiguresStep(HistoryConnection& connection);

// After a pruning step deleted the passes and hours before the hour `endHour`: drops the days
// before its day, and makes the figures of its day again from what is left of it. In the
// caller's transaction. Throws HistoryError.
void TrimDailyFigures(HistoryConnection& connection, qint64 endHour);

// The first day a reader may take from the daily figures: the days from it on are filled;
// nothing when every day is. Throws HistoryError.
std::optional<qint64> FirstFilledDay(HistoryConnection& connection);

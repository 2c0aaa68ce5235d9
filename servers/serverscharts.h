// The server window's two charts, drawn with Qt Charts: players online over time, and players
// by hour of the week as a grid of coloured cells (7 rows of days, 24 columns of hours).
// Both follow the palette: the chart theme is dark on a dark window, and texts, backgrounds and
// the cells' colours come from palette roles.
#pragma once

#include <QString>

#include "history/historyreader.h"

class QChart;
class QPalette;

// How many colour steps the grid has for hours with players; hours without players have one of
// their own.
inline constexpr int kHeatSteps = 5;

// Replaces what `chart` shows with the players of `data`: one line, named `lineName` (plain
// text; the chart shows it literally), with one point per step of `data`.
void ShowPlayersOverTime(QChart& chart, const PlayersOverTime& data, const QString& lineName,
                         const QPalette& palette);

// Replaces what `chart` shows with the grid of `map`, titled with `title` (plain text). Each
// series is one colour step of one day's row (kHeatSteps + 1 at most per day, only those used);
// an hour without any pass counts as no players.
void ShowHourOfWeek(QChart& chart, const HourOfWeekMap& map, const QString& title,
                    const QPalette& palette);

// The colour step (0 = no players, kHeatSteps = the busiest hour) of `players` when the busiest
// hour has `peak`.
int HeatStep(double players, double peak);

// The chart's look from `palette`: a dark theme when the window colour is dark, backgrounds and
// texts from palette roles. Called by both functions above before they add series.
void StyleChart(QChart& chart, const QPalette& palette);

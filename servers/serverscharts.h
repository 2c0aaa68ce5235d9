// The server window's two charts, drawn with Qt Charts: players online over time, and players
// by hour of the week as a grid of coloured cells (7 rows of days, 24 columns of hours) with its
// colour scale.
// Both follow the palette: the chart theme is dark on a dark window, and texts, backgrounds and
// the cells' colours come from palette roles.
#pragma once

#include <QPointF>
#include <QString>
#include <optional>

#include "history/historyreader.h"

class QChart;
class QFontMetricsF;
class QPalette;

// How many colour steps the grid has for hours with players; hours without players have one of
// their own.
inline constexpr int kHeatSteps = 5;

// Replaces what `chart` shows with the players of `data`, one point per step: a line that
// breaks where no pass asked (one series per run, the first named `lineName`, plain text the
// chart shows literally, the others without a legend entry), over the whole period with round
// local times (pictures/chartaxes.h) and whole players up to the period's peak. The title says
// since when the data runs where that is after the period's start.
void ShowPlayersOverTime(QChart& chart, const PlayersOverTime& data, const QString& lineName,
                         const QPalette& palette);

// `text` cut to `width` pixels of `metrics`; a text "name (address)" loses its name's end, never
// its address.
QString ElideKeepingAddress(const QString& text, const QFontMetricsF& metrics, double width);

// Replaces what `chart` shows with the grid of `map`, titled with `title` (plain text). Each
// series is one colour step of one day's row (kHeatSteps + 1 at most per day, only those used,
// added step by step); an hour without any pass counts as no players. The legend is the colour
// scale: one entry per step, labelled with its players (HeatStepRange). The chart keeps `map`
// in its property kHourOfWeekProperty, for the tooltips.
void ShowHourOfWeek(QChart& chart, const HourOfWeekMap& map, const QString& title,
                    const QPalette& palette);

// The property of a chart of ShowHourOfWeek that holds its HourOfWeekMap.
inline constexpr char kHourOfWeekProperty[] = "quellinHourOfWeek";

// The players of a colour step when the busiest hour has `peak`: "1.4–2.8", or "no players".
QString HeatStepRange(int step, double peak);

// The hour of the week (0 = Monday 00:00) under `position` (the chart's coordinates) of a chart
// of ShowHourOfWeek; nothing outside its plot area.
std::optional<int> HourOfWeekAt(QChart& chart, QPointF position);

// The colour step (0 = no players, kHeatSteps = the busiest hour) of `players` when the busiest
// hour has `peak`.
int HeatStep(double players, double peak);

// The chart's look from `palette`: a dark theme when the window colour is dark, backgrounds and
// texts from palette roles. Called by both functions above before they add series.
void StyleChart(QChart& chart, const QPalette& palette);

// The history's two pictures, drawn with QPainter into an SVG or PNG file: players online over
// time (in total and per server) and players by hour of the week.
#pragma once

#include <QString>

#include "history/historyreader.h"

// The file's format comes from its extension: ".svg" or ".png" (any case).
bool IsChartFileName(const QString& path);

// Draws `series` into the file at `path`; `subject` names its line when it holds no server's
// (empty: "All servers"). Returns an empty text, or why the file could not be written.
QString WritePlayersChart(const PlayersOverTime& series, const QString& path,
                          const QString& subject = {});

// Draws `map` (hours in local time, Monday first) into the file at `path`. Returns an empty
// text, or why the file could not be written.
QString WriteHourOfWeekChart(const HourOfWeekMap& map, const QString& path);

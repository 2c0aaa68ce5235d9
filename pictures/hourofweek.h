// The words for one hour of the week, shared by the hour-of-week chart's tooltips in the Qt
// Charts view and in the pictures.
#pragma once

#include <QString>

#include "history/historyreader.h"

// "Tue 20:00–21:00": the hour of the week `index` (0 = Monday 00:00-01:00, local time).
QString HourOfWeekName(int index);

// What the tooltip of the hour `index` says: its name and the mean players over the hours of the
// period that had a pass ("Tue 20:00–21:00: 3.4 players (mean)"), or that none had a pass.
QString HourOfWeekTip(const HourOfWeekMap& map, int index);

// Test fixture: a history database with a known content, written by the history's own writer.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "history/passrecord.h"

// Writes one pass at `time` holding `sightings` into the database at `path`; throws
// HistoryError.
void WritePass(const QString& path, qint64 time, const std::vector<Sighting>& sightings);
// The same for a pass that queried `queried` besides the servers it saw (they did not answer).
void WritePass(const QString& path, qint64 time, const std::vector<Sighting>& sightings,
               const std::vector<quint32>& queried);

// A sighting of 10.20.0.`last` named `name` with `players` of 8.
Sighting DemoSighting(int last, const QString& name, int players, int pingMs = 40);

// A week-shaped history for screenshots and the window check: `servers` servers over `days`
// days up to `now`, one pass every `stepMinutes`, and one a minute in the last hour, each asking
// every server; the third server has not answered for the last 20 minutes. Players follow the local
// hour of day (evenings busy, nights empty, weekends busier), the same on every run.
void WriteDemoHistory(const QString& path, int servers, int days, int stepMinutes, qint64 now);

// Reading one server's changes (history/historydatabase.h): the runs of passes that saw it, its
// latest sighting and its first sighting in a range of passes. Each is one or two look-ups in
// the changes' key (server, pass), so a period costs what it holds, not the history's size.
// Private to history/ and notify/: the readers of the database file.
#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

#include "history/historyconversion.h"

class HistoryConnection;

// Passes first..last (ids, both in) all saw the server as `change` says.
struct SeenRun {
    qint64 first = 0;
    qint64 last = 0;
    ServerChange change;
};

// The change in force at pass `at` (its pass at or before `at`); nothing when there is none.
std::optional<ServerChange> ChangeAt(HistoryConnection& connection, qint64 server, qint64 at);

// The runs of passes in [firstPass, lastPass] that saw the server with id `server`, oldest first.
std::vector<SeenRun> SeenRuns(HistoryConnection& connection, qint64 server, qint64 firstPass,
                              qint64 lastPass);

// The first pass in [firstPass, lastPass] that saw the server; nothing when none did.
std::optional<qint64> FirstSeen(HistoryConnection& connection, qint64 server, qint64 firstPass,
                                qint64 lastPass);

// The server's latest sighting: how it was seen and the last pass that saw it (up to
// `newestPass`, the newest pass kept); nothing when no change says it was seen.
std::optional<SeenRun> LatestSeen(HistoryConnection& connection, qint64 server, qint64 newestPass);

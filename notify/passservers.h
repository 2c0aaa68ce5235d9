// The servers of one recorded pass as the notifications see them: each with its favourite mark
// and its sighting before that pass, read from the history database.
// Private to notify/: included by its own units and their tests only.
#pragma once

#include <QtGlobal>
#include <vector>

#include "notify/notifyevents.h"
#include "notify/notifysettings.h"

class HistoryConnection;

struct RecordedPass {
    qint64 id = 0;
    qint64 time = 0;  // seconds since 1970 UTC, when the pass began
    std::vector<PassServer> servers;
};

// Reads pass `passId` from `connection`: every server it saw. An unknown pass has no servers and
// time 0. Throws HistoryError when the database cannot be read.
RecordedPass ReadRecordedPass(HistoryConnection& connection, qint64 passId);

// The same, but only the servers that can be news under `settings` (DetectEvents finds the same
// events in both): the favourites and, when all servers are watched, those with at least the
// threshold's players; and of those, when the pass before began less than the time away before
// this one, only the servers whose state changed with this pass (a server seen unchanged since
// the pass before was neither away nor without players). A pass of 50 000 steady servers reads
// only the few that changed.
RecordedPass ReadPassNews(HistoryConnection& connection, qint64 passId,
                          const NotifySettings& settings);

// The servers of one recorded pass as the notifications see them: each with its favourite mark
// and its sighting before that pass, read from the history database.
// Private to notify/: included by its own units and their tests only.
#pragma once

#include <QtGlobal>
#include <vector>

#include "notify/notifyevents.h"

class HistoryConnection;

struct RecordedPass {
    qint64 id = 0;
    qint64 time = 0;  // seconds since 1970 UTC, when the pass began
    std::vector<PassServer> servers;
};

// Reads pass `passId` from `connection`. An unknown pass has no servers and time 0. Throws
// HistoryError when the database cannot be read.
RecordedPass ReadRecordedPass(HistoryConnection& connection, qint64 passId);

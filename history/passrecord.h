// What one pass leaves in the history: when it ran, how many hosts it queried, the addresses it
// queried, and each server that answered; and the record made of a scanner's pass.
#pragma once

#include <QtGlobal>
#include <vector>

#include "scan/scanpass.h"
#include "scan/serverrecord.h"

// One server that answered the pass.
struct Sighting {
    ServerRecord server;  // server.address is its identity
    int pingMs = 0;
};

struct PassRecord {
    qint64 time = 0;  // seconds since 1970-01-01 UTC, when the pass began
    int hostsQueried = 0;
    std::vector<Sighting> sightings;
    // The IPv4 addresses (host byte order) the pass sent its query to, in any order. A known
    // server among them that did not answer is offline from this pass on. A sighting's address
    // counts as queried whether or not it is listed here.
    std::vector<quint32> queried;
};

// The record of `pass`, as beginning at `time` (seconds since 1970-01-01 UTC).
PassRecord PassRecordOf(const ScanPass& pass, qint64 time);

// Adds `pass` to `record`: its hosts, the addresses it queried and a sighting of each server that
// answered, its ping kept within 0 .. 2^30 ms. One record may so gather a scan made of several
// passes (zerv-query's), whose servers are each in one pass only.
void AddToRecord(PassRecord& record, const ScanPass& pass);

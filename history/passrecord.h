// What one pass leaves in the history: when it ran, how many hosts it queried, the addresses it
// queried, and each server that answered.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

struct Sighting {
    quint32 address = 0;  // IPv4, host byte order: the server's identity
    QString name;
    QString mode;
    QString level;
    int players = 0;
    int maxPlayers = 0;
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

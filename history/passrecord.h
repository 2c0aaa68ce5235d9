// What one pass leaves in the history: when it ran, how many hosts it queried, and each server
// that answered.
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
};

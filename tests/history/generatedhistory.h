// A small history with every kind of server behaviour the history's readers must get right: a
// steady server, renames and level changes, nights offline, a day away, players changing every
// pass, a server that stops answering for good, one that leaves the host list, passes of another
// program with a shorter list, a server handed over twice in one pass and empty texts. Made the
// same way every time, so that two stores of it can be compared answer by answer.
#pragma once

#include <QtGlobal>
#include <vector>

#include "history/passrecord.h"

// Monday 2026-03-02 00:00 UTC, when the first pass begins.
inline constexpr qint64 kGeneratedStart = 1772409600;
// Three days of a pass every two minutes.
inline constexpr qint64 kGeneratedEnd = kGeneratedStart + 3 * 86400;
inline constexpr qint64 kGeneratedEvery = 120;

// The servers' addresses: 10.30.0.1 to 10.30.0.7.
quint32 GeneratedServer(int index);
inline constexpr int kGeneratedServers = 7;

// Every pass, oldest first.
std::vector<PassRecord> GeneratedHistory();

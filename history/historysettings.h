// The history's two keys in the settings file's [settings] section, beside the program's own:
// "history" (0 turns recording off; on when missing) and "historydays" (how many days of passes
// are kept; 90 when missing). Only read: the program never writes them.
#pragma once

#include <QString>

inline constexpr int kDefaultHistoryDays = 90;
// The longest retention taken from the file; a larger number is cut to it.
inline constexpr int kMaxHistoryDays = 3650;

struct HistorySettings {
    bool enabled = true;
    int retentionDays = kDefaultHistoryDays;
};

// Reads both keys from the settings file at `path`. A missing, unreadable or oversized file, a
// missing key and a value that is not a number each give the default. "history" is read as the
// program's other yes/no keys are; "historydays" must be a positive decimal number.
HistorySettings ReadHistorySettings(const QString& path);

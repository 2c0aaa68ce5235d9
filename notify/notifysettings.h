// The settings of the desktop notifications, in their own section "[notify]" of the settings file
// beside the program's "[settings]":
//   enabled=0|1              off unless 1 (any non-zero integer, as the program's other keys)
//   scope=favourites|all     whose players are watched (favourites when missing or unknown)
//   players=N                how many players make a server "have players" (1 when missing)
//   away=MINUTES             how long a favourite must have been unseen to be "back" (10)
//   quiet=MINUTES            at most one notification per server within this time (10)
// Scripts and other tools may set them; the server window switches them on and tunes them.
#pragma once

#include <QString>

enum class NotifyScope { Favourites, All };

struct NotifySettings {
    bool enabled = false;
    NotifyScope scope = NotifyScope::Favourites;
    int playersThreshold = 1;
    int awayMinutes = 10;
    int quietMinutes = 10;
};

// The largest number of minutes and players taken from the file; larger values are cut to them.
inline constexpr int kMaxNotifyMinutes = 7 * 24 * 60;
inline constexpr int kMaxNotifyPlayers = 255;

// Reads the section from the settings file at `path`. A missing or unreadable file, a missing
// key and a value that is not a number each give the default.
NotifySettings ReadNotifySettings(const QString& path);

// Writes the five keys into the section; every other byte of the file stays as it was. Throws
// FileError when the file cannot be read back or written.
void WriteNotifySettings(const QString& path, const NotifySettings& settings);

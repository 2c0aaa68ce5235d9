// The settings of the desktop notifications, in their own section "[notify]" of the settings file
// beside the program's "[settings]":
//   enabled=0|1              off unless on: 0/1, false/true, off/on, no/yes, or any integer
//   scope=favourites|all     whose players are watched (favourites when missing)
//   players=N                how many players make a server "have players" (1 when missing)
//   away=MINUTES             how long a favourite must have been unseen to be "back" (10)
//   quiet=MINUTES            at most one notification per server within this time (10)
// Each value may be followed by white space and a ";" or "#" comment. Scripts and other tools may
// set them; the Settings dialog switches them on and tunes them. The keys' names, ranges and
// defaults are in core/settingskeys, the value type (NotifySettings) and its reading in
// core/allsettings.
#pragma once

#include <QString>

#include "core/allsettings.h"
#include "core/inifile.h"
#include "core/settings.h"

// Reads the section from the settings file at `path`. A missing or unreadable file and a missing
// key each give the default. A value that cannot be used (an unknown scope, a count that is not
// a whole number, players below 1, a number above its largest) gives the default, or the largest
// for a number above it, and is a problem: added to `problems` when given, and said once on
// stderr. The notifications' part of ReadAllSettings.
NotifySettings ReadNotifySettings(const QString& path, SettingProblems* problems = nullptr);

// Writes the five keys into the section, keeping any inline comment of their lines; every other
// byte of the file stays as it was. Throws FileError when the file cannot be read back or
// written.
void WriteNotifySettings(const QString& path, const NotifySettings& settings);

// Sets in `ini` the keys whose value differs between `before` and `now`, keeping any inline
// comment of their lines; the others are left as the file has them.
void SetChangedNotifySettings(IniText& ini, const NotifySettings& before,
                              const NotifySettings& now);

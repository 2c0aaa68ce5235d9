// What the Settings dialog edits, without widgets: Quellin's own keys of the settings file (the
// community list server and the announcement to it, the history, the notifications) read in one
// go with what could not be used, and written back changing only the keys whose value changed.
#pragma once

#include <QString>

#include "core/settings.h"
#include "history/historysettings.h"
#include "notify/notifysettings.h"

struct SettingsValues {
    QString updateHost;  // HOST[:PORT]; empty for none
    HistorySettings history;
    bool announce = false;  // a game server on this computer is announced to the list server
    NotifySettings notify;
    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

struct LoadedSettings {
    SettingsValues values;     // the values in use
    SettingProblems problems;  // the file's values that are not used as they stand
};

// Reads the values from the settings file at `path` in one read (ReadAllSettings), as the
// program's parts read them, and says its problems once on stderr.
LoadedSettings LoadSettingsValues(const QString& path);

// Writes into the settings file at `path` the values of `now` that differ from `before` (what
// LoadSettingsValues gave), through EditSettingsFile: every other key, comment and byte, and the
// file's encoding, stay as they were, and so does a key changed elsewhere meanwhile that the
// player did not change here. Throws FileError when the file cannot be read back or written.
void SaveSettingsValues(const QString& path, const SettingsValues& before,
                        const SettingsValues& now);

// Where the program keeps its files: the per-user configuration folder (on Linux
// $XDG_CONFIG_HOME/Quellin), never the current directory nor the executable's folder.
#pragma once

#include <QString>

// The folder, created when missing, open to the user alone.
QString ConfigFolder();
// While `parent` is not empty, the folder is `parent` + "/Quellin" instead of the one in the
// system's per-user location. Windows takes that location from the user's profile, which no
// environment variable of a process can move; this moves it for the process. An empty text goes
// back to the system's location.
// The history's data folder follows it too, to `parent` + "/data/Quellin".
void SetConfigParentForTesting(const QString& parent);
// What SetConfigParentForTesting set; empty while the system's location is used.
QString ConfigParentForTesting();
// "qulnsettings.ini" in ConfigFolder().
QString SettingsFilePath();
// "savedips.ini" in ConfigFolder().
QString SavedHostsFilePath();
// "zerv.mp3" in ConfigFolder().
QString AlertSoundFilePath();

// Where the program keeps its files: the per-user configuration folder (on Linux
// $XDG_CONFIG_HOME/Quellin), never the current directory nor the executable's folder.
#pragma once

#include <QString>

// The folder, created when missing.
QString ConfigFolder();
// "qulnsettings.ini" in ConfigFolder().
QString SettingsFilePath();
// "savedips.ini" in ConfigFolder().
QString SavedHostsFilePath();
// "zerv.mp3" in ConfigFolder().
QString AlertSoundFilePath();

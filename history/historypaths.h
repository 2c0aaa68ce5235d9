// Where the history lives: "history.sqlite" in the per-user data folder (on Linux
// $XDG_DATA_HOME/Quellin, on Windows %LOCALAPPDATA%\Quellin). It stays on the player's machine.
#pragma once

#include <QString>

// The data folder, created when missing, readable by its owner only where the system has such
// rights.
QString HistoryFolder();
// "history.sqlite" in HistoryFolder().
QString HistoryDatabasePath();
// The same path, without making the folder: for readers, which never create anything.
QString HistoryDatabaseLocation();

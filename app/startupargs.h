// The start-hidden decision: whether the main window shows when the program starts.
#pragma once

#include <QStringList>

// True unless the first argument after the program's name is exactly "hide" (letter case
// counts: "Hide" shows the window), the argument that the autostart entry passes. `arguments` is
// the whole command line as QCoreApplication::arguments() gives it, the program first. When the
// system has no tray (`trayAvailable` false) the window shows anyway, as a hidden window could not
// be brought back.
bool ShowMainFormAtStart(const QStringList& arguments, bool trayAvailable);

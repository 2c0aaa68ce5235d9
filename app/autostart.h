// Starting the program at logon. Enable registers the running program to start with the
// argument "hide" (so it starts hidden in the tray); Disable removes that registration. Each
// platform has its own file:
// - Linux and other XDG desktops (autostart_linux.cpp): the desktop entry
//   $XDG_CONFIG_HOME/autostart/quellin.desktop.
// - Windows (autostart_windows.cpp): the value "Quellin" under the current user's key
//   Software\Microsoft\Windows\CurrentVersion\Run.
// Private to app/: included by its own units and their tests only.
#pragma once

#include <QString>

#include "core/error.h"

// The registration could not be written or removed. The message is
// "Failed to set data for 'Quellin'".
class AutostartError : public QuellinError {
public:
    AutostartError() : QuellinError(QStringLiteral("Failed to set data for 'Quellin'")) {}
};

namespace Autostart {

// Registers `executablePath` (the full path of the running executable,
// QCoreApplication::applicationFilePath()) to start at logon with the argument "hide". An
// existing registration is replaced, so a program that has moved is registered at its new place.
// Throws AutostartError.
void Enable(const QString& executablePath);

// Removes the registration. When there is none, nothing happens. Throws AutostartError when an
// existing registration cannot be removed.
void Disable();

}  // namespace Autostart

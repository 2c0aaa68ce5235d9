// Opening "Quellin Servers", the server window, from the main window (F2) and from a click on a
// notification. It is a program of its own beside this one.
#pragma once

#include <QString>

// Starts the server window, selecting the server at `address` (dotted IPv4) when one is given.
// The program is looked for beside the running one, then on the PATH. False when it cannot be
// started.
bool OpenServerWindow(const QString& address = {});

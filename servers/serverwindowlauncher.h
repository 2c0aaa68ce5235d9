// Opens the server window, "Quellin Servers", from another program (the main window's key): the
// zerv-servers program, started on its own so that it outlives the caller.
#pragma once

#include <QString>

// The zerv-servers program beside the running program, else the one found on PATH; empty when
// there is none.
QString ServerWindowProgram();

// Starts zerv-servers detached, with "--server ADDRESS" when `address` is a dotted IPv4 address
// (it is then selected); another text is left out. False when the program cannot be found or
// started.
bool OpenServerWindow(const QString& address = {});

// Hands hosts to the main program's host list from another program (the server window's LAN
// search): the zerv program, started on its own with "--add-host ADDRESS" for each host. A running
// Quellin takes them over from that start (the one host list is the running program's, and only
// it writes savedips.ini); otherwise the start is Quellin, which adds them after reading its list.
#pragma once

#include <QString>
#include <QStringList>

// The zerv program beside the running program, else the one found on PATH; empty when there is
// none.
QString MainProgram();

// The command line for zerv: "--add-host ADDRESS" for each of `addresses` that is an IPv4 address
// (in dotted decimal as the program writes it, each once; any other text is left out).
QStringList AddHostArguments(const QStringList& addresses);

// Starts zerv detached with those arguments. False when no address is well-formed, or the program
// cannot be found or started.
bool AddToMainHostList(const QStringList& addresses);

// Opens the server window, "Quellin Servers", from another program (the main window's key): the
// zerv-servers program, started on its own so that it outlives the caller.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

// The zerv-servers program beside the running program, else the one found on PATH; empty when
// there is none.
QString ServerWindowProgram();

// The command line for zerv-servers: "--server ADDRESS" when `address` is a dotted IPv4 address
// (it is then selected; another text is left out), and "--beside X,Y,W,H" with the frame of the
// window it is opened from, so that it opens beside it.
QStringList ServerWindowArguments(const QString& address, const std::optional<QRect>& beside);

// Starts zerv-servers detached with those arguments. False when the program cannot be found or
// started.
bool OpenServerWindow(const QString& address = {}, const std::optional<QRect>& beside = {});

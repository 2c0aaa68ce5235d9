// One server as a line of zerv-query's output, in UTF-8, ready to be written: address, name,
// mode, level, players/max and ping, split by tabs. The texts come from the server: every control
// character in them is written as an escape (EscapeControlCharacters), so a name can neither
// drive the terminal (ESC sequences that write the clipboard or clear the screen) nor forge lines
// or columns, and a "%1" inside a name stays text.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "scan/query.h"

// Appends the line of `reply`, which answered `pingMs` after its first query, with its line end:
// "ADDRESS\tNAME\tMODE\tLEVEL\tPLAYERS/MAX\tPING ms\n".
void AppendServerLine(QByteArray& out, const ServerReply& reply, qint64 pingMs);

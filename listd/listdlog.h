// The daemon's log: one line on stderr per event, "zerv-listd: <text>", from any thread. Lines
// carry the program's own words and addresses it formatted itself, never bytes of a request or
// a reply.
#pragma once

#include <QString>

void LogLine(const QString& text);

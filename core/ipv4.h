// IPv4 addresses as numbers (host byte order) and as dotted-decimal text, without QHostAddress:
// the scan and the history convert the address of every reply of a pass.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// "a.b.c.d" (each part 1 to 3 decimal digits, at most 255) as a number; nothing otherwise.
std::optional<quint32> ParseIPv4(const QString& text);

// The dotted-decimal text of `address`, as QHostAddress writes it.
QString IPv4Text(quint32 address);

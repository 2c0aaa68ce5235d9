// IPv4 addresses as numbers (host byte order) and as dotted-decimal text, without QHostAddress:
// the scan and the history convert the address of every reply of a pass.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// How many digits a part may have: the addresses the program writes have at most three; a host
// line may pad its parts with any number of leading zeros (they are decimal: 010 is 10).
enum class IPv4Digits { AtMostThree, AnyLeadingZeros };

// "a.b.c.d" (each part decimal digits as `digits` allows, at most 255) as a number; nothing
// otherwise.
std::optional<quint32> ParseIPv4(const QString& text, IPv4Digits digits = IPv4Digits::AtMostThree);

// The dotted-decimal text of `address`, as QHostAddress writes it.
QString IPv4Text(quint32 address);

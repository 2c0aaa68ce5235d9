// What an update host (the community's list server) may be: the one rule, shared by the settings
// reader, which refuses a value of the file that is not one, and the Settings dialog.
#pragma once

#include <QString>
#include <optional>

// Why `host` is not an update host the program can ask, in one sentence for the player; nothing
// when it is one. A valid one is HOST or HOST:PORT: HOST is an IPv4 address in dotted decimal or
// a host name (parts of 1 to 63 letters, digits and hyphens, not beginning or ending with a
// hyphen, between single dots, at most 253 characters, and not all digits and dots unless an
// IPv4 address), PORT a decimal number from 1 to 65535.
std::optional<QString> UpdateHostError(const QString& host);

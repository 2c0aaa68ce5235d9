// The update host: the web server that serves the online host list and the newest version
// number. What a valid one looks like (the one rule, shared by the settings reader, which refuses
// a value of the file that is not one, the Settings dialog and the web requests), where it is
// named, and what happens when none is.
#pragma once

#include <QString>
#include <optional>

#include "core/allsettings.h"
#include "core/settings.h"

// Why `host` is not an update host the program can ask, in one sentence for the player; nothing
// when it is one. A valid one is HOST or HOST:PORT: HOST is an IPv4 address in dotted decimal or
// a host name (parts of 1 to 63 letters, digits and hyphens, not beginning or ending with a
// hyphen, between single dots, at most 253 characters, and not all digits and dots unless an
// IPv4 address), PORT a decimal number from 1 to 65535.
std::optional<QString> UpdateHostError(const QString& host);

// The update host a request goes to: `given` when it is not blank (a host named for this run, as
// zerv-query's --update-host), else SettingsUpdateHost(settingsPath). The file is read at each
// call, so a host set while Quellin runs is used from the next request on. Nothing when neither
// names a host: then no request is made. The version check at start is skipped without a word; a
// request the user asked for fails with NoUpdateHostMessage().
std::optional<QString> UpdateHostFor(const QString& given, const QString& settingsPath);

// The key "updatehost" of the settings file at `settingsPath` (see ReadAllSettings), when it is a
// valid HOST[:PORT] (UpdateHostError); nothing when it is missing or blank. A value that is not
// valid is not used: it is a problem (none is used instead), added to `problems` when given and
// said once on stderr.
std::optional<QString> SettingsUpdateHost(const QString& settingsPath,
                                          SettingProblems* problems = nullptr);

// The same, from settings already read: the update host of `all` when it names one.
std::optional<QString> UsableUpdateHost(const AllSettings& all);

// Why a request the user asked for was not made: no update host is set, and where to set it (the
// Settings dialog of Quellin Servers, or the settings file at `settingsPath`).
QString NoUpdateHostMessage(const QString& settingsPath);

// The host name or address of a host text without its ":port": "lists.example.org:8080" ->
// "lists.example.org", "[::1]:80" -> "::1". A text with more than one colon and no brackets
// (a bare IPv6 address) is returned whole.
QString HostWithoutPort(const QString& host);

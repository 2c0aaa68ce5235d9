// The web server that serves the online host list and the newest version number: where it is
// named, what a valid one looks like, and what happens when none is.
#pragma once

#include <QString>
#include <optional>

#include "core/allsettings.h"
#include "core/settings.h"
#include "core/updatehostname.h"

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

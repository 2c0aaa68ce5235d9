// The web server that serves the online host list and the newest version number: where it is
// named, and what happens when none is.
#pragma once

#include <QString>
#include <optional>

// The update host a request goes to: `given` when it is not blank (a host named for this run, as
// zerv-query's --update-host), else the key "updatehost" of the settings file at `settingsPath`
// (a host name or address, optionally followed by ":port"), without surrounding white space. The
// file is read at each call, so a host set while Quellin runs is used from the next request on.
// Nothing when neither names a host: then no request is made. The version check at start is
// skipped without a word; a request the user asked for fails with NoUpdateHostMessage().
std::optional<QString> UpdateHostFor(const QString& given, const QString& settingsPath);

// Why a request the user asked for was not made: no update host is set, and where to set it (the
// settings file at `settingsPath`).
QString NoUpdateHostMessage(const QString& settingsPath);

// The host name or address of a host text without its ":port": "lists.example.org:8080" ->
// "lists.example.org", "[::1]:80" -> "::1". A text with more than one colon and no brackets
// (a bare IPv6 address) is returned whole.
QString HostWithoutPort(const QString& host);

// The web server that serves the online host list and the newest version number.
#pragma once

#include <QString>

// The built-in host. It lies under the reserved top-level domain "invalid", so that no stranger's
// server is ever contacted; a community sets its own list server with the key "updatehost" of the
// settings file.
QString DefaultUpdateHost();

// The host to use given the text of the settings key "updatehost" (a host name or address,
// optionally followed by ":port"): that text without surrounding white space, or
// DefaultUpdateHost() when it is empty or missing (pass an empty string then).
QString EffectiveUpdateHost(const QString& configured);

// The host name or address of a host text without its ":port": "lists.example.org:8080" ->
// "lists.example.org", "[::1]:80" -> "::1". A text with more than one colon and no brackets
// (a bare IPv6 address) is returned whole.
QString HostWithoutPort(const QString& host);

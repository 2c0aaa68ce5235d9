// What the list server publishes, built as bytes once per change: list.txt, update.php and
// servers.json, with gzip copies of the two large ones, served from memory and, where the
// operator asks for it, written into a folder (each file replaced whole, never half-written).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "listd/liststore.h"

inline constexpr char kListFileName[] = "list.txt";
inline constexpr char kUpdateFileName[] = "update.php";
inline constexpr char kServersFileName[] = "servers.json";
inline constexpr char kListGzipFileName[] = "list.txt.gz";
inline constexpr char kServersGzipFileName[] = "servers.json.gz";

struct PublishedFiles {
    QByteArray ListText;
    QByteArray UpdateText;
    QByteArray ServersJson;
    // gzip copies of ListText and ServersJson (see WithGzipCopies); empty when not made.
    QByteArray ListTextGzip;
    QByteArray ServersJsonGzip;
};

// True when the plain files of both are the same bytes.
bool SamePlainFiles(const PublishedFiles& a, const PublishedFiles& b);

// `files` with its gzip copies made from its plain list.txt and servers.json.
PublishedFiles WithGzipCopies(PublishedFiles files);

// One dotted IPv4 address a line, each ended by CR LF, in the order given (most recently seen
// first). Quellin's host lines carry no port (it queries the game's port, 19400), so a host on
// another port is left out: it is in servers.json only.
QByteArray BuildListText(const std::vector<StoredHost>& listed);

// The number as the version check reads it: decimal digits (a "-" before a negative one).
QByteArray BuildUpdateText(qint32 newestVersion);

// {"generated": time, "servers": [{"address", "port", "name", "mode", "level", "players",
// "maxPlayers", "firstSeen", "lastSeen", "playersByHourOfWeek": [168 values]}]} with times
// as ISO 8601 UTC text, the hours from Monday 00:00 UTC, each the mean players over the weeks
// kept (one decimal) or null where the server never answered in that hour. Every text is
// escaped by the JSON writer.
QByteArray BuildServersJson(const std::vector<StoredHost>& listed,
                            const std::map<HostKey, HoursOfWeek>& hours, qint64 now);

// Writes the three files and the gzip copies (list.txt.gz, servers.json.gz, for a web server that
// serves them precompressed) into `folder` (created when missing), each through a temporary file
// renamed over the old one; a gzip copy that was not made is removed rather than left stale.
// Returns a problem a line; empty when every file was written.
QStringList WriteStaticFolder(const QString& folder, const PublishedFiles& files);

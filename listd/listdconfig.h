// zerv-listd's settings: the keys of the [listd] section of its configuration file (name, kind,
// default, bounds, what each means), the settings as one value, and the one read of the file.
// The command line's options (--listen, --data, --newest-version, --allow-loopback) carry the
// same names as their keys and win over the file.
#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

// The section that holds every key; other sections are ignored.
inline constexpr char kListdSection[] = "listd";
// The largest configuration file that is read; a larger one is refused unread.
inline constexpr qint64 kMaxListdConfigBytes = 256 * 1024;

// The keys, as written in the file (and, for the first four, as command-line options).
inline constexpr char kKeyListen[] = "listen";
inline constexpr char kKeyData[] = "data";
inline constexpr char kKeyNewestVersion[] = "newest-version";
inline constexpr char kKeyAllowLoopback[] = "allow-loopback";
inline constexpr char kKeyStaticFolder[] = "static-folder";
inline constexpr char kKeyExpiryDays[] = "expiry-days";
inline constexpr char kKeyExpirySeconds[] = "expiry-seconds";
inline constexpr char kKeyForgetDays[] = "forget-days";
inline constexpr char kKeyRecheckPaceMs[] = "recheck-pace-ms";
inline constexpr char kKeyRecheckSeconds[] = "recheck-seconds";
inline constexpr char kKeyReplyTimeoutMs[] = "reply-timeout-ms";
inline constexpr char kKeyResolveTimeoutMs[] = "resolve-timeout-ms";
inline constexpr char kKeyAnnouncementsPerHour[] = "announcements-per-hour";
inline constexpr char kKeyHostsPerSource[] = "hosts-per-source";
inline constexpr char kKeyMaxKnownHosts[] = "max-known-hosts";
inline constexpr char kKeyMaxPendingChecks[] = "max-pending-checks";
inline constexpr char kKeyMaxBodyBytes[] = "max-body-bytes";
inline constexpr char kKeyConnectionLimit[] = "connection-limit";
inline constexpr char kKeyPerIpConnectionLimit[] = "per-ip-connection-limit";
inline constexpr char kKeyConnectionTimeoutSeconds[] = "connection-timeout-seconds";
inline constexpr char kKeyConnectionMemoryBytes[] = "connection-memory-bytes";
inline constexpr char kKeyHistoryWeeks[] = "history-weeks";
inline constexpr char kKeyBlocklist[] = "blocklist";

enum class ListdKeyKind {
    Text,    // any text; empty means "none" where the key allows it
    Flag,    // true/false, yes/no, on/off, 1/0
    Number,  // a decimal integer within [Min, Max]
};

struct ListdKey {
    const char* Name;
    ListdKeyKind Kind;
    const char* Default;  // as written in the file; "" for none
    qint64 Min = 0;       // Number only
    qint64 Max = 0;       // Number only
    const char* Meaning;  // one line, for --help and the commented configuration file
};

// Every key of [listd], in the order --help and a commented file list them.
inline constexpr std::array<ListdKey, 23> kListdKeys{{
    {kKeyListen, ListdKeyKind::Text, "", 0, 0,
     "IPv4 ADDRESS:PORT the HTTP server listens on (required here or as --listen; port 0: one "
     "the system chooses, said on stderr)"},
    {kKeyData, ListdKeyKind::Text, "", 0, 0,
     "folder of the host database listd.sqlite (required here or as --data)"},
    {kKeyNewestVersion, ListdKeyKind::Number, "", 0, 2147483647,
     "number /update.php answers (1.0.3 is 103); default: this program's own"},
    {kKeyAllowLoopback, ListdKeyKind::Flag, "false", 0, 0,
     "accept hosts in 127.0.0.0/8 (for tests only; other private ranges stay refused)"},
    {kKeyStaticFolder, ListdKeyKind::Text, "", 0, 0,
     "folder that receives list.txt, update.php and servers.json after every change; "
     "empty for none"},
    {kKeyExpiryDays, ListdKeyKind::Number, "7", 1, 365,
     "a host that has not answered for this many days leaves list.txt (it stays known)"},
    {kKeyExpirySeconds, ListdKeyKind::Number, "0", 0, 31536000,
     "when not 0, the expiry in seconds instead of expiry-days (for tests)"},
    {kKeyForgetDays, ListdKeyKind::Number, "90", 1, 3650,
     "a host that has not answered for this many days is forgotten"},
    {kKeyRecheckPaceMs, ListdKeyKind::Number, "300", 10, 60000,
     "one query to a known host every this many milliseconds"},
    {kKeyRecheckSeconds, ListdKeyKind::Number, "600", 1, 86400,
     "a known host is queried again at most every this many seconds"},
    {kKeyReplyTimeoutMs, ListdKeyKind::Number, "3000", 100, 30000,
     "how long the answer to one query is waited for"},
    {kKeyResolveTimeoutMs, ListdKeyKind::Number, "3000", 100, 30000,
     "how long the look-up of an announced name may take"},
    {kKeyAnnouncementsPerHour, ListdKeyKind::Number, "20", 1, 1000000,
     "announcements one source address may make per hour (more are answered 429)"},
    {kKeyHostsPerSource, ListdKeyKind::Number, "5", 1, 1000000,
     "different hosts one source address may announce per day (more are answered 429)"},
    {kKeyMaxKnownHosts, ListdKeyKind::Number, "20000", 1, 1000000,
     "hosts the database keeps at most; a new host beyond them is not kept"},
    {kKeyMaxPendingChecks, ListdKeyKind::Number, "1000", 1, 1000000,
     "announced hosts waiting for their first query at most (more are answered 429)"},
    {kKeyMaxBodyBytes, ListdKeyKind::Number, "512", 16, 65536,
     "largest announcement body (larger ones are answered 413)"},
    {kKeyConnectionLimit, ListdKeyKind::Number, "256", 1, 65536, "HTTP connections open at once"},
    {kKeyPerIpConnectionLimit, ListdKeyKind::Number, "8", 1, 65536,
     "HTTP connections open at once from one address"},
    {kKeyConnectionTimeoutSeconds, ListdKeyKind::Number, "10", 1, 3600,
     "an idle HTTP connection is closed after this many seconds"},
    {kKeyConnectionMemoryBytes, ListdKeyKind::Number, "32768", 4096, 1048576,
     "memory one HTTP connection may use for its request"},
    {kKeyHistoryWeeks, ListdKeyKind::Number, "4", 1, 52,
     "weeks of replies kept for the players by hour of the week in servers.json"},
    {kKeyBlocklist, ListdKeyKind::Text, "", 0, 0,
     "addresses and CIDR ranges (a.b.c.d/n) never queried nor listed, separated by commas "
     "or spaces"},
}};

// The key named `name` (ASCII case ignored), or nothing.
const ListdKey* FindListdKey(QByteArrayView name);

// Every setting as one value, each field filled from its key's default.
struct ListdConfig {
    QHostAddress ListenAddress;  // null until given
    quint16 ListenPort = 0;
    QString DataFolder;
    std::optional<qint32> NewestVersion;  // nothing: the program's own
    bool AllowLoopback = false;
    QString StaticFolder;
    int ExpiryDays = 7;
    int ExpirySeconds = 0;
    int ForgetDays = 90;
    int RecheckPaceMs = 300;
    int RecheckSeconds = 600;
    int ReplyTimeoutMs = 3000;
    int ResolveTimeoutMs = 3000;
    int AnnouncementsPerHour = 20;
    int HostsPerSource = 5;
    int MaxKnownHosts = 20000;
    int MaxPendingChecks = 1000;
    int MaxBodyBytes = 512;
    int ConnectionLimit = 256;
    int PerIpConnectionLimit = 8;
    int ConnectionTimeoutSeconds = 10;
    int ConnectionMemoryBytes = 32768;
    int HistoryWeeks = 4;
    QStringList Blocklist;  // as written: "a.b.c.d" or "a.b.c.d/n"
};

// Sets the key `name` of `config` from `value` (as written in the file or given as an option).
// Returns the problem in one line ("expiry-days: not a number from 1 to 365"), or an empty text
// when the value was taken. An unknown key is a problem; a bad value leaves the field as it was.
QString SetListdValue(ListdConfig& config, QByteArrayView name, QByteArrayView value);

// The settings of the configuration file `bytes` (any size; the caller bounds the read), starting
// from the defaults: every key of [listd] that is present is set, and each problem (unknown key,
// bad value, a key of [listd] not in the table) is appended to `problems`.
ListdConfig ReadListdConfig(QByteArrayView bytes, QStringList& problems);

// What is still missing before the daemon can run (no listen address, no data folder), one line
// each; empty when the settings are complete.
QStringList MissingListdSettings(const ListdConfig& config);

// "ADDRESS:PORT" as --listen and the listen key take it: an IPv4 address and a port 0-65535
// (0: one the system chooses, said on stderr at the start).
bool ParseListenAddress(QByteArrayView text, QHostAddress& address, quint16& port);

// How long a host stays in list.txt after its latest reply, in seconds.
qint64 ExpirySecondsOf(const ListdConfig& config);

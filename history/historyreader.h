// HistoryReader: what the history database knows, for the command-line reader and the server
// window. It reads on a read-only connection of its own and never blocks the writer (the
// database keeps a write-ahead log); it never creates the file nor changes its layout, and reads
// a copy no one may write. Only the favourite marks are written, each on a short-lived writable
// connection of its own.
//
// A reader belongs to the thread that made it (its connection does), and every call reads the
// disk: a window makes and uses it on a worker thread (QtConcurrent::run), never on its own.
//
// Times are seconds since 1970-01-01 UTC, as the passes were stamped when they began. A period
// [from, to] takes the passes that began in it.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "history/historydatabase.h"
#include "scan/serverrecord.h"

// Whether a server answers, as the latest passes that asked its address tell.
enum class ServerState {
    Online,      // it answered the latest pass that asked its address
    Offline,     // the latest pass that asked its address got no answer: since offlineSince
    NotChecked,  // no pass has asked its address for kCheckedWithinSeconds (Quellin was not
                 // running, or the host left the list): its state is unknown since lastAsked
};

// A server whose address no pass asked for this long before `now` is NotChecked: five rescans
// of a minute each.
inline constexpr qint64 kCheckedWithinSeconds = 300;

// One server as the history knows it: its latest sighting, and figures over a period.
struct ServerSummary {
    // The latest sighting; server.address is its identity
    ServerRecord server;
    int pingMs = 0;
    // Over the period asked for
    qint64 firstSeen = 0;  // time of the first pass that saw it
    qint64 lastSeen = 0;   // time of the last pass that saw it
    int passesSeen = 0;
    int peakPlayers = 0;
    // Hours of the last 7 days before `now` (whole hours) in which it had a player in a pass
    int hoursWithPlayers = 0;
    bool favourite = false;
    // Its state at `now` (see ServerState). Only an Online server's players are present now.
    ServerState state = ServerState::Online;
    qint64 lastAsked = 0;     // time of the latest pass that asked its address
    qint64 offlineSince = 0;  // Offline: time of the first pass since lastSeen that asked it
};

// One pass that saw a server.
struct SightingRow {
    qint64 time = 0;
    ServerRecord server;
    int pingMs = 0;
};

// Players online at `time`: the mean over the passes of one step that begins at `time` (a
// server a pass did not see counts 0 in it), and the most in one of those passes (of the total:
// the pass whose servers had the most players together). A step that holds no pass has no
// point: a gap.
struct SeriesPoint {
    qint64 time = 0;
    double players = 0;
    double peak = 0;
};

struct ServerSeries {
    quint32 address = 0;
    QString name;  // its latest name
    std::vector<SeriesPoint> points;
};

// Players over time, per server and in total, one point per step that holds a pass.
struct PlayersOverTime {
    qint64 from = 0;
    qint64 to = 0;
    qint64 step = 0;  // seconds per point: at most kMaxSeriesPoints points span the period
    std::vector<SeriesPoint> total;
    std::vector<ServerSeries> servers;
    // When the first pass of [from, to] began (of one server asked for: its first sighting in
    // it); 0 when there is none.
    qint64 firstPass = 0;
};

inline constexpr int kMaxSeriesPoints = 720;
inline constexpr int kHoursPerWeek = 168;

// Players by hour of the week in local time, Monday 00:00-01:00 first: for each hour of the
// week, the mean number of players online over the hours of the period that had a pass.
struct HourOfWeekMap {
    std::array<double, kHoursPerWeek> players{};
    std::array<int, kHoursPerWeek> hoursCounted{};  // how many hours of the period went into it
};

class HistoryReader {
public:
    // Opens the database at `path` for reading; throws HistoryError when it cannot be read, is
    // not a history or was made by a newer version. A file that does not exist (yet) is not
    // created: the history reads as empty until a writer has made it, and is then opened. A file
    // of an older layout is read from an up-to-date copy in a temporary folder; while a writer
    // brings one over in steps, of the servers it has not reached yet only the latest sighting
    // before the update is read (the hourly figures are whole).
    explicit HistoryReader(const QString& path);
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Every server seen in a pass that began at or after `since`, by address, with figures over
    // [since, now]. `now` is the end of the 7 days that hoursWithPlayers counts.
    std::vector<ServerSummary> Servers(qint64 since, qint64 now);

    // Whether the database file exists (it is then open for reading).
    bool HasFile();

    // Whether any pass kept saw the server at `address`.
    bool HasSeen(quint32 address);

    // The name the server at `address` gave in the latest pass that saw it; nothing when no
    // pass kept saw it.
    std::optional<QString> LatestName(quint32 address);

    // Every pass since `since` that saw the server at `address`, oldest first.
    std::vector<SightingRow> Sightings(quint32 address, qint64 since);

    // Players over [from, to] in total and per server; of one server only when `server` is set.
    PlayersOverTime PlayersOverTimeIn(qint64 from, qint64 to,
                                      std::optional<quint32> server = std::nullopt);

    // Players by hour of the week over [from, to], in total or of one server.
    HourOfWeekMap HourOfWeek(qint64 from, qint64 to, std::optional<quint32> server = std::nullopt);

    // The servers marked as favourites, by address, seen or not.
    std::vector<quint32> Favourites();
    // Marks or unmarks the server at `address`; a server never seen is remembered. Writes on a
    // connection of its own, closed again at once. Throws HistoryError when the database cannot
    // be written.
    void SetFavourite(quint32 address, bool favourite);

    // When the oldest pass kept began; nothing when there is no pass.
    std::optional<qint64> FirstPassTime();
    // The newest pass's id (0 when there is none): a window polls it to learn of new passes.
    // While a copy of a file of an older layout is read, it first looks whether a writer has
    // brought the file up to date, and reads the file again if so.
    qint64 LatestPassId();
    // How many passes and sightings the database holds.
    qint64 PassCount();
    qint64 SightingCount();

private:
    // The read-only connection, opened once the file exists; nothing before.
    HistoryConnection* Connection();
    // Reads an up-to-date copy of the file (of an older layout) from now on.
    void ReadUpToDateCopy();

    QString path_;
    std::unique_ptr<QTemporaryDir> upToDate_;  // the copy's folder, while one is read
    std::unique_ptr<HistoryConnection> connection_;
};

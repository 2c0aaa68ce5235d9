// One connection to the history database, and its layout.
//
// Layout (integers are stored in as few bytes as their value needs, so rows stay small):
//   passes    (id, time in seconds UTC, hosts queried, players: all its servers' players together).
//             Ids are consecutive and grow with the passes' times (only the oldest passes are ever
//             deleted), so a period is a range of ids and a range's length its number of passes
//   servers   (id, IPv4 address as an integer, favourite, asked, silent, ping): `asked` is the time
//             of the latest pass that queried its address, `silent` the time of the first pass
//             since its latest sighting that queried it and got no answer (NULL while it answers),
//             `ping` the ping of its latest sighting
//   names     (id, name, mode, level): each distinct triple once, so a change stays a row of small
//             integers and a renamed server keeps its old names
//   changes   (server, pass, name, players, max players, ping), keyed by (server, pass), no rowid:
//             from that pass on, every pass saw the server with that name, players and max players
//             until its next change; a NULL name says no pass saw it from then on. A server that
//             keeps its players keeps one row however many passes see it; `ping` is the one
//             measured when the row began
//   hourly    (hour, server, passes seen, sum of players, peak players): kept with every pass, so
//             summaries, long charts and the heat map read an hour as one row
//   daily     (day, server, passes seen, sum of players, peak players) and days (day, passes,
//             most players of one pass): a UTC day's hours and passes added up, so that a long
//             period reads a day as one row (see history/dailyfigures.h)
//   rollup    (below): only while the daily figures of a file of the layout before them are
//             filled in steps: the days before `below` are not filled yet
//   conversion (boundary, server, totals): only while a file of the layout before changes is
//             brought over in steps (see history/historyconversion.h)
// The journal is a write-ahead log (readers never block the writer) synced at checkpoints. New
// files free their pages incrementally (auto_vacuum=INCREMENTAL), so the file shrinks after old
// passes are deleted.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

#include "core/error.h"

// The history database could not be opened, read or written. The message says which file and
// the database's reason.
class HistoryError : public QuellinError {
public:
    using QuellinError::QuellinError;
};

// A reader found no history file at its path: nothing has been recorded there yet. A window may
// show it as an empty history and try again later.
class HistoryFileMissing : public HistoryError {
public:
    using HistoryError::HistoryError;
};

// The layout version this build writes (PRAGMA user_version). Files of versions 1 (no `asked` and
// `silent` of the servers), 2 (a row for every sighting of every pass) and 3 (no daily figures)
// are brought up to it by the first writer that opens them: the layout at once, the sightings
// into changes and the daily figures in steps afterwards. A reader brings a copy of such a file
// up to date when no writer has yet.
inline constexpr int kHistorySchemaVersion = 4;

// Loads Qt's SQLite driver on the calling thread. Called on the program's main thread before a
// worker thread opens the history: a driver plugin first loaded on a worker thread can hang the
// Windows program's exit (seen under Wine, in its C++ runtime's clean-up).
void LoadHistoryDriver();

enum class HistoryAccess {
    // Creates the file when missing, sets up the journal and brings the layout up to date.
    ReadWrite,
    // Opens an existing history file for reading only: never creates, changes or sets up
    // anything. Works on a copy no one may write (file and folder read-only): without a
    // write-ahead log beside it, the file is read as it stands.
    ReadOnly,
};

// Opens the database at `path` on a connection of its own, for use on the thread that makes it.
// Throws HistoryError when the file cannot be opened, is not a history database, was made by a
// newer version, or (ReadWrite) its layout cannot be made.
class HistoryConnection {
public:
    explicit HistoryConnection(const QString& path,
                               HistoryAccess access = HistoryAccess::ReadWrite);
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    QSqlDatabase& Database() { return db_; }
    const QString& Path() const { return path_; }
    // The layout version of the file (kHistorySchemaVersion once a writer has opened it).
    int SchemaVersion() const { return schemaVersion_; }

    // "History database <path>: <what> (<database's reason>)"
    QString ErrorMessage(const QString& what, const QString& reason) const;

private:
    void OpenReadWrite(const QString& path);
    void OpenReadOnly(const QString& path);
    // Reads the layout version and refuses a file of a newer version.
    int ReadSchemaVersion();
    // Makes the layout of a new file, or brings an older one up to date.
    void UpdateLayout(int found);

    QString path_;
    QString name_;
    QSqlDatabase db_;
    int schemaVersion_ = 0;
};

// Runs `sql` on `db`; throws HistoryError naming `connection`'s file when it fails.
void Execute(HistoryConnection& connection, const QString& sql);

// Runs `sql` on `connection` with `values` bound in order and returns it, forward only, for its
// rows. Throws HistoryError naming the file, `what` went wrong ("cannot read" unless given) and
// the database's reason, when it cannot be prepared or run.
QSqlQuery RunQuery(HistoryConnection& connection, const QString& sql,
                   std::initializer_list<QVariant> values = {}, const char* what = nullptr);

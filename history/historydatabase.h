// One connection to the history database, and its layout.
//
// Layout (integers are stored in as few bytes as their value needs, so rows stay small):
//   passes    (id, time in seconds UTC, hosts queried)
//   servers   (id, IPv4 address as an integer, favourite)
//   names     (id, name, mode, level): each distinct triple once, so a sighting stays a row of
//             small integers and a renamed server keeps its old names
//   sightings (pass, server, name, players, max players, ping), keyed by (pass, server), no rowid
//   hourly    (hour, server, passes seen, sum of players, peak players): kept with every pass, so
//             summaries, long charts and the heat map never read every sighting
// The journal is a write-ahead log (readers never block the writer) synced at checkpoints.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "core/error.h"

// The history database could not be opened, read or written. The message says which file and
// the database's reason.
class HistoryError : public QuellinError {
public:
    using QuellinError::QuellinError;
};

// Loads Qt's SQLite driver on the calling thread. Called on the program's main thread before a
// worker thread opens the history: a driver plugin first loaded on a worker thread can hang the
// Windows program's exit (seen under Wine, in its C++ runtime's clean-up).
void LoadHistoryDriver();

// Opens (and creates, with its layout, when new) the database at `path` on a connection of its
// own, for use on the thread that makes it. Throws HistoryError when the file cannot be opened,
// is not a history database, or its layout cannot be made.
class HistoryConnection {
public:
    explicit HistoryConnection(const QString& path);
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    QSqlDatabase& Database() { return db_; }
    const QString& Path() const { return path_; }

    // "History database <path>: <what> (<database's reason>)"
    QString ErrorMessage(const QString& what, const QString& reason) const;

private:
    QString path_;
    QString name_;
    QSqlDatabase db_;
};

// Runs `sql` on `db`; throws HistoryError naming `connection`'s file when it fails.
void Execute(HistoryConnection& connection, const QString& sql);

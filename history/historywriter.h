// HistoryWriter: puts passes into the history database, one transaction per pass, and drops
// passes older than the retention in short steps. Synchronous: the program runs it on a thread of
// its own (HistoryRecorder); tools and benchmarks may call it directly.
// Private to history/: included by its own units, their tests and the benchmarks only.
#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "history/historyconversion.h"
#include "history/historydatabase.h"
#include "history/passrecord.h"

// What one step of pruning did.
struct PruneProgress {
    int passes = 0;     // passes deleted in this step
    bool done = false;  // nothing older than the cutoff is left
};

class HistoryWriter {
public:
    // Rows one pruning step deletes at most (a single hour of a larger pass is still taken
    // whole), so that another writer never waits long for the database.
    static constexpr int kPruneRowsPerStep = 20000;
    // Free pages one reclaiming step gives back to the file system.
    static constexpr int kReclaimPagesPerStep = 2048;

    // Opens the database at `path`; throws HistoryError (see HistoryConnection).
    explicit HistoryWriter(const QString& path);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Writes `pass` in one transaction: all of it or, on any failure, none of it. A change is
    // written for each server whose name, mode, level, players or max players differ from the
    // pass before, and for each server the pass before saw and this one did not. Each known
    // server the pass queried is marked asked at the pass's time: answering when it is among the
    // sightings, else silent from this pass on (unless silent already). Returns the pass's id.
    // Throws HistoryError.
    qint64 Record(const PassRecord& pass);

    // Whether the file still holds sightings of an older layout to bring over
    // (history/historyconversion.h) or days whose daily figures are to be filled
    // (history/dailyfigures.h), and one step of that in its own short transaction; true while
    // steps remain. Throws HistoryError.
    bool ConversionPending();
    bool ConvertStep();

    // Deletes the passes that began before the hour of `cutoffTime` (whole hours, so the hourly
    // figures stay exact) with what changed before the first pass kept, and servers left with
    // neither a sighting nor a favourite mark, in steps of their own transactions (see PruneStep).
    // Returns how many passes went. Throws HistoryError.
    int Prune(qint64 cutoffTime);

    // One step of Prune, in one short transaction: the oldest whole hours before the hour of
    // `cutoffTime` up to about `rowBudget` rows, or, once no such hour is left, up to
    // `rowBudget` changes from before the first pass kept, then up to `rowBudget` servers no
    // longer seen. Throws HistoryError.
    PruneProgress PruneStep(qint64 cutoffTime, int rowBudget = kPruneRowsPerStep);

    // Whether freed pages go back to the file system (auto_vacuum=INCREMENTAL, as new files are
    // made); SwitchToIncrementalVacuum sets it on an older file by rewriting it whole (VACUUM:
    // holds the database for as long as the copy takes, and needs room for a copy). Throws
    // HistoryError.
    bool UsesIncrementalVacuum();
    void SwitchToIncrementalVacuum();

    // Gives up to `pages` free pages back to the file system (a file that keeps its free pages
    // gives none), in its own short transaction. Returns true while free pages are left. Throws
    // HistoryError.
    bool ReclaimFreePages(int pages = kReclaimPagesPerStep);

    // Deletes the names no change uses any more. Reads every change: the recorder runs it once
    // a day. Throws HistoryError.
    void DropUnusedNames();

private:
    void Begin();
    void Commit();
    // Reads every server's id, and the state of each server the latest pass saw, when another
    // connection has written since they were read (a favourite set, another program's pass), so
    // that the pass knows each queried server and what changed.
    void LoadServers();
    // Forgets what LoadServers read.
    void ForgetServers();
    // Adds the servers among `sightings` not yet known and learns their ids, in two statements.
    void AddServers(const std::vector<const Sighting*>& sightings);
    // Adds the names (name, mode, level) among `sightings` not yet known and learns their ids,
    // in two statements; `keys` holds each sighting's name key (NameKey).
    void AddNames(const std::vector<const Sighting*>& sightings, const std::vector<QString>& keys);
    // Moves the changes before the first pass kept onto it, server by server after
    // foldedServer_, deleting up to about `rowBudget` rows; false once no server is left. Part of
    // a pruning step's transaction.
    bool FoldStep(qint64 rowBudget);
    // Adds one change of the server with id `server` to `changes`, a JSON array that
    // insertChanges_ writes.
    static void AppendChange(QByteArray& changes, qint64 server, const ServerChange& change);
    // Runs `query` with the JSON array `json` as its one value; fails the pass when it fails.
    void Run(QSqlQuery& query, const QByteArray& json);
    // Rolls the open transaction back and forgets cached ids and states.
    void Rollback();
    // Rolls back and throws HistoryError with `reason`.
    [[noreturn]] void Fail(const QString& reason);
    qint64 Scalar(const QString& sql);

    std::unique_ptr<HistoryConnection> connection_;
    // Every server in the database, by address; nothing when it must be read again.
    QHash<quint32, qint64> serverIds_;
    // By server id, the state of each server the latest pass saw.
    QHash<qint64, ServerChange> seenLast_;
    std::optional<qint64> serversVersion_;  // PRAGMA data_version when they were read
    QHash<QString, qint64> nameIds_;
    qint64 foldedServer_ = 0;  // the last server whose changes before the first pass are folded
    QSqlQuery insertPass_, insertChanges_, upsertHour_, upsertDay_, upsertPassDay_, insertServers_,
        findServers_, insertNames_, findNames_, markAnswered_, markSilent_;
    std::optional<HistoryConversion> conversion_;
};

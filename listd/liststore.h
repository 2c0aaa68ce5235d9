// The list server's memory: every host that ever answered its query, with its latest reply, and
// the players it had hour by hour, in SQLite (Qt SQL), on the thread that opens it.
//
// Layout:
//   hosts  (address, port, first_seen, last_seen, last_checked, name, mode, level, players,
//           max_players), keyed by (address, port): a host is written only once it answered, so
//           an announced host that never did is never stored; times in seconds UTC
//   hourly (address, port, hour, samples, players_sum), keyed by (address, port, hour): the
//           replies of each hour (hours since the epoch) summed, for players by hour of the week
// The journal is a write-ahead log synced at checkpoints: a crash, kill -9 included, may lose the
// last round but never breaks the file. Every round is one transaction.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>
#include <array>
#include <map>
#include <vector>

#include "core/error.h"
#include "listd/hostkey.h"
#include "scan/query.h"

// The database could not be opened, read or written; the message names the file and the reason.
class ListStoreError : public QuellinError {
public:
    using QuellinError::QuellinError;
};

// A stored host and its latest reply.
struct StoredHost {
    HostKey Key;
    qint64 FirstSeen = 0;
    qint64 LastSeen = 0;
    qint64 LastChecked = 0;
    QString Name;
    QString Mode;
    QString Level;
    int Players = 0;
    int MaxPlayers = 0;
};

// What one round of queries found: each reply, and each host that stayed silent.
struct RoundResult {
    struct Reply {
        HostKey Key;
        qint64 At = 0;
        ServerReply Content;
    };
    struct Silence {
        HostKey Key;
        qint64 At = 0;
    };
    std::vector<Reply> Replies;
    std::vector<Silence> Silences;

    bool IsEmpty() const { return Replies.empty() && Silences.empty(); }
};

// The mean players in each hour of the week (0 is Monday 00:00-01:00 UTC), negative where the
// host has no reply in that hour.
using HoursOfWeek = std::array<double, 168>;

class ListStore {
public:
    // Opens (and creates when missing) the database at `path`. Throws ListStoreError.
    explicit ListStore(const QString& path);
    ~ListStore();
    ListStore(const ListStore&) = delete;
    ListStore& operator=(const ListStore&) = delete;

    // Writes `round` in one transaction: a reply inserts or updates its host (first_seen kept,
    // last_seen, last_checked and the reply set) and adds to its hour; a silence sets
    // last_checked of a stored host only. A host beyond `maxHosts` stored hosts is not added
    // (appended to `notKept` where given). Returns the hosts added.
    std::vector<HostKey> WriteRound(const RoundResult& round, int maxHosts,
                                    std::vector<HostKey>* notKept = nullptr);

    // The hosts seen at or after `since`, most recently seen first.
    std::vector<StoredHost> SeenSince(qint64 since) const;
    // Up to `limit` stored hosts last checked before `before`, longest unchecked first.
    std::vector<HostKey> DueForCheck(qint64 before, int limit) const;
    int HostCount() const;
    bool Contains(const HostKey& key) const;
    // The mean players by hour of the week of every host with replies at or after `since`.
    std::map<HostKey, HoursOfWeek> PlayersByHourOfWeek(qint64 since) const;

    // One step of retention: deletes up to `limit` hour rows older than `hoursBefore` (seconds
    // UTC) and up to `limit` hosts not seen since `forgetBefore`, with their hours. Returns the
    // rows deleted; 0 once nothing is left to delete.
    int PruneStep(qint64 hoursBefore, qint64 forgetBefore, int limit);

    // Fills an empty store with `count` stand-in hosts seen at `now`, for the benchmark: loopback
    // addresses from 127.48.0.1 up, so that their re-checks stay on the machine.
    void Seed(int count, qint64 now);

    QString Path() const { return path_; }

private:
    void Execute(const QString& statement);
    [[noreturn]] void Fail(const QString& what, const QString& reason) const;

    QString path_;
    QString name_;
    QSqlDatabase db_;
};

// The whole daemon: the store opened, the HTTP server listening, the prober and the publisher
// at work, until SIGTERM, SIGINT or SIGHUP.
//
// Its thread (Qt's event loop) owns the store and the prober. Announcements arrive from the HTTP
// threads, queued; names are looked up with a deadline; each announced host is queried soon, and
// each known host again every recheck-seconds, one query every recheck-pace-ms. What a second's
// queries found is written in one transaction (a round); after a change the files are rebuilt,
// at most every few seconds, and handed to the HTTP side (and the static folder). Old hours and
// forgotten hosts are pruned in short steps.
#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "listd/addresspolicy.h"
#include "listd/announceform.h"
#include "listd/hostkey.h"
#include "listd/listdconfig.h"
#include "listd/liststore.h"
#include "listd/publisher.h"

class HttpFront;
class HostResolver;
class Prober;

// Runs the daemon with `config` until a termination signal; returns the exit status (0 after a
// signal, 1 when the database or the listen address cannot be used, 2 for a bad blocklist).
// `seedCount` stand-in hosts are written into an empty store first (for the benchmark; 0 in
// service).
int RunListdDaemon(const ListdConfig& config, int seedCount);

class ListdDaemon : public QObject {
    Q_OBJECT

public:
    // Opens the store (throws ListStoreError) and sets the parts up; nothing runs before Start.
    ListdDaemon(const ListdConfig& config, const AddressPolicy& policy);
    ~ListdDaemon() override;

    ListStore& Store() { return *store_; }
    // Binds the prober's socket and the HTTP server and publishes the files. False with `error`.
    bool Start(QString& error);
    quint16 HttpPort() const;
    // Writes what the current round found (before the end).
    void Finish();

private:
    void OnAnnounced(quint32 source, const AnnouncedHost& host);
    void Enqueue(const HostKey& key);
    void OnPaceTick();
    void OnRoundTick();
    void PruneStep();
    void PublishNow();

    const ListdConfig config_;
    const AddressPolicy& policy_;
    std::unique_ptr<ListStore> store_;
    std::unique_ptr<Prober> prober_;
    std::unique_ptr<HostResolver> resolver_;
    std::unique_ptr<HttpFront> front_;
    qint32 newestVersion_ = 0;

    std::deque<HostKey> announced_;        // waiting for their first query, oldest first
    std::set<HostKey> announcedSet_;       // the same, to take each once
    std::deque<HostKey> due_;              // known hosts to query again, read from the store
    std::map<HostKey, qint64> queriedAt_;  // recent queries (seconds), not to ask twice
    std::set<HostKey> firstQueries_;       // announced hosts whose query waits for its reply
    RoundResult round_;

    bool changed_ = true;      // the files need building
    qint64 hoursBuiltAt_ = 0;  // when the players by hour of the week were read
    bool hoursStale_ = true;
    std::map<HostKey, HoursOfWeek> hours_;
    qint64 publishedAt_ = 0;  // milliseconds
    qint64 nextExpiry_ = 0;   // seconds: when the oldest listed host leaves list.txt
    PublishedFiles published_;

    QTimer pace_;
    QTimer roundTimer_;
    QTimer pruneTimer_;
};

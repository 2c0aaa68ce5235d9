// ServerAnnouncer: makes a game server on this computer known to the community's list server.
// After each pass it reads the settings file ("announce" and "updatehost", so a change in the
// Settings dialog counts from the next pass on), asks AnnouncePolicy, and sends the announcement
// (sources/announcement) when it is due. The file and the request are on a thread of the
// announcer's own; the outcome comes back on the owner's thread. A failure is quiet: one line on
// stderr for each kind of failure in a run, never a box.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>

#include "core/workerthread.h"
#include "sources/httpget.h"

class AnnounceWorker;
class Scanner;

// How one announcement ended.
enum class AnnounceOutcome {
    Taken,         // the list server took it (queued for its check)
    NoListServer,  // the announcement is on, but no list server ("updatehost") is set
    Refused,       // the list server answered with an error status
    Failed,        // no answer from the list server
};

class ServerAnnouncer : public QObject {
    Q_OBJECT

public:
    // Announces after the passes of `scanner`, reading the settings file at `settingsPath`.
    ServerAnnouncer(Scanner& scanner, QString settingsPath, HttpTimeouts timeouts,
                    QObject* parent = nullptr);
    // Stops a running request (within about a second); no signal follows.
    ~ServerAnnouncer() override;

signals:
    // An announcement was due and ended as `outcome`; `message` says why for a failure.
    void announceFinished(AnnounceOutcome outcome, const QString& message);
    // A pass was considered (after its announcement, when one was due): a settings file
    // written from now on counts for the next pass.
    void passConsidered();

private:
    void Report(AnnounceOutcome outcome, const QString& message);

    QSet<AnnounceOutcome> noted_;  // the failures said on stderr so far
    std::shared_ptr<std::atomic<bool>> cancel_;
    WorkerThread<AnnounceWorker> worker_;
};

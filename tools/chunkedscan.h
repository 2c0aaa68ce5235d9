// ChunkedScan: one scan over a host list of any length, for the command line. The hosts are
// pulled from a source a block at a time and queried in passes of at most a chunk of hosts each;
// the next pass starts as soon as the one before has sent its first queries, so the reply windows
// overlap and the whole takes about as long as one pass over every host. Only the hosts of the
// passes in flight are held, so memory does not grow with the length of the list.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "scan/scanner.h"

class ChunkedScan : public QObject {
    Q_OBJECT

public:
    // The next block of host lines, or nothing when there are no more. May throw QuellinError.
    using Source = std::function<std::optional<QStringList>()>;

    // The most hosts one pass queries.
    static constexpr qsizetype kDefaultChunkHosts = 65536;

    ChunkedScan(Source source, ScanTimings timings, qsizetype chunkHosts = kDefaultChunkHosts,
                QObject* parent = nullptr);

    // Starts the first pass from the event loop; returns at once.
    void Start();

signals:
    // As Scanner's, but each address once for the whole scan. Blank lines and duplicates are
    // removed within each pass; a host repeated in two chunks is queried in both.
    void serverFound(const ServerReply& reply, qint64 pingMs);
    void hostFailed(const QString& line, const QString& reason);
    // One pass of the scan has ended (Scanner::passCompleted): its hosts and the addresses it
    // queried (an address whose host is in two chunks is in both passes), and of its replies
    // those that serverFound showed, so each server is in one pass of the scan only. Not for a
    // pass that could not send. Only the passes started while something is connected to it are
    // handed on (connect before Start): the others keep no replies.
    void passCompleted(const ScanPass& pass);
    // Once for the whole scan.
    void socketFailed(const QString& message);
    // The source could not be read further; the passes already started still end.
    void sourceFailed(const QString& message);
    // Every pass has ended.
    void finished();

private:
    std::optional<QStringList> NextChunk();
    void StartPass();
    void FinishWhenDone();

    Source source_;
    ScanTimings timings_;
    qsizetype chunkHosts_;
    std::shared_ptr<HostResolver> resolver_;
    std::shared_ptr<const Clock> clock_;
    QStringList carry_;  // lines pulled from the source and not yet in a pass
    bool sourceDone_ = false;
    bool passQueued_ = false;
    int running_ = 0;
    bool finished_ = false;
    bool socketFailureShown_ = false;
    QSet<quint32> shown_;  // IPv4 addresses of the servers shown
};

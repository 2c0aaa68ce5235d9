#include "tools/chunkedscan.h"

#include <QMetaMethod>
#include <QTimer>
#include <vector>

#include "core/error.h"

ChunkedScan::ChunkedScan(Source source, ScanTimings timings, qsizetype chunkHosts, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      timings_(timings),
      chunkHosts_(chunkHosts),
      resolver_(std::make_shared<SystemResolver>()),
      clock_(std::make_shared<SteadyClock>()) {}

void ChunkedScan::Start() {
    // From the event loop, so that even a scan with nothing to do ends there.
    passQueued_ = true;
    QTimer::singleShot(0, this, &ChunkedScan::StartPass);
}

std::optional<QStringList> ChunkedScan::NextChunk() {
    while (carry_.size() < chunkHosts_ && !sourceDone_) {
        try {
            std::optional<QStringList> block = source_();
            if (!block) {
                sourceDone_ = true;
            } else if (carry_.isEmpty()) {
                carry_ = std::move(*block);  // taken as it is, not copied over
            } else {
                carry_.append(std::move(*block));
            }
        } catch (const QuellinError& error) {
            sourceDone_ = true;
            emit sourceFailed(error.Message());
        }
    }
    if (carry_.isEmpty()) {
        return std::nullopt;
    }
    if (carry_.size() <= chunkHosts_) {
        return std::exchange(carry_, {});
    }
    QStringList chunk = carry_.first(chunkHosts_);
    carry_ = carry_.sliced(chunkHosts_);
    return chunk;
}

void ChunkedScan::StartPass() {
    passQueued_ = false;
    std::optional<QStringList> chunk = NextChunk();
    if (!chunk) {
        FinishWhenDone();
        return;
    }
    auto* scanner = new Scanner(resolver_, clock_, timings_, this);
    ++running_;
    // The next pass is started once, when this one has sent every first query (or has ended).
    auto advanced = std::make_shared<bool>(false);
    const auto advance = [this, advanced] {
        if (!*advanced) {
            *advanced = true;
            passQueued_ = true;
            QTimer::singleShot(0, this, &ChunkedScan::StartPass);
        }
    };
    connect(scanner, &Scanner::allHostsHandled, this, advance);
    // The servers of this pass that an earlier pass of the scan already showed.
    auto shownBefore = std::make_shared<QSet<quint32>>();
    // The servers shown are remembered for the other passes, those that follow and those still
    // running beside this one. The last pass (its chunk took the rest of the hosts) remembers
    // nothing once it runs alone: a scan of one pass remembers none.
    const bool passesFollow = !sourceDone_ || !carry_.isEmpty();
    connect(scanner, &Scanner::serverFound, this,
            [this, shownBefore, passesFollow](const ServerReply& reply, qint64 ping) {
                if (shown_.contains(reply.IPv4)) {
                    shownBefore->insert(reply.IPv4);
                    return;
                }
                if (passesFollow || running_ > 1) {
                    shown_.insert(reply.IPv4);
                }
                emit serverFound(reply, ping);
            });
    connect(scanner, &Scanner::hostFailed, this, &ChunkedScan::hostFailed);
    // The passes are handed on only when something takes them: a pass keeps its replies for
    // that alone (Scanner::passCompleted).
    if (isSignalConnected(QMetaMethod::fromSignal(&ChunkedScan::passCompleted))) {
        connect(scanner, &Scanner::passCompleted, this, [this, shownBefore](const ScanPass& pass) {
            if (shownBefore->isEmpty()) {
                emit passCompleted(pass);
                return;
            }
            ScanPass own = pass;
            std::erase_if(own.replies, [&shownBefore](const PassReply& answer) {
                return shownBefore->contains(answer.server.address);
            });
            emit passCompleted(own);
        });
    }
    connect(scanner, &Scanner::socketFailed, this, [this](const QString& message) {
        if (!socketFailureShown_) {
            socketFailureShown_ = true;
            emit socketFailed(message);
        }
    });
    // Queued: the pass may end inside RunScan (nothing to query), before it has returned.
    connect(
        scanner, &Scanner::passFinished, this,
        [this, scanner, advance] {
            advance();
            scanner->CloseSocket();
            scanner->deleteLater();
            --running_;
            FinishWhenDone();
        },
        Qt::QueuedConnection);
    // Room for the first pass's servers up front when passes follow it; a list longer than one
    // chunk grows the set with what answers, not with its length.
    if (passesFollow && shown_.isEmpty()) {
        shown_.reserve(chunk->size());
    }
    // Each pass queries its chunk tidied, as the window's pass queries its list: the pass's host
    // count means the same whoever made the pass.
    HostList hosts(std::move(*chunk));
    hosts.Tidy();
    scanner->RunScan(hosts);
}

void ChunkedScan::FinishWhenDone() {
    if (finished_ || running_ > 0 || passQueued_ || !sourceDone_ || !carry_.isEmpty()) {
        return;
    }
    finished_ = true;
    emit finished();
}

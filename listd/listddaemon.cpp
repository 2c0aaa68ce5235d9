/*
 * Runs the list server on one event loop: announced hosts come in from the HTTP threads as queued
 * calls, are queried at a fixed pace, and their replies are stored and published. The pace timer
 * sends queries, the prober's signals gather results in round_, and the round timer writes that
 * round to the store and rebuilds the files when something changed or a host expires. The prune
 * timer deletes old rows in small steps. Start() must succeed before the event loop runs, and
 * Finish() after it writes what was still gathered.
 */
#include "listd/listddaemon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <limits>
#include <memory>
#include <utility>

#include "core/ipv4.h"
#include "listd/httpfront.h"
#include "listd/listdlog.h"
#include "listd/prober.h"
#include "listd/stopsignals.h"
#include "scan/resolver.h"
#include "sources/programversion.h"

namespace {

// Announced hosts queried at each tick of the pace, besides one known host.
constexpr int kFirstChecksPerTick = 4;
// Queries waiting for their reply at once, at most.
constexpr int kMaxOutstanding = 4096;
// Known hosts read from the store at a time.
constexpr int kDueBatch = 256;
// Replies and silences are gathered for this long and written to the store together, instead of
// one write for each.
constexpr int kRoundMs = 1000;
// The files are built at most this often after changes, and at least this often without
// (hosts expire from list.txt by time alone).
constexpr qint64 kPublishMinMs = 2000;
constexpr qint64 kPublishMaxMs = 60000;
// The players by hour of the week are read at most this often (or when a host was added).
constexpr qint64 kHoursEverySeconds = 300;
// The pause between prune runs when nothing is left to delete; while a step still deletes rows,
// PruneStep() calls itself again after 50 ms.
constexpr int kPruneEveryMs = 60000;
constexpr int kPruneStepRows = 500;

qint64 NowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

QString KeyText(const HostKey& key) {
    return QStringLiteral("%1:%2").arg(IPv4Text(key.Address)).arg(key.Port);
}

}  // namespace

ListdDaemon::ListdDaemon(const ListdConfig& config, const AddressPolicy& policy)
    : config_(config), policy_(policy) {
    // mkpath() also succeeds when the folder exists already. Throwing the store's own error type
    // lets RunListdDaemon() handle this like a database that cannot be opened.
    if (!QDir().mkpath(config.DataFolder)) {
        throw ListStoreError(
            QStringLiteral("Cannot make the data folder %1").arg(config.DataFolder));
    }
    store_ = std::make_unique<ListStore>(
        QDir(config.DataFolder).filePath(QStringLiteral("listd.sqlite")));
    prober_ = std::make_unique<Prober>(config.ReplyTimeoutMs, kMaxOutstanding);
    resolver_ = std::make_unique<SystemResolver>();
    // The same form as the key newest-version: 1.0.3 gives 100 + 0 + 3 = 103.
    newestVersion_ = config.NewestVersion.value_or(
        kProgramVersionMajor * 100 + kProgramVersionMinor * 10 + kProgramVersionPatch);
    // The function runs on an HTTP thread, so it touches no member and only queues a call with
    // copies of its arguments. OnAnnounced() then runs on this object's thread, which lets the
    // queues and sets below do without locks.
    front_ = std::make_unique<HttpFront>(
        config, policy, [this](quint32 source, const AnnouncedHost& host) {
            QMetaObject::invokeMethod(
                this, [this, source, host] { OnAnnounced(source, host); }, Qt::QueuedConnection);
        });

    connect(prober_.get(), &Prober::answered, this,
            [this](const HostKey& key, const ServerReply& reply) {
                firstQueries_.erase(key);
                round_.Replies.push_back({key, NowSeconds(), reply});
            });
    connect(prober_.get(), &Prober::silent, this, [this](const HostKey& key) {
        // erase() returns 1 only for a query that came from an announcement, so the silence of a
        // host that is merely rechecked is not logged.
        if (firstQueries_.erase(key) > 0) {
            LogLine(QStringLiteral("%1 did not answer").arg(KeyText(key)));
        }
        round_.Silences.push_back({key, NowSeconds()});
    });
    pace_.setInterval(config.RecheckPaceMs);
    connect(&pace_, &QTimer::timeout, this, &ListdDaemon::OnPaceTick);
    roundTimer_.setInterval(kRoundMs);
    connect(&roundTimer_, &QTimer::timeout, this, &ListdDaemon::OnRoundTick);
    pruneTimer_.setInterval(kPruneEveryMs);
    connect(&pruneTimer_, &QTimer::timeout, this, &ListdDaemon::PruneStep);
}

ListdDaemon::~ListdDaemon() {
    // The HTTP threads end first: none may queue to this object any more.
    front_.reset();
}

bool ListdDaemon::Start(QString& error) {
    if (!prober_->Open(error)) {
        error = QStringLiteral("cannot open the query socket: %1").arg(error);
        return false;
    }
    // Before the front listens, so that the first request already finds files built from the
    // database. It also sets the publication times that OnRoundTick() compares with.
    PublishNow();
    if (!front_->Start(config_.ListenAddress, config_.ListenPort, error)) {
        error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(config_.ListenAddress.toString())
                    .arg(config_.ListenPort)
                    .arg(error);
        return false;
    }
    // The timers start last: a failed Start() leaves nothing ticking.
    pace_.start();
    roundTimer_.start();
    pruneTimer_.start();
    return true;
}

quint16 ListdDaemon::HttpPort() const {
    return front_->Port();
}

// Every announcement must lead to exactly one CheckTaken(): here when the look-up fails, in
// Enqueue() for a duplicate, or in OnPaceTick() when the host leaves the queue. A path without it
// would keep one of the max-pending-checks places occupied, and a second call would free a place
// twice.
void ListdDaemon::OnAnnounced(quint32 source, const AnnouncedHost& host) {
    Q_UNUSED(source);
    if (host.IPv4) {
        Enqueue(HostKey{*host.IPv4, host.Port});
        return;
    }
    // The look-up's context goes after the deadline or the answer, whichever is first: a
    // look-up whose context is gone never answers.
    auto* context = new QObject(this);
    // Whichever comes first settles the announcement; the other then does nothing.
    auto settled = std::make_shared<bool>(false);
    QTimer::singleShot(
        config_.ResolveTimeoutMs, context, [this, context, settled, name = host.Name] {
            // exchange() returns the old value: the first callback sees false and goes on, the
            // second sees true and leaves. The flag is needed because deleteLater() removes the
            // context only once control is back in the event loop.
            if (std::exchange(*settled, true)) {
                return;
            }
            LogLine(QStringLiteral("announced name %1: no answer in time").arg(name));
            front_->CheckTaken();
            context->deleteLater();
        });
    resolver_->Lookup(host.Name, context,
                      [this, context, settled, name = host.Name,
                       port = host.Port](std::optional<QHostAddress> address) {
                          if (std::exchange(*settled, true)) {
                              return;
                          }
                          context->deleteLater();
                          bool isIPv4 = false;
                          // isIPv4 stays false both when no address came and when the address has
                          // no IPv4 form.
                          const quint32 number = address ? address->toIPv4Address(&isIPv4) : 0;
                          if (!isIPv4) {
                              LogLine(QStringLiteral("announced name %1: no address").arg(name));
                              front_->CheckTaken();
                              return;
                          }
                          const QString refusal = policy_.RefusalOf(number);
                          if (!refusal.isEmpty()) {
                              LogLine(QStringLiteral("announced name %1: %2").arg(name, refusal));
                              front_->CheckTaken();
                              return;
                          }
                          Enqueue(HostKey{number, port});
                      });
}

void ListdDaemon::Enqueue(const HostKey& key) {
    // A host already queued or being queried needs no second query, so this announcement gives its
    // place back at once.
    if (announcedSet_.contains(key) || prober_->IsWaitingFor(key)) {
        front_->CheckTaken();
        return;
    }
    // The set answers "is it queued?" and the deque keeps the order. Both must hold the same keys,
    // so they change together here and in OnPaceTick().
    announcedSet_.insert(key);
    announced_.push_back(key);
}

// With the default pace of 300 ms there are about 3.3 ticks a second, hence at most some 13
// announced hosts and 3 known ones queried per second.
void ListdDaemon::OnPaceTick() {
    const qint64 now = NowSeconds();
    for (int i = 0; i < kFirstChecksPerTick && !announced_.empty(); ++i) {
        const HostKey key = announced_.front();
        announced_.pop_front();
        announcedSet_.erase(key);
        // The place is freed when the host leaves the queue, whether or not the query can be sent.
        front_->CheckTaken();
        if (prober_->Query(key)) {
            // Marks the host as just queried, so that the recheck below passes over it until
            // recheck-seconds have gone by.
            queriedAt_[key] = now;
            firstQueries_.insert(key);
        }
    }
    const qint64 recheckBefore = now - config_.RecheckSeconds;
    try {
        // A new batch is read only when the last one is used up. Marks older than the recheck
        // interval are dropped first, which keeps queriedAt_ from growing without end: with now =
        // 10000 and 600 seconds, a mark of 9399 goes and 9400 stays.
        if (due_.empty()) {
            std::erase_if(queriedAt_, [recheckBefore](const auto& entry) {
                return entry.second < recheckBefore;
            });
            // The store learns of a query only when a round is written, so it can still name a
            // host that was queried moments ago; queriedAt_ filters those out.
            for (const HostKey& key : store_->DueForCheck(recheckBefore, kDueBatch)) {
                if (!queriedAt_.contains(key)) {
                    due_.push_back(key);
                }
            }
        }
    } catch (const ListStoreError& error) {
        LogLine(error.Message());
    }
    // Ends after the first query sent, so that one known host is queried per tick. The mark is
    // tested again because a host may have been announced and queried since the batch was read. A
    // host whose query was not sent gets no mark and can return with a later batch.
    while (!due_.empty()) {
        const HostKey key = due_.front();
        due_.pop_front();
        if (!queriedAt_.contains(key) && prober_->Query(key)) {
            queriedAt_[key] = now;
            break;
        }
    }
}

void ListdDaemon::OnRoundTick() {
    if (!round_.IsEmpty()) {
        try {
            std::vector<HostKey> notKept;
            const std::vector<HostKey> added =
                store_->WriteRound(round_, config_.MaxKnownHosts, &notKept);
            for (const HostKey& key : notKept) {
                LogLine(QStringLiteral("%1 answered but is not kept: the database holds "
                                       "max-known-hosts hosts")
                            .arg(KeyText(key)));
            }
            // Silences alone change no file at once: a silent host leaves the list through
            // nextExpiry_, when its latest reply has grown too old.
            changed_ = changed_ || !round_.Replies.empty();
            for (const HostKey& key : added) {
                LogLine(QStringLiteral("%1 answered and is listed").arg(KeyText(key)));
                hoursStale_ = true;
            }
        } catch (const ListStoreError& error) {
            LogLine(error.Message());
        }
        // Emptied after a failed write too: those results are dropped, and round_ cannot pile up
        // while the database fails.
        round_ = RoundResult{};
    }
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // A change after a publication at 0 ms waits for the first tick at 2000 ms or later, so a
    // burst of replies costs one build. The other two conditions need no change: the longest
    // interval has passed, or the oldest listed host is due to leave. publishedAt_ is in
    // milliseconds, nextExpiry_ in seconds.
    if ((changed_ && nowMs - publishedAt_ >= kPublishMinMs) ||
        nowMs - publishedAt_ >= kPublishMaxMs || NowSeconds() >= nextExpiry_) {
        PublishNow();
    }
}

void ListdDaemon::Finish() {
    pace_.stop();
    roundTimer_.stop();
    // Called by hand, as the event loop has ended: the replies since the last tick would otherwise
    // be lost.
    OnRoundTick();
}

void ListdDaemon::PublishNow() {
    const qint64 now = NowSeconds();
    try {
        const qint64 expiry = ExpirySecondsOf(config_);
        // The expiry time set next is the first second at which the oldest entry is too old:
        // LastSeen 1000 with an expiry of 60 gives 1061, when the cutoff has become 1001. An empty
        // list gives the largest number, so expiry then triggers nothing.
        const std::vector<StoredHost> listed = store_->SeenSince(now - expiry);
        // The list is sorted by the latest reply, newest first: the last one leaves first.
        nextExpiry_ = listed.empty() ? std::numeric_limits<qint64>::max()
                                     : listed.back().LastSeen + expiry + 1;
        if (hoursStale_ || now - hoursBuiltAt_ >= kHoursEverySeconds) {
            // Four weeks reach back 2419200 seconds. The result is kept in hours_ and reused by
            // the publications in between.
            hours_ = store_->PlayersByHourOfWeek(now - qint64{config_.HistoryWeeks} * 7 * 86400);
            hoursBuiltAt_ = now;
            hoursStale_ = false;
        }
        PublishedFiles files;
        files.ListText = BuildListText(listed);
        files.UpdateText = BuildUpdateText(newestVersion_);
        files.ServersJson = BuildServersJson(listed, hours_, now);
        // Compressing servers.json is the costly part of a publication: done once per change.
        const bool same = SamePlainFiles(files, published_);
        // Equal plain texts mean that the compressed copies in published_ still fit, so they are
        // taken over; the static folder is left alone as well.
        if (same) {
            files = published_;
        } else {
            files = WithGzipCopies(std::move(files));
        }
        front_->Publish(files);
        published_ = std::move(files);
        if (!config_.StaticFolder.isEmpty() && !same) {
            for (const QString& problem : WriteStaticFolder(config_.StaticFolder, published_)) {
                LogLine(problem);
            }
        }
    } catch (const ListStoreError& error) {
        LogLine(error.Message());
    }
    // Also reached after a store error: the files served before stay in place, and the same change
    // does not ask for another build at every tick.
    changed_ = false;
    publishedAt_ = QDateTime::currentMSecsSinceEpoch();
}

void ListdDaemon::PruneStep() {
    const qint64 now = NowSeconds();
    try {
        // Two cutoffs go in: history older than history-weeks, and hosts silent for longer than
        // forget-days (90 days are 7776000 seconds). The row limit keeps a step short, since it
        // blocks the event loop.
        const int deleted =
            store_->PruneStep(now - qint64{config_.HistoryWeeks} * 7 * 86400,
                              now - qint64{config_.ForgetDays} * 86400, kPruneStepRows);
        if (deleted > 0) {
            // More to delete: the next step soon, with the event loop's work between.
            QTimer::singleShot(50, this, &ListdDaemon::PruneStep);
            hoursStale_ = true;
            changed_ = true;
        }
    } catch (const ListStoreError& error) {
        LogLine(error.Message());
    }
}

// Returns the exit code: 0 after a requested stop, 1 when the start or the store fails, 2 when the
// blocklist has a bad entry.
int RunListdDaemon(const ListdConfig& config, int seedCount) {
    QStringList problems;
    // Declared before the daemon and so destroyed after it: the HTTP front holds a reference to
    // this policy and uses it on its own threads.
    const AddressPolicy policy(config.Blocklist, config.AllowLoopback, problems);
    if (!problems.isEmpty()) {
        for (const QString& problem : problems) {
            LogLine(problem);
        }
        return 2;
    }
    StopSignals stop;
    try {
        ListdDaemon daemon(config, policy);
        if (seedCount > 0) {
            // Done before Start(), whose first publication then reads the store with the seeded
            // hosts in it.
            daemon.Store().Seed(seedCount, NowSeconds());
        }
        QString error;
        if (!daemon.Start(error)) {
            LogLine(error);
            return 1;
        }
        LogLine(QStringLiteral("listening on %1:%2, database %3")
                    .arg(config.ListenAddress.toString())
                    .arg(daemon.HttpPort())
                    .arg(daemon.Store().Path()));
        QObject::connect(&stop, &StopSignals::stopRequested, qApp, [](int number) {
            LogLine(QStringLiteral("stopping (signal %1)").arg(number));
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        daemon.Finish();
        return 0;
    } catch (const ListStoreError& error) {
        LogLine(error.Message());
        return 1;
    }
}

#include "scan/scanner.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaMethod>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/ipv4.h"
#include "scan/datagrams.h"

namespace {

// Room for the replies that arrive while queries are still going out.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

}  // namespace

// One pass: its socket, the addresses it queried and the ones that answered, which it hands over
// whole when it ends (ScanPass).
//
// Time inside a pass is the scanner's Clock: the repeats and the end of the reply window are
// decided on it, and one timer wakes the pass when the next of them is due.
class Scanner::Pass : public QObject {
    Q_DECLARE_TR_FUNCTIONS(Scanner)

public:
    Pass(Scanner& owner, QStringList lines, qint64 beganUtc)
        : QObject(&owner),
          owner_(owner),
          lines_(std::move(lines)),
          beganUtc_(beganUtc),
          protocol_(owner.protocol_),
          window_(owner.timings_.replyWindow.count()),
          repeatGap_(owner.timings_.queriesPerHost > 1 ? window_ / owner.timings_.queriesPerHost
                                                       : 0),
          keepReplies_(owner.isSignalConnected(QMetaMethod::fromSignal(&Scanner::passCompleted))),
          repeatCursors_(repeatGap_ > 0 ? size_t(owner.timings_.queriesPerHost - 1) : 0, 0),
          socket_(owner.timings_.batchedDatagrams ? MakeDatagramSocket(this)
                                                  : MakePortableDatagramSocket(this)) {
        if (!socket_->Open(kReceiveBufferBytes)) {
            ReportSocketFailure();
        }
        // Room for every line's address up front: no rehash while the queries go out.
        targets_.reserve(lines_.size());
        firstQueries_.reserve(size_t(lines_.size()));
        connect(socket_.get(), &DatagramSocket::readyRead, this, &Pass::ReadReplies);

        turn_.setInterval(0);
        connect(&turn_, &QTimer::timeout, this, &Pass::HandleSomeHosts);
        // Datagrams left over from a turn are read in the next one.
        moreReplies_.setSingleShot(true);
        moreReplies_.setInterval(0);
        connect(&moreReplies_, &QTimer::timeout, this, &Pass::ReadReplies);
        wake_.setSingleShot(true);
        wake_.setTimerType(Qt::PreciseTimer);
        connect(&wake_, &QTimer::timeout, this, &Pass::Wake);
        turn_.start();
    }

    // Stops everything; nothing is reported after this.
    void Close() {
        closed_ = true;
        turn_.stop();
        moreReplies_.stop();
        wake_.stop();
        socket_->Close();
    }

private:
    // What the pass knows about one queried address.
    struct Target {
        qint64 firstSentMs = 0;  // its first query of this pass; the ping counts from here
        bool shown = false;
    };

    // An address in the order of its first query, for the repeats.
    struct FirstQuery {
        quint32 ipv4;
        qint64 sentMs;
    };

    int Total() const { return static_cast<int>(lines_.size()); }
    qint64 Now() const { return owner_.clock_->NowMs(); }

    // Handles the next hostsPerTurn hosts. The first queries of the turn go out together, after
    // the hosts before them; a host without an address sends the gathered ones first, so hosts
    // are reported handled in the list's order.
    void HandleSomeHosts() {
        for (int k = 0; k < owner_.timings_.hostsPerTurn && next_ < Total(); ++k) {
            const int index = next_++;
            const QString host = HostList::HostOf(lines_[index]);
            // Most lines are addresses: read as a number at once, as RouteOf would read them.
            if (const std::optional<quint32> ipv4 = ParseIPv4(host, IPv4Digits::AnyLeadingZeros)) {
                QueueFirstQuery(index, *ipv4);
                continue;
            }
            const HostRoute route = RouteOf(host);
            if (route.kind == HostRoute::Kind::Address) {
                QueueFirstQuery(index, route.address);
                continue;
            }
            SendFirstQueries();
            if (route.kind == HostRoute::Kind::NoAddress) {
                // Not found, at once: no resolver is asked and nothing is sent.
                HostFailed(index, NotFoundReason());
                HostHandled(index);
                continue;
            }
            ++pendingLookups_;
            owner_.resolver_->Lookup(host, this, [this, index](std::optional<QHostAddress> found) {
                --pendingLookups_;
                if (closed_) {
                    return;
                }
                if (found) {
                    QueueFirstQuery(index, *found);
                    SendFirstQueries();
                } else {
                    HostFailed(index, NotFoundReason());
                    HostHandled(index);
                }
                StartReplyWindowWhenAllSent();
                ArmWake();
            });
        }
        SendFirstQueries();
        if (next_ >= Total()) {
            turn_.stop();
            StartReplyWindowWhenAllSent();
        }
        ArmWake();
    }

    // Gathers the first query to `address` of the host at `index` for SendFirstQueries.
    void QueueFirstQuery(int index, const QHostAddress& address) {
        bool isIpv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIpv4);
        if (!isIpv4) {
            SendFirstQueries();
            HostFailed(index, tr("it has no IPv4 address"));
            HostHandled(index);
            return;
        }
        QueueFirstQuery(index, ipv4);
    }

    void QueueFirstQuery(int index, quint32 ipv4) {
        queuedHosts_.push_back(index);
        queuedAddresses_.push_back(ipv4);
    }

    // Sends the gathered first queries in one go. A send that fails skips its host; the pass
    // goes on.
    void SendFirstQueries() {
        if (queuedHosts_.empty()) {
            return;
        }
        sendAttempts_ += int(queuedHosts_.size());
        // The sends that failed, in order, with their reasons (usually none).
        std::vector<std::pair<size_t, QString>> failures;
        sent_ += socket_->Send(protocol_.query, queuedAddresses_, protocol_.port,
                               [&failures](qsizetype i, const QString& reason) {
                                   failures.emplace_back(
                                       size_t(i), reason.isEmpty() ? QStringLiteral("?") : reason);
                               });
        const qint64 now = Now();
        auto failure = failures.cbegin();
        for (size_t i = 0; i < queuedHosts_.size(); ++i) {
            const int index = queuedHosts_[i];
            const quint32 ipv4 = queuedAddresses_[i];
            if (failure != failures.cend() && failure->first == i) {
                lastSendError_ = failure->second;
                HostFailed(index, tr("the query could not be sent: %1").arg(failure->second));
                while (failure != failures.cend() && failure->first == i) {
                    ++failure;
                }
            } else {
                // A second line naming an address already queried sends once more, but its
                // first query stays the one the ping counts from.
                const qsizetype before = targets_.size();
                Target& target = targets_[ipv4];
                if (targets_.size() > before) {
                    target.firstSentMs = now;
                    firstQueries_.push_back({ipv4, now});
                }
            }
            HostHandled(index);
        }
        queuedHosts_.clear();
        queuedAddresses_.clear();
    }

    // Once a pass: the socket could not be opened, or every send failed.
    void ReportSocketFailure() {
        if (socketFailureReported_ || closed_) {
            return;
        }
        socketFailureReported_ = true;
        const QString reason = lastSendError_.isEmpty() ? socket_->ErrorText() : lastSendError_;
        emit owner_.socketFailed(QCoreApplication::translate(
                                     "Scanner", "Quellin cannot send the query for %1 servers: %2")
                                     .arg(protocol_.name, reason));
    }

    static QString NotFoundReason() { return tr("its name was not found"); }

    void HostFailed(int index, const QString& reason) {
        emit owner_.hostFailed(lines_[index], reason);
    }

    void HostHandled(int index) {
        ++handled_;
        emit owner_.hostHandled(handled_, Total(), lines_[index]);
        if (handled_ == Total()) {
            emit owner_.allHostsHandled();
        }
    }

    void StartReplyWindowWhenAllSent() {
        if (allSent_ || next_ < Total() || pendingLookups_ > 0) {
            return;
        }
        allSent_ = true;
        // Single hosts that cannot be reached are the pass's business; a pass that could send
        // nothing at all would look like "no servers" when the fault is the machine's.
        if (sendAttempts_ > 0 && sent_ == 0) {
            ReportSocketFailure();
        }
        windowEndMs_ = Now() + window_;
        FinishWhenAllAnswered();
    }

    void FinishWhenAllAnswered() {
        if (allSent_ && shownCount_ == targets_.size()) {
            Finish();
        }
    }

    void Finish() {
        if (finished_ || closed_) {
            return;
        }
        finished_ = true;
        wake_.stop();
        // A pass that could not send says nothing about who plays: no value is made of it. Nor of
        // a pass that gathered no replies (nothing listened as it started): it would show every
        // server it asked as silent.
        if (!socketFailureReported_ && keepReplies_) {
            ScanPass pass;
            pass.beganUtc = beganUtc_;
            pass.hostsQueried = Total();
            pass.queried.reserve(firstQueries_.size());
            for (const FirstQuery& first : firstQueries_) {
                pass.queried.push_back(first.ipv4);
            }
            pass.replies = std::exchange(replies_, {});
            emit owner_.passCompleted(pass);
        }
        if (closed_) {
            return;  // a listener closed the socket
        }
        owner_.OnPassFinished();
    }

    // When the address whose first query is `first` gets its repeat number `repeat` + 1.
    qint64 RepeatDue(size_t repeat, const FirstQuery& first) const {
        return first.sentMs + qint64(repeat + 1) * repeatGap_;
    }

    // Sends every repeat that is due to the addresses that have not answered, and ends the pass
    // when its reply window is over. First queries go out in time order, so each round of
    // repeats only moves forward through them.
    void Wake() {
        if (finished_ || closed_) {
            return;
        }
        const qint64 now = Now();
        if (allSent_ && now >= windowEndMs_) {
            Finish();
            return;
        }
        // Replies already waiting count first, so no address that answered is asked again:
        // while more wait than one turn reads, the repeats wait a turn too (under a flood they
        // may not go out at all; the end of the pass never waits).
        if (!ReadReplies()) {
            WakeNextTurn();
            return;
        }
        if (finished_ || closed_) {
            return;
        }
        // At most hostsPerTurn repeats a turn, so a late wake-up neither holds the event loop
        // nor brings a burst of replies larger than the socket holds.
        std::vector<quint32> due;
        const size_t most = size_t(std::max(1, owner_.timings_.hostsPerTurn));
        for (size_t repeat = 0; repeat < repeatCursors_.size() && due.size() < most; ++repeat) {
            size_t& cursor = repeatCursors_[repeat];
            for (; cursor < firstQueries_.size() && due.size() < most &&
                   RepeatDue(repeat, firstQueries_[cursor]) <= now;
                 ++cursor) {
                const quint32 ipv4 = firstQueries_[cursor].ipv4;
                if (!targets_.value(ipv4).shown) {
                    due.push_back(ipv4);
                }
            }
        }
        // A repeat that cannot be sent is not tried again; the next one may be.
        sent_ +=
            socket_->Send(protocol_.query, due, protocol_.port, [](qsizetype, const QString&) {});
        ArmWake();
    }

    void WakeNextTurn() {
        wakeAtMs_ = Now();
        wake_.start(0);
    }

    // Sets the wake-up for the next repeat or the end of the reply window, whichever is first.
    void ArmWake() {
        if (finished_ || closed_) {
            return;
        }
        qint64 next = allSent_ ? windowEndMs_ : std::numeric_limits<qint64>::max();
        for (size_t repeat = 0; repeat < repeatCursors_.size(); ++repeat) {
            if (repeatCursors_[repeat] < firstQueries_.size()) {
                next = std::min(next, RepeatDue(repeat, firstQueries_[repeatCursors_[repeat]]));
            }
        }
        if (next == std::numeric_limits<qint64>::max()) {
            return;
        }
        if (wake_.isActive() && next == wakeAtMs_) {
            return;
        }
        wakeAtMs_ = next;
        wake_.start(int(std::clamp<qint64>(next - Now(), 0, std::numeric_limits<int>::max())));
    }

    // Reads the datagrams waiting, at most datagramsPerTurn of them; the rest are read in the
    // next turn of the event loop.
    // A listener that spins the event loop from serverFound does not read again meanwhile: the
    // socket hands out views of its own buffers, and the outer read is still going through them.
    // Returns true when no datagram was left waiting.
    bool ReadReplies() {
        if (closed_ || reading_) {
            return true;
        }
        const int most = owner_.timings_.datagramsPerTurn;
        reading_ = true;
        // One byte more than a reply may have: a datagram that fills it is too long.
        const qsizetype read =
            socket_->Read(most, protocol_.maxReplyBytes + 1,
                          [this](const ReceivedDatagram& datagram) { TakeReply(datagram); });
        reading_ = false;
        if (!closed_ && read >= most) {
            moreReplies_.start();
            return false;
        }
        return true;
    }

    // Only replies from an address this pass queried count, each address once; anything else
    // is dropped unread.
    void TakeReply(const ReceivedDatagram& datagram) {
        if (closed_ || datagram.data.isEmpty() || datagram.data.size() > protocol_.maxReplyBytes) {
            return;
        }
        const auto target = targets_.find(datagram.ipv4);
        if (target == targets_.end() || target->shown) {
            return;
        }
        std::optional<ServerReply> reply =
            protocol_.parseReply(datagram.data, IPv4Text(datagram.ipv4), datagram.port);
        if (!reply) {
            return;
        }
        reply->IPv4 = datagram.ipv4;
        target->shown = true;
        ++shownCount_;
        // Which query a reply answers: the query is the same nine bytes every time and the
        // reply carries nothing of it, so a reply cannot name its query. It is matched to the
        // first query still outstanding, and every query of the address is outstanding until
        // a reply is shown: the ping counts from the address's first query. Without loss that
        // is the query the reply answers, so the ping is the true round trip however slow the
        // server (a server answering later than a repeat would otherwise look fast); with
        // loss the ping is longer than the round trip, never shorter.
        const qint64 pingMs = Now() - target->firstSentMs;
        if (!finished_ && keepReplies_) {
            replies_.push_back(PassReply{RecordOf(*reply), pingMs});
        }
        emit owner_.serverFound(*reply, pingMs);
        FinishWhenAllAnswered();
    }

    Scanner& owner_;
    const QStringList lines_;
    const qint64 beganUtc_;
    const GameProtocol protocol_;
    const qint64 window_;
    const qint64 repeatGap_;  // 0: no repeats
    // Whether the replies are gathered for the pass value: only when something listens to
    // passCompleted as the pass starts. A scan that only prints its servers keeps none of them.
    const bool keepReplies_;
    QTimer turn_{this};
    QTimer moreReplies_{this};
    QTimer wake_{this};
    QHash<quint32, Target> targets_;        // every address queried in this pass
    std::vector<FirstQuery> firstQueries_;  // the same addresses, in the order of first queries
    std::vector<size_t> repeatCursors_;     // per repeat: the first address not yet due
    std::unique_ptr<DatagramSocket> socket_;
    std::vector<PassReply> replies_;        // the servers shown before the pass ended
    std::vector<int> queuedHosts_;          // first queries gathered for SendFirstQueries
    std::vector<quint32> queuedAddresses_;  // their addresses
    qsizetype shownCount_ = 0;
    qint64 windowEndMs_ = 0;
    qint64 wakeAtMs_ = 0;
    int next_ = 0;
    int handled_ = 0;
    int sendAttempts_ = 0;  // first queries tried
    qsizetype sent_ = 0;    // queries that went out, repeats included
    QString lastSendError_;
    bool socketFailureReported_ = false;
    int pendingLookups_ = 0;
    bool allSent_ = false;
    bool finished_ = false;
    bool closed_ = false;
    bool reading_ = false;
};

Scanner::Scanner(QObject* parent)
    : Scanner(std::make_shared<SystemResolver>(), std::make_shared<SteadyClock>(), ScanTimings{},
              parent) {}

Scanner::Scanner(std::shared_ptr<HostResolver> resolver, std::shared_ptr<const Clock> clock,
                 ScanTimings timings, QObject* parent)
    : QObject(parent),
      resolver_(std::move(resolver)),
      clock_(std::move(clock)),
      timings_(timings),
      Timer1(this) {
    Timer1.setSingleShot(true);
    Timer1.setInterval(timings_.socketLinger);
    connect(&Timer1, &QTimer::timeout, this, &Scanner::Timer1Timer);
}

Scanner::~Scanner() = default;

void Scanner::SetProtocol(GameProtocol protocol) {
    protocol_ = std::move(protocol);
}

bool Scanner::RunScan(const HostList& hosts) {
    if (scanning_) {
        return false;
    }
    // A new pass gets a new socket; late replies of the last pass are no longer wanted.
    Timer1.stop();
    ReleasePass();
    scanning_ = true;

    const qint64 beganUtc = clock_->UtcSeconds();
    emit passStarted();
    emit hostsCounted(static_cast<int>(hosts.Count()));
    pass_ = new Pass(*this, hosts.Lines(), beganUtc);
    return true;
}

bool Scanner::IsScanning() const {
    return scanning_;
}

bool Scanner::IsSocketOpen() const {
    return pass_ != nullptr;
}

void Scanner::CloseSocket() {
    Timer1.stop();
    scanning_ = false;
    const bool wasOpen = pass_ != nullptr;
    ReleasePass();
    if (wasOpen) {
        emit socketClosed();
    }
}

void Scanner::Timer1Timer() {
    CloseSocket();
}

void Scanner::OnPassFinished() {
    scanning_ = false;
    emit passFinished();
    if (!Timer1.isActive()) {
        Timer1.start();
    }
}

void Scanner::ReleasePass() {
    if (pass_ == nullptr) {
        return;
    }
    pass_->Close();
    // The pass may be the caller further up the stack (a handler of one of its signals closed
    // the socket), so it is deleted once control is back in the event loop.
    pass_->deleteLater();
    pass_ = nullptr;
}

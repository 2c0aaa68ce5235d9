#include "scanner.h"

#include <QHash>
#include <QSet>
#include <QUdpSocket>
#include <QVariant>

namespace {

// Room for the replies that arrive while queries are still going out.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

}  // namespace

// One pass: its socket, the addresses it queried and the ones that answered.
class Scanner::Pass : public QObject {
public:
    Pass(Scanner& owner, QStringList lines)
        : QObject(&owner), owner_(owner), lines_(std::move(lines)), query_(BuildQuery()) {
        socket_.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
        socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                QVariant(kReceiveBufferBytes));
        connect(&socket_, &QUdpSocket::readyRead, this, &Pass::ReadReplies);

        turn_.setInterval(0);
        connect(&turn_, &QTimer::timeout, this, &Pass::HandleSomeHosts);
        replyWindow_.setSingleShot(true);
        replyWindow_.setInterval(owner_.timings_.replyWindow);
        connect(&replyWindow_, &QTimer::timeout, this, &Pass::Finish);
        turn_.start();
    }

    // Stops everything; nothing is reported after this.
    void Close() {
        closed_ = true;
        turn_.stop();
        replyWindow_.stop();
        socket_.close();
    }

private:
    int Total() const { return static_cast<int>(lines_.size()); }

    void HandleSomeHosts() {
        for (int k = 0; k < owner_.timings_.hostsPerTurn && next_ < Total(); ++k) {
            const int index = next_++;
            const QString host = HostList::HostOf(lines_[index]);
            if (const auto literal = LiteralDestination(host)) {
                SendQuery(index, *literal);
                continue;
            }
            ++pendingLookups_;
            owner_.resolver_->Lookup(host, this, [this, index](std::optional<QHostAddress> found) {
                --pendingLookups_;
                if (closed_) {
                    return;
                }
                if (found) {
                    SendQuery(index, *found);
                } else {
                    HostHandled(index);
                }
                StartReplyWindowWhenAllSent();
            });
        }
        if (next_ >= Total()) {
            turn_.stop();
            StartReplyWindowWhenAllSent();
        }
    }

    void SendQuery(int index, const QHostAddress& address) {
        bool isIpv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIpv4);
        // A send that fails skips this host; the pass goes on.
        if (isIpv4 && socket_.writeDatagram(query_, address, kGameServerPort) == query_.size()) {
            sentAt_.insert(ipv4, sentAt_.value(ipv4, owner_.clock_->NowMs()));
        }
        HostHandled(index);
    }

    void HostHandled(int index) {
        ++handled_;
        emit owner_.hostHandled(handled_, Total(), lines_[index]);
    }

    void StartReplyWindowWhenAllSent() {
        if (allSent_ || next_ < Total() || pendingLookups_ > 0) {
            return;
        }
        allSent_ = true;
        replyWindow_.start();
        FinishWhenAllAnswered();
    }

    void FinishWhenAllAnswered() {
        if (allSent_ && shown_.size() == sentAt_.size()) {
            Finish();
        }
    }

    void Finish() {
        if (finished_ || closed_) {
            return;
        }
        finished_ = true;
        replyWindow_.stop();
        owner_.OnPassFinished();
    }

    // Reads every datagram waiting. Only replies from an address this pass queried count, each
    // address once; anything else is dropped unread.
    void ReadReplies() {
        while (!closed_ && socket_.hasPendingDatagrams()) {
            const qint64 size = socket_.pendingDatagramSize();
            char buffer[kMaxReplySize];
            QHostAddress sender;
            quint16 port = 0;
            const qint64 read = socket_.readDatagram(buffer, sizeof buffer, &sender, &port);
            if (read <= 0 || size > kMaxReplySize) {
                continue;
            }
            bool isIpv4 = false;
            const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
            const auto sent = sentAt_.constFind(ipv4);
            if (!isIpv4 || sent == sentAt_.cend() || shown_.contains(ipv4)) {
                continue;
            }
            shown_.insert(ipv4);
            const qint64 pingMs = owner_.clock_->NowMs() - sent.value();
            if (const auto reply =
                    ParseReply(QByteArrayView(buffer, read), QHostAddress(ipv4).toString(), port)) {
                emit owner_.serverFound(*reply, pingMs);
            }
            FinishWhenAllAnswered();
        }
    }

    Scanner& owner_;
    const QStringList lines_;
    const QByteArray query_;
    QUdpSocket socket_{this};
    QTimer turn_{this};
    QTimer replyWindow_{this};
    QHash<quint32, qint64> sentAt_;  // queried address -> time of its first query
    QSet<quint32> shown_;            // addresses shown in this pass
    int next_ = 0;
    int handled_ = 0;
    int pendingLookups_ = 0;
    bool allSent_ = false;
    bool finished_ = false;
    bool closed_ = false;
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

bool Scanner::RunScan(HostList& hosts) {
    if (scanning_) {
        return false;
    }
    // A new pass gets a new socket; late replies of the last pass are no longer wanted.
    Timer1.stop();
    ReleasePass();
    scanning_ = true;

    emit passStarted();
    emit stageChanged(QString::fromLatin1(kStageRemovingBlank));
    hosts.RemoveBlankLines();
    emit stageChanged(QString::fromLatin1(kStageRemovingDuplicates));
    hosts.RemoveDuplicates();
    emit stageChanged(QString::fromLatin1(kStageScanning));
    emit hostsCounted(static_cast<int>(hosts.Count()));
    pass_ = new Pass(*this, hosts.Lines());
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
    emit stageChanged(QString::fromLatin1(kStageIdle));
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

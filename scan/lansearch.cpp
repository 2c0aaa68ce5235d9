/*
 * Finds servers by broadcasting the query and collecting the answers on the event loop. Start
 * fixes the networks, opens the socket, sends the first query and arms the timers; ReadReplies
 * then hands each IPv4 datagram to Take, which filters, parses and records it. A search ends in
 * Finish or Fail, and both drop the socket and clear running_ before they signal.
 */
#include "scan/lansearch.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <algorithm>

#include "core/ipv4.h"
#include "scan/query.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("LanSearch", text);
}

}  // namespace

std::vector<LanNetwork> BroadcastNetworks() {
    std::vector<LanNetwork> networks;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::CanBroadcast) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            bool isIpv4 = false;
            const quint32 address = entry.ip().toIPv4Address(&isIpv4);
            if (!isIpv4) {
                continue;
            }
            const quint32 netmask = entry.netmask().toIPv4Address();
            // An address given without its broadcast address (as "ip addr add" does by default)
            // still has the one of its network, which the system routes as a broadcast; /31 and
            // /32 networks have none.
            bool broadcastIsIpv4 = false;
            quint32 broadcast = entry.broadcast().toIPv4Address(&broadcastIsIpv4);
            if (!broadcastIsIpv4 || broadcast == 0) {
                // A negative prefix length means that no netmask is known; the mask would then be
                // 0 and the result below 0xFFFFFFFF, which is no network's own address.
                if (entry.prefixLength() < 0 || entry.prefixLength() > 30) {
                    continue;
                }
                // Sets every host bit: 0xC0A80114 with mask 0xFFFFFF00 gives 0xC0A801FF.
                broadcast = address | ~netmask;
            }
            // Two addresses on one network share its broadcast address; keeping only the first
            // avoids sending each query there twice.
            const bool known = std::any_of(
                networks.begin(), networks.end(),
                [broadcast](const LanNetwork& network) { return network.broadcast == broadcast; });
            if (!known) {
                networks.push_back({address, netmask, broadcast});
            }
        }
    }
    return networks;
}

bool IsInsideNetworks(quint32 source, std::span<const LanNetwork> networks) {
    return std::any_of(networks.begin(), networks.end(), [source](const LanNetwork& network) {
        return (source & network.netmask) == (network.address & network.netmask);
    });
}

LanSearch::LanSearch(QObject* parent)
    : QObject(parent), end_(this), repeat_(this), moreReplies_(this) {
    end_.setSingleShot(true);
    connect(&end_, &QTimer::timeout, this, &LanSearch::Finish);
    connect(&repeat_, &QTimer::timeout, this, [this] {
        SendQuery();
        // Start counts the first query as 1, so the two repeats reach 3: with a wait of 1500 ms
        // they go out at about 375 and 750 ms. A repeat that fails is ignored, as an earlier query
        // may still be answered.
        if (++queriesSent_ >= 3) {
            repeat_.stop();
        }
    });
    moreReplies_.setSingleShot(true);
    // An interval of 0 fires on the next turn of the event loop, so other events get their turn
    // between two batches of datagrams.
    moreReplies_.setInterval(0);
    connect(&moreReplies_, &QTimer::timeout, this, &LanSearch::ReadReplies);
    // One byte more than a reply may have: a datagram that fills the buffer is too long.
    buffer_.resize(size_t(kMaxReplySize + 1));
}

LanSearch::~LanSearch() = default;

void LanSearch::SetWait(std::chrono::milliseconds wait) {
    // Only Start reads wait_, so a change during a search takes effect with the next one.
    wait_ = std::max(wait, std::chrono::milliseconds(0));
}

void LanSearch::SetNetworks(std::vector<LanNetwork> networks) {
    networks_ = std::move(networks);
    // Kept apart from the list itself: an empty list that was set makes the search fail instead of
    // falling back to BroadcastNetworks.
    networksSet_ = true;
}

bool LanSearch::Start() {
    if (running_) {
        return false;
    }
    // Set before the failures below are queued, so a second Start is refused until Fail has run.
    running_ = true;
    found_.clear();
    queriesSent_ = 0;
    searched_ = networksSet_ ? networks_ : BroadcastNetworks();
    if (searched_.empty()) {
        // Reported from the event loop, as every other end of a search.
        QTimer::singleShot(0, this, [this] {
            Fail(
                Tr("no network to search: no interface that is up has an IPv4 broadcast "
                   "address"));
        });
        return true;
    }
    // A socket of its own: the scan's socket never sends to a broadcast address. Qt opens every
    // UDP socket with broadcasts allowed.
    socket_ = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free port; the servers' answers come back to it.
    if (!socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        const QString why = socket_->errorString();
        QTimer::singleShot(0, this, [this, why] { Fail(why); });
        return true;
    }
    connect(socket_.get(), &QUdpSocket::readyRead, this, &LanSearch::ReadReplies);
    // Started just before the first send and not restarted by the repeats, so a server that only
    // answers the second query shows a ping that includes the quarter of the wait before it.
    sinceFirstQuery_.start();
    if (!SendQuery()) {
        const QString why = socket_->errorString();
        QTimer::singleShot(0, this, [this, why] { Fail(why); });
        return true;
    }
    queriesSent_ = 1;
    // The repeats at a quarter and half of the wait; the end after all of it.
    repeat_.start(std::max(std::chrono::milliseconds(1), wait_ / 4));
    end_.start(wait_);
    return true;
}

bool LanSearch::SendQuery() {
    const QByteArray query = BuildQuery();
    bool any = false;
    for (const LanNetwork& network : searched_) {
        // A send counts only when the whole query was accepted; a network that fails does not keep
        // the others from being tried.
        if (socket_->writeDatagram(query, QHostAddress(network.broadcast), kGameServerPort) ==
            query.size()) {
            any = true;
        }
    }
    return any;
}

void LanSearch::ReadReplies() {
    if (!socket_) {
        return;
    }
    // Every datagram read counts towards the turn's share, also one that Take drops, so a flood of
    // unwanted ones cannot hold up the event loop.
    for (int read = 0; read < kDatagramsPerTurn; ++read) {
        QHostAddress sender;
        quint16 port = 0;
        // No peek first: a read that finds nothing returns -1 and ends the turn.
        const qint64 size =
            socket_->readDatagram(buffer_.data(), qint64(buffer_.size()), &sender, &port);
        if (size < 0) {
            return;
        }
        bool isIpv4 = false;
        const quint32 source = sender.toIPv4Address(&isIpv4);
        if (isIpv4) {
            // The view points into buffer_, which the next read overwrites; Take must keep nothing
            // that refers to it.
            Take(source, port, QByteArrayView(buffer_.data(), qsizetype(size)));
        }
    }
    // Reached only when the whole share was read. Qt does not signal readyRead again for datagrams
    // already waiting, so the timer has to fetch them.
    moreReplies_.start();
}

void LanSearch::Take(quint32 source, quint16 port, QByteArrayView datagram) {
    if (datagram.isEmpty() || datagram.size() > kMaxReplySize ||
        found_.size() >= size_t(kMaxServers) || !IsInsideNetworks(source, searched_)) {
        return;
    }
    // Compares the address without the port: answers to the repeated queries, or from a second
    // port of the same host, add nothing.
    const bool seen = std::any_of(found_.begin(), found_.end(), [source](const PassReply& server) {
        return server.server.address == source;
    });
    if (seen) {
        return;
    }
    std::optional<ServerReply> reply = ParseReply(datagram, IPv4Text(source), port);
    if (!reply) {
        return;
    }
    // ParseReply leaves this number at 0, and RecordOf copies it as the record's address, so it
    // must be set first.
    reply->IPv4 = source;
    const qint64 pingMs = sinceFirstQuery_.elapsed();
    found_.push_back({RecordOf(*reply), pingMs});
    emit serverFound(*reply, pingMs);
}

void LanSearch::Finish() {
    // What came in up to the end still counts.
    ReadReplies();
    // The timers are stopped after the last read, because ReadReplies may just have started
    // moreReplies_ again.
    repeat_.stop();
    moreReplies_.stop();
    socket_.reset();
    running_ = false;
    emit finished(found_);
}

void LanSearch::Fail(const QString& message) {
    end_.stop();
    repeat_.stop();
    moreReplies_.stop();
    socket_.reset();
    running_ = false;
    emit failed(message);
}

/*
 * Keeps a table of the hosts that were asked and have not answered, and ends each wait with one
 * signal: a matching reply or the time-out erases the entry first. Query adds an entry and sends,
 * readyRead drives ReadDatagrams, and a timer drives ExpireWaiting, which also sends the repeat.
 * Open must succeed first, as it starts that timer; otherwise no entry would be repeated or
 * expire.
 */
#include "listd/prober.h"

#include <QDateTime>
#include <QHostAddress>

#include "core/ipv4.h"

Prober::Prober(int replyTimeoutMs, int maxOutstanding, QObject* parent)
    : QObject(parent),
      replyTimeoutMs_(replyTimeoutMs),
      maxOutstanding_(maxOutstanding),
      query_(BuildQuery()) {
    connect(&socket_, &QUdpSocket::readyRead, this, &Prober::ReadDatagrams);
    expiry_.setInterval(100);
    connect(&expiry_, &QTimer::timeout, this, &Prober::ExpireWaiting);
}

bool Prober::Open(QString& error) {
    if (!socket_.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        error = socket_.errorString();
        return false;
    }
    expiry_.start();
    return true;
}

bool Prober::Query(const HostKey& key) {
    if (waiting_.contains(key) || WaitingCount() >= maxOutstanding_) {
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With a time-out of 2000 ms the repeat is due after 1000 and the deadline after 2000; the
    // first 100 ms tick past each one acts on it.
    waiting_.emplace(key, Waiting{now + replyTimeoutMs_ / 2, now + replyTimeoutMs_});
    // A send that fails (no route) is a silent host: its time-out says so.
    socket_.writeDatagram(query_, QHostAddress(key.Address), key.Port);
    return true;
}

void Prober::ReadDatagrams() {
    while (socket_.hasPendingDatagrams()) {
        const qint64 size = socket_.pendingDatagramSize();
        QHostAddress from;
        quint16 port = 0;
        if (size < 0 || size > kMaxReplySize) {
            // Too long for a reply: read into nothing, so it is dropped whole.
            socket_.readDatagram(nullptr, 0, &from, &port);
            continue;
        }
        QByteArray datagram(static_cast<qsizetype>(size), Qt::Uninitialized);
        const qint64 read = socket_.readDatagram(datagram.data(), size, &from, &port);
        if (read < 0) {
            break;
        }
        datagram.truncate(static_cast<qsizetype>(read));
        bool isIPv4 = false;
        const quint32 address = from.toIPv4Address(&isIPv4);
        const HostKey key{address, port};
        if (!isIPv4 || !waiting_.contains(key)) {
            continue;
        }
        const std::optional<ServerReply> reply = ParseReply(datagram, IPv4Text(address), port);
        // The entry stays, so a later well-formed reply still counts.
        if (!reply) {
            continue;
        }
        // Erased before the signal, so that a slot called directly may query the same host again.
        waiting_.erase(key);
        emit answered(key, *reply);
    }
}

void Prober::ExpireWaiting() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Collected first, because erasing inside the loop over waiting_ would invalidate its
    // iterator.
    std::vector<HostKey> expired;
    for (auto& [key, waiting] : waiting_) {
        if (waiting.deadline <= now) {
            expired.push_back(key);
        } else if (waiting.repeatAt != 0 && waiting.repeatAt <= now) {
            waiting.repeatAt = 0;
            socket_.writeDatagram(query_, QHostAddress(key.Address), key.Port);
        }
    }
    for (const HostKey& key : expired) {
        waiting_.erase(key);
        emit silent(key);
    }
}

// The list server's own queries: one UDP socket that sends the game's query to a host and
// believes a reply only from exactly the address and port it asked, within the reply time-out.
// A datagram from anyone else, a second reply, or one that is not a reply is dropped unread.
// A query not answered by half the time-out is sent once more (a datagram may be lost).
#pragma once

#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <map>

#include "listd/hostkey.h"
#include "scan/query.h"

class Prober : public QObject {
    Q_OBJECT

public:
    // Replies are waited for `replyTimeoutMs`; at most `maxOutstanding` queries wait at once.
    Prober(int replyTimeoutMs, int maxOutstanding, QObject* parent = nullptr);

    // Binds the socket (any address, a port of the system's choice). False with `error` set
    // when it cannot.
    bool Open(QString& error);

    // Sends the query to `key` now, unless a query to it is waiting already or too many are;
    // false then.
    bool Query(const HostKey& key);

    bool IsWaitingFor(const HostKey& key) const { return waiting_.contains(key); }
    int WaitingCount() const { return static_cast<int>(waiting_.size()); }

signals:
    // `key` answered its query with `reply` (its address text set to the key's).
    void answered(const HostKey& key, const ServerReply& reply);
    // `key` did not answer within the time-out.
    void silent(const HostKey& key);

private:
    void ReadDatagrams();
    void ExpireWaiting();

    const int replyTimeoutMs_;
    const int maxOutstanding_;
    QUdpSocket socket_;
    QTimer expiry_;
    const QByteArray query_;
    struct Waiting {
        qint64 repeatAt = 0;  // milliseconds since the epoch; 0 once repeated
        qint64 deadline = 0;
    };
    std::map<HostKey, Waiting> waiting_;
};

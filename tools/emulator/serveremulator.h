// ServerEmulator: a game server as far as the scan sees one. It answers the exact query with a
// reply and ignores every other datagram. zerv-emulator is built on it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include "scan/gameprotocol.h"

class ServerEmulator : public QObject {
    Q_OBJECT

public:
    explicit ServerEmulator(QObject* parent = nullptr);

    // The protocol it speaks; Airfix Dogfighter's unless set. Set it before SetContent.
    void SetProtocol(GameProtocol protocol);

    // Binds to `address` on the protocol's port, or on `port`. Returns false (see ErrorText)
    // when the address is taken.
    bool Listen(const QHostAddress& address);
    bool Listen(const QHostAddress& address, quint16 port);
    QString ErrorText() const;

    // The datagram sent back for each query; the protocol's reply for `content` unless set
    // otherwise.
    void SetReply(const QByteArray& reply);
    void SetContent(const ReplyContent& content);
    // Answers this long after the query came in (0: at once).
    void SetDelayMs(int delayMs);
    // Leaves the next `count` queries unanswered, as if they or their replies had been lost.
    void SetQueriesToIgnore(int count);
    // Sends `datagram` to `to` from this server's address, as a server that answers unasked.
    void SendUnasked(const QByteArray& datagram, const QHostAddress& to, quint16 port);

    int QueriesAnswered() const { return queriesAnswered_; }
    int QueriesReceived() const { return queriesReceived_; }

signals:
    // A query came in from `from`:`port`; the answer follows (at once or after the delay) unless
    // the query is one to ignore.
    void queryReceived(const QHostAddress& from, quint16 port);

private:
    void ReadDatagrams();

    QUdpSocket socket_{this};
    GameProtocol protocol_;
    QByteArray reply_;
    int delayMs_ = 0;
    int queriesToIgnore_ = 0;
    int queriesAnswered_ = 0;
    int queriesReceived_ = 0;
};

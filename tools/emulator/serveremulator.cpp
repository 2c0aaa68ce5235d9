/*
 * Answers each UDP datagram that equals the protocol's query byte for byte with one prepared
 * reply. The setters only change state that ReadDatagrams consults as it handles a query. Received
 * and answered counts differ while a delay runs or after ignored queries.
 */
#include "tools/emulator/serveremulator.h"

#include <QNetworkDatagram>
#include <QTimer>

ServerEmulator::ServerEmulator(QObject* parent)
    : QObject(parent), protocol_(AirfixDogfighterProtocol()), reply_(protocol_.buildReply({})) {
    connect(&socket_, &QUdpSocket::readyRead, this, &ServerEmulator::ReadDatagrams);
}

// Rebuilds the reply, dropping one set earlier; a socket already bound keeps its port.
void ServerEmulator::SetProtocol(GameProtocol protocol) {
    protocol_ = std::move(protocol);
    reply_ = protocol_.buildReply({});
}

bool ServerEmulator::Listen(const QHostAddress& address) {
    return Listen(address, protocol_.port);
}

bool ServerEmulator::Listen(const QHostAddress& address, quint16 port) {
    return socket_.bind(address, port);
}

QString ServerEmulator::ErrorText() const {
    return socket_.errorString();
}

void ServerEmulator::SetReply(const QByteArray& reply) {
    reply_ = reply;
}

void ServerEmulator::SetContent(const ReplyContent& content) {
    reply_ = protocol_.buildReply(content);
}

void ServerEmulator::SetDelayMs(int delayMs) {
    delayMs_ = delayMs;
}

void ServerEmulator::SetQueriesToIgnore(int count) {
    queriesToIgnore_ = count;
}

void ServerEmulator::SendUnasked(const QByteArray& datagram, const QHostAddress& to, quint16 port) {
    socket_.writeDatagram(datagram, to, port);
}

void ServerEmulator::ReadDatagrams() {
    // Drains the queue, since one readyRead may stand for several datagrams.
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        if (datagram.data() != protocol_.query) {
            continue;  // anything but the query goes unanswered
        }
        const QHostAddress to = datagram.senderAddress();
        const quint16 port = static_cast<quint16>(datagram.senderPort());
        ++queriesReceived_;
        // Emitted before the ignore check, so a directly connected slot can still change how this
        // very query is treated.
        emit queryReceived(to, port);
        if (queriesToIgnore_ > 0) {
            --queriesToIgnore_;
            continue;
        }
        // The reply is copied now: a SetReply during the delay leaves this answer unchanged.
        auto answer = [this, to, port, reply = reply_] {
            socket_.writeDatagram(reply, to, port);
            ++queriesAnswered_;
        };
        if (delayMs_ > 0) {
            // With this as context, a pending answer is dropped if the emulator is destroyed.
            QTimer::singleShot(delayMs_, this, answer);
        } else {
            answer();
        }
    }
}

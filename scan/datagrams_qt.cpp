// The portable DatagramSocket: Qt's QUdpSocket, one datagram per call.
#include <QHostAddress>
#include <QUdpSocket>
#include <QVariant>
#include <vector>

#include "scan/datagrams.h"

namespace {

// Forwards QUdpSocket's signal and keeps its own closed flag, which both loops test on each turn,
// so a Close from a callback takes effect at the next datagram.
class QtDatagramSocket final : public DatagramSocket {
public:
    explicit QtDatagramSocket(QObject* parent) : DatagramSocket(parent) {
        connect(&socket_, &QUdpSocket::readyRead, this, &DatagramSocket::readyRead);
    }

    bool Open(int receiveBufferBytes) override {
        // Port 0 lets the system choose.
        if (!socket_.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
            error_ = socket_.errorString();
            return false;
        }
        // Set after bind: QUdpSocket has no system socket to apply the option to before that.
        socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                QVariant(receiveBufferBytes));
        return true;
    }

    void Close() override {
        // Set before the socket closes, so a running Read or Send makes no further call on it.
        closed_ = true;
        socket_.close();
    }

    QString ErrorText() const override { return error_; }

    qsizetype Send(QByteArrayView payload, std::span<const quint32> to, quint16 port,
                   const std::function<void(qsizetype, const QString&)>& failed) override {
        qsizetype sent = 0;
        for (size_t i = 0; i < to.size(); ++i) {
            // writeDatagram returns -1 on failure, so this one comparison catches both an error
            // and a short write.
            if (!closed_ && socket_.writeDatagram(payload.data(), payload.size(),
                                                  QHostAddress(to[i]), port) == payload.size()) {
                ++sent;
                continue;
            }
            error_ = socket_.errorString();
            failed(qsizetype(i), error_);
        }
        return sent;
    }

    qsizetype Read(qsizetype max, qsizetype bufferBytes,
                   const std::function<void(const ReceivedDatagram&)>& each) override {
        // One buffer serves every datagram, so each read overwrites the one before; `each` must
        // use or copy the bytes before it returns.
        buffer_.resize(size_t(bufferBytes));
        qsizetype read = 0;
        while (read < max && !closed_) {
            QHostAddress sender;
            quint16 port = 0;
            // No peek first: a read that finds nothing returns -1 and ends the loop.
            const qint64 size =
                socket_.readDatagram(buffer_.data(), qint64(buffer_.size()), &sender, &port);
            if (size < 0) {
                break;
            }
            // Counted before the sender is checked: a datagram without an IPv4 sender uses up part
            // of `max` though `each` never sees it.
            ++read;
            bool isIpv4 = false;
            const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
            if (isIpv4) {
                each({ipv4, port, QByteArrayView(buffer_.data(), qsizetype(size))});
            }
        }
        return read;
    }

private:
    // A child of this object, so that moveToThread takes it along.
    QUdpSocket socket_{this};
    std::vector<char> buffer_;
    QString error_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<DatagramSocket> MakePortableDatagramSocket(QObject* parent) {
    return std::make_unique<QtDatagramSocket>(parent);
}

#ifndef Q_OS_LINUX
// Elsewhere the portable socket is the only one, so both factories give the same kind.
std::unique_ptr<DatagramSocket> MakeDatagramSocket(QObject* parent) {
    return MakePortableDatagramSocket(parent);
}
#endif

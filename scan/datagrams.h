// DatagramSocket: the UDP socket of a scan pass. It sends one payload to many addresses and reads
// many datagrams per call, in batches of one system call where the platform offers them (Linux:
// sendmmsg and recvmmsg), one datagram per call through Qt elsewhere. Reads never peek first: a
// read that finds nothing is how the socket is known to be empty.
// Private to scan/: included by its own units and their tests only.
#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <span>

// One datagram read; `data` stays valid until the next Read or the socket's end.
struct ReceivedDatagram {
    quint32 ipv4 = 0;  // the sender's IPv4 address
    quint16 port = 0;  // the sender's UDP port
    QByteArrayView data;
};

class DatagramSocket : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~DatagramSocket() override = default;

    // Opens the socket on every IPv4 address, on a port of the system's choice, with room for
    // `receiveBufferBytes` of waiting datagrams. False when it cannot be opened (see ErrorText).
    virtual bool Open(int receiveBufferBytes) = 0;
    // Closes the socket; nothing is read or sent after this.
    virtual void Close() = 0;
    // Why the latest open or send failed, in plain words.
    virtual QString ErrorText() const = 0;

    // Sends `payload` to each address of `to` on `port`, in order. `failed(i, reason)` is called
    // for each address whose datagram did not go out whole. Returns how many went out.
    virtual qsizetype Send(QByteArrayView payload, std::span<const quint32> to, quint16 port,
                           const std::function<void(qsizetype, const QString&)>& failed) = 0;

    // Reads the waiting datagrams, at most `max`, each into a buffer of `bufferBytes` (a longer
    // datagram is cut to that size), and hands each to `each` in arrival order. Stops early when
    // the socket is closed meanwhile (by `each`, too). Returns how many were read: fewer than
    // `max` means none was left waiting.
    virtual qsizetype Read(qsizetype max, qsizetype bufferBytes,
                           const std::function<void(const ReceivedDatagram&)>& each) = 0;

signals:
    // Datagrams are waiting to be read.
    void readyRead();
};

// The platform's best socket: batched on Linux, Qt's elsewhere.
std::unique_ptr<DatagramSocket> MakeDatagramSocket(QObject* parent = nullptr);
// Qt's socket, one datagram per call, on every platform.
std::unique_ptr<DatagramSocket> MakePortableDatagramSocket(QObject* parent = nullptr);

// The pass's UDP socket, on both of its paths: batched (Linux) and Qt's one datagram per call.
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <memory>
#include <vector>

#include "scan/datagrams.h"

namespace {

struct Seen {
    quint32 ipv4;
    quint16 port;
    QByteArray data;
};

std::unique_ptr<DatagramSocket> MakeSocket(bool batched) {
    return batched ? MakeDatagramSocket() : MakePortableDatagramSocket();
}

// Reads what `socket` holds, at most `max`, remembering each datagram.
qsizetype ReadInto(DatagramSocket& socket, qsizetype max, qsizetype bufferBytes,
                   std::vector<Seen>& seen) {
    return socket.Read(max, bufferBytes, [&seen](const ReceivedDatagram& datagram) {
        seen.push_back({datagram.ipv4, datagram.port, datagram.data.toByteArray()});
    });
}

}  // namespace

class TestDatagrams : public QObject {
    Q_OBJECT

private slots:
    void sendsToEveryAddressAndReadsEveryAnswer_data() {
        QTest::addColumn<bool>("batched");
        QTest::newRow("batched datagrams") << true;
        QTest::newRow("one datagram per call") << false;
    }

    // 150 peers (more than one batch) each get the payload and answer it; every answer is read,
    // with its sender, and a read that finds nothing says so.
    void sendsToEveryAddressAndReadsEveryAnswer() {
        QFETCH(bool, batched);
        constexpr int kPeers = 150;
        std::vector<std::unique_ptr<QUdpSocket>> peers;
        std::vector<quint32> addresses;
        for (int i = 1; i <= kPeers; ++i) {
            auto peer = std::make_unique<QUdpSocket>();
            const QHostAddress address(QStringLiteral("127.20.40.%1").arg(i));
            QVERIFY2(peer->bind(address, 19400), qPrintable(peer->errorString()));
            addresses.push_back(address.toIPv4Address());
            peers.push_back(std::move(peer));
        }
        auto socket = MakeSocket(batched);
        QVERIFY2(socket->Open(1 << 20), qPrintable(socket->ErrorText()));
        const QByteArray payload("query");
        int failures = 0;
        QCOMPARE(socket->Send(payload, addresses, 19400,
                              [&failures](qsizetype, const QString&) { ++failures; }),
                 qsizetype(kPeers));
        QCOMPARE(failures, 0);

        for (int i = 0; i < kPeers; ++i) {
            QUdpSocket& peer = *peers[size_t(i)];
            QTRY_VERIFY(peer.hasPendingDatagrams());
            QHostAddress from;
            quint16 fromPort = 0;
            char got[16] = {};
            QCOMPARE(peer.readDatagram(got, sizeof got, &from, &fromPort), qint64(5));
            QCOMPARE(QByteArray(got, 5), payload);
            // The answer names its peer, and one answer is longer than the reader's buffer.
            const QByteArray answer = i == 7 ? QByteArray(300, 'x') : QByteArray::number(i);
            peer.writeDatagram(answer, from, fromPort);
        }

        std::vector<Seen> seen;
        QTRY_VERIFY(ReadInto(*socket, 1, 100, seen) >= 0 && !seen.empty());
        // At most `max` a call; a call that reads fewer found nothing more waiting.
        for (int calls = 0; seen.size() < size_t(kPeers) && calls < 1000; ++calls) {
            const qsizetype read = ReadInto(*socket, 64, 100, seen);
            QVERIFY(read <= 64);
            if (read < 64) {
                QTest::qWait(5);
            }
        }
        QCOMPARE(seen.size(), size_t(kPeers));
        QCOMPARE(ReadInto(*socket, 64, 100, seen), qsizetype(0));
        for (const Seen& datagram : seen) {
            const auto at = std::find(addresses.begin(), addresses.end(), datagram.ipv4);
            QVERIFY(at != addresses.end());
            const int i = int(at - addresses.begin());
            QCOMPARE(datagram.port, quint16(19400));
            if (i == 7) {
                QCOMPARE(datagram.data.size(), qsizetype(100));  // cut to the buffer
            } else {
                QCOMPARE(datagram.data, QByteArray::number(i));
            }
        }
    }

    void aDatagramThatCannotGoOutIsNamed_data() { sendsToEveryAddressAndReadsEveryAnswer_data(); }

    // Port 0 cannot be sent to: each address is reported, and nothing counts as sent.
    void aDatagramThatCannotGoOutIsNamed() {
        QFETCH(bool, batched);
        auto socket = MakeSocket(batched);
        QVERIFY(socket->Open(1 << 16));
        const std::vector<quint32> to{QHostAddress(QStringLiteral("127.20.41.1")).toIPv4Address(),
                                      QHostAddress(QStringLiteral("127.20.41.2")).toIPv4Address()};
        std::vector<qsizetype> failed;
        QStringList reasons;
        QCOMPARE(socket->Send("query", to, 0,
                              [&](qsizetype i, const QString& reason) {
                                  failed.push_back(i);
                                  reasons << reason;
                              }),
                 qsizetype(0));
        QCOMPARE(failed, (std::vector<qsizetype>{0, 1}));
        QVERIFY(!reasons.first().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDatagrams)
#include "tst_datagrams.moc"

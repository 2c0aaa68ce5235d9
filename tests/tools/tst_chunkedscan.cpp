// zerv-query's scan of a list of any length: passes of a few hosts each over emulated servers on
// their own loopback addresses. Every server is listed once, every failed host named, and the scan
// ends once, also when there is nothing to scan.
#include <QHostAddress>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <set>
#include <vector>

#include "core/ipv4.h"
#include "core/textfile.h"
#include "tools/chunkedscan.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

namespace {

// A source handing out `blocks` one after the other.
ChunkedScan::Source BlocksSource(QList<QStringList> blocks) {
    auto left = std::make_shared<QList<QStringList>>(std::move(blocks));
    return [left]() -> std::optional<QStringList> {
        if (left->isEmpty()) {
            return std::nullopt;
        }
        return left->takeFirst();
    };
}

ScanTimings ShortTimings() {
    ScanTimings timings;
    timings.replyWindow = 1500ms;
    return timings;
}

}  // namespace

class TestChunkedScan : public QObject {
    Q_OBJECT

private slots:
    void everyServerOnceAcrossPasses_data() {
        QTest::addColumn<qsizetype>("chunkHosts");
        QTest::newRow("one host a pass") << qsizetype(1);
        QTest::newRow("three hosts a pass") << qsizetype(3);
        QTest::newRow("one pass") << qsizetype(1000);
    }

    void everyServerOnceAcrossPasses() {
        QFETCH(qsizetype, chunkHosts);
        std::vector<std::unique_ptr<ServerEmulator>> servers;
        QStringList addresses;
        for (int i = 1; i <= 7; ++i) {
            const QString address = QStringLiteral("127.61.5.%1").arg(i);
            auto server = std::make_unique<ServerEmulator>();
            QVERIFY2(server->Listen(QHostAddress(address)), qPrintable(server->ErrorText()));
            server->SetContent(ReplyContent{address, "DM", "Canyon", 1, 8});
            servers.push_back(std::move(server));
            addresses << address;
        }
        // Blocks of uneven sizes, with blank lines, a host that has no address, and servers that
        // come again in later blocks.
        const QList<QStringList> blocks{
            {addresses[0], "", addresses[1]},
            {addresses[2], "none.invalid", addresses[0], addresses[3], addresses[4]},
            {},
            {addresses[5], addresses[1], addresses[6]},
        };
        ChunkedScan scan(BlocksSource(blocks), ShortTimings(), chunkHosts);
        std::set<quint32> queried;
        int queriedPasses = 0;
        connect(&scan, &ChunkedScan::passCompleted, this, [&](const ScanPass& pass) {
            queried.insert(pass.queried.cbegin(), pass.queried.cend());
            ++queriedPasses;
        });
        QSignalSpy found(&scan, &ChunkedScan::serverFound);
        QSignalSpy failed(&scan, &ChunkedScan::hostFailed);
        QSignalSpy finished(&scan, &ChunkedScan::finished);
        scan.Start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QStringList seen;
        for (const QList<QVariant>& signal : found) {
            seen << signal.first().value<ServerReply>().Address;
        }
        seen.sort();
        QCOMPARE(seen, addresses);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("none.invalid"));
        // Every pass names what it asked: together, every server's address.
        std::set<quint32> expected;
        for (int i = 1; i <= 7; ++i) {
            expected.insert(0x7F3D0500 + quint32(i));
        }
        QCOMPARE(queried, expected);
        QVERIFY(queriedPasses >= 1);
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // Each pass hands over its value: together they hold every host the passes queried (each
    // pass's count after its own blank lines and duplicates) and every server shown, each in one
    // pass only, with what serverFound showed of it.
    void thePassesTogetherAreTheScan_data() {
        QTest::addColumn<qsizetype>("chunkHosts");
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("hosts");
        QTest::newRow("one host a pass") << qsizetype(1) << 11 << 10;
        QTest::newRow("three hosts a pass") << qsizetype(3) << 4 << 10;
        QTest::newRow("one pass") << qsizetype(1000) << 1 << 8;
    }

    void thePassesTogetherAreTheScan() {
        QFETCH(qsizetype, chunkHosts);
        QFETCH(int, passes);
        QFETCH(int, hosts);
        std::vector<std::unique_ptr<ServerEmulator>> servers;
        QStringList a;
        for (int i = 1; i <= 7; ++i) {
            const QString address = QStringLiteral("127.61.6.%1").arg(i);
            auto server = std::make_unique<ServerEmulator>();
            QVERIFY2(server->Listen(QHostAddress(address)), qPrintable(server->ErrorText()));
            server->SetContent(ReplyContent{address, "DM", "Canyon", quint8(i), 8});
            servers.push_back(std::move(server));
            a << address;
        }
        // 127.61.6.1 and .2 come again in later blocks, so in other passes unless there is one.
        const QList<QStringList> blocks{
            {a[0], "", a[1]},
            {a[2], "none.invalid", a[0], a[3], a[4]},
            {},
            {a[5], a[1], a[6]},
        };
        ChunkedScan scan(BlocksSource(blocks), ShortTimings(), chunkHosts);
        QList<ScanPass> completed;
        connect(&scan, &ChunkedScan::passCompleted, this,
                [&completed](const ScanPass& pass) { completed << pass; });
        QMap<QString, ServerReply> shown;
        QMap<QString, qint64> pings;
        connect(&scan, &ChunkedScan::serverFound, this, [&](const ServerReply& reply, qint64 ping) {
            QVERIFY(!shown.contains(reply.Address));
            shown.insert(reply.Address, reply);
            pings.insert(reply.Address, ping);
        });
        QSignalSpy finished(&scan, &ChunkedScan::finished);
        scan.Start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(completed.size(), passes);
        int hostsQueried = 0;
        QStringList inPasses;
        for (const ScanPass& pass : completed) {
            hostsQueried += pass.hostsQueried;
            for (const PassReply& answer : pass.replies) {
                const QString address = IPv4Text(answer.server.address);
                inPasses << address;
                QVERIFY2(shown.contains(address), qPrintable(address));
                const ServerReply& seen = shown.value(address);
                QCOMPARE(answer.server.address, seen.IPv4);
                QCOMPARE(answer.server.players, seen.Players);
                QCOMPARE(answer.pingMs, pings.value(address));
            }
        }
        QCOMPARE(hostsQueried, hosts);
        inPasses.sort();
        QCOMPARE(inPasses, a);
        QCOMPARE(QStringList(shown.keys()), a);
    }

    void nothingToScanEndsAtOnce() {
        ChunkedScan scan(BlocksSource({}), ShortTimings(), 4);
        QSignalSpy finished(&scan, &ChunkedScan::finished);
        scan.Start();
        QCOMPARE(finished.size(), 0);  // from the event loop, not inside Start
        QTRY_COMPARE(finished.size(), 1);
    }

    // A source that fails part-way: the failure is reported, the hosts read so far are scanned,
    // and the scan still ends.
    void aSourceThatFailsPartWay() {
        const QString address = QStringLiteral("127.61.5.21");
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Read", "DM", "Canyon", 1, 8});
        int calls = 0;
        ChunkedScan scan(
            [&calls, address]() -> std::optional<QStringList> {
                if (++calls == 1) {
                    return QStringList{address};
                }
                throw FileError(QStringLiteral("Cannot read"));
            },
            ShortTimings(), 1);
        QSignalSpy found(&scan, &ChunkedScan::serverFound);
        QSignalSpy sourceFailed(&scan, &ChunkedScan::sourceFailed);
        QSignalSpy finished(&scan, &ChunkedScan::finished);
        scan.Start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(found.size(), 1);
        QCOMPARE(sourceFailed.size(), 1);
        QCOMPARE(sourceFailed.first().first().toString(), QStringLiteral("Cannot read"));
    }
};

QTEST_GUILESS_MAIN(TestChunkedScan)
#include "tst_chunkedscan.moc"

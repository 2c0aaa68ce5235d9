// Scan passes against emulated game servers, each on its own loopback address (127.20.x.y).
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <memory>

#include "fakeresolver.h"
#include "scanner.h"
#include "serveremulator.h"

using namespace std::chrono_literals;

namespace {

// What a pass reported, in order.
struct PassLog {
    QStringList stages;
    QList<ServerReply> servers;
    QList<qint64> pings;
    QStringList handledLines;
    int finished = 0;
    int closed = 0;

    explicit PassLog(Scanner& scanner) {
        QObject::connect(&scanner, &Scanner::stageChanged,
                         [this](const QString& stage) { stages << stage; });
        QObject::connect(&scanner, &Scanner::serverFound,
                         [this](const ServerReply& reply, qint64 ping) {
                             servers << reply;
                             pings << ping;
                         });
        QObject::connect(&scanner, &Scanner::hostHandled,
                         [this](int, int, const QString& line) { handledLines << line; });
        QObject::connect(&scanner, &Scanner::passFinished, [this] { ++finished; });
        QObject::connect(&scanner, &Scanner::socketClosed, [this] { ++closed; });
    }

    QStringList Addresses() const {
        QStringList addresses;
        for (const ServerReply& reply : servers) {
            addresses << reply.Address;
        }
        addresses.sort();
        return addresses;
    }
};

ScanTimings Timings(std::chrono::milliseconds window, std::chrono::milliseconds linger = 5000ms) {
    ScanTimings timings;
    timings.replyWindow = window;
    timings.socketLinger = linger;
    return timings;
}

}  // namespace

class TestScanner : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<FakeResolver> resolver_;
    std::shared_ptr<ManualClock> clock_;
    std::vector<std::unique_ptr<ServerEmulator>> servers_;

    ServerEmulator& Serve(const QString& address, const QString& name) {
        auto server = std::make_unique<ServerEmulator>();
        server->SetContent({name, QStringLiteral("DM"), QStringLiteral("Canyon"), 3, 8});
        if (!server->Listen(QHostAddress(address))) {
            qFatal("cannot listen on %s: %s", qPrintable(address), qPrintable(server->ErrorText()));
        }
        servers_.push_back(std::move(server));
        return *servers_.back();
    }

    std::unique_ptr<Scanner> MakeScanner(ScanTimings timings) {
        return std::make_unique<Scanner>(resolver_, clock_, timings);
    }

private slots:
    void init() {
        resolver_ = std::make_shared<FakeResolver>();
        clock_ = std::make_shared<ManualClock>();
    }

    void cleanup() { servers_.clear(); }

    void everyReplyIsShownAndThePassEndsWhenAllAnswered() {
        QStringList lines{"", "127.20.1.1", "  "};
        for (int i = 2; i <= 40; ++i) {
            const QString address = QStringLiteral("127.20.1.%1").arg(i);
            Serve(address, QStringLiteral("Server %1").arg(i));
            lines << address;
        }
        Serve(QStringLiteral("127.20.1.1"), QStringLiteral("Server 1"));
        lines << "127.20.1.1";  // a duplicate: removed before the pass

        // A long reply window: only the early end can finish the pass in time.
        auto scanner = MakeScanner(Timings(60s));
        PassLog log(*scanner);
        HostList hosts(lines);
        QVERIFY(scanner->RunScan(hosts));
        QCOMPARE(hosts.Count(), 40);
        QCOMPARE(hosts.Lines().first(), QStringLiteral("127.20.1.1"));

        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 10000);
        QCOMPARE(log.servers.size(), 40);
        const QStringList addresses = log.Addresses();
        QCOMPARE(QSet<QString>(addresses.begin(), addresses.end()).size(), 40);
        QCOMPARE(log.handledLines.size(), 40);
        QCOMPARE(log.stages, (QStringList{"Removing empty Data", "Removing dublicates", "Scanning",
                                          "Scan for Games"}));
        QVERIFY(!scanner->IsScanning());
        QVERIFY(scanner->IsSocketOpen());
    }

    void replyFieldsAndPingReachTheListener() {
        ServerEmulator& server = Serve(QStringLiteral("127.20.2.1"), QStringLiteral("Dogs"));
        server.SetDelayMs(100);
        auto scanner = MakeScanner(Timings(10s));
        PassLog log(*scanner);
        clock_->Set(1000);
        HostList hosts({"127.20.2.1"});
        QVERIFY(scanner->RunScan(hosts));
        // The query goes out at 1000; the clock reads 1234 when the reply is read.
        QTRY_COMPARE(log.handledLines.size(), 1);
        QCOMPARE(log.servers.size(), 0);
        clock_->Set(1234);
        QTRY_COMPARE(log.servers.size(), 1);
        const ServerReply& reply = log.servers.first();
        QCOMPARE(reply.Address, QStringLiteral("127.20.2.1"));
        QCOMPARE(reply.Port, kGameServerPort);
        QCOMPARE(reply.ServerName, QStringLiteral("Dogs"));
        QCOMPARE(reply.GameMode, QStringLiteral("DM"));
        QCOMPARE(reply.Level, QStringLiteral("Canyon"));
        QCOMPARE(reply.Players, 3);
        QCOMPARE(reply.MaxPlayers, 8);
        QCOMPARE(log.pings.first(), 234);
    }

    void datagramsFromHostsNotQueriedAreDropped() {
        ServerEmulator& server = Serve(QStringLiteral("127.20.3.1"), QStringLiteral("Real"));
        server.SetDelayMs(200);
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.20.3.2")), kGameServerPort));
        // As soon as the real server sees the query, a stranger answers in its place.
        connect(&server, &ServerEmulator::queryReceived, this,
                [&stranger](const QHostAddress& to, quint16 port) {
                    stranger.writeDatagram(BuildReply({QStringLiteral("Fake"), {}, {}, 1, 1}), to,
                                           port);
                });
        auto scanner = MakeScanner(Timings(5s));
        PassLog log(*scanner);
        HostList hosts({"127.20.3.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.servers.size(), 1);
        QCOMPARE(log.servers.first().ServerName, QStringLiteral("Real"));
    }

    void unusableDatagramsAreDroppedAndTheAddressMayStillAnswer_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("shownName");
        const QByteArray valid = BuildReply({QStringLiteral("Valid"), {}, {}, 2, 4});
        QTest::newRow("empty") << QByteArray() << "Valid";
        QTest::newRow("167 bytes") << QByteArray(167, 'x') << "Valid";
        QTest::newRow("4000 bytes") << QByteArray(4000, 'x') << "Valid";
        QTest::newRow("166 bytes counts")
            << BuildReply({QStringLiteral("First"), {}, {}, 1, 2}) << "First";
        QTest::newRow("short datagram counts")
            << BuildReply({QStringLiteral("Short"), {}, {}, 0, 0}).left(70) << "Short";
    }

    void unusableDatagramsAreDroppedAndTheAddressMayStillAnswer() {
        QFETCH(QByteArray, first);
        ServerEmulator& server = Serve(QStringLiteral("127.20.4.1"), QString());
        server.SetReply(first);
        // The same server answers once more, properly, a little later.
        connect(&server, &ServerEmulator::queryReceived, this,
                [&server](const QHostAddress& to, quint16 port) {
                    QTimer::singleShot(100, &server, [&server, to, port] {
                        server.SendUnasked(BuildReply({QStringLiteral("Valid"), {}, {}, 2, 4}), to,
                                           port);
                    });
                });
        auto scanner = MakeScanner(Timings(2s));
        PassLog log(*scanner);
        HostList hosts({"127.20.4.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.servers.size(), 1);
        QTRY_COMPARE(log.finished, 1);
        QTest::qWait(200);  // the second answer, if counted, would have come by now
        QCOMPARE(log.servers.size(), 1);
        QTEST(log.servers.first().ServerName, "shownName");
    }

    void eachAddressIsShownOncePerPass() {
        ServerEmulator& server = Serve(QStringLiteral("127.20.5.1"), QStringLiteral("Once"));
        resolver_->Add(QStringLiteral("alias.test"), QStringLiteral("127.20.5.1"));
        // Every query is answered twice.
        connect(
            &server, &ServerEmulator::queryReceived, this,
            [&server](const QHostAddress& to, quint16 port) {
                server.SendUnasked(BuildReply({QStringLiteral("Once"), {}, {}, 0, 0}), to, port);
            });
        auto scanner = MakeScanner(Timings(400ms));
        PassLog log(*scanner);
        HostList hosts({"127.20.5.1", "alias.test"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 1);
        QTest::qWait(100);
        QCOMPARE(log.servers.size(), 1);
        QVERIFY(server.QueriesAnswered() >= 1);
    }

    void hostsWithoutAddressAreSkippedAndStillReported() {
        Serve(QStringLiteral("127.20.6.1"), QStringLiteral("A"));
        Serve(QStringLiteral("127.20.6.2"), QStringLiteral("B"));
        resolver_->Add(QStringLiteral("dead.invalid"), QString(), 50);
        resolver_->Add(QStringLiteral("slow.test"), QStringLiteral("127.20.6.2"), 300);
        auto scanner = MakeScanner(Timings(10s));
        PassLog log(*scanner);
        HostList hosts({"dead.invalid", "127.20.6.1", "slow.test"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.Addresses(), (QStringList{"127.20.6.1", "127.20.6.2"}));
        QStringList handled = log.handledLines;
        handled.sort();
        QCOMPARE(handled, (QStringList{"127.20.6.1", "dead.invalid", "slow.test"}));
        QCOMPARE(resolver_->LookupCount(QStringLiteral("dead.invalid")), 1);
    }

    void namesAreLookedUpAgainEveryPass() {
        Serve(QStringLiteral("127.20.7.1"), QStringLiteral("A"));
        resolver_->Add(QStringLiteral("host.test"), QStringLiteral("127.20.7.1"));
        auto scanner = MakeScanner(Timings(2s, 0ms));
        PassLog log(*scanner);
        for (int pass = 1; pass <= 2; ++pass) {
            HostList hosts({"host.test"});
            QVERIFY(scanner->RunScan(hosts));
            QTRY_COMPARE(log.finished, pass);
        }
        QCOMPARE(resolver_->LookupCount(QStringLiteral("host.test")), 2);
        QCOMPARE(log.servers.size(), 2);
    }

    void aSilentHostHoldsThePassForTheReplyWindowOnly() {
        Serve(QStringLiteral("127.20.8.1"), QStringLiteral("A"));
        auto scanner = MakeScanner(Timings(600ms));
        PassLog log(*scanner);
        // 127.20.8.9 runs no server.
        HostList hosts({"127.20.8.1", "127.20.8.9"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.servers.size(), 1);
        QCOMPARE(log.finished, 0);
        QVERIFY(scanner->IsScanning());
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 5000);
    }

    void lateRepliesAreShownUntilTheSocketCloses() {
        ServerEmulator& late = Serve(QStringLiteral("127.20.9.1"), QStringLiteral("Late"));
        late.SetDelayMs(500);
        ServerEmulator& tooLate = Serve(QStringLiteral("127.20.9.2"), QStringLiteral("Too late"));
        tooLate.SetDelayMs(1800);
        auto scanner = MakeScanner(Timings(100ms, 1000ms));
        PassLog log(*scanner);
        HostList hosts({"127.20.9.1", "127.20.9.2"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.servers.size(), 0);
        QTRY_COMPARE(log.servers.size(), 1);
        QCOMPARE(log.servers.first().ServerName, QStringLiteral("Late"));
        QTRY_COMPARE(log.closed, 1);
        QVERIFY(!scanner->IsSocketOpen());
        QTRY_COMPARE_WITH_TIMEOUT(tooLate.QueriesAnswered(), 1, 5000);
        QTest::qWait(100);
        QCOMPARE(log.servers.size(), 1);
    }

    void aScanRequestedDuringAPassIsIgnored() {
        Serve(QStringLiteral("127.20.10.1"), QStringLiteral("A"));
        auto scanner = MakeScanner(Timings(300ms));
        PassLog log(*scanner);
        HostList hosts({"127.20.10.1", "127.20.10.9"});
        QVERIFY(scanner->RunScan(hosts));
        HostList other({"", "x", "x"});
        QVERIFY(!scanner->RunScan(other));
        QCOMPARE(other.Lines(), (QStringList{"", "x", "x"}));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.stages.count(QStringLiteral("Scanning")), 1);

        // Once the pass is over, a new one may start while the old socket still lingers.
        QVERIFY(scanner->IsSocketOpen());
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 2);
        QCOMPARE(log.servers.size(), 2);
    }

    void anEmptyListStillGoesThroughEveryStage() {
        auto scanner = MakeScanner(Timings(10s, 100ms));
        PassLog log(*scanner);
        HostList hosts({"", " "});
        QVERIFY(scanner->RunScan(hosts));
        QCOMPARE(hosts.Count(), 0);
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.stages, (QStringList{"Removing empty Data", "Removing dublicates", "Scanning",
                                          "Scan for Games"}));
        QVERIFY(log.servers.isEmpty());
        QTRY_COMPARE(log.closed, 1);
    }

    void closingTheSocketEndsARunningPassQuietly() {
        Serve(QStringLiteral("127.20.11.1"), QStringLiteral("A")).SetDelayMs(300);
        auto scanner = MakeScanner(Timings(5s));
        PassLog log(*scanner);
        HostList hosts({"127.20.11.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.handledLines.size(), 1);
        scanner->CloseSocket();
        QVERIFY(!scanner->IsScanning());
        QVERIFY(!scanner->IsSocketOpen());
        QTest::qWait(500);
        QCOMPARE(log.servers.size(), 0);
        QCOMPARE(log.finished, 0);
        QCOMPARE(log.closed, 1);
    }
};

QTEST_GUILESS_MAIN(TestScanner)
#include "tst_scanner.moc"

// Scan passes against emulated game servers, each on its own loopback address (127.20.x.y).
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "core/ipv4.h"
#include "scan/scanner.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/manualclock.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

namespace {

// What a pass reported, in order.
struct PassLog {
    int started = 0;
    QList<ServerReply> servers;
    QList<qint64> pings;
    QStringList handledLines;
    QList<int> allHandledAfter;  // per allHostsHandled: how many hosts had been handled then
    int finished = 0;
    int closed = 0;

    explicit PassLog(Scanner& scanner) {
        QObject::connect(&scanner, &Scanner::passStarted, [this] { ++started; });
        QObject::connect(&scanner, &Scanner::serverFound,
                         [this](const ServerReply& reply, qint64 ping) {
                             servers << reply;
                             pings << ping;
                         });
        QObject::connect(&scanner, &Scanner::hostHandled,
                         [this](int, int, const QString& line) { handledLines << line; });
        QObject::connect(&scanner, &Scanner::allHostsHandled,
                         [this] { allHandledAfter << int(handledLines.size()); });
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

// Rows for a test that must hold on both ways datagrams go: batched where the platform has
// it (Linux), Qt's socket one datagram per call (the path of every other platform).
void AddDatagramPaths() {
    QTest::addColumn<bool>("batched");
    QTest::newRow("batched datagrams") << true;
    QTest::newRow("one datagram per call") << false;
}

// The system's monotonic clock, and a time of day of the test's choosing.
class DayClock final : public Clock {
public:
    explicit DayClock(qint64 utcSeconds) : utcSeconds_(utcSeconds) { timer_.start(); }
    qint64 NowMs() const override { return timer_.elapsed(); }
    qint64 UtcSeconds() const override { return utcSeconds_; }

private:
    QElapsedTimer timer_;
    qint64 utcSeconds_;
};

// The numbers of dotted-decimal `addresses`, sorted.
std::vector<quint32> SortedNumbers(const QStringList& addresses) {
    std::vector<quint32> numbers;
    for (const QString& address : addresses) {
        numbers.push_back(ParseIPv4(address).value_or(0));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

ScanTimings Timings(std::chrono::milliseconds window, std::chrono::milliseconds linger = 5000ms) {
    ScanTimings timings;
    timings.replyWindow = window;
    timings.socketLinger = linger;
    return timings;
}

// Sends 10-byte datagrams from 30 loopback addresses to one receiver, from three threads that
// send as fast as they can (on Linux 64 datagrams a call), until stopped; never longer than
// kMaxMs.
class Flood {
public:
    static constexpr int kMaxMs = 15000;
    static constexpr int kThreads = 3;
    static constexpr int kSourcesPerThread = 10;

    void Start(const QHostAddress& to, quint16 port) {
        if (!threads_.empty()) {
            return;
        }
        running_ = kThreads;
        for (int t = 0; t < kThreads; ++t) {
            threads_.emplace_back([this, t, to, port] { Run(t, to, port); });
        }
    }
    ~Flood() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    bool Running() const { return running_ > 0; }
    qint64 Sent() const { return sent_; }

private:
    void Run(int t, const QHostAddress& to, quint16 port) {
        std::vector<std::unique_ptr<QUdpSocket>> sources;
        for (int i = 1; i <= kSourcesPerThread; ++i) {
            auto socket = std::make_unique<QUdpSocket>();
            const QString address = QStringLiteral("127.20.16.%1").arg(t * kSourcesPerThread + i);
            if (socket->bind(QHostAddress(address), 0)) {
                sources.push_back(std::move(socket));
            }
        }
        QElapsedTimer elapsed;
        elapsed.start();
        for (size_t n = 0; !sources.empty() && !stop_ && elapsed.elapsed() < kMaxMs; ++n) {
            sent_ += SendBatch(*sources[n % sources.size()], to, port);
        }
        --running_;
    }

    static int SendBatch(QUdpSocket& source, const QHostAddress& to, quint16 port) {
        constexpr int kBatch = 64;
        char junk[10] = "FFFFFFFFF";
#ifdef Q_OS_LINUX
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(to.toIPv4Address());
        iovec data{junk, sizeof junk};
        mmsghdr messages[kBatch] = {};
        for (mmsghdr& message : messages) {
            message.msg_hdr.msg_name = &target;
            message.msg_hdr.msg_namelen = sizeof target;
            message.msg_hdr.msg_iov = &data;
            message.msg_hdr.msg_iovlen = 1;
        }
        return std::max(0, sendmmsg(int(source.socketDescriptor()), messages, kBatch, 0));
#else
        int sent = 0;
        for (int i = 0; i < kBatch; ++i) {
            sent += source.writeDatagram(junk, sizeof junk, to, port) > 0 ? 1 : 0;
        }
        return sent;
#endif
    }

    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<int> running_{0};
    std::atomic<qint64> sent_{0};
};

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

    // A scanner whose time is the test's ManualClock: its repeats and the end of its reply
    // window come only when the test moves the clock.
    std::unique_ptr<Scanner> MakeScanner(ScanTimings timings) {
        return std::make_unique<Scanner>(resolver_, clock_, timings);
    }

    // A scanner on the system's clock, for passes that must end by themselves.
    std::unique_ptr<Scanner> MakeRealTimeScanner(ScanTimings timings) {
        return std::make_unique<Scanner>(resolver_, std::make_shared<SteadyClock>(), timings);
    }

private slots:
    void init() {
        resolver_ = std::make_shared<FakeResolver>();
        clock_ = std::make_shared<ManualClock>();
    }

    void cleanup() { servers_.clear(); }

    void everyReplyIsShownAndThePassEndsWhenAllAnswered_data() { AddDatagramPaths(); }

    void everyReplyIsShownAndThePassEndsWhenAllAnswered() {
        QFETCH(bool, batched);
        QStringList lines{"127.20.1.1"};
        for (int i = 2; i <= 40; ++i) {
            const QString address = QStringLiteral("127.20.1.%1").arg(i);
            Serve(address, QStringLiteral("Server %1").arg(i));
            lines << address;
        }
        Serve(QStringLiteral("127.20.1.1"), QStringLiteral("Server 1"));
        lines << "127.20.1.1";  // a second line for an address: asked, and shown once

        // A long reply window: only the early end can finish the pass in time.
        ScanTimings timings = Timings(60s);
        timings.batchedDatagrams = batched;
        auto scanner = MakeScanner(timings);
        PassLog log(*scanner);
        QVERIFY(scanner->RunScan(HostList(lines)));

        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 10000);
        QCOMPARE(log.started, 1);
        QCOMPARE(log.servers.size(), 40);
        const QStringList addresses = log.Addresses();
        QCOMPARE(QSet<QString>(addresses.begin(), addresses.end()).size(), 40);
        QCOMPARE(log.handledLines, lines);
        QCOMPARE(log.allHandledAfter, QList<int>{int(lines.size())});
        QVERIFY(!scanner->IsScanning());
        QVERIFY(scanner->IsSocketOpen());
    }

    void replyFieldsAndPingReachTheListener() {
        // Characters of the game's code page reach the listener whole.
        const QString name = QStringLiteral("Dogs\u2019 \u2013 5\u20AC\u2122");
        ServerEmulator& server = Serve(QStringLiteral("127.20.2.1"), name);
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
        QCOMPARE(reply.ServerName, name);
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

    void eachAddressIsShownOncePerPass_data() {
        QTest::addColumn<int>("copies");
        QTest::newRow("2 copies") << 2;
        QTest::newRow("50 copies") << 50;
    }

    void eachAddressIsShownOncePerPass() {
        QFETCH(int, copies);
        ServerEmulator& server = Serve(QStringLiteral("127.20.5.1"), QStringLiteral("Once"));
        ServerEmulator& silent = Serve(QStringLiteral("127.20.5.2"), QStringLiteral("Silent"));
        silent.SetQueriesToIgnore(1000);
        resolver_->Add(QStringLiteral("alias.test"), QStringLiteral("127.20.5.1"));
        // Every query is answered `copies` times.
        connect(&server, &ServerEmulator::queryReceived, this,
                [&server, copies](const QHostAddress& to, quint16 port) {
                    for (int i = 1; i < copies; ++i) {
                        server.SendUnasked(BuildReply({QStringLiteral("Once"), {}, {}, 0, 0}), to,
                                           port);
                    }
                });
        // The silent host keeps the pass open through every repeat until the clock ends it.
        auto scanner = MakeScanner(Timings(1000ms));
        PassLog log(*scanner);
        HostList hosts({"127.20.5.1", "alias.test", "127.20.5.2"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(server.QueriesReceived(), 2);  // one for each line naming it
        QTRY_COMPARE(log.servers.size(), 1);
        for (const int now : {250, 500, 750}) {
            clock_->Set(now);
            QTRY_COMPARE(silent.QueriesReceived(), now / 250 + 1);
        }
        clock_->Set(1000);
        QTRY_COMPARE(log.finished, 1);
        // Every copy has arrived by the time the server answered its last query.
        QTRY_COMPARE(server.QueriesAnswered(), server.QueriesReceived());
        QTest::qWait(50);
        QCOMPARE(log.servers.size(), 1);
        QCOMPARE(server.QueriesReceived(), 2);  // an address that answered is not asked again
    }

    void aServerThatAnswersOnlyALaterQueryIsShownOnce_data() {
        QTest::addColumn<int>("lost");
        QTest::newRow("answers the second query") << 1;
        QTest::newRow("answers the third query") << 2;
        QTest::newRow("answers the fourth query") << 3;
    }

    void aServerThatAnswersOnlyALaterQueryIsShownOnce() {
        QFETCH(int, lost);
        ServerEmulator& server = Serve(QStringLiteral("127.20.12.1"), QStringLiteral("Lossy"));
        server.SetQueriesToIgnore(lost);
        auto scanner = MakeScanner(Timings(1000ms));
        PassLog log(*scanner);
        HostList hosts({"127.20.12.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(server.QueriesReceived(), 1);
        // Repeats go out at a quarter, half and three quarters of the reply window.
        for (int query = 2; query <= lost + 1; ++query) {
            QCOMPARE(log.servers.size(), 0);
            clock_->Set((query - 1) * 250);
            QTRY_COMPARE(server.QueriesReceived(), query);
        }
        QTRY_COMPARE(log.servers.size(), 1);
        QCOMPARE(log.servers.first().ServerName, QStringLiteral("Lossy"));
        // Counted from the first query: the reply cannot say which query it answers, and a ping
        // counted from a later one could be shorter than the round trip.
        QCOMPARE(log.pings.first(), lost * 250);
        // Everyone answered: the pass ends before its window does.
        QTRY_COMPARE(log.finished, 1);
        QTest::qWait(50);
        QCOMPARE(log.servers.size(), 1);
        QCOMPARE(server.QueriesReceived(), lost + 1);
    }

    void thePingIsTheRoundTripOfASlowServer_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("lost");
        QTest::newRow("answers at once") << 0 << 0;
        QTest::newRow("answers 400 ms late") << 400 << 0;
        QTest::newRow("answers 900 ms late") << 900 << 0;
        // The first query is lost; the second goes out at a quarter of the window.
        QTest::newRow("400 ms late, first query lost") << 400 << 1;
        QTest::newRow("100 ms late, two queries lost") << 100 << 2;
    }

    // Real time: the server answers every query `delayMs` late, while the scanner sends its
    // repeats at a quarter, half and three quarters of the one-second window.
    void thePingIsTheRoundTripOfASlowServer() {
        QFETCH(int, delayMs);
        QFETCH(int, lost);
        ServerEmulator& server = Serve(QStringLiteral("127.20.17.1"), QStringLiteral("Slow"));
        server.SetDelayMs(delayMs);
        server.SetQueriesToIgnore(lost);
        auto scanner = MakeRealTimeScanner(Timings(1000ms));
        PassLog log(*scanner);
        HostList hosts({"127.20.17.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE_WITH_TIMEOUT(log.servers.size(), 1, 5000);
        const qint64 ping = log.pings.first();
        const QString shown = QStringLiteral("ping %1 ms").arg(ping);
        // Never below the round trip (a timer may fire a little early, hence the small margin).
        QVERIFY2(ping >= delayMs * 95 / 100, qPrintable(shown));
        if (lost == 0) {
            QVERIFY2(ping <= delayMs + delayMs * 15 / 100 + 40, qPrintable(shown));
        } else {
            // The reply answers a repeat, yet the ping counts from the first query.
            QVERIFY2(ping >= lost * 250 + delayMs * 95 / 100, qPrintable(shown));
        }
        // A slow answer ends the pass no later than its window would.
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 5000);
    }

    void repeatsNeverMoveTheEndOfThePass_data() {
        QTest::addColumn<int>("queriesPerHost");
        QTest::newRow("no repeat") << 1;
        QTest::newRow("one repeat") << 2;
        QTest::newRow("three repeats") << 4;
        QTest::newRow("seven repeats") << 8;
    }

    void repeatsNeverMoveTheEndOfThePass() {
        QFETCH(int, queriesPerHost);
        ServerEmulator& silent = Serve(QStringLiteral("127.20.13.1"), QStringLiteral("Silent"));
        silent.SetQueriesToIgnore(1000);
        ScanTimings timings = Timings(1000ms);
        timings.queriesPerHost = queriesPerHost;
        auto scanner = MakeScanner(timings);
        PassLog log(*scanner);
        clock_->Set(5000);
        HostList hosts({"127.20.13.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(silent.QueriesReceived(), 1);
        // Just before the window ends every repeat has gone out, and the pass still runs.
        clock_->Set(5999);
        QTRY_COMPARE(silent.QueriesReceived(), queriesPerHost);
        QCOMPARE(log.finished, 0);
        QVERIFY(scanner->IsScanning());
        clock_->Set(6000);
        QTRY_COMPARE(log.finished, 1);
        clock_->Set(9000);
        QTest::qWait(50);
        QCOMPARE(silent.QueriesReceived(), queriesPerHost);
    }

    void aFloodDoesNotHoldThePassPastItsWindow_data() { AddDatagramPaths(); }

    void aFloodDoesNotHoldThePassPastItsWindow() {
        QFETCH(bool, batched);
        Serve(QStringLiteral("127.20.15.1"), QStringLiteral("Honest"));
        ServerEmulator& trigger = Serve(QStringLiteral("127.20.15.2"), QStringLiteral("Flood"));
        trigger.SetQueriesToIgnore(1000);
        // Once queried, this host buries the scanner under junk from 30 other addresses.
        Flood flood;
        QObject floodStarter;  // goes before the flood does
        connect(&trigger, &ServerEmulator::queryReceived, &floodStarter,
                [&flood](const QHostAddress& to, quint16 port) { flood.Start(to, port); });
        ScanTimings timings = Timings(300ms);
        timings.batchedDatagrams = batched;
        auto scanner = MakeRealTimeScanner(timings);
        PassLog log(*scanner);
        bool floodRanAtTheEnd = false;
        connect(scanner.get(), &Scanner::passFinished, this,
                [&] { floodRanAtTheEnd = flood.Running(); });
        HostList hosts({"127.20.15.2", "127.20.15.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, Flood::kMaxMs + 5000);
        QVERIFY2(floodRanAtTheEnd, qPrintable(QStringLiteral("the pass ended only after the "
                                                             "flood of %1 datagrams")
                                                  .arg(flood.Sent())));
        QVERIFY(flood.Sent() > 0);
    }

    void hostsWithoutAddressAreSkippedAndStillReported() {
        Serve(QStringLiteral("127.20.6.1"), QStringLiteral("A"));
        Serve(QStringLiteral("127.20.6.2"), QStringLiteral("B"));
        resolver_->Add(QStringLiteral("dead.test"), QString(), 50);
        resolver_->Add(QStringLiteral("slow.test"), QStringLiteral("127.20.6.2"), 300);
        auto scanner = MakeScanner(Timings(10s));
        PassLog log(*scanner);
        QStringList failed;
        connect(scanner.get(), &Scanner::hostFailed, this,
                [&failed](const QString& line, const QString& reason) {
                    failed << line + QStringLiteral(": ") + reason;
                });
        HostList hosts({"dead.test", "127.20.6.1", "slow.test", "gone.invalid"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 1);
        failed.sort();
        QCOMPARE(failed, (QStringList{"dead.test: its name was not found",
                                      "gone.invalid: its name was not found"}));
        QCOMPARE(log.Addresses(), (QStringList{"127.20.6.1", "127.20.6.2"}));
        QStringList handled = log.handledLines;
        handled.sort();
        QCOMPARE(handled, (QStringList{"127.20.6.1", "dead.test", "gone.invalid", "slow.test"}));
        // Once, after the last host: the slow look-up's.
        QCOMPARE(log.allHandledAfter, QList<int>{4});
        QCOMPARE(resolver_->LookupCount(QStringLiteral("dead.test")), 1);
    }

    // The pass names every address it sent its query to, once, answered or silent, right before
    // it ends; hosts without an address are not among them.
    void thePassNamesTheAddressesItQueried() {
        Serve(QStringLiteral("127.20.9.1"), QStringLiteral("A"));
        resolver_->Add(QStringLiteral("named.test"), QStringLiteral("127.20.9.3"), 10);
        resolver_->Add(QStringLiteral("again.test"), QStringLiteral("127.20.9.1"), 10);
        resolver_->Add(QStringLiteral("dead.test"), QString(), 10);
        auto scanner = MakeRealTimeScanner(Timings(300ms, 50ms));
        PassLog log(*scanner);
        QList<std::vector<quint32>> queried;
        int finishedBefore = -1;
        connect(scanner.get(), &Scanner::passCompleted, this, [&](const ScanPass& pass) {
            queried << pass.queried;
            finishedBefore = log.finished;
        });
        QVERIFY(scanner->RunScan(HostList({"127.20.9.1", "127.20.9.2", "named.test", "again.test",
                                           "dead.test", "gone.invalid"})));
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 10000);
        QCOMPARE(queried.size(), 1);
        QCOMPARE(finishedBefore, 0);
        std::vector<quint32> addresses = queried.first();
        std::sort(addresses.begin(), addresses.end());
        QCOMPARE(addresses, (std::vector<quint32>{0x7F140901, 0x7F140902, 0x7F140903}));
        QCOMPARE(log.Addresses(), QStringList{"127.20.9.1"});
    }

    // A pass that nothing listened to as it started gathers no replies, and hands over no value
    // (it would show its servers as silent); the next pass, listened to from its start, does.
    void aPassListenedToOnlyLateHandsOverNoValue() {
        Serve(QStringLiteral("127.20.77.1"), QStringLiteral("Late"));
        auto scanner = MakeRealTimeScanner(Timings(300ms, 50ms));
        PassLog log(*scanner);
        QVERIFY(scanner->RunScan(HostList({"127.20.77.1"})));
        QList<ScanPass> passes;
        connect(scanner.get(), &Scanner::passCompleted, this,
                [&passes](const ScanPass& pass) { passes << pass; });
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 10000);
        QCOMPARE(log.servers.size(), 1);
        QVERIFY(passes.isEmpty());

        scanner->CloseSocket();
        QVERIFY(scanner->RunScan(HostList({"127.20.77.1"})));
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 2, 10000);
        QCOMPARE(passes.size(), 1);
        QCOMPARE(passes.first().queried, std::vector<quint32>{0x7F144D01});
        QCOMPARE(passes.first().replies.size(), size_t(1));
        QCOMPARE(passes.first().replies.front().server.name, QStringLiteral("Late"));
    }

    // The pass as one value: the hosts of its list, every address asked once (answered
    // or silent), and exactly the servers serverFound showed, with their fields and pings; once,
    // before passFinished, with the time of day the pass began.
    void thePassValueIsWhatThePassDid_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("serving");  // addresses with a server
        QTest::addColumn<int>("hosts");
        QTest::addColumn<QStringList>("queried");
        QTest::newRow("replies and a silent host")
            << QStringList{"127.20.50.1", "127.20.50.2", "127.20.50.9"}
            << QStringList{"127.20.50.1", "127.20.50.2"} << 3
            << QStringList{"127.20.50.1", "127.20.50.2", "127.20.50.9"};
        // "a.test" names 127.20.52.2, which another line names too, and 127.20.52.1 has two
        // lines: four hosts, two addresses.
        QTest::newRow("lines naming one address")
            << QStringList{"127.20.52.1", "a.test", "127.20.52.1", "127.20.52.2"}
            << QStringList{"127.20.52.1", "127.20.52.2"} << 4
            << QStringList{"127.20.52.1", "127.20.52.2"};
        QTest::newRow("names without an address")
            << QStringList{"dead.test", "gone.invalid", "127.20.53.1"} << QStringList{"127.20.53.1"}
            << 3 << QStringList{"127.20.53.1"};
        QTest::newRow("silent only")
            << QStringList{"127.20.54.9"} << QStringList{} << 1 << QStringList{"127.20.54.9"};
        QTest::newRow("nothing to query") << QStringList{} << QStringList{} << 0 << QStringList{};
    }

    void thePassValueIsWhatThePassDid() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, serving);
        QFETCH(int, hosts);
        QFETCH(QStringList, queried);
        for (const QString& address : serving) {
            Serve(address, QStringLiteral("Server ") + address);
        }
        resolver_->Add(QStringLiteral("a.test"), QStringLiteral("127.20.52.2"), 10);
        resolver_->Add(QStringLiteral("dead.test"), QString(), 10);
        const qint64 began = 1'800'000'123;
        Scanner scanner(resolver_, std::make_shared<DayClock>(began), Timings(300ms, 50ms));
        PassLog log(scanner);
        int counted = -1;
        connect(&scanner, &Scanner::hostsCounted, this, [&counted](int total) { counted = total; });
        QList<ScanPass> passes;
        int finishedBefore = -1;
        connect(&scanner, &Scanner::passCompleted, this, [&](const ScanPass& pass) {
            passes << pass;
            finishedBefore = log.finished;
        });
        QVERIFY(scanner.RunScan(HostList(lines)));
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 10000);
        QCOMPARE(passes.size(), 1);
        QCOMPARE(finishedBefore, 0);
        const ScanPass& pass = passes.first();
        QCOMPARE(pass.beganUtc, began);
        QCOMPARE(pass.hostsQueried, hosts);
        QCOMPARE(pass.hostsQueried, counted);
        std::vector<quint32> asked = pass.queried;
        std::sort(asked.begin(), asked.end());
        QCOMPARE(asked, SortedNumbers(queried));
        QCOMPARE(qsizetype(pass.replies.size()), log.servers.size());
        QStringList answered;
        for (size_t i = 0; i < pass.replies.size(); ++i) {
            const ServerRecord& server = pass.replies[i].server;
            const ServerReply& shown = log.servers[qsizetype(i)];
            QCOMPARE(IPv4Text(server.address), shown.Address);
            QCOMPARE(server.address, ParseIPv4(shown.Address).value_or(0));
            QCOMPARE(shown.IPv4, server.address);
            QCOMPARE(server.name, QStringLiteral("Server ") + shown.Address);
            QCOMPARE(server.name, shown.ServerName);
            QCOMPARE(server.mode, shown.GameMode);
            QCOMPARE(server.level, shown.Level);
            QCOMPARE(server.players, shown.Players);
            QCOMPARE(server.maxPlayers, shown.MaxPlayers);
            QCOMPARE(pass.replies[i].pingMs, log.pings[qsizetype(i)]);
            answered << shown.Address;
        }
        answered.sort();
        QCOMPARE(answered, serving);
    }

    void reservedNamesNeverReachTheResolver_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("queried");  // a query went out (to 127.0.0.1)
        QTest::newRow("under .invalid") << "server1.invalid" << false;
        QTest::newRow("upper case, final dot") << "A.INVALID." << false;
        QTest::newRow("invalid itself") << "invalid" << false;
        QTest::newRow("under localhost") << "game.localhost" << true;
        QTest::newRow("under LOCALHOST, final dot") << "x.LOCALHOST." << true;
    }

    void reservedNamesNeverReachTheResolver() {
        QFETCH(QString, host);
        QFETCH(bool, queried);
        // Were the name asked for, the table would answer with a server.
        resolver_->Add(host, QStringLiteral("127.20.14.1"));
        auto scanner = MakeScanner(Timings(60s));
        PassLog log(*scanner);
        HostList hosts({host});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.handledLines, QStringList{host});
        QCOMPARE(resolver_->LookupCount(host), 0);
        if (!queried) {
            // Nothing went out, so nothing is awaited: the pass is over at once.
            QTRY_COMPARE(log.finished, 1);
        }
        QTest::qWait(50);
        QCOMPARE(resolver_->LookupCount(host), 0);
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
        auto scanner = MakeRealTimeScanner(Timings(600ms));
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
        auto scanner = MakeRealTimeScanner(Timings(100ms, 1000ms));
        PassLog log(*scanner);
        QList<ScanPass> passes;
        connect(scanner.get(), &Scanner::passCompleted, this,
                [&passes](const ScanPass& pass) { passes << pass; });
        HostList hosts({"127.20.9.1", "127.20.9.2"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.servers.size(), 0);
        QTRY_COMPARE(log.servers.size(), 1);
        // A late reply is shown, but the pass it came after was handed over without it.
        QCOMPARE(passes.size(), 1);
        QCOMPARE(passes.first().replies.size(), size_t(0));
        QCOMPARE(passes.first().queried.size(), size_t(2));
        QCOMPARE(log.servers.first().ServerName, QStringLiteral("Late"));
        QTRY_COMPARE(log.closed, 1);
        QVERIFY(!scanner->IsSocketOpen());
        // Every query it got (the first and its repeats) is answered after the socket closed.
        QTRY_VERIFY_WITH_TIMEOUT(tooLate.QueriesAnswered() >= 1, 5000);
        QTest::qWait(100);
        QCOMPARE(log.servers.size(), 1);
    }

    void aScanRequestedDuringAPassIsIgnored() {
        Serve(QStringLiteral("127.20.10.1"), QStringLiteral("A"));
        auto scanner = MakeRealTimeScanner(Timings(300ms));
        PassLog log(*scanner);
        HostList hosts({"127.20.10.1", "127.20.10.9"});
        QVERIFY(scanner->RunScan(hosts));
        HostList other({"", "x", "x"});
        QVERIFY(!scanner->RunScan(other));
        QCOMPARE(other.Lines(), (QStringList{"", "x", "x"}));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.started, 1);

        // Once the pass is over, a new one may start while the old socket still lingers.
        QVERIFY(scanner->IsSocketOpen());
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.finished, 2);
        QCOMPARE(log.servers.size(), 2);
    }

    void anEmptyListIsAPassThatEndsAtOnce() {
        auto scanner = MakeScanner(Timings(10s, 100ms));
        PassLog log(*scanner);
        QVERIFY(scanner->RunScan(HostList()));
        QCOMPARE(log.started, 1);
        QTRY_COMPARE(log.finished, 1);
        QVERIFY(log.servers.isEmpty());
        QTRY_COMPARE(log.closed, 1);
    }

    void closingTheSocketEndsARunningPassQuietly() {
        Serve(QStringLiteral("127.20.11.1"), QStringLiteral("A")).SetDelayMs(300);
        auto scanner = MakeScanner(Timings(5s));
        PassLog log(*scanner);
        int completed = 0;
        connect(scanner.get(), &Scanner::passCompleted, this, [&completed] { ++completed; });
        HostList hosts({"127.20.11.1"});
        QVERIFY(scanner->RunScan(hosts));
        QTRY_COMPARE(log.handledLines.size(), 1);
        scanner->CloseSocket();
        QVERIFY(!scanner->IsScanning());
        QVERIFY(!scanner->IsSocketOpen());
        QTest::qWait(500);
        QCOMPARE(log.servers.size(), 0);
        QCOMPARE(log.finished, 0);
        QCOMPARE(completed, 0);
        QCOMPARE(log.closed, 1);
    }

    // A second game is one more protocol value: the same engine and stand-in speak it.
    void anotherProtocolIsSpokenByTheSameEngine() {
        GameProtocol other = AirfixDogfighterProtocol();
        other.name = QStringLiteral("Test game");
        other.port = 19401;
        other.query = QByteArrayLiteral("WHO IS THERE");
        other.maxReplyBytes = 200;
        other.buildReply = [](const ReplyContent& content) {
            return QByteArrayLiteral("I AM ") + content.ServerName.toLatin1();
        };
        other.parseReply = [](QByteArrayView datagram, const QString& address,
                              quint16 port) -> std::optional<ServerReply> {
            if (!datagram.startsWith("I AM ")) {
                return std::nullopt;
            }
            ServerReply reply;
            reply.Address = address;
            reply.Port = port;
            reply.ServerName = QString::fromLatin1(datagram.sliced(5));
            return reply;
        };
        auto server = std::make_unique<ServerEmulator>();
        server->SetProtocol(other);
        server->SetContent({QStringLiteral("Other"), {}, {}, 0, 0});
        QVERIFY(server->Listen(QHostAddress(QStringLiteral("127.20.30.1"))));
        // The game's own stand-in on the usual port does not answer the other query.
        Serve(QStringLiteral("127.20.30.2"), QStringLiteral("Dogfighter"));

        auto scanner = MakeRealTimeScanner(Timings(300ms));
        scanner->SetProtocol(other);
        PassLog log(*scanner);
        QVERIFY(scanner->RunScan(HostList({"127.20.30.1", "127.20.30.2"})));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(log.Addresses(), QStringList{"127.20.30.1"});
        QCOMPARE(log.servers.first().ServerName, QStringLiteral("Other"));
        QCOMPARE(server->QueriesReceived(), server->QueriesAnswered());
    }

    // A pass that could send nothing at all says why, once, instead of looking like "no
    // servers". (Port 0 is refused by the system for every send.)
    void aPassThatCannotSendSaysSo_data() { AddDatagramPaths(); }

    void aPassThatCannotSendSaysSo() {
        QFETCH(bool, batched);
        GameProtocol unsendable = AirfixDogfighterProtocol();
        unsendable.port = 0;
        ScanTimings timings = Timings(200ms);
        timings.batchedDatagrams = batched;
        auto scanner = MakeRealTimeScanner(timings);
        scanner->SetProtocol(unsendable);
        PassLog log(*scanner);
        QStringList failures;
        connect(scanner.get(), &Scanner::socketFailed, this,
                [&failures](const QString& message) { failures << message; });
        int completed = 0;
        connect(scanner.get(), &Scanner::passCompleted, this, [&completed] { ++completed; });
        QStringList failedHosts;
        connect(scanner.get(), &Scanner::hostFailed, this,
                [&failedHosts](const QString& line, const QString& reason) {
                    QVERIFY2(reason.startsWith(QStringLiteral("the query could not be sent: ")),
                             qPrintable(reason));
                    failedHosts << line;
                });
        QVERIFY(scanner->RunScan(HostList({"127.20.31.1", "127.20.31.2"})));
        QTRY_COMPARE(log.finished, 1);
        // Each host is named once, in the list's order, and the pass once.
        QCOMPARE(failedHosts, QStringList({"127.20.31.1", "127.20.31.2"}));
        QCOMPARE(log.handledLines, QStringList({"127.20.31.1", "127.20.31.2"}));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(QStringLiteral(
                     "Quellin cannot send the query for Airfix Dogfighter servers: ")),
                 qPrintable(failures.first()));
        // It says nothing about who plays: no pass value is made of it.
        QCOMPARE(completed, 0);
    }

    void aPassThatSendsReportsNoSocketFailure() {
        auto scanner = MakeRealTimeScanner(Timings(200ms));
        PassLog log(*scanner);
        int failures = 0;
        connect(scanner.get(), &Scanner::socketFailed, this, [&failures] { ++failures; });
        QVERIFY(scanner->RunScan(HostList({"127.20.32.1"})));
        QTRY_COMPARE(log.finished, 1);
        QCOMPARE(failures, 0);
    }
};

QTEST_GUILESS_MAIN(TestScanner)
#include "tst_scanner.moc"

// The LAN search: which sources it believes (a pure rule, no traffic), which networks it finds,
// and searches against emulated servers on loopback addresses of their own (127.93.x.y), where a
// "network" names one emulator's address as the place its query goes.
#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>

#include "core/ipv4.h"
#include "scan/lansearch.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::vector<LanNetwork>)

namespace {

quint32 Address(const char* text) {
    return ParseIPv4(QString::fromLatin1(text)).value();
}

// "a.b.c.d/n": this machine's address on the network and its mask, with the network's broadcast
// address.
LanNetwork Network(const char* text) {
    const auto [address, prefix] = QHostAddress::parseSubnet(QString::fromLatin1(text));
    const quint32 netmask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    const quint32 own = ParseIPv4(QString::fromLatin1(text).section(u'/', 0, 0)).value();
    return {own, netmask, (address.toIPv4Address() & netmask) | ~netmask};
}

// A network of 127.93.0.0/24 whose query goes to `target`, where an emulator listens.
LanNetwork LoopbackNetwork(const char* target) {
    return {Address("127.93.0.1"), 0xFFFFFF00, Address(target)};
}

std::unique_ptr<ServerEmulator> Server(const char* address, const QString& name) {
    auto server = std::make_unique<ServerEmulator>();
    server->SetContent({name, QStringLiteral("Dogfight"), QStringLiteral("Canyon"), 2, 8});
    if (!server->Listen(QHostAddress(QString::fromLatin1(address)))) {
        qWarning("cannot listen on %s: %s", address, qPrintable(server->ErrorText()));
        return nullptr;
    }
    return server;
}

}  // namespace

class TestLanSearch : public QObject {
    Q_OBJECT

private slots:
    void believesOnlySourcesInsideItsNetworks_data() {
        QTest::addColumn<std::vector<LanNetwork>>("networks");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("believed");
        const std::vector<LanNetwork> home{Network("192.168.1.20/24")};
        const std::vector<LanNetwork> two{Network("192.168.1.20/24"), Network("10.1.2.3/8")};
        QTest::newRow("a host of the network") << home << "192.168.1.37" << true;
        QTest::newRow("the machine itself") << home << "192.168.1.20" << true;
        QTest::newRow("its first host") << home << "192.168.1.1" << true;
        QTest::newRow("its last host") << home << "192.168.1.254" << true;
        QTest::newRow("the next network") << home << "192.168.2.37" << false;
        QTest::newRow("the network before") << home << "192.168.0.255" << false;
        QTest::newRow("anywhere on the internet") << home << "203.0.113.7" << false;
        QTest::newRow("loopback") << home << "127.0.0.1" << false;
        QTest::newRow("the second of two networks") << two << "10.200.3.4" << true;
        QTest::newRow("neither of two networks") << two << "11.0.0.1" << false;
        QTest::newRow("a /16 at its edge")
            << std::vector<LanNetwork>{Network("172.16.5.5/16")} << "172.16.255.254" << true;
        QTest::newRow("past a /16")
            << std::vector<LanNetwork>{Network("172.16.5.5/16")} << "172.17.0.1" << false;
        QTest::newRow("inside a /30")
            << std::vector<LanNetwork>{Network("10.9.9.1/30")} << "10.9.9.2" << true;
        QTest::newRow("past a /30")
            << std::vector<LanNetwork>{Network("10.9.9.1/30")} << "10.9.9.5" << false;
        QTest::newRow("no network at all") << std::vector<LanNetwork>{} << "192.168.1.37" << false;
    }
    void believesOnlySourcesInsideItsNetworks() {
        QFETCH(std::vector<LanNetwork>, networks);
        QFETCH(QString, source);
        QFETCH(bool, believed);
        QCOMPARE(IsInsideNetworks(ParseIPv4(source).value(), networks), believed);
    }

    // Whatever the machine has, loopback is never searched, and each network's broadcast
    // address lies inside it, as its highest address.
    void theMachinesNetworksAreBroadcastNetworks() {
        for (const LanNetwork& network : BroadcastNetworks()) {
            QVERIFY2((network.address >> 24) != 127, qPrintable(IPv4Text(network.address)));
            QCOMPARE(network.broadcast & network.netmask, network.address & network.netmask);
            QCOMPARE(network.broadcast | network.netmask, ~quint32(0));
        }
    }

    void withoutANetworkTheSearchFails() {
        LanSearch search;
        search.SetNetworks({});
        QSignalSpy failed(&search, &LanSearch::failed);
        QSignalSpy finished(&search, &LanSearch::finished);
        QVERIFY(search.Start());
        QVERIFY(failed.wait());
        QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("no network")));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!search.IsRunning());
    }

    // Each server inside a searched network once, although it answers every query; one outside
    // the network, a reply too long to be one, and one that answers only the last query are
    // told apart.
    void eachServerInsideItsNetworkOnce() {
        auto inside = Server("127.93.0.9", QStringLiteral("Inside"));
        auto late = Server("127.93.0.11", QStringLiteral("Late"));
        auto tooLong = Server("127.93.0.10", QStringLiteral("Too long"));
        auto outside = Server("127.93.1.9", QStringLiteral("Outside"));
        QVERIFY(inside && late && tooLong && outside);
        tooLong->SetReply(QByteArray(kMaxReplySize + 1, 'x'));
        late->SetQueriesToIgnore(2);  // as if two datagrams had been lost

        LanSearch search;
        search.SetWait(1000ms);
        search.SetNetworks({LoopbackNetwork("127.93.0.9"), LoopbackNetwork("127.93.0.10"),
                            LoopbackNetwork("127.93.0.11"), LoopbackNetwork("127.93.1.9")});
        QSignalSpy found(&search, &LanSearch::serverFound);
        QSignalSpy finished(&search, &LanSearch::finished);
        QVERIFY(search.Start());
        QVERIFY(!search.Start());  // one search at a time
        QVERIFY(finished.wait(5000));
        QVERIFY(!search.IsRunning());

        const auto servers = finished.at(0).at(0).value<std::vector<PassReply>>();
        QStringList shown;
        for (const QList<QVariant>& arguments : found) {
            shown << arguments.at(0).value<ServerReply>().Address;
        }
        QStringList names;
        for (const PassReply& server : servers) {
            names << server.server.name;
            QVERIFY(shown.contains(IPv4Text(server.server.address)));
        }
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Inside"), QStringLiteral("Late")}));
        QCOMPARE(found.size(), 2);
        // The query went out three times; the server that answered each is listed once.
        QTRY_COMPARE(inside->QueriesReceived(), 3);
        QTRY_COMPARE(outside->QueriesReceived(), 3);
        QCOMPARE(late->QueriesAnswered(), 1);
    }

    // A second search lists what answers then, not what the first found.
    void aNewSearchStartsEmpty() {
        auto server = Server("127.93.0.20", QStringLiteral("Once"));
        QVERIFY(server);
        LanSearch search;
        search.SetWait(200ms);
        search.SetNetworks({LoopbackNetwork("127.93.0.20")});
        QSignalSpy finished(&search, &LanSearch::finished);
        QVERIFY(search.Start());
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(0).value<std::vector<PassReply>>().size(), size_t(1));
        server.reset();
        QVERIFY(search.Start());
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(1).at(0).value<std::vector<PassReply>>().size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestLanSearch)
#include "tst_lansearch.moc"

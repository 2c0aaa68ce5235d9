// The main program's start-up arguments without a window: "hide", the hosts of --add-host, and
// the requests that carry those hosts to a running Quellin.
#include <QTest>

#include "app/singleinstance.h"
#include "app/startupargs.h"

// Follows host addresses from the command line to the request bytes and back. HostsToAddAtStart
// sorts the --add-host values into accepted and rejected, AddHostRequests packs addresses into
// requests of limited size, and AddedHosts unpacks a request again. Both parsing ends are checked
// for dropping what is no address, and the hide decision is checked to be independent of the
// hosts.
class TestStartupArgs : public QObject {
    Q_OBJECT

private slots:
    void hostsToAdd_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("rejected");
        const QString zerv = QStringLiteral("zerv");
        QTest::newRow("none") << QStringList{zerv} << QStringList{} << QStringList{};
        QTest::newRow("hide only") << QStringList{zerv, "hide"} << QStringList{} << QStringList{};
        QTest::newRow("one") << QStringList{zerv, "--add-host", "192.168.1.7"}
                             << QStringList{"192.168.1.7"} << QStringList{};
        QTest::newRow("repeated, in order")
            << QStringList{zerv, "--add-host", "10.0.0.2", "--add-host", "10.0.0.1"}
            << QStringList{"10.0.0.2", "10.0.0.1"} << QStringList{};
        QTest::newRow("with =") << QStringList{zerv, "--add-host=10.0.0.3"}
                                << QStringList{"10.0.0.3"} << QStringList{};
        QTest::newRow("after hide") << QStringList{zerv, "hide", "--add-host", "10.0.0.4"}
                                    << QStringList{"10.0.0.4"} << QStringList{};
        // The second value has spaces around it, so it must be trimmed before it is compared with
        // the first; otherwise the list would hold the address twice or reject it.
        QTest::newRow("each once")
            << QStringList{zerv, "--add-host", "10.0.0.5", "--add-host", " 10.0.0.5 "}
            << QStringList{"10.0.0.5"} << QStringList{};
        QTest::newRow("a host name is refused") << QStringList{zerv, "--add-host", "example.org"}
                                                << QStringList{} << QStringList{"example.org"};
        QTest::newRow("a part above 255 is refused")
            << QStringList{zerv, "--add-host", "10.0.0.256"} << QStringList{}
            << QStringList{"10.0.0.256"};
        QTest::newRow("an address with a port is refused")
            << QStringList{zerv, "--add-host", "10.0.0.6:19400"} << QStringList{}
            << QStringList{"10.0.0.6:19400"};
        // This is a single argument with spaces inside. It is refused whole, so neither address in
        // it is picked out, and the rejected list keeps its full text.
        QTest::newRow("text that would be a second option is refused")
            << QStringList{zerv, "--add-host", "10.0.0.7 --add-host 10.0.0.8"} << QStringList{}
            << QStringList{"10.0.0.7 --add-host 10.0.0.8"};
        // A missing value is reported as one empty rejected entry, so the mistake is not silently
        // dropped.
        QTest::newRow("no value at the end")
            << QStringList{zerv, "--add-host"} << QStringList{} << QStringList{""};
        QTest::newRow("good and bad")
            << QStringList{zerv, "--add-host", "bad", "--add-host", "10.0.0.9"}
            << QStringList{"10.0.0.9"} << QStringList{"bad"};
        // Element 0 is skipped even when it reads like the option. The address after it is then a
        // plain argument, neither added nor rejected.
        QTest::newRow("the program's own name is not an option")
            << QStringList{"--add-host", "10.0.0.10"} << QStringList{} << QStringList{};
    }
    void hostsToAdd() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, rejected);
        const HostsToAdd hosts = HostsToAddAtStart(arguments);
        QCOMPARE(hosts.addresses, addresses);
        QCOMPARE(hosts.rejected, rejected);
    }

    // --add-host does not change whether the window shows.
    void addHostKeepsTheStartHiddenDecision() {
        const QStringList hidden{"zerv", "hide", "--add-host", "10.0.0.1"};
        // Both calls pass true as the second argument, so only the word hide can make the results
        // differ.
        QVERIFY(!ShowMainFormAtStart(hidden, true));
        QVERIFY(ShowMainFormAtStart({"zerv", "--add-host", "10.0.0.1"}, true));
    }

    void aRequestCarriesItsHosts() {
        const QList<QByteArray> requests =
            AddHostRequests({QStringLiteral("10.0.0.1"), QStringLiteral("192.168.100.200")},
                            SingleInstance::kMaxPayloadBytes);
        // The exact bytes matter: the word, then the addresses, each after a single space, which
        // is the form AddedHosts splits again.
        QCOMPARE(requests, (QList<QByteArray>{"add-host 10.0.0.1 192.168.100.200"}));
        QCOMPARE(AddedHosts(requests.constFirst()),
                 (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("192.168.100.200")}));
        // With no usable address the list of requests is empty, rather than holding a bare
        // "add-host".
        QVERIFY(AddHostRequests({}, SingleInstance::kMaxPayloadBytes).isEmpty());
        QVERIFY(
            AddHostRequests({QStringLiteral("not an address")}, SingleInstance::kMaxPayloadBytes)
                .isEmpty());
    }

    // However many hosts, every request fits one hand-over and together they carry them all.
    void manyHostsGoInSeveralRequests() {
        QStringList addresses;
        for (int i = 0; i < 100; ++i) {
            addresses << QStringLiteral("192.168.%1.%2").arg(i).arg(200 + i % 50);
        }
        const QList<QByteArray> requests =
            AddHostRequests(addresses, SingleInstance::kMaxPayloadBytes);
        // More than one request is needed here, or the splitting would go untested.
        QVERIFY(requests.size() > 1);
        QStringList carried;
        for (const QByteArray& request : requests) {
            QVERIFY2(request.size() <= SingleInstance::kMaxPayloadBytes, request.constData());
            carried += AddedHosts(request);
        }
        // Comparing whole lists catches an address lost, repeated, cut in two or reordered where
        // one request ends and the next begins.
        QCOMPARE(carried, addresses);
    }

    void otherRequestsNameNoHosts_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("the word alone") << QByteArray("add-host");
        QTest::newRow("another word") << QByteArray("select 10.0.0.1");
        QTest::newRow("letter case counts") << QByteArray("ADD-HOST 10.0.0.1");
        // An address without the leading word must not count as a host to add.
        QTest::newRow("a server window's request") << QByteArray("10.0.0.1");
        QTest::newRow("only names") << QByteArray("add-host example.org ../../etc");
    }
    void otherRequestsNameNoHosts() {
        QFETCH(QByteArray, request);
        QVERIFY(AddedHosts(request).isEmpty());
    }

    // A word that is no address is left out; the others stay.
    void aRequestKeepsOnlyAddresses() {
        QCOMPARE(AddedHosts("add-host 10.0.0.1 evil.example 10.0.0.300 10.0.0.2"),
                 (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    }
};

QTEST_GUILESS_MAIN(TestStartupArgs)
#include "tst_startupargs.moc"

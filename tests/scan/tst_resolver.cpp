// Which host texts are addresses as they stand, and where each host line is sent.
#include <QTest>

#include "scan/resolver.h"

// Checks two steps that settle where a host text leads without asking a resolver.
// LiteralDestination gives an address only for localhost in any letter case or a strict dotted
// quad, and otherwise returns nothing. RouteOf sorts a host into one of three kinds: a known
// address, no address at all, or a name to look up. It also judges names by their last label, so
// it settles names that LiteralDestination leaves open. Each table feeds the slot that shares its
// name.
class TestResolver : public QObject {
    Q_OBJECT

private slots:
    void literalDestination_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");  // empty: needs the resolver
        QTest::newRow("LOCALHOST") << "LOCALHOST"
                                   << "127.0.0.1";
        QTest::newRow("localhost") << "localhost"
                                   << "127.0.0.1";
        QTest::newRow("mixed case") << "LocalHost"
                                    << "127.0.0.1";
        QTest::newRow("dotted quad") << "192.0.2.7"
                                     << "192.0.2.7";
        // Some address parsers take a leading zero as octal, which would turn 010 into 8; here the
        // field has to read as 10.
        QTest::newRow("leading zeros are decimal") << "010.0.0.1"
                                                   << "10.0.0.1";
        QTest::newRow("many leading zeros") << "0001.002.003.0255"
                                            << "1.2.3.255";
        QTest::newRow("extremes") << "255.255.255.255"
                                  << "255.255.255.255";
        // All zeros is a valid result, distinct from no result: the optional must hold a value
        // here.
        QTest::newRow("zero") << "0.0.0.0"
                              << "0.0.0.0";
        QTest::newRow("field over 255") << "256.1.1.1"
                                        << "";
        QTest::newRow("three fields") << "1.2.3"
                                      << "";
        QTest::newRow("five fields") << "1.2.3.4.5"
                                     << "";
        QTest::newRow("trailing dot") << "1.2.3.4."
                                      << "";
        QTest::newRow("empty field") << "1..3.4"
                                     << "";
        QTest::newRow("leading dot") << ".1.2.3"
                                     << "";
        QTest::newRow("only dots") << "..."
                                   << "";
        QTest::newRow("trailing space") << "1.2.3.4 "
                                        << "";
        QTest::newRow("sign") << "+1.2.3.4"
                              << "";
        QTest::newRow("hex field") << "0x7f.0.0.1"
                                   << "";
        // U+FF11 is a full-width digit one, which Unicode-aware digit tests accept, so only the
        // characters 0 to 9 may count as digits.
        QTest::newRow("non-ASCII digit") << QStringLiteral("\uff11.2.3.4") << "";
        QTest::newRow("localhost with dot") << "localhost."
                                            << "";
        QTest::newRow("name") << "example.invalid"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void literalDestination() {
        QFETCH(QString, host);
        QFETCH(QString, address);
        const auto destination = LiteralDestination(host);
        // An empty address column stands for no result, so whether there is a value is compared
        // first and the text only when there is one.
        QCOMPARE(destination.has_value(), !address.isEmpty());
        if (destination) {
            QCOMPARE(destination->toString(), address);
        }
    }

    void routeOf_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("address");  // for an address
        const int address = int(HostRoute::Kind::Address);
        const int none = int(HostRoute::Kind::NoAddress);
        const int lookUp = int(HostRoute::Kind::LookUp);
        QTest::newRow("dotted quad") << "192.0.2.7" << address << "192.0.2.7";
        QTest::newRow("localhost") << "LocalHost" << address << "127.0.0.1";
        QTest::newRow("under localhost") << "game.localhost" << address << "127.0.0.1";
        QTest::newRow("under LOCALHOST, final dot") << "a.b.LOCALHOST." << address << "127.0.0.1";
        // The .invalid ending is reserved for names that never resolve, so such a host gets no
        // address and needs no lookup. Letter case and one final dot make no difference.
        QTest::newRow("under .invalid") << "server1.invalid" << none << "";
        QTest::newRow("under .INVALID, final dot") << "A.INVALID." << none << "";
        QTest::newRow("invalid itself") << "invalid" << none << "";
        QTest::newRow("invalid inside a name") << "invalid.example" << lookUp << "";
        QTest::newRow("localhost inside a name") << "localhost.example" << lookUp << "";
        // The ending has to be a whole label: "game.localhost" matches because a dot comes before
        // it, but "notlocalhost" merely ends in the same letters and is looked up like any other
        // name.
        QTest::newRow("ends like localhost") << "notlocalhost" << lookUp << "";
        QTest::newRow("ends like invalid") << "notinvalid" << lookUp << "";
        QTest::newRow("ordinary name") << "games.example" << lookUp << "";
    }

    void routeOf() {
        QFETCH(QString, host);
        QFETCH(int, kind);
        QFETCH(QString, address);
        const HostRoute route = RouteOf(host);
        QCOMPARE(int(route.kind), kind);
        // The address is compared only for this kind; rows of the other two leave the column
        // empty.
        if (route.kind == HostRoute::Kind::Address) {
            QCOMPARE(route.address.toString(), address);
        }
    }
};

QTEST_APPLESS_MAIN(TestResolver)
#include "tst_resolver.moc"

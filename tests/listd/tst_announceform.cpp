// The body of POST /announce: what is an announcement and what is not.
#include <QTest>

#include "core/ipv4.h"
#include "listd/announceform.h"

// ParseAnnounceForm returns either an AnnouncedHost or an AnnounceFormError. The tables are
// divided by outcome: a host given as address or name, an empty host that stands for the sender,
// and a refusal with its exact reason. A changed reason text therefore breaks rows here.
class TestAnnounceForm : public QObject {
    Q_OBJECT

private slots:
    void hosts_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("address");  // empty for a name
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("port");
        QTest::newRow("address") << QByteArray("host=203.0.113.7") << "203.0.113.7"
                                 << "" << 19400;
        // The escape is decoded before the host is split from its port, so %3A works like a plain
        // colon.
        QTest::newRow("address and port") << QByteArray("host=203.0.113.7%3A19401") << "203.0.113.7"
                                          << "" << 19401;
        QTest::newRow("plain colon") << QByteArray("host=203.0.113.7:7") << "203.0.113.7"
                                     << "" << 7;
        // Names come out in lower case, and a missing port becomes 19400.
        QTest::newRow("name") << QByteArray("host=Game.Example.ORG") << ""
                              << "game.example.org" << 19400;
        QTest::newRow("name and port") << QByteArray("host=a-b.example:2000") << ""
                                       << "a-b.example" << 2000;
        // Other fields are passed over, even one without "=".
        QTest::newRow("other fields") << QByteArray("x=1&host=a-b.example&y") << ""
                                      << "a-b.example" << 19400;
        // 010 is read as decimal 10, not as octal 8.
        QTest::newRow("leading zeros are decimal") << QByteArray("host=010.0.0.1") << "10.0.0.1"
                                                   << "" << 19400;
    }

    void hosts() {
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(int, port);
        const auto parsed = ParseAnnounceForm(body);
        // QVERIFY leaves the test function on failure, so the std::get below is not reached with
        // the wrong alternative, where it would throw.
        QVERIFY(std::holds_alternative<AnnouncedHost>(parsed));
        const AnnouncedHost& host = std::get<AnnouncedHost>(parsed);
        // A missing IPv4 becomes an empty string to match the table, where a row fills either the
        // address or the name.
        QCOMPARE(host.IPv4 ? IPv4Text(*host.IPv4) : QString(), address);
        QCOMPARE(host.Name, name);
        QCOMPARE(host.Port, port);
        QVERIFY(!host.Sender);
    }

    // The field has to be there, though empty; a body without it is refused as "no host field".
    void anEmptyHostIsTheSender_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray("host=");
        QTest::newRow("bare") << QByteArray("host");
        QTest::newRow("among others") << QByteArray("a=b&host=&c");
    }

    void anEmptyHostIsTheSender() {
        QFETCH(QByteArray, body);
        const auto parsed = ParseAnnounceForm(body);
        QVERIFY(std::holds_alternative<AnnouncedHost>(parsed));
        const AnnouncedHost& host = std::get<AnnouncedHost>(parsed);
        QVERIFY(host.Sender);
        QVERIFY(!host.IPv4);
        QVERIFY(host.Name.isEmpty());
        QCOMPARE(host.Port, 19400);
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty body") << QByteArray() << "no host field";
        // The field name has to match whole; "hostname" does not count as "host".
        QTest::newRow("no host") << QByteArray("hostname=a.example") << "no host field";
        QTest::newRow("two hosts")
            << QByteArray("host=a.example&host=b.example") << "more than one host field";
        // An escape needs two hexadecimal digits: here the body ends after one, and in the next
        // row "g" is not one.
        QTest::newRow("cut escape") << QByteArray("host=a%4") << "broken escape in the host field";
        QTest::newRow("bad escape") << QByteArray("host=a%g1") << "broken escape in the host field";
        QTest::newRow("port 0") << QByteArray("host=a.example:0") << "not a port from 1 to 65535";
        QTest::newRow("port too big")
            << QByteArray("host=a.example:65536") << "not a port from 1 to 65535";
        // The second colon is reported as a bad port: "1:2" is not a number.
        QTest::newRow("two colons")
            << QByteArray("host=a.example:1:2") << "not a port from 1 to 65535";
        // In a form body "+" stands for a space, which no host name may hold.
        QTest::newRow("space") << QByteArray("host=a+example")
                               << "not an IPv4 address or host name";
        // Names are checked after decoding, so escaped control characters are caught here too.
        QTest::newRow("CR LF") << QByteArray("host=a%0D%0Ab") << "not an IPv4 address or host name";
        QTest::newRow("NUL") << QByteArray("host=a%00b") << "not an IPv4 address or host name";
        QTest::newRow("markup") << QByteArray("host=%3Cscript%3E")
                                << "not an IPv4 address or host name";
        // This decodes to "[::1]", and its colons bring up the port reason before the brackets are
        // judged as a name.
        QTest::newRow("IPv6") << QByteArray("host=%5B::1%5D") << "not a port from 1 to 65535";
        QTest::newRow("hyphen first")
            << QByteArray("host=-a.example") << "not an IPv4 address or host name";
        QTest::newRow("empty label")
            << QByteArray("host=a..example") << "not an IPv4 address or host name";
        QTest::newRow("trailing dot")
            << QByteArray("host=a.example.") << "not an IPv4 address or host name";
        QTest::newRow("digits only")
            << QByteArray("host=1.2.3") << "not an IPv4 address or host name";
        QTest::newRow("bad address")
            << QByteArray("host=1.2.3.256") << "not an IPv4 address or host name";
        // A DNS label holds at most 63 characters, so 64 is the first length refused.
        QTest::newRow("long label") << "host=" + QByteArray(64, 'a') + ".example"
                                    << "not an IPv4 address or host name";
        // This is also too long for a label, but the length of the whole field is reported first.
        QTest::newRow("too long") << "host=" + QByteArray(300, 'a') << "host field too long";
        // The escape decodes to the single byte E9, which is outside ASCII.
        QTest::newRow("Latin-1") << QByteArray("host=caf%E9.example")
                                 << "not an IPv4 address or host name";
    }

    void refusals() {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const auto parsed = ParseAnnounceForm(body);
        QVERIFY(std::holds_alternative<AnnounceFormError>(parsed));
        QCOMPARE(std::get<AnnounceFormError>(parsed).Reason, reason);
    }
};

QTEST_GUILESS_MAIN(TestAnnounceForm)
#include "tst_announceform.moc"

// Which addresses the list server refuses, with and without loopback, and the blocklist.
#include <QTest>

#include "core/ipv4.h"
#include "listd/addresspolicy.h"

// Checks the policy's verdict on single addresses, the syntax of blocklist ranges, and how a bad
// entry is reported. The refusal rows all run against the one blocklist built in refusal(), so
// changing that list can change what a row has to expect.
class TestAddressPolicy : public QObject {
    Q_OBJECT

private slots:
    void refusal_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowLoopback");
        QTest::addColumn<QString>("reason");
        // An empty reason means that the address is taken.
        const QString ok;
        const QString loopback = QStringLiteral("loopback address");
        const QString privateRange = QStringLiteral("private address");
        const QString reserved = QStringLiteral("reserved address");
        const QString blocked = QStringLiteral("blocked address");
        QTest::newRow("public") << "203.1.113.7" << false << ok;
        QTest::newRow("loopback") << "127.0.0.1" << false << loopback;
        QTest::newRow("loopback allowed") << "127.44.0.1" << true << ok;
        QTest::newRow("loopback's edge") << "127.255.255.255" << true << ok;
        // Allowing loopback opens 127.x.x.x only: private, reserved and blocked addresses in the
        // rows with true are still refused.
        QTest::newRow("10/8") << "10.200.0.1" << true << privateRange;
        // A /12 fixes the upper four bits of the second byte: 31 & 240 is 16, so this is the last
        // address inside, while 32 & 240 is 32 and falls outside.
        QTest::newRow("172.16/12") << "172.31.255.255" << true << privateRange;
        QTest::newRow("beside 172.16/12") << "172.32.0.1" << false << ok;
        QTest::newRow("192.168/16") << "192.168.0.1" << true << privateRange;
        QTest::newRow("shared") << "100.64.0.1" << false << privateRange;
        QTest::newRow("beside shared") << "100.128.0.1" << false << ok;
        QTest::newRow("link-local") << "169.254.10.10" << false << privateRange;
        QTest::newRow("this network") << "0.1.2.3" << false << reserved;
        QTest::newRow("documentation") << "198.51.100.1" << false << reserved;
        // The benchmarking range is a /15, so it covers 198.19 as well as 198.18.
        QTest::newRow("benchmarking") << "198.19.0.1" << false << reserved;
        QTest::newRow("multicast") << "239.1.1.1" << false << reserved;
        QTest::newRow("broadcast") << "255.255.255.255" << true << reserved;
        QTest::newRow("blocked address") << "8.8.8.8" << false << blocked;
        QTest::newRow("blocked range") << "9.1.200.3" << false << blocked;
        QTest::newRow("beside the range") << "9.2.0.1" << false << ok;
        QTest::newRow("blocked loopback") << "127.9.9.9" << true << blocked;
    }

    void refusal() {
        QFETCH(QString, address);
        QFETCH(bool, allowLoopback);
        QFETCH(QString, reason);
        QStringList problems;
        const AddressPolicy policy({QStringLiteral("8.8.8.8"), QStringLiteral("9.1.0.0/16"),
                                    QStringLiteral("127.9.0.0/16")},
                                   allowLoopback, problems);
        // An entry that failed to parse would make the "blocked" rows fail for the wrong reason,
        // so this is checked first.
        QVERIFY(problems.isEmpty());
        // The parse result is dereferenced unchecked, so each row must hold a valid IPv4 address.
        QCOMPARE(policy.RefusalOf(*ParseIPv4(address)), reason);
    }

    void ranges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("address") << "1.2.3.4" << true;
        QTest::newRow("range") << "10.0.0.0/8" << true;
        QTest::newRow("everything") << "0.0.0.0/0" << true;
        QTest::newRow("host bits set") << "10.0.0.1/8" << false;
        QTest::newRow("33 bits") << "1.2.3.4/33" << false;
        // The sign alone spoils it, since 32 itself would be in range.
        QTest::newRow("signed") << "1.2.3.4/+32" << false;
        QTest::newRow("empty bits") << "1.2.3.4/" << false;
        QTest::newRow("name") << "example.org" << false;
        QTest::newRow("IPv6") << "::1" << false;
    }

    void ranges() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ParseAddressRange(text).has_value(), valid);
    }

    // A bad entry is reported with its own text and skipped; the good entry beside it still
    // blocks.
    void aBadBlocklistEntryIsAProblem() {
        QStringList problems;
        const AddressPolicy policy({QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3.0/33")}, false,
                                   problems);
        QCOMPARE(problems,
                 QStringList{QStringLiteral("blocklist: not an address or range: 1.2.3.0/33")});
        QCOMPARE(policy.RefusalOf(*ParseIPv4(QStringLiteral("1.2.3.4"))),
                 QStringLiteral("blocked address"));
    }
};

QTEST_GUILESS_MAIN(TestAddressPolicy)
#include "tst_addresspolicy.moc"

// The addresses seen since the program started: each is new exactly once.
#include <QTest>

#include "scan/knownservers.h"

class TestKnownServers : public QObject {
    Q_OBJECT

private slots:
    void newOncePerAddress() {
        KnownServers known;
        QVERIFY(!known.Contains(0x0A000005));
        QVERIFY(known.RememberIfNew(0x0A000005));
        QVERIFY(!known.RememberIfNew(0x0A000005));
        QVERIFY(known.RememberIfNew(0x0A000006));
        QVERIFY(known.Contains(0x0A000005));
        QVERIFY(!known.Contains(0x0A000007));
        QCOMPARE(known.Count(), 2);
    }

    // Each number is its own server, in host byte order: neighbours, the same bytes in the other
    // order and the ends of the range are all told apart.
    void addressesAreTheirNumber_data() {
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("same address") << quint32(0x0A000005) << quint32(0x0A000005) << true;
        QTest::newRow("neighbours") << quint32(0x0A000005) << quint32(0x0A000006) << false;
        QTest::newRow("byte order") << quint32(0x0A000005) << quint32(0x0500000A) << false;
        QTest::newRow("zero and all ones") << quint32(0) << quint32(0xFFFFFFFF) << false;
        QTest::newRow("zero") << quint32(0) << quint32(0) << true;
    }

    void addressesAreTheirNumber() {
        QFETCH(quint32, first);
        QFETCH(quint32, second);
        QFETCH(bool, same);
        KnownServers known;
        QVERIFY(known.RememberIfNew(first));
        QCOMPARE(known.Contains(second), same);
        QCOMPARE(known.RememberIfNew(second), !same);
        QCOMPARE(known.Count(), same ? 1 : 2);
        QVERIFY(!known.RememberIfNew(first));
        QVERIFY(known.Contains(second));
    }
};

QTEST_APPLESS_MAIN(TestKnownServers)
#include "tst_knownservers.moc"

// The addresses seen since the program started: each is new exactly once.
#include <QTest>

#include "scan/knownservers.h"

class TestKnownServers : public QObject {
    Q_OBJECT

private slots:
    void newOncePerAddress() {
        KnownServers known;
        QVERIFY(!known.Contains(QStringLiteral("10.0.0.5")));
        QVERIFY(known.RememberIfNew(QStringLiteral("10.0.0.5")));
        QVERIFY(!known.RememberIfNew(QStringLiteral("10.0.0.5")));
        QVERIFY(known.RememberIfNew(QStringLiteral("10.0.0.6")));
        QVERIFY(known.Contains(QStringLiteral("10.0.0.5")));
        QCOMPARE(known.Count(), 2);
    }

    void letterCaseDoesNotMatter() {
        KnownServers known;
        QVERIFY(known.RememberIfNew(QStringLiteral("Host.Example")));
        QVERIFY(!known.RememberIfNew(QStringLiteral("host.example")));
        QVERIFY(known.Contains(QStringLiteral("HOST.EXAMPLE")));
    }

    // Dotted-decimal addresses are kept as numbers; a text that reads as the same number but is
    // written otherwise is still another address, as it always was.
    void addressesAreTheirText_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("same address") << "127.50.0.1"
                                      << "127.50.0.1" << true;
        QTest::newRow("neighbours") << "127.50.0.1"
                                    << "127.50.0.2" << false;
        QTest::newRow("three-digit parts") << "255.255.255.255"
                                           << "255.255.255.255" << true;
        QTest::newRow("leading zero") << "10.0.0.5"
                                      << "010.0.0.5" << false;
        QTest::newRow("leading zeros both") << "10.0.0.05"
                                            << "10.0.0.05" << true;
        QTest::newRow("zero parts") << "0.0.0.0"
                                    << "00.0.0.0" << false;
        QTest::newRow("a name and an address") << "10.0.0.5"
                                               << "10.0.0.5.example" << false;
    }

    void addressesAreTheirText() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        KnownServers known;
        QVERIFY(known.RememberIfNew(first));
        QCOMPARE(known.Contains(second), same);
        QCOMPARE(known.RememberIfNew(second), !same);
        QCOMPARE(known.Count(), same ? 1 : 2);
        QVERIFY(!known.RememberIfNew(first));
    }

    // The scanner names a server by its number; the number and its dotted-decimal text are one
    // server, whichever came first.
    void aNumberIsItsDottedText_data() {
        QTest::addColumn<quint32>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("same");
        QTest::newRow("same address") << quint32(0x0A000005) << "10.0.0.5" << true;
        QTest::newRow("neighbour") << quint32(0x0A000005) << "10.0.0.6" << false;
        QTest::newRow("byte order") << quint32(0x0500000A) << "10.0.0.5" << false;
        QTest::newRow("zero") << quint32(0) << "0.0.0.0" << true;
        QTest::newRow("all ones") << quint32(0xFFFFFFFF) << "255.255.255.255" << true;
        QTest::newRow("leading zero") << quint32(0x0A000005) << "010.0.0.5" << false;
        QTest::newRow("a name") << quint32(0x0A000005) << "10.0.0.5.example" << false;
    }

    void aNumberIsItsDottedText() {
        QFETCH(quint32, number);
        QFETCH(QString, text);
        QFETCH(bool, same);
        {
            KnownServers known;
            QVERIFY(!known.Contains(number));
            QVERIFY(known.RememberIfNew(number));
            QVERIFY(!known.RememberIfNew(number));
            QVERIFY(known.Contains(number));
            QCOMPARE(known.Contains(text), same);
            QCOMPARE(known.RememberIfNew(text), !same);
            QCOMPARE(known.Count(), same ? 1 : 2);
        }
        {
            KnownServers known;
            QVERIFY(known.RememberIfNew(text));
            QCOMPARE(known.Contains(number), same);
            QCOMPARE(known.RememberIfNew(number), !same);
            QCOMPARE(known.Count(), same ? 1 : 2);
        }
    }
};

QTEST_APPLESS_MAIN(TestKnownServers)
#include "tst_knownservers.moc"

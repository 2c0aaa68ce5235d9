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
};

QTEST_APPLESS_MAIN(TestKnownServers)
#include "tst_knownservers.moc"

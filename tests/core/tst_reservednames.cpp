// Reserved names that are answered without a name server.
#include <QTest>

#include "core/reservednames.h"

// Puts each host name of one table to two separate questions: whether it is invalid or lies below
// it, and whether it lies below localhost. Letter case and one final dot make no difference to
// either answer.
class TestReservedNames : public QObject {
    Q_OBJECT

private slots:
    void names_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("neverResolved");
        QTest::addColumn<bool>("localhostSubdomain");

        QTest::newRow("the placeholder") << "server1.invalid" << true << false;
        QTest::newRow("capitals and final dot") << "A.B.INVALID." << true << false;
        QTest::newRow("the domain itself") << "invalid" << true << false;
        // Whole labels are compared, so ending in the same letters without a dot before them is
        // not enough.
        QTest::newRow("only a look-alike") << "notinvalid" << false << false;
        QTest::newRow("inside, not at the end") << "invalid.example.org" << false << false;
        QTest::newRow("an ordinary name") << "dogfight.example.net" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("a dot alone") << "." << false << false;
        QTest::newRow("under localhost") << "game.LocalHost." << false << true;
        // The bare name is not a subdomain, so both answers are false.
        QTest::newRow("localhost itself") << "localhost" << false << false;
        QTest::newRow("look-alike of localhost") << "mylocalhost" << false << false;
    }

    void names() {
        QFETCH(QString, host);
        QFETCH(bool, neverResolved);
        QFETCH(bool, localhostSubdomain);
        QCOMPARE(IsNeverResolvedName(host), neverResolved);
        QCOMPARE(IsLocalhostSubdomain(host), localhostSubdomain);
    }
};

QTEST_MAIN(TestReservedNames)
#include "tst_reservednames.moc"

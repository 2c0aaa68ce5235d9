// Whether an Accept-Encoding header takes gzip: codings, weights, "*", and broken lists.
#include <QTest>

#include "listd/acceptencoding.h"

// QtTest calls acceptsGzip once for each row of acceptsGzip_data. A row pairs a raw header value
// with the one answer expected, so a new case needs only a new row.
class TestAcceptEncoding : public QObject {
    Q_OBJECT

private slots:
    void acceptsGzip_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("gzip") << QByteArray("gzip") << true;
        QTest::newRow("capitals") << QByteArray("GZip") << true;
        QTest::newRow("old name") << QByteArray("x-gzip") << true;
        QTest::newRow("in a list") << QByteArray("deflate, gzip, br") << true;
        QTest::newRow("spaces and tabs") << QByteArray(" deflate ,\tgzip ; q=0.5 ") << true;
        QTest::newRow("q=0") << QByteArray("gzip;q=0") << false;
        QTest::newRow("q=0.000") << QByteArray("gzip;q=0.000") << false;
        QTest::newRow("Q=0") << QByteArray("gzip;Q=0") << false;
        // The smallest weight that three decimals can express still accepts; only a weight of zero
        // refuses.
        QTest::newRow("q=0.001") << QByteArray("gzip;q=0.001") << true;
        QTest::newRow("q=1.000") << QByteArray("gzip;q=1.000") << true;
        QTest::newRow("other parameter") << QByteArray("gzip;level=9") << true;
        QTest::newRow("only others") << QByteArray("deflate, br, identity") << false;
        QTest::newRow("a longer name") << QByteArray("gzipped") << false;
        QTest::newRow("any") << QByteArray("*") << true;
        QTest::newRow("any refused") << QByteArray("*;q=0") << false;
        // An element naming gzip outranks "*", whichever comes first; the next row shows the same
        // with the answers swapped.
        QTest::newRow("gzip refused, any taken") << QByteArray("*, gzip;q=0") << false;
        QTest::newRow("gzip taken, any refused") << QByteArray("gzip, *;q=0") << true;
        // When gzip is named twice, the refusal wins.
        QTest::newRow("named twice, once refused") << QByteArray("gzip, gzip;q=0") << false;
        QTest::newRow("two lines joined") << QByteArray("identity,gzip") << true;
        QTest::newRow("empty elements") << QByteArray(",, ,gzip,") << true;
        // A malformed weight makes its element count for nothing rather than falling back to 1.
        // This holds even for 0.5000, whose value is in range but which has one decimal too many.
        QTest::newRow("q above 1") << QByteArray("gzip;q=2") << false;
        QTest::newRow("q 1.5") << QByteArray("gzip;q=1.5") << false;
        QTest::newRow("q four decimals") << QByteArray("gzip;q=0.5000") << false;
        QTest::newRow("q negative") << QByteArray("gzip;q=-1") << false;
        QTest::newRow("q empty") << QByteArray("gzip;q=") << false;
        QTest::newRow("q letters") << QByteArray("gzip;q=abc") << false;
        QTest::newRow("parameter without value") << QByteArray("gzip;q") << false;
        // Only the broken element is dropped; the rest of the list is still read.
        QTest::newRow("broken element, good one") << QByteArray("gzip;q=x, x-gzip") << true;
        // ",gzip" is 5 bytes, so this header is 5 over the limit and is refused although it names
        // gzip. The next row takes 5 spaces off and lands exactly on the limit, which is still
        // accepted.
        QTest::newRow("too long") << QByteArray(kMaxAcceptEncodingBytes, ' ') + ",gzip" << false;
        QTest::newRow("at the limit")
            << QByteArray(kMaxAcceptEncodingBytes - 5, ' ') + ",gzip" << true;
    }

    void acceptsGzip() {
        QFETCH(QByteArray, header);
        QFETCH(bool, gzip);
        QCOMPARE(AcceptsGzip(header), gzip);
    }
};

QTEST_GUILESS_MAIN(TestAcceptEncoding)
#include "tst_acceptencoding.moc"

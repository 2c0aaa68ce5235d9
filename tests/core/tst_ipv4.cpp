// IPv4 addresses between their number and their dotted-decimal text.
#include <QHostAddress>
#include <QTest>

#include "core/ipv4.h"

// Reads dotted text into a 32-bit number whose highest byte is the first part, and writes such
// numbers back as text. Two tables feed ParseIPv4, one under its default digit rule and one under
// AnyLeadingZeros, so 0001.2.3.4 is refused in the first and accepted in the second. The last slot
// joins both directions.
class TestIPv4 : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("address");
        // 192 is 0xC0, and 0, 2 and 7 fill the lower bytes in that order.
        QTest::newRow("dotted quad") << "192.0.2.7" << true << quint32(0xC0000207);
        QTest::newRow("extremes") << "255.255.255.255" << true << quint32(0xFFFFFFFF);
        QTest::newRow("zero") << "0.0.0.0" << true << quint32(0);
        // Leading zeros are fine while a part has at most three digits; the next row goes one
        // beyond.
        QTest::newRow("three digits with zeros")
            << "001.002.003.004" << true << quint32(0x01020304);
        QTest::newRow("four digits") << "0001.2.3.4" << false << quint32(0);
        QTest::newRow("part over 255") << "256.1.1.1" << false << quint32(0);
        QTest::newRow("last part over 255") << "1.1.1.256" << false << quint32(0);
        QTest::newRow("three parts") << "1.2.3" << false << quint32(0);
        QTest::newRow("five parts") << "1.2.3.4.5" << false << quint32(0);
        QTest::newRow("empty part") << "1..3.4" << false << quint32(0);
        QTest::newRow("leading dot") << ".1.2.3" << false << quint32(0);
        QTest::newRow("trailing dot") << "1.2.3.4." << false << quint32(0);
        QTest::newRow("space") << "1.2.3.4 " << false << quint32(0);
        QTest::newRow("sign") << "+1.2.3.4" << false << quint32(0);
        // U+FF11 is the fullwidth digit one, which Unicode-aware digit checks accept. Only ASCII
        // digits count here.
        QTest::newRow("non-ASCII digit") << QStringLiteral("\uff11.2.3.4") << false << quint32(0);
        QTest::newRow("name") << "localhost" << false << quint32(0);
        QTest::newRow("empty") << "" << false << quint32(0);
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, address);
        const std::optional<quint32> parsed = ParseIPv4(text);
        QCOMPARE(parsed.has_value(), valid);
        // Refused rows carry 0 only as a filler, and reading an empty optional would be undefined.
        if (valid) {
            QCOMPARE(*parsed, address);
        }
    }

    // A host line may pad its parts with leading zeros; everything else is read as strictly.
    void paddedParts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("address");
        QTest::newRow("four digits") << "0001.2.3.4" << true << quint32(0x01020304);
        // 0255 is read as decimal 255, which is 0xFF; taken as octal it would be 173.
        QTest::newRow("many zeros") << "0001.002.003.0255" << true << quint32(0x010203FF);
        // The extra zeros lift only the limit on digits, not the one on the value.
        QTest::newRow("padded over 255") << "0256.1.1.1" << false << quint32(0);
        QTest::newRow("three parts") << "001.2.3" << false << quint32(0);
        QTest::newRow("empty part") << "001..3.4" << false << quint32(0);
    }

    void paddedParts() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, address);
        const std::optional<quint32> parsed = ParseIPv4(text, IPv4Digits::AnyLeadingZeros);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(*parsed, address);
        }
    }

    // The text is QHostAddress's, and reads back as the same number.
    void textRoundTrips() {
        for (const quint32 address : {0u, 1u, 0x7F000001u, 0x0A09630Bu, 0xC0A86401u, 0xFFFFFFFFu,
                                      0x64646464u, 0x0A141E28u}) {
            QCOMPARE(IPv4Text(address), QHostAddress(address).toString());
            QCOMPARE(ParseIPv4(IPv4Text(address)), std::optional<quint32>(address));
        }
    }
};

QTEST_APPLESS_MAIN(TestIPv4)
#include "tst_ipv4.moc"

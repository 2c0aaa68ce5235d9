// The version body as an integer, and when it is newer.
#include <QTest>

#include "core/displaytext.h"
#include "sources/version.h"
#include "tests/support/errormessage.h"

// Pins down how a program version becomes one integer, how a downloaded body is read as such an
// integer, and when that integer counts as newer than the running build. Qt Test calls a _data
// slot first and then the slot of the same name once per row. Accepted bodies go through valid(),
// refused ones through invalid() and longInvalid(), which compare the full error text. The slots
// share no state, so their order does not matter.
class TestVersion : public QObject {
    Q_OBJECT

private slots:
    void programVersionNumber_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<qint32>("number");

        QTest::newRow("1.0.3") << 1 << 0 << 3 << 103;
        QTest::newRow("1.0.0") << 1 << 0 << 0 << 100;
        QTest::newRow("1.2.9") << 1 << 2 << 9 << 129;
        QTest::newRow("2.0.0") << 2 << 0 << 0 << 200;
        // The parts weigh 100, 10 and 1, so a two-digit major only widens the number: 10 * 100 + 9
        // * 10 + 9 = 1099. By the same weights 1.0.10 would give 110, the number of 1.1.0, so
        // minor and patch stay at one digit here.
        QTest::newRow("10.9.9") << 10 << 9 << 9 << 1099;
    }

    void programVersionNumber() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(qint32, number);
        QCOMPARE(ProgramVersionNumber(major, minor, patch), number);
    }

    // ProgramVersion is the number of the version the build was made with, as its text reads.
    void programVersionFromProject() {
        const QStringList parts = QString::fromLatin1(kProgramVersionText).split(u'.');
        QCOMPARE(parts.size(), 3);
        // toInt() gives 0 for text that is not a number, so a part such as "3-beta" would fail the
        // comparison with a patch of 3.
        const QList<int> numbers{parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(numbers,
                 (QList<int>{kProgramVersionMajor, kProgramVersionMinor, kProgramVersionPatch}));
        QCOMPARE(ProgramVersion, ProgramVersionNumber(numbers[0], numbers[1], numbers[2]));
    }

    void newVersionMessage() {
        QCOMPARE(NewVersionMessage(),
                 QStringLiteral("A new version is avaible. Visit the forum for more details."));
    }

    void valid_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint32>("value");
        QTest::addColumn<bool>("newer");

        QTest::newRow("103") << QByteArray("103") << 103 << false;
        // The newer column is fixed against a build number of 103: 103 itself is not newer, 104
        // is. Raising the program's version means going over these rows again.
        QTest::newRow("104") << QByteArray("104") << 104 << true;
        QTest::newRow("leading spaces") << QByteArray("  104") << 104 << true;
        QTest::newRow("plus") << QByteArray("+104") << 104 << true;
        QTest::newRow("spaces then plus") << QByteArray("   +104") << 104 << true;
        QTest::newRow("0x68") << QByteArray("0x68") << 104 << true;
        QTest::newRow("$68") << QByteArray("$68") << 104 << true;
        QTest::newRow("x68") << QByteArray("x68") << 104 << true;
        QTest::newRow("X68") << QByteArray("X68") << 104 << true;
        QTest::newRow("hex letters either case") << QByteArray("$aF") << 175 << true;
        QTest::newRow("102") << QByteArray("102") << 102 << false;
        QTest::newRow("zero") << QByteArray("0") << 0 << false;
        QTest::newRow("minus zero") << QByteArray("-0") << 0 << false;
        QTest::newRow("negative") << QByteArray("-104") << -104 << false;
        QTest::newRow("leading zeros") << QByteArray("000104") << 104 << true;
        QTest::newRow("largest") << QByteArray("2147483647") << 2147483647 << true;
        QTest::newRow("smallest") << QByteArray("-2147483648") << qint32(-2147483647 - 1) << false;
        QTest::newRow("eight hex digits") << QByteArray("0x00000068") << 104 << true;
        QTest::newRow("$7FFFFFFF") << QByteArray("$7FFFFFFF") << 2147483647 << true;
        // Hexadecimal digits fill the 32 bits directly, so eight of them may set the sign bit:
        // $FFFFFFFF is -1. The same magnitude in decimal is out of range, as the 2^31 row of
        // invalid_data() shows.
        QTest::newRow("$FFFFFFFF is -1") << QByteArray("$FFFFFFFF") << -1 << false;
        QTest::newRow("$80000000") << QByteArray("$80000000") << qint32(-2147483647 - 1) << false;
        QTest::newRow("minus hex") << QByteArray("-$68") << -104 << false;
        QTest::newRow("minus 0x") << QByteArray("-0x1") << -1 << false;
        // The sign is applied after the hexadecimal digits are read: $FFFFFFFF is -1, and its
        // negation is 1.
        QTest::newRow("minus $FFFFFFFF") << QByteArray("-$FFFFFFFF") << 1 << false;
        QTest::newRow("plus x") << QByteArray("+x68") << 104 << true;
        QTest::newRow("line break after") << QByteArray("104\n") << 104 << true;
        QTest::newRow("CR LF after") << QByteArray("104\r\n") << 104 << true;
        QTest::newRow("space after") << QByteArray("104 ") << 104 << true;
        QTest::newRow("tab after") << QByteArray("104\t") << 104 << true;
        QTest::newRow("CR after") << QByteArray("104\r") << 104 << true;
        QTest::newRow("mixed white space after") << QByteArray("  +104 \t\r\n\n") << 104 << true;
        QTest::newRow("hex, then a line break") << QByteArray("$68\r\n") << 104 << true;
        QTest::newRow("smallest, then a line break")
            << QByteArray("-2147483648\n") << qint32(-2147483647 - 1) << false;
        // Three digits and kMaxVersionBodyBytes - 3 line breaks make exactly the longest body that
        // is still read; longInvalid_data() has the bodies one byte longer.
        QTest::newRow("longest body read: 104 then line breaks")
            << QByteArray("104" + QByteArray(kMaxVersionBodyBytes - 3, '\n')) << 104 << true;
        QTest::newRow("longest body read: spaces then 104")
            << QByteArray(QByteArray(kMaxVersionBodyBytes - 3, ' ') + "104") << 104 << true;
    }

    void valid() {
        QFETCH(QByteArray, body);
        QFETCH(qint32, value);
        QFETCH(bool, newer);
        QCOMPARE(ParseVersionNumber(body), value);
        QCOMPARE(IsNewerVersion(value), newer);
    }

    void invalid_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        // Builds the expected message from the body itself, so a row gives only its input. A plain
        // literal becomes a QByteArray that ends at its first NUL, which is why the rows with a
        // NUL pass an explicit length.
        const auto row = [](const char* name, const QByteArray& body) {
            QTest::newRow(name) << body
                                << QStringLiteral("'%1' is not a valid integer value")
                                       .arg(QString::fromLatin1(body));
        };
        row("empty", "");
        row("only spaces", "   ");
        row("only white space", " \t\r\n");
        row("line break, then more", "104\n1");
        row("white space between digits", "10 4");
        row("form feed after", "104\f");
        row("vertical tab after", "104\v");
        row("NUL then a line break after", QByteArray("104\0\n", 5));
        row("sign, then only a line break", "+\n");
        row("0x, then only a line break", "0x\r\n");
        row("nine hex digits, then a line break", "$123456789\n");
        row("2^31, then a line break", "2147483648\n");
        row("2^32", "4294967296");
        row("2^31", "2147483648");
        row("below the smallest", "-2147483649");
        row("far too long", "99999999999999999999999");
        row("tab before", "\t104");
        row("line break before", "\n104");
        row("plus alone", "+");
        row("minus alone", "-");
        row("two signs", "+-1");
        row("space after the sign", "- 1");
        row("$ alone", "$");
        row("0x alone", "0x");
        row("x alone", "x");
        // The x prefix is taken in either case when it stands alone (X68 is valid), but after a 0
        // it must be lower case.
        row("0X is not a prefix", "0X68");
        row("nine hex digits", "$123456789");
        // The limit of eight hexadecimal digits counts leading zeros too, although the value here
        // would be 104. Decimal input has no such rule: 000104 is valid.
        row("nine hex digits, leading zero", "0x000000068");
        row("bad hex digit", "0x1g");
        row("sign after $", "$-1");
        row("space after $", "$ 68");
        row("two prefixes", "$0x68");
        row("exponent", "1e3");
        row("decimal point", "104.0");
        row("letters", "version 104");
        row("NUL after", QByteArray("104\0", 4));
        row("HTML page", "<html>104</html>");
        // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
        // follows; written as one piece, the 104 would become part of the escape.
        row("Latin-1 text",
            "\xa0"
            "104");
        row("as long as shown", QByteArray(kMaxShownChars, 'v'));
    }

    // A long body is shown cut short, and one over the length that is read is no number at all.
    void longInvalid_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("shown");  // the first bytes; an ellipsis follows
        const QByteArray html = "<html>" + QByteArray(20000, 'h');
        // The shown text never exceeds kMaxShownChars: a body one character longer loses its last
        // two characters and gains the ellipsis.
        QTest::newRow("one longer than shown")
            << QByteArray(kMaxShownChars + 1, 'v') << QByteArray(kMaxShownChars - 1, 'v');
        QTest::newRow("HTML page") << html << html.first(kMaxShownChars - 1);
        QTest::newRow("15 MB") << QByteArray(15 * 1000 * 1000, 'A')
                               << QByteArray(kMaxShownChars - 1, 'A');
        // The value would be a valid 104, but kMaxVersionBodyBytes - 2 spaces and three digits are
        // one byte over the limit, so length alone decides.
        QTest::newRow("over the length read: spaces then 104")
            << QByteArray(QByteArray(kMaxVersionBodyBytes - 2, ' ') + "104")
            << QByteArray(kMaxShownChars - 1, ' ');
        QTest::newRow("over the length read: leading zeros")
            << QByteArray(QByteArray(kMaxVersionBodyBytes, '0') + "1")
            << QByteArray(kMaxShownChars - 1, '0');
    }

    void longInvalid() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, shown);
        const QString expected = QStringLiteral("'%1\u2026' is not a valid integer value")
                                     .arg(QString::fromLatin1(shown));
        QCOMPARE(ErrorMessageOf<InvalidIntegerError>([&] { ParseVersionNumber(body); }), expected);
        // what() carries the same text, for whoever logs the exception.
        try {
            ParseVersionNumber(body);
        } catch (const std::exception& error) {
            // fromStdString() decodes UTF-8, so what() has to carry the ellipsis in that encoding
            // for the two texts to match.
            QCOMPARE(QString::fromStdString(error.what()), expected);
        }
    }

    void invalid() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(ErrorMessageOf<InvalidIntegerError>([&] { ParseVersionNumber(body); }), message);
    }
};

// Makes a main() with a QCoreApplication, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"

// Text from outside made safe to show: visible control characters and shortened texts.
#include <QTest>

#include "core/displaytext.h"

// Runs three ways of preparing foreign text for display, each fed row by row from the table slot
// that carries its name plus _data. ShowControlCharacters swaps a control character for one
// visible symbol, EscapeControlCharacters writes it out as a backslash sequence, and ShortenText
// cuts a text to a number of UTF-16 units. The final slot has no table, because it builds its
// large input itself.
class TestDisplayText : public QObject {
    Q_OBJECT

private slots:
    void controlCharactersAsSymbols_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        QTest::newRow("plain text stays")
            << QStringLiteral("Dogs <b>1</b>") << QStringLiteral("Dogs <b>1</b>");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a\u240Ab");
        // The length 3 is passed because the text begins with NUL, which would otherwise end it at
        // once. A code below 0x20 becomes U+2400 plus that code, so 0x1b gives U+241B.
        QTest::newRow("NUL, ESC and BEL")
            << QString::fromLatin1("\0\x1b\x07", 3) << QStringLiteral("\u2400\u241B\u2407");
        QTest::newRow("DEL") << QStringLiteral("x\x7fy") << QStringLiteral("x\u2421y");
        // Unicode has no picture symbols for the C1 codes, so they become the replacement
        // character.
        QTest::newRow("C1 controls")
            << QString::fromLatin1("\x85\x9b") << QStringLiteral("\uFFFD\uFFFD");
        // 0xA0 directly follows the C1 range 0x80 to 0x9F, so it marks the upper edge.
        QTest::newRow("Latin-1 letters stay")
            << QString::fromLatin1("\xe9\xa0") << QString::fromLatin1("\xe9\xa0");
    }

    void controlCharactersAsSymbols() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ShowControlCharacters(text), shown);
    }

    void controlCharactersEscaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");

        QTest::newRow("plain text stays") << QStringLiteral("Dogs DM") << QStringLiteral("Dogs DM");
        QTest::newRow("clipboard write")
            << QStringLiteral("\x1b]52;c;aGk=\x07") << QStringLiteral("\\x1b]52;c;aGk=\\x07");
        QTest::newRow("clear screen") << QStringLiteral("\x1b[2J") << QStringLiteral("\\x1b[2J");
        QTest::newRow("forged line") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
        QTest::newRow("forged column") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        // Without doubling, a typed backslash followed by x1b would look the same as an escaped
        // ESC.
        QTest::newRow("backslash is doubled")
            << QStringLiteral("a\\x1b") << QStringLiteral("a\\\\x1b");
        QTest::newRow("DEL and C1")
            << QString::fromLatin1("\x7f\x9b") << QStringLiteral("\\x7f\\x9b");
    }

    void controlCharactersEscaped() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        const QString result = EscapeControlCharacters(text);
        QCOMPARE(result, escaped);
        for (const QChar c : result) {
            QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7f &&
                    !(c.unicode() >= 0x80 && c.unicode() <= 0x9f));
        }
    }

    void shortening_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("shortened");

        QTest::newRow("short text stays") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("long text cut")
            << QStringLiteral("abcdef") << 4 << QStringLiteral("abc\u2026");
        // The emoji fills units 2 and 3. Limit 4 leaves three units before the ellipsis, which
        // would split the pair, so the result is only three units long.
        QTest::newRow("pair not split")
            << QStringLiteral("ab\U0001F600cd") << 4 << QStringLiteral("ab\u2026");
        QTest::newRow("nothing allowed") << QStringLiteral("abc") << 0 << QString();
    }

    void shortening() {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(QString, shortened);
        QCOMPARE(ShortenText(text, maxChars), shortened);
    }

    void hugeTextIsShortToTheLimit() {
        // Called without a limit, so kMaxShownChars applies, ellipsis included.
        const QString huge(15 * 1024 * 1024, u'x');
        const QString shortened = ShortenText(huge);
        QCOMPARE(shortened.size(), kMaxShownChars);
        QVERIFY(shortened.endsWith(QChar(kEllipsis)));
    }
};

QTEST_MAIN(TestDisplayText)
#include "tst_displaytext.moc"

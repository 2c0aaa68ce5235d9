// The addresses found in the game's User.ini.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "core/textfile.h"
#include "scan/hostlist.h"
#include "sources/gameconfig.h"
#include "tests/support/errormessage.h"
#include "tests/support/testfiles.h"

// Checks how addresses are taken from User.ini on two levels: GameConfigAddressOfLine for single
// lines, and ReadGameConfigAddresses for whole files, either a fixture or bytes written to a
// temporary folder. For a line, an optional tells "no address here" apart from an address that is
// empty, and the empty one still goes into the list. For a file, the tests fix where lines end,
// that a NUL byte ends the text, and that a file over a limit raises a FileError instead of giving
// a shortened list.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Typed as the full optional because a test row must stream exactly the type of its column; a bare
// std::nullopt has a type of its own.
const std::optional<QString> kNothing = std::nullopt;

// Wraps the text for the same reason: a string streamed directly would be recorded as a QString
// and not match the optional column.
std::optional<QString> Value(const QString& text) {
    return text;
}

// `count` lines that each add the value "h<n>".
QByteArray AddressLines(qsizetype count) {
    QByteArray bytes;
    // AddressLines(2) gives h0 and h1, each line closed by LF, so the count is the number of lines
    // and of values alike.
    for (qsizetype n = 0; n < count; ++n) {
        bytes += "sets address \"h" + QByteArray::number(n) + "\"\n";
    }
    return bytes;
}

// The message of the FileError that reading `path` throws; "<no error>" when it reads.
QString ReadError(const QString& path) {
    return ErrorMessageOf<FileError>([&] { ReadGameConfigAddresses(path); });
}

QString FixturePath() {
    // The macro has to expand to a string literal, since it is joined with "/User.ini" at compile
    // time.
    return QStringLiteral(QUELLIN_SOURCES_FIXTURES "/User.ini");
}

}  // namespace

class TestGameConfig : public QObject {
    Q_OBJECT

private slots:
    // The rows pin down one rule: the line must start with the 12 characters "sets address" in
    // this case, the 13th character is skipped whatever it is, and the value lies between the next
    // two quotes from the 14th character on.
    void addressOfLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QString>>("value");

        QTest::newRow("keyword, a space, a quoted value")
            << "sets address \"host.example\"" << Value("host.example");
        QTest::newRow("two spaces: the search passes over the second")
            << "sets address  \"host.example\"" << Value("host.example");
        QTest::newRow("many spaces") << "sets address      \"h\"" << Value("h");
        QTest::newRow("a tab as 13th character")
            << "sets address\t\"tab.example\"" << Value("tab.example");
        QTest::newRow("any 13th character is skipped")
            << "sets address=\"eq.example\"" << Value("eq.example");
        QTest::newRow("a letter right after the keyword") << "sets addressfoo \"x\"" << Value("x");
        // The 13th character is the first quote and is passed over. The second quote opens and the
        // third closes, which leaves x.
        QTest::newRow("13th character a quote: skipped, the next opens")
            << "sets address\"\"x\"" << Value("x");
        // With the 13th character skipped, only one quote remains, and a value without a closing
        // quote is no value.
        QTest::newRow("13th quote, then one more only") << "sets address\"\"x" << kNothing;
        QTest::newRow("empty value is appended") << "sets address \"\"" << Value("");
        QTest::newRow("spaces kept in the value") << "sets address \" a b \"" << Value(" a b ");
        QTest::newRow("only up to the second quote")
            << "sets address \"a\" rest \"b\"" << Value("a");
        QTest::newRow("text before the first quote is skipped")
            << "sets address junk \"v\"" << Value("v");
        QTest::newRow("Latin-1 value")
            << QStringLiteral("sets address \"caf\u00e9\"") << Value(QStringLiteral("caf\u00e9"));
        QTest::newRow("IPv4 address") << "sets address \"192.0.2.1\"" << Value("192.0.2.1");

        QTest::newRow("capital S does not match") << "Sets address \"x\"" << kNothing;
        QTest::newRow("upper case does not match") << "SETS ADDRESS \"x\"" << kNothing;
        QTest::newRow("leading space does not match") << " sets address \"x\"" << kNothing;
        QTest::newRow("other key") << "sets name \"x\"" << kNothing;
        QTest::newRow("keyword misspelt") << "sets addres \"x\"" << kNothing;
        QTest::newRow("empty line") << "" << kNothing;
        QTest::newRow("shorter than 12") << "sets addres" << kNothing;
        QTest::newRow("exactly 12: no 14th character") << "sets address" << kNothing;
        QTest::newRow("13 characters") << "sets address " << kNothing;
        QTest::newRow("13 characters, the 13th a quote") << "sets address\"" << kNothing;
        // The 14th character is a quote that opens a value, but nothing follows to close it.
        QTest::newRow("14 characters, one quote") << "sets address \"" << kNothing;
        QTest::newRow("no closing quote") << "sets address \"unterminated" << kNothing;
        QTest::newRow("no quote at all") << "sets address host.example" << kNothing;

        QTest::newRow("CR LF pair inside the value removed")
            << "sets address \"a\r\nb\"" << Value("ab");
        // Shows that CR LF pairs are taken out before the keyword is compared; otherwise this line
        // would not match.
        QTest::newRow("CR LF pair inside the keyword removed")
            << "sets \r\naddress \"k\"" << Value("k");
        QTest::newRow("CR LF at the end removed") << "sets address \"e\"\r\n" << Value("e");
        QTest::newRow("lone CR kept") << "sets address \"a\rb\"" << Value("a\rb");
        QTest::newRow("lone LF kept") << "sets address \"a\nb\"" << Value("a\nb");
        QTest::newRow("LF CR is no pair") << "sets address \"a\n\rb\"" << Value("a\n\rb");
        // Removing the inner pair brings the outer CR and LF together. The result is not searched
        // again, so that new pair stays in the value.
        QTest::newRow("CR CR LF LF: one pass leaves CR LF")
            << "sets address \"a\r\r\n\nb\"" << Value("a\r\nb");
        // Once the pair is gone the line reads sets address"x""y". The quote before x is now the
        // 13th character and is skipped, so the value lies between the two adjacent quotes and is
        // empty.
        QTest::newRow("the pair was the 13th character")
            << "sets address\r\n\"x\"\"y\"" << Value("");
    }

    void addressOfLine() {
        QFETCH(QString, line);
        QFETCH(std::optional<QString>, value);
        QCOMPARE(GameConfigAddressOfLine(line), value);
    }

    void fixtureFile() {
        // The order of the file is kept, the empty value has its place, and dogfight.example.net
        // appears twice because duplicates are not dropped.
        const QStringList expected{
            "192.0.2.10",        "dogfight.example.net", "two-spaces.example.net", "",
            "with spaces in it", "dogfight.example.net", "equals.example.net"};
        QCOMPARE(ReadGameConfigAddresses(FixturePath()), expected);
    }

    void fileBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("no sets address line")
            << QByteArray("[Player]\r\nsets name \"x\"\r\n") << QStringList{};
        QTest::newRow("LF line ends")
            << QByteArray("sets address \"a\"\nsets address \"b\"\n") << QStringList{"a", "b"};
        QTest::newRow("CR line ends")
            << QByteArray("sets address \"a\"\rsets address \"b\"") << QStringList{"a", "b"};
        QTest::newRow("last line without line end")
            << QByteArray("x\r\nsets address \"last\"") << QStringList{"last"};
        // The length 55 is given because the constructor would otherwise stop at the NUL: 18 bytes
        // for the first line, 19 for the second and 18 for the third. The NUL cuts the second line
        // before its closing quote, so b is lost along with c.
        QTest::newRow("a NUL byte ends the text")
            << QByteArray("sets address \"a\"\r\nsets address \"b\0\"\r\nsets address \"c\"\r\n",
                          55)
            << QStringList{"a"};
        QTest::newRow("same value twice, both appended")
            << QByteArray("sets address \"d\"\r\nsets address \"d\"\r\n") << QStringList{"d", "d"};
        QTest::newRow("Latin-1 bytes") << QByteArray("sets address \"\xe9t\xe9\"\r\n")
                                       << QStringList{QStringLiteral("\u00e9t\u00e9")};
    }

    void fileBytes() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("User.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A short write would make the reader see other bytes than the row describes.
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QTEST(ReadGameConfigAddresses(path), "values");
    }

    void limits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("valueCount");  // when read
        QTest::addColumn<QString>("error");         // when refused; %1 is the full path
        // Every line ends in LF, so this row also shows that the last line end does not count as
        // one more line.
        QTest::newRow("exactly the line limit")
            << AddressLines(kMaxHostLines) << kMaxHostLines << QString();
        QTest::newRow("one line over the limit")
            << AddressLines(kMaxHostLines + 1) << qsizetype(0)
            << "The file \"%1\" is too large to import: it holds more than 100000 lines.";
        // The part after the NUL alone would break the line limit, so reading two values proves
        // that counting stops at the NUL.
        QTest::newRow("lines after the NUL are not read, nor counted")
            << AddressLines(2) + QByteArray(1, '\0') + AddressLines(kMaxHostLines + 1)
            << qsizetype(2) << QString();
        // The size is rounded up: one byte over 8 MB is shown as 8.1 MB, so the message never
        // gives a size equal to the limit. Spaces without a line end keep the line limit out of
        // play.
        QTest::newRow("one byte over the size limit")
            << QByteArray(kMaxHostFileBytes + 1, ' ') << qsizetype(0)
            << "The file \"%1\" is too large to import (8.1 MB; the limit is 8 MB).";
    }

    // A User.ini over a limit is refused whole: nothing is to be appended.
    void limits() {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, valueCount);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("User.ini"));
        WriteFile(path, bytes);
        // An empty error column marks a row that must be read. In the other rows the value count
        // is a filler and is not compared.
        if (error.isEmpty()) {
            QCOMPARE(ReadGameConfigAddresses(path).size(), valueCount);
        } else {
            QCOMPARE(ReadError(path), error.arg(QDir::toNativeSeparators(path)));
        }
    }

    // A file far over the size limit is refused by its size, before it is read.
    void hugeFileRefusedBySize() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("User.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The inner block closes the file before it is read. 200 * 1024 * 1024 bytes is the
            // 200 MB of the expected message, here without a decimal.
            QVERIFY(file.resize(qint64(200) * 1024 * 1024));  // sparse: no disk space used
        }
        QCOMPARE(
            ReadError(path),
            QStringLiteral("The file \"%1\" is too large to import (200 MB; the limit is 8 MB).")
                .arg(QDir::toNativeSeparators(path)));
    }

    void missingFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("User.ini"));
        const QString message = ReadError(path);
        // Only the start of the message and the file name are compared, which leaves the wording
        // of the reason open.
        QVERIFY2(message.startsWith(QStringLiteral("Cannot open file \"")), qPrintable(message));
        QVERIFY(message.contains(QFileInfo(path).fileName()));
    }
};

QTEST_GUILESS_MAIN(TestGameConfig)
#include "tst_gameconfig.moc"

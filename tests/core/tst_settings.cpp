// The settings file: reading values, finding them in the file, writing the four settings while
// every other byte stays, and failing writes.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QtTest>
#include <optional>

#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/configpaths.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "tests/support/errormessage.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"

namespace {

// Bytes of a literal, NUL bytes included.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N]) {
    // N counts the closing NUL of the literal, which is left off. Passing the length keeps NUL
    // bytes inside the text, where a bare pointer would end at the first one.
    return QByteArray(text, N - 1);
}

// The flags as a four-letter text, "1" or "0" for autocheck, autoupdate, autostart, playsound;
// compared as one value so a failing row shows all four.
QString Flags(const Settings& settings) {
    QString flags;
    // FromFlags reads the letters in this same order, so the two must change together.
    for (const bool flag :
         {settings.autoCheck, settings.autoUpdate, settings.autoStart, settings.playSound}) {
        flags += flag ? u'1' : u'0';
    }
    return flags;
}

// The inverse of Flags. It needs a text of at least four characters, and a letter other than 1
// counts as off. The values are given by position, so the order of the first four members of
// Settings matters here.
Settings FromFlags(const QString& flags) {
    return Settings{flags[0] == u'1', flags[1] == u'1', flags[2] == u'1', flags[3] == u'1', {}};
}

}  // namespace

// Tests the settings code at three levels: the parsers of single values, IniText on a whole text,
// and ReadSettings and WriteSettings on real files. A slot ending in _data supplies the rows for
// the slot named without it. File tests put bytes on disk, call the reader or writer, and compare
// flags or the whole file, so a change to an unrelated byte shows. Values and files that are
// refused are checked twice over, by what is used instead and by what the user is told.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every row, not once per slot, so no row sees a
    // file that an earlier one left behind.
    void init() { home_.emplace(); }
    void cleanup() { home_.reset(); }

    void parsesValue_data();
    void parsesValue();
    void parsesCount_data();
    void parsesCount();
    void readsDefaultsWithoutFile();
    void readsDefaultsFromUnreadableFile();
    void findsValueInFile_data();
    void findsValueInFile();
    void writesNewFile();
    void keepsRestOfFile_data();
    void keepsRestOfFile();
    void readsBackWhatItWrote_data();
    void readsBackWhatItWrote();
    void reportsWriteFailure_data();
    void reportsWriteFailure();
    void readsUpdateHost_data();
    void readsUpdateHost();
    void survivesAnyBytes();
    void keepsTheFilesEncoding_data();
    void keepsTheFilesEncoding();
    void refusesFilesThatAreNotSettings_data();
    void refusesFilesThatAreNotSettings();
    void stripsInlineComments_data();
    void stripsInlineComments();
    void parsesSwitch_data();
    void parsesSwitch();
    void readsOwnCounts_data();
    void readsOwnCounts();
    void setsValuesKeepingComments_data();
    void setsValuesKeepingComments();
    void saysEachProblemOnce();
    void problemLineIsOneSafeLine();
    void problemsReachStandardError();

private:
    // Asked anew at each call, because the path changes with every fixture.
    QString SettingsFile() const { return SettingsFilePath(); }

    // Holds a value only between init and cleanup. While it lives, the configuration paths point
    // into its temporary folder, which keeps the tests away from the user's own settings.
    std::optional<TempConfigHome> home_;
};

// A value is a decimal integer with an optional sign, or hex digits after 0x, and anything but
// zero means on. What is not an integer yields no value rather than off, which lets the caller
// keep the default of the key.
void TestSettings::parsesValue_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");  // -1: not an integer, else 0 or 1

    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("1") << QByteArray("1") << 1;
    QTest::newRow("2") << QByteArray("2") << 1;
    QTest::newRow("leading zeros") << QByteArray("000") << 0;
    QTest::newRow("0x0") << QByteArray("0x0") << 0;
    QTest::newRow("0x10") << QByteArray("0x10") << 1;
    QTest::newRow("0X upper case, hex letters") << QByteArray("0XaF") << 1;
    QTest::newRow("0x00") << QByteArray("0x00") << 0;
    // At least one digit must follow the prefix. Read as 0, this would switch off a setting whose
    // default is on.
    QTest::newRow("0x alone") << QByteArray("0x") << -1;
    QTest::newRow("0X alone") << QByteArray("0X") << -1;
    QTest::newRow("0x with a non-hex digit") << QByteArray("0x1g") << -1;
    QTest::newRow("0x then a space") << QByteArray("0x 1") << -1;
    QTest::newRow("hex letters without 0x") << QByteArray("ff") << -1;
    QTest::newRow("yes") << QByteArray("yes") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("negative") << QByteArray("-1") << 1;
    QTest::newRow("negative zero") << QByteArray("-0") << 0;
    QTest::newRow("plus zero") << QByteArray("+0") << 0;
    QTest::newRow("sign alone") << QByteArray("-") << -1;
    QTest::newRow("two signs") << QByteArray("--1") << -1;
    // A sign goes with decimal digits only.
    QTest::newRow("signed hex") << QByteArray("-0x1") << -1;
    QTest::newRow("spaces around") << QByteArray("  0  ") << 0;
    QTest::newRow("tabs around") << QByteArray("\t1\t") << 1;
    QTest::newRow("space inside") << QByteArray("1 0") << -1;
    QTest::newRow("space after sign") << QByteArray("- 1") << -1;
    QTest::newRow("trailing letters") << QByteArray("1abc") << -1;
    QTest::newRow("decimal point") << QByteArray("1.0") << -1;
    // Only zero or not zero matters, so a number too large for any integer type still means on. It
    // must neither be refused nor wrap around to 0.
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999999") << 1;
    // The opposite case: more digits than 64 bits need, but all of them zero, so length alone must
    // not mean on.
    QTest::newRow("long zero in hex") << QByteArray("0x0000000000000000000000") << 0;
    // An octal escape takes at most three digits, so these bytes are 0, NUL, 1. A parser that
    // stopped at the NUL would wrongly read 0.
    QTest::newRow("NUL inside") << Bytes("0\0001") << -1;
    QTest::newRow("high byte") << QByteArray("1\xff") << -1;
}

void TestSettings::parsesValue() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    const std::optional<bool> flag = ParseSettingFlag(value);
    // Folds the three outcomes into one number, so a failing row shows which of them came out.
    QCOMPARE(flag.has_value() ? int(*flag) : -1, expected);
}

void TestSettings::readsDefaultsWithoutFile() {
    QVERIFY(!QFile::exists(SettingsFile()));

    // The defaults: autocheck, autoupdate and playsound on, autostart off.
    QCOMPARE(Flags(ReadSettings(SettingsFile())), QStringLiteral("1101"));
    QVERIFY2(!QFile::exists(SettingsFile()), "reading must not create the file");
}

void TestSettings::readsDefaultsFromUnreadableFile() {
    // A folder where the file should be cannot be read as a file.
    QVERIFY(QDir().mkpath(SettingsFile()));

    // A file that cannot be read gives the same defaults as a missing one, and nothing is thrown.
    QCOMPARE(Flags(ReadSettings(SettingsFile())), QStringLiteral("1101"));
}

// Keys that are absent or hold an unusable value fall back to 1101. A row therefore proves that a
// value was found only where its flags differ from that: 0101 shows that autocheck=0 was read.
void TestSettings::findsValueInFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("flags");

    QTest::newRow("every key 0") << Bytes(
                                        "[settings]\r\nautocheck=0\r\nautoupdate=0\r\n"
                                        "autostart=0\r\nplaysound=0\r\n")
                                 << "0000";
    QTest::newRow("every key 1") << Bytes(
                                        "[settings]\r\nautocheck=1\r\nautoupdate=1\r\n"
                                        "autostart=1\r\nplaysound=1\r\n")
                                 << "1111";
    QTest::newRow("empty file") << Bytes("") << "1101";
    QTest::newRow("absent keys take defaults") << Bytes("[settings]\r\nautoupdate=0\r\n") << "1001";
    QTest::newRow("autocheck 0x0") << Bytes("[settings]\r\nautocheck=0x0\r\n") << "0101";
    // Together with the next row this shows that yes is taken neither as on nor as off: autocheck
    // keeps its default 1 and autostart its default 0.
    QTest::newRow("autocheck yes keeps checked")
        << Bytes("[settings]\r\nautocheck=yes\r\n") << "1101";
    QTest::newRow("autostart yes keeps unchecked")
        << Bytes("[settings]\r\nautostart=yes\r\n") << "1101";
    QTest::newRow("autocheck 2") << Bytes("[settings]\r\nautocheck=2\r\n") << "1101";
    QTest::newRow("autostart 2") << Bytes("[settings]\r\nautostart=2\r\n") << "1111";
    QTest::newRow("autostart 0x10") << Bytes("[settings]\r\nautostart=0x10\r\n") << "1111";
    QTest::newRow("autocheck 0x alone keeps checked")
        << Bytes("[settings]\r\nautocheck=0x\r\n") << "1101";
    QTest::newRow("autostart negative") << Bytes("[settings]\r\nautostart=-1\r\n") << "1111";
    QTest::newRow("spaces around key and value")
        << Bytes("[settings]\r\n  autocheck \t=  0 \r\n") << "0101";
    QTest::newRow("names in other letter case") << Bytes("[SeTTings]\r\nAUTOCHECK=0\r\n") << "0101";
    QTest::newRow("spaces around the section line")
        << Bytes("  [ settings ]  \r\nautocheck=0\r\n") << "0101";
    QTest::newRow("key in another section") << Bytes("[other]\r\nautocheck=0\r\n") << "1101";
    // A key counts only below its section line; one at the top of the file belongs to no section.
    QTest::newRow("key before any section") << Bytes("autocheck=0\r\n[settings]\r\n") << "1101";
    QTest::newRow("key after the section ended")
        << Bytes("[settings]\r\n[other]\r\nautocheck=0\r\n") << "1101";
    QTest::newRow("commented key")
        << Bytes("[settings]\r\n;autocheck=0\r\n#autostart=1\r\n") << "1101";
    QTest::newRow("key without equals sign") << Bytes("[settings]\r\nautocheck\r\n") << "1101";
    QTest::newRow("first of two keys counts")
        << Bytes("[settings]\r\nautocheck=0\r\nautocheck=1\r\n") << "0101";
    // Sections of the same name are not merged. autostart=1 comes from the first, while
    // autocheck=0 in the second is passed over, which gives 1111.
    QTest::newRow("first of two sections counts")
        << Bytes("[settings]\r\nautostart=1\r\n[settings]\r\nautocheck=0\r\n") << "1111";
    // A lone LF or CR ends a line, and the last line needs no end at all. With both values found,
    // the default 1101 becomes 0111.
    QTest::newRow("LF and CR line ends") << Bytes("[settings]\nautocheck=0\rautostart=1") << "0111";
    // 0, NUL, 1 is no integer, so autocheck keeps its default. autostart is still read from the
    // next line, as the NUL ends neither the line nor the text.
    QTest::newRow("NUL inside a value")
        << Bytes("[settings]\r\nautocheck=0\0001\r\nautostart=1") << "1111";
    QTest::newRow("NUL before the section")
        << Bytes("x\0\r\n[settings]\r\nautocheck=0\r\n") << "0101";
    // Without its bracket the line opens no section, so the key below it is not found.
    QTest::newRow("section line without closing bracket")
        << Bytes("[settings\r\nautocheck=0\r\n") << "1101";
}

void TestSettings::findsValueInFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, flags);

    WriteFile(SettingsFile(), file);
    QCOMPARE(Flags(ReadSettings(SettingsFile())), flags);
}

void TestSettings::writesNewFile() {
    // Starting from no file, the four keys come out in the order of Flags with CRLF line ends, and
    // updatehost is left out.
    WriteSettings(SettingsFile(), FromFlags("1010"));

    QCOMPARE(FileBytes(SettingsFile()),
             Bytes("[settings]\r\nautocheck=1\r\nautoupdate=0\r\nautostart=1\r\nplaysound=0\r\n"));
}

// Each row holds a complete file before and after the write. The first one also shows that a
// changed line keeps the spelling of its key but loses the blanks around the equals sign, and that
// autocheck in another section is left alone.
void TestSettings::keepsRestOfFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Every row writes autocheck 0, autoupdate 1, autostart 1, playsound 0.

    QTest::newRow("other keys, sections and comments")
        << Bytes(
               "; Quellin's settings\r\n[window]\r\nleft=10\r\n\r\n[Settings]\r\n; rescan\r\n"
               "AutoCheck = 1\r\nupdatehost=example.invalid\r\nautoupdate=0\r\nautostart=0\r\n"
               "playsound=1\r\n\r\n[other]\r\nautocheck=1\r\n")
        << Bytes(
               "; Quellin's settings\r\n[window]\r\nleft=10\r\n\r\n[Settings]\r\n; rescan\r\n"
               "AutoCheck=0\r\nupdatehost=example.invalid\r\nautoupdate=1\r\nautostart=1\r\n"
               "playsound=0\r\n\r\n[other]\r\nautocheck=1\r\n");
    QTest::newRow("missing section appended")
        << Bytes("[other]\r\na=b\r\n")
        << Bytes(
               "[other]\r\na=b\r\n\r\n[settings]\r\nautocheck=0\r\nautoupdate=1\r\nautostart=1\r\n"
               "playsound=0\r\n");
    // The unfinished last line gets its line end first; otherwise the new section would run on
    // behind a=b.
    QTest::newRow("missing section after a last line without line end")
        << Bytes("[other]\r\na=b")
        << Bytes(
               "[other]\r\na=b\r\n\r\n[settings]\r\nautocheck=0\r\nautoupdate=1\r\nautostart=1\r\n"
               "playsound=0\r\n");
    // A blank line that is already there serves as the separator, so no second one is added.
    QTest::newRow("missing section after a blank line")
        << Bytes("a=b\r\n\r\n")
        << Bytes(
               "a=b\r\n\r\n[settings]\r\nautocheck=0\r\nautoupdate=1\r\nautostart=1\r\n"
               "playsound=0\r\n");
    // autostart is changed where it stands. The other keys go in before the blank line and the
    // comment, so these stay next to the section that follows. playsound in that section is not
    // mistaken for the missing one.
    QTest::newRow("missing keys added at the end of their section")
        << Bytes("[settings]\r\nautostart=0\r\n\r\n; next\r\n[other]\r\nplaysound=1\r\n")
        << Bytes(
               "[settings]\r\nautostart=1\r\nautocheck=0\r\nautoupdate=1\r\nplaysound=0\r\n\r\n"
               "; next\r\n[other]\r\nplaysound=1\r\n");
    QTest::newRow("section line alone without line end")
        << Bytes("[settings]")
        << Bytes("[settings]\r\nautocheck=0\r\nautoupdate=1\r\nautostart=1\r\nplaysound=0\r\n");
    // The changed line keeps its LF and the lone CR after x=y counts as a line end, so nothing is
    // put between it and the new lines. Those use CRLF whatever the rest of the file has.
    QTest::newRow("line ends of other lines kept")
        << Bytes("[settings]\nautocheck=1\nx=y\r")
        << Bytes("[settings]\nautocheck=0\nx=y\rautoupdate=1\r\nautostart=1\r\nplaysound=0\r\n");
    // Reading takes the first of two equal keys, so that is the one a write has to change.
    // Changing the second instead would have no effect on the next read.
    QTest::newRow("only the first of two keys changes")
        << Bytes(
               "[settings]\r\nautocheck=1\r\nautocheck=1\r\nautoupdate=1\r\nautostart=1\r\n"
               "playsound=1\r\n")
        << Bytes(
               "[settings]\r\nautocheck=0\r\nautocheck=1\r\nautoupdate=1\r\nautostart=1\r\n"
               "playsound=0\r\n");
    // The NUL and the byte 0xFF belong to an unrelated key. Code that treated the file as a C
    // string or as UTF-8 would cut or alter them.
    QTest::newRow("NUL and high bytes kept")
        << Bytes("[x]\r\nk=\0\xff\r\n")
        << Bytes(
               "[x]\r\nk=\0\xff\r\n\r\n[settings]\r\nautocheck=0\r\nautoupdate=1\r\nautostart=1\r\n"
               "playsound=0\r\n");
}

void TestSettings::keepsRestOfFile() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    WriteFile(SettingsFile(), before);
    WriteSettings(SettingsFile(), FromFlags("0110"));
    QCOMPARE(FileBytes(SettingsFile()), after);
}

void TestSettings::readsBackWhatItWrote_data() {
    QTest::addColumn<QString>("flags");
    // Covers all sixteen combinations. For 5 the binary text is 101, which is padded to 0101.
    for (int bits = 0; bits < 16; ++bits) {
        const QString flags = QString::number(bits, 2).rightJustified(4, u'0');
        QTest::newRow(qPrintable(flags)) << flags;
    }
}

void TestSettings::readsBackWhatItWrote() {
    QFETCH(QString, flags);

    // Written over a file whose values all differ from the defaults, so each key must be written.
    WriteFile(SettingsFile(), Bytes("[settings]\r\nautocheck=0\r\nautoupdate=0\r\nautostart=1\r\n"
                                    "playsound=0\r\n"));
    // The file starts as 0010, so the row 1101 has to change all four keys and the row 0010 none.
    WriteSettings(SettingsFile(), FromFlags(flags));
    QCOMPARE(Flags(ReadSettings(SettingsFile())), flags);
}

void TestSettings::reportsWriteFailure_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("blocker");  // a folder or file that makes `path` unwritable
    QTest::addColumn<bool>("blockerIsFolder");

    // Both paths hang off the temporary configuration folder; filled in by the test.
    QTest::newRow("folder where the file should be") << "qulnsettings.ini"
                                                     << "qulnsettings.ini" << true;
    // The folder for the settings file cannot be made here, because a plain file already has its
    // name.
    QTest::newRow("file where its folder should be") << "blocked/qulnsettings.ini"
                                                     << "blocked" << false;
}

void TestSettings::reportsWriteFailure() {
    QFETCH(QString, path);
    QFETCH(QString, blocker);
    QFETCH(bool, blockerIsFolder);

    const QString fullPath = home_->Path() + u'/' + path;
    const QString blockerPath = home_->Path() + u'/' + blocker;
    if (blockerIsFolder) {
        QVERIFY(QDir().mkpath(blockerPath));
    } else {
        WriteFile(blockerPath, "not a folder");
    }

    // Both causes end in a FileError with the same message, which names the full path with the
    // separators of the platform.
    QCOMPARE(ErrorMessageOf<FileError>([&] { WriteSettings(fullPath, Settings{}); }),
             "Unable to write to " + QDir::toNativeSeparators(fullPath));
}

void TestSettings::readsUpdateHost_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("value") << Bytes("[settings]\r\nupdatehost=example.invalid\r\n")
                           << "example.invalid";
    // The port stays part of the text; only the blanks around the whole value go.
    QTest::newRow("spaces around")
        << Bytes("[settings]\r\nupdatehost =  a.invalid:8080 \r\n") << "a.invalid:8080";
    QTest::newRow("other letter case")
        << Bytes("[SETTINGS]\r\nUpdateHost=b.invalid\r\n") << "b.invalid";
    QTest::newRow("empty value") << Bytes("[settings]\r\nupdatehost=\r\n") << "";
    // A lone 0xE9 is not valid UTF-8, so the byte is read as Latin-1 and gives U+00E9.
    QTest::newRow("Latin-1 byte") << Bytes("[settings]\r\nupdatehost=caf\xe9\r\n")
                                  << QStringLiteral("caf\u00e9");
    QTest::newRow("absent key") << Bytes("[settings]\r\nautocheck=0\r\n") << "";
    QTest::newRow("other section") << Bytes("[other]\r\nupdatehost=c.invalid\r\n") << "";
    // A comment after blanks is cut off here, while the check boxes' keys keep it and become
    // unusable, as readsOwnCounts checks.
    QTest::newRow("inline comment")
        << Bytes("[settings]\r\nupdatehost=d.invalid:80   ; ours\r\n") << "d.invalid:80";
    // Nothing is left once the comment is gone, which gives the same empty host as an absent key.
    QTest::newRow("comment only") << Bytes("[settings]\r\nupdatehost= # none yet\r\n") << "";
}

void TestSettings::readsUpdateHost() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);

    WriteFile(SettingsFile(), file);
    QCOMPARE(ReadSettings(SettingsFile()).updateHost, expected);
}

void TestSettings::survivesAnyBytes() {
    // Texts built mostly from the characters that matter to the format, with any byte mixed in.
    // Each must come back unchanged, and the values just set must read back from the new text.
    const QByteArray alphabet = Bytes(
        "[]=;# \t\r\n\0\xff"
        "0x1-settingsautocheckplaysound");
    // The fixed seed produces the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        // Lengths run from 0 to 79, which takes in the empty text.
        const int length = random.bounded(80);
        for (int i = 0; i < length; ++i) {
            // About one byte in eight is drawn from the full range 0 to 255, the others from the
            // alphabet. Purely random bytes would seldom form a section line or a key.
            text += random.bounded(8) == 0 ? char(random.bounded(256))
                                           : alphabet[random.bounded(alphabet.size())];
        }
        IniText ini(text);
        // Checked before anything is set: parsing alone must not tidy line ends, blanks or broken
        // lines.
        QCOMPARE(ini.Bytes(), text);

        const bool on = random.bounded(2) == 1;
        for (const char* key : {"autocheck", "autoupdate", "autostart", "playsound"}) {
            ini.SetValue("settings", key, on ? "1" : "0");
        }
        // Parsed afresh from the bytes, so the check rests on what a file would hold and not on
        // anything the first object remembers.
        const IniText written(ini.Bytes());
        for (const char* key : {"autocheck", "autoupdate", "autostart", "playsound"}) {
            const std::optional<QByteArray> value = written.Value("settings", key);
            // Percent-encoding makes control and high bytes readable in the message, so the
            // failing text can be rebuilt.
            QVERIFY2(value.has_value(), text.toPercentEncoding().constData());
            // A value that does not parse is replaced by the opposite of the expected one, so it
            // fails the comparison instead of passing by chance.
            QCOMPARE(ParseSettingFlag(*value).value_or(!on), on);
        }
    }
}

void TestSettings::keepsTheFilesEncoding_data() {
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QString>("encoding");  // of the text after the mark
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") << "UTF-8";
    QTest::newRow("UTF-16 little-endian") << QByteArray("\xFF\xFE") << "UTF-16LE";
    QTest::newRow("UTF-16 big-endian") << QByteArray("\xFE\xFF") << "UTF-16BE";
}

// A settings file saved by a Windows editor with a byte-order mark, or as UTF-16, is read, and
// written back in its own encoding with one [settings] section.
void TestSettings::keepsTheFilesEncoding() {
    QFETCH(QByteArray, mark);
    QFETCH(QString, encoding);
    const auto encode = [&](const QString& text) {
        // The encoder is not asked for a byte-order mark; the one from the row is put in front by
        // hand.
        QStringEncoder encoder(qPrintable(encoding));
        return mark + QByteArray(encoder(text));
    };
    // The comment line holds an accented letter and Cyrillic ones. Plain ASCII alone would hide a
    // mix-up between UTF-8 and Latin-1, as its bytes are the same in both.
    const QString before = QStringLiteral(
        "; caf\u00e9 \u0441\u0435\u0440\u0432\u0435\u0440\r\n[settings]\r\nautocheck=0\r\n"
        "playsound=0\r\nupdatehost=lists.example:8080\r\n");
    WriteFile(SettingsFile(), encode(before));

    const Settings read = ReadSettings(SettingsFile());
    // autocheck and playsound are 0 in the file; autoupdate and autostart are absent and take
    // their defaults 1 and 0.
    QCOMPARE(Flags(read), QStringLiteral("0100"));
    QCOMPARE(read.updateHost, QStringLiteral("lists.example:8080"));

    WriteSettings(SettingsFile(), FromFlags(QStringLiteral("1011")));
    // The two keys already present change in place. The two missing ones follow after updatehost,
    // the last line of the section.
    const QString after = QStringLiteral(
        "; caf\u00e9 \u0441\u0435\u0440\u0432\u0435\u0440\r\n[settings]\r\nautocheck=1\r\n"
        "playsound=1\r\nupdatehost=lists.example:8080\r\nautoupdate=0\r\nautostart=1\r\n");
    // The bytes include the mark, so a lost or doubled one fails here even if the text after it is
    // right.
    QCOMPARE(FileBytes(SettingsFile()), encode(after));
    QCOMPARE(Flags(ReadSettings(SettingsFile())), QStringLiteral("1011"));
}

void TestSettings::refusesFilesThatAreNotSettings_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to an endless device") << "link to device";
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("1 GB file") << "huge";
    QTest::newRow("one byte over the limit") << "over";
}

// A settings file that cannot be one (endless, blocking or huge) is refused at once: the
// defaults hold, the user is told which file and why, and the file is never written over.
void TestSettings::refusesFilesThatAreNotSettings() {
#ifdef Q_OS_WIN
    QSKIP("links to devices and named pipes are a Unix matter");
#else
    QFETCH(QString, kind);
    const QString path = SettingsFile();
    if (kind == "link to device") {
        // Reading this device never reaches an end, so a reader that waits for the end of the file
        // would not return.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == "fifo") {
        // Opening a pipe for reading normally waits until someone opens it for writing, which
        // nobody does here, so a plain open would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // The file begins with a valid autocheck=0. The flags expected below are still 1101, which
        // shows that a file over the limit is dropped whole and not read up to the limit.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("[settings]\r\nautocheck=0\r\n") > 0);
        // kMaxSettingsFileBytes itself is the last size allowed, so the smaller file is just one
        // byte too long.
        QVERIFY(file.resize(kind == "huge" ? qint64(1024) * 1024 * 1024
                                           : kMaxSettingsFileBytes + 1));  // sparse
    }
    const QFileInfo before(path);
    QElapsedTimer clock;
    clock.start();
    QString problem;
    const Settings settings = ReadSettings(path, &problem);
    // Catches a reader that works through far more than it needs. A read that never returns would
    // not get as far as this check.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(Flags(settings), QStringLiteral("1101"));
    QVERIFY2(problem.contains("\"" + QDir::toNativeSeparators(path) + "\""), qPrintable(problem));
    QVERIFY2(problem.contains("will not write over that file"), qPrintable(problem));

    // The write has to refuse the file by its own check, since it is told nothing of the problem
    // the read reported.
    QCOMPARE(ErrorMessageOf<FileError>([&] { WriteSettings(path, Settings{}); }),
             "Unable to write to " + QDir::toNativeSeparators(path));
    const QFileInfo after(path);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.size(), before.size());
#endif
}

// Counts follow other rules than flags: a negative number is refused although -1 is a valid flag,
// and a number above the limit is cut to it.
void TestSettings::parsesCount_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("count");  // -1: not a count
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("a number") << QByteArray("15") << 15;
    QTest::newRow("spaces around") << QByteArray(" 7 ") << 7;
    // The number does not fit in 32 bits. It has to end at the limit of 100 that parsesCount
    // passes, not at whatever a wrapped value would be.
    QTest::newRow("cut to the largest") << QByteArray("99999999999") << 100;
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("exponent") << QByteArray("1e3") << -1;
    QTest::newRow("words") << QByteArray("many") << -1;
}

void TestSettings::parsesCount() {
    QFETCH(QByteArray, value);
    QFETCH(int, count);
    // Since negative numbers are refused, -1 can stand for no count without hiding a real result.
    QCOMPARE(ParseSettingCount(value, 100).value_or(-1), count);
}

// A semicolon or hash starts a comment only at the start of the value or after a blank. That lets
// a value such as a;b contain one.
void TestSettings::stripsInlineComments_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("no comment") << QByteArray("favourites") << QByteArray("favourites");
    QTest::newRow("semicolon after spaces")
        << QByteArray("favourites    ; or \"all\"") << QByteArray("favourites");
    QTest::newRow("hash after a tab") << QByteArray("1\t# on") << QByteArray("1");
    QTest::newRow("comment alone") << QByteArray("; none yet") << QByteArray("");
    QTest::newRow("hash alone") << QByteArray("#") << QByteArray("");
    QTest::newRow("semicolon inside a word stays") << QByteArray("a;b") << QByteArray("a;b");
    QTest::newRow("hash inside a word stays") << QByteArray("a#b ; c") << QByteArray("a#b");
    // The cut is made at the first comment sign; cutting at the last would leave "10 ; a".
    QTest::newRow("first comment counts") << QByteArray("10 ; a ; b") << QByteArray("10");
    QTest::newRow("blanks around") << QByteArray(" \t10 \t") << QByteArray("10");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
}

void TestSettings::stripsInlineComments() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(WithoutInlineComment(value).toByteArray(), expected);
}

// A switch takes the words true, false, on, off, yes and no in any letter case, besides the
// integers a flag takes. Its inline comment is removed first, so the same text can be a valid
// switch and an unusable flag.
void TestSettings::parsesSwitch_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");  // -1: not a yes/no value
    QTest::newRow("1") << QByteArray("1") << 1;
    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("true") << QByteArray("true") << 1;
    QTest::newRow("FALSE") << QByteArray("FALSE") << 0;
    QTest::newRow("On") << QByteArray("On") << 1;
    QTest::newRow("off") << QByteArray("off") << 0;
    QTest::newRow("yEs") << QByteArray("yEs") << 1;
    QTest::newRow("no") << QByteArray("no") << 0;
    QTest::newRow("integers as the check boxes read them") << QByteArray("0x10") << 1;
    QTest::newRow("hex zero") << QByteArray("0x0") << 0;
    QTest::newRow("with a comment") << QByteArray("1           ; 0: off") << 1;
    QTest::newRow("word with a comment") << QByteArray("yes # please") << 1;
    QTest::newRow("a word not known") << QByteArray("maybe") << -1;
    // The whole word has to match, not just its beginning.
    QTest::newRow("a word run on") << QByteArray("yess") << -1;
    QTest::newRow("two words") << QByteArray("on off") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    // Nothing but a comment is no value, which is different from off: the caller can still apply a
    // default.
    QTest::newRow("comment only") << QByteArray("; nothing") << -1;
}

void TestSettings::parsesSwitch() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const std::optional<bool> on = ParseSettingSwitch(value);
    QCOMPARE(on.has_value() ? int(*on) : -1, expected);
}

// A count of Quellin's own keys: in range as written, cut or refused with a problem otherwise.
// The same text also holds a check box's key with a comment, which keeps its old reading.
void TestSettings::readsOwnCounts_data() {
    QTest::addColumn<QByteArray>("value");  // of key "n", from 1 to 50, default 7
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("usedInstead");  // empty: no problem
    QTest::newRow("in range") << QByteArray("12") << 12 << "";
    QTest::newRow("with a comment") << QByteArray("12   ; a dozen") << 12 << "";
    QTest::newRow("the least") << QByteArray("1") << 1 << "";
    QTest::newRow("the most") << QByteArray("50") << 50 << "";
    QTest::newRow("below the least") << QByteArray("0") << 7 << "7";
    QTest::newRow("negative") << QByteArray("-3") << 7 << "7";
    // Only the upper end is cut. 51 becomes 50, but 0 is not raised to the least value 1; it gives
    // way to the default 7. Both cases are recorded as problems.
    QTest::newRow("above the most is cut") << QByteArray("51") << 50 << "50";
    QTest::newRow("a word") << QByteArray("ninety") << 7 << "7";
    QTest::newRow("empty") << QByteArray("") << 7 << "7";
    // No blank stands before the semicolon, so it belongs to the value, and 12;x is not a number.
    QTest::newRow("comment glued on") << QByteArray("12;x") << 7 << "7";
}

void TestSettings::readsOwnCounts() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QFETCH(QString, usedInstead);
    const IniText ini("[own]\r\nn=" + value + "\r\nautocheck=0 ; c\r\n");
    SettingProblems problems;
    // The reader adds to this list while counts are being read, so the list is compared only after
    // both calls.
    const OwnSettingsReader reader(ini, "own", problems);
    QCOMPARE(reader.Count("n", 1, 50, 7), expected);
    // An absent key takes the default silently. If it were recorded, the list would hold one entry
    // more than expected below.
    QCOMPARE(reader.Count("missing", 1, 50, 7), 7);
    SettingProblems expectedProblems;
    if (!usedInstead.isEmpty()) {
        // The recorded value is the one without its comment, next to the text of what is used in
        // its place: for 51 that is "51" and "50".
        expectedProblems.append(SettingProblem{
            "own", "n", QString::fromUtf8(WithoutInlineComment(value).toByteArray()), usedInstead});
    }
    QCOMPARE(problems, expectedProblems);
    // A check box's value with a comment is no integer: it keeps its default, as it always did.
    QVERIFY(!SettingFlag(ini, "own", "autocheck").has_value());
}

void TestSettings::setsValuesKeepingComments_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");  // players set to 3
    QTest::newRow("comment after spaces")
        << QByteArray("[notify]\r\nplayers=1           ; how many\r\n")
        << QByteArray("[notify]\r\nplayers=3           ; how many\r\n");
    // Unlike WriteSettings, which turns "AutoCheck = 1" into "AutoCheck=0" in keepsRestOfFile,
    // this call leaves the blanks on both sides of the equals sign, and also the tab before the
    // comment.
    QTest::newRow("spaces around the equals sign kept")
        << QByteArray("[notify]\nplayers = 10\t# ten\n")
        << QByteArray("[notify]\nplayers = 3\t# ten\n");
    QTest::newRow("no comment") << QByteArray("[notify]\r\nplayers=12\r\n")
                                << QByteArray("[notify]\r\nplayers=3\r\n");
    // A space is added before the semicolon. Without it the line would hold "3; unset", and since
    // a comment needs a blank before it, all of that would be read back as the value.
    QTest::newRow("comment without a value") << QByteArray("[notify]\r\nplayers=; unset\r\n")
                                             << QByteArray("[notify]\r\nplayers=3 ; unset\r\n");
    QTest::newRow("missing key added") << QByteArray("[notify]\r\nenabled=1 ; on\r\n")
                                       << QByteArray("[notify]\r\nenabled=1 ; on\r\nplayers=3\r\n");
    // The new section is set off by a blank line, just as WriteSettings does it.
    QTest::newRow("missing section added")
        << QByteArray("[settings]\r\n")
        << QByteArray("[settings]\r\n\r\n[notify]\r\nplayers=3\r\n");
}

void TestSettings::setsValuesKeepingComments() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    IniText ini(before);
    ini.SetValueKeepingComment("notify", "players", "3");
    QCOMPARE(ini.Bytes(), after);
    // Reads the new text back through a fresh parse, to show that the comment kept on the line has
    // not become part of the value.
    QCOMPARE(WithoutInlineComment(*IniText(ini.Bytes()).Value("notify", "players")).toByteArray(),
             QByteArray("3"));
}

void TestSettings::saysEachProblemOnce() {
    // What was said is remembered from call to call together with the path. A file name used by no
    // other test here keeps an earlier report from swallowing these lines.
    const QString path = home_->Path() + QStringLiteral("/once.ini");
    // The fields are the section, the key, the value found and what is used instead.
    const SettingProblem days{"settings", "historydays", "ninety", "90"};
    const SettingProblem scope{"notify", "scope", "some", "favourites"};
    // The call returns the lines that are new, in the order of the problems given.
    QCOMPARE(ReportSettingProblems(path, {days, scope}),
             QStringList({SettingProblemLine(path, days), SettingProblemLine(path, scope)}));
    // The readers run after every pass: the same value is not said again.
    QCOMPARE(ReportSettingProblems(path, {days, scope, days}), QStringList());
    // Another value of the key, or the same value in another file, is new.
    const SettingProblem otherDays{"settings", "historydays", "-1", "90"};
    QCOMPARE(ReportSettingProblems(path, {otherDays}),
             QStringList{SettingProblemLine(path, otherDays)});
    // Only the path differs from the first call, so this shows that the path is part of what is
    // remembered.
    const QString otherPath = home_->Path() + QStringLiteral("/other.ini");
    QCOMPARE(ReportSettingProblems(otherPath, {days}),
             QStringList{SettingProblemLine(otherPath, days)});
}

void TestSettings::problemLineIsOneSafeLine() {
    const QString path = QStringLiteral("/x/qulnsettings.ini");
    QCOMPARE(SettingProblemLine(path, {"notify", "players", "-3", "1"}),
             QDir::toNativeSeparators(path) +
                 QStringLiteral(": [notify] players=\"-3\" cannot be used; 1 is used instead"));
    // With nothing to use instead, the line says none and does not leave a gap before "is used".
    QCOMPARE(SettingProblemLine(path, {"settings", "updatehost", "a b c", ""}),
             QDir::toNativeSeparators(path) +
                 QStringLiteral(": [settings] updatehost=\"a b c\" cannot be used; none is used "
                                "instead"));
    // A value from the file never breaks the line nor floods the terminal.
    const QString line = SettingProblemLine(
        path, {"notify", "scope", QStringLiteral("a\nb\x1b[31m") + QString(1000, u'x'), "all"});
    // A line feed would start what looks like a second message, and ESC would start a colour
    // sequence in a terminal.
    QVERIFY2(!line.contains(u'\n') && !line.contains(QChar(0x1b)), qPrintable(line));
    // The value is 1008 characters long, so staying below 300 for the whole line is possible only
    // if it has been shortened.
    QVERIFY2(line.size() < 300, qPrintable(line));
}

// Said on stderr, one line per problem, by the function the readers call.
void TestSettings::problemsReachStandardError() {
#ifdef Q_OS_WIN
    QSKIP("redirects the standard error's descriptor the POSIX way");
#else
    const QString capture = home_->Path() + QStringLiteral("/stderr.txt");
    const SettingProblem problem{"notify", "away", "soon", "10"};
    const QString path = home_->Path() + QStringLiteral("/stderr.ini");
    {
        // Sends out anything still buffered, so it cannot end up in the captured file.
        std::fflush(stderr);
        // This copy is the only way back to the original target once descriptor 2 points
        // elsewhere.
        const int saved = ::dup(STDERR_FILENO);
        FILE* file = std::fopen(QFile::encodeName(capture).constData(), "w");
        // A failed check returns from the test at once, so it comes before the redirection and
        // leaves standard error as it was.
        QVERIFY(saved >= 0 && file);
        ::dup2(::fileno(file), STDERR_FILENO);
        ReportSettingProblems(path, {problem});
        // The repeated call must print nothing; a second copy of the line would break the exact
        // comparison at the end.
        ReportSettingProblems(path, {problem});
        // Has to come before the descriptor is restored, or text still buffered would go to the
        // original target and be missing from the file.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        std::fclose(file);
    }
    // One line with one line feed is the whole content, so extra output of any kind fails too.
    QCOMPARE(QString::fromLocal8Bit(FileBytes(capture)), SettingProblemLine(path, problem) + u'\n');
#endif
}

// A core application object is enough for these tests, so they run without a display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

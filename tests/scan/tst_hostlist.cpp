// The host list: tidying, destinations, and its file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "core/displaytext.h"
#include "core/textfile.h"
#include "scan/hostlist.h"
#include "tests/support/errormessage.h"
#include "tests/support/testfiles.h"

namespace {

// Messages show paths with the platform's separators, so an expected text that is compared whole
// must take its path through the same conversion. On Unix this changes nothing.
QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// `count` lines "h<n>", each ended by LF.
QByteArray NumberedLines(qsizetype count) {
    // A count of 2 gives "h0\nh1\n". The last LF ends a line and does not open another, which is
    // why kMaxHostLines of these lines sit exactly on the limit.
    QByteArray bytes;
    for (qsizetype n = 0; n < count; ++n) {
        bytes += 'h' + QByteArray::number(n) + '\n';
    }
    return bytes;
}

// Every letter here lies outside Latin-1, so this name cannot be saved one byte per character. The
// escapes keep the source file independent of its encoding.
const QString kIdnHost = QStringLiteral("\u0441\u0435\u0440\u0432\u0435\u0440.\u0440\u0444");
// The ASCII form of kIdnHost, label by label. The two constants are a pair: change one and the
// other has to follow.
const QString kIdnAce = QStringLiteral("xn--b1afb6bcb.xn--p1ai");

}  // namespace

// Each slot runs on its own list, and the ones that write files do so in a temporary folder of
// their own, so the order of the tests does not matter. Lists that are about to load a file often
// start with a marker line such as "old" or "kept": it must vanish after a good load and survive a
// refused one.
class TestHostList : public QObject {
    Q_OBJECT

private slots:
    // Only the plain space counts as blank. Testing with QString::trimmed() instead would also
    // swallow the tab and the no-break space and break three of these rows.
    void blankLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("spaces") << "   " << true;
        QTest::newRow("one letter") << "a" << false;
        QTest::newRow("tab") << "\t" << false;
        QTest::newRow("space and tab") << " \t " << false;
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << false;
        QTest::newRow("padded host") << "  host  " << false;
    }

    void blankLine() {
        QFETCH(QString, line);
        QTEST(HostList::IsBlankLine(line), "blank");
    }

    // Tidying makes the list a pass queries: blank lines go first, then duplicates.
    void tidying_data() {
        // One row follows a list through both steps: as given, after the blank lines are gone, and
        // after the duplicates are gone.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("afterBlank");
        QTest::addColumn<QStringList>("afterDuplicates");
        QTest::newRow("already tidy")
            << QStringList{"a", "b"} << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("empty") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("only blank lines")
            << QStringList{"", " ", "  "} << QStringList{} << QStringList{};
        QTest::newRow("three blank lines in a row")
            << QStringList{"a", "", "", "", "b"} << QStringList{"a", "b"} << QStringList{"a", "b"};
        // The third line equals the first once A-Z are folded, so it goes and the first keeps its
        // capitals. The fourth has a space at its end; spaces are compared too, so it stays.
        QTest::newRow("letter case folds, nearer the top stays")
            << QStringList{"Example.com", "x", "example.com", "example.com "}
            << QStringList{"Example.com", "x", "example.com", "example.com "}
            << QStringList{"Example.com", "x", "example.com "};
        QTest::newRow("three equal lines leave the first")
            << QStringList{"h", "h", "h"} << QStringList{"h", "h", "h"} << QStringList{"h"};
        // The two lines differ only in the case of an accented letter. Folding with
        // QString::toLower() would make them equal and lose one host.
        QTest::newRow("only A-Z fold")
            << QStringList{QStringLiteral("\u00c9.com"), QStringLiteral("\u00e9.com")}
            << QStringList{QStringLiteral("\u00c9.com"), QStringLiteral("\u00e9.com")}
            << QStringList{QStringLiteral("\u00c9.com"), QStringLiteral("\u00e9.com")};
        // The line of one space goes in the first step, while the tab line is not blank and stays.
        // In the second step "B" repeats "b" and "A" repeats "a", which leaves three lines.
        QTest::newRow("tab line stays, order kept")
            << QStringList{"b", "\t", "a", "B", " ", "A"} << QStringList{"b", "\t", "a", "B", "A"}
            << QStringList{"b", "\t", "a"};
    }

    void tidying() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, afterDuplicates);
        HostList list(before);
        QList<TidyStep> steps;
        QStringList beforeDuplicates;
        // The listener reads the list while Tidy is still running. This works because a step is
        // announced before its work is done: at RemovingDuplicates the blank lines are already
        // gone and the duplicates are still there.
        const bool changed = list.Tidy([&](TidyStep step) {
            steps << step;
            if (step == TidyStep::RemovingDuplicates) {
                beforeDuplicates = list.Lines();
            }
        });
        // Both steps are announced in this order for every row, also when the list is empty or
        // already tidy.
        QCOMPARE(steps,
                 (QList<TidyStep>{TidyStep::RemovingBlankLines, TidyStep::RemovingDuplicates}));
        QTEST(beforeDuplicates, "afterBlank");
        QCOMPARE(list.Lines(), afterDuplicates);
        // The return value tells whether the list differs from what it was, not whether a step
        // ran.
        QCOMPARE(changed, afterDuplicates != before);

        // Without a listener, the same list.
        HostList quiet(before);
        QCOMPARE(quiet.Tidy(), changed);
        QCOMPARE(quiet.Lines(), afterDuplicates);
    }

    // Append neither trims nor skips blank text; that is left to Tidy. The null QString compares
    // equal to the empty line expected here.
    void appendKeepsTextUnchanged() {
        HostList list({"a"});
        list.Append(QString());
        list.Append(QStringLiteral("  spaced  "));
        QCOMPARE(list.Lines(), (QStringList{"a", "", "  spaced  "}));
    }

    void hostOf_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << "example.com"
                               << "example.com";
        // A CR LF pair is taken out wherever it stands, not only at the end, so the two halves of
        // the name join up.
        QTest::newRow("CR LF inside") << "exa\r\nmple.com\r\n"
                                      << "example.com";
        // Only the pair is removed. A CR or an LF alone is left in the host.
        QTest::newRow("lone CR and LF stay") << "a\rb\nc"
                                             << "a\rb\nc";
        QTest::newRow("spaces stay") << " a "
                                     << " a ";
        QTest::newRow("another script: its ASCII form") << kIdnHost << kIdnAce;
        QTest::newRow("capitals in another script fold") << kIdnHost.toUpper() << kIdnAce;
        // This letter would fit in Latin-1 but is still converted, because a host to look up must
        // be ASCII. Saving differs: there the same line keeps its Latin-1 byte.
        QTest::newRow("Latin-1 letter outside ASCII")
            << QStringLiteral("caf\u00e9.example") << "xn--caf-dma.example";
        // The pair splits the first label after its third letter. It has to go before the
        // conversion, so that the label is converted as a whole and gives the same form as the
        // unbroken name.
        QTest::newRow("CR LF removed first")
            << kIdnHost.left(3) + "\r\n" + kIdnHost.mid(3) << kIdnAce;
        // IDNA treats U+3002 as a dot between labels. The result therefore ends in a plain
        // ".invalid", which the resolver can recognise and keep from the name servers.
        QTest::newRow("wide full stop: still a reserved name")
            << QStringLiteral("\u0441\u0435\u0440\u0432\u0435\u0440\u3002invalid")
            << "xn--b1afb6bcb.invalid";
        // The space in the first label makes the whole name invalid, so the text comes back as it
        // was, with the second label unconverted too.
        QTest::newRow("no ASCII form: unchanged")
            << QStringLiteral("a b.\u0440\u0444") << QStringLiteral("a b.\u0440\u0444");
    }

    void hostOf() {
        QFETCH(QString, line);
        QTEST(HostList::HostOf(line), "host");
    }

    void nulInHostFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // The length is passed because a QByteArray made from a bare literal would stop at the
        // first NUL. The NUL ends a line just as CR LF does, so six bytes give three lines.
        QTest::newRow("lines after a NUL are kept")
            << QByteArray("a\0b\r\nc", 6) << QStringList{"a", "b", "c"};
        QTest::newRow("NUL in the middle of a saved list")
            << QByteArray("first.example\r\nsec\0ond.example\r\nthird.example\r\n", 46)
            << QStringList{"first.example", "sec", "ond.example", "third.example"};
        // After "one" and its CR LF, each of the two NULs ends an empty line, so two empty lines
        // come before "two".
        QTest::newRow("NUL-padded tail")
            << QByteArray("one\r\n\0\0two\r\n", 12) << QStringList{"one", "", "", "two"};
    }

    // The saved list and a host file chosen by the user read a NUL the same way.
    void nulInHostFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        WriteFile(path, bytes);
        HostList list({"old"});
        list.Load(path);
        QCOMPARE(list.Lines(), lines);
        QCOMPARE(HostList::ReadHostFile(path), lines);
        // The three ways in must agree: loading the saved list, reading a chosen file, and
        // splitting bytes that are already in memory.
        QCOMPARE(HostList::LinesOfHostFile(bytes, path), lines);
    }

    // Each limit is tried at its exact value, which is accepted, and one step beyond, which is
    // refused. lineCount is compared only in rows whose error is empty.
    void limits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("lineCount");  // when read
        QTest::addColumn<QString>("error");        // when refused; %1 is the full path
        QTest::newRow("exactly the byte limit, one line")
            << QByteArray(kMaxHostFileBytes, 'a') << qsizetype(1) << QString();
        // One byte over 8 MB is shown as 8.1 MB: the size is rounded up, so the message never
        // claims that a file of 8 MB exceeds a limit of 8 MB.
        QTest::newRow("one byte over the limit")
            << QByteArray(kMaxHostFileBytes + 1, 'a') << qsizetype(0)
            << "The file \"%1\" is too large to import (8.1 MB; the limit is 8 MB).";
        QTest::newRow("exactly the line limit")
            << NumberedLines(kMaxHostLines) << kMaxHostLines << QString();
        QTest::newRow("one line over the limit")
            << NumberedLines(kMaxHostLines + 1) << qsizetype(0)
            << "The file \"%1\" is too large to import: it holds more than 100000 lines.";
        // These bytes hold no CR or LF and stay far below the byte limit, so only counting NULs as
        // line ends can refuse them.
        QTest::newRow("NUL bytes count as line ends")
            << QByteArray(kMaxHostLines + 1, '\0') << qsizetype(0)
            << "The file \"%1\" is too large to import: it holds more than 100000 lines.";
    }

    // A host file over a limit is refused whole.
    void limits() {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, lineCount);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hosts.txt"));
        WriteFile(path, bytes);
        if (error.isEmpty()) {
            QCOMPARE(HostList::ReadHostFile(path).size(), lineCount);
            return;
        }
        QCOMPARE(ErrorMessageOf<FileError>([&] { HostList::ReadHostFile(path); }),
                 error.arg(Native(path)));
    }

    // The saved list reads whatever the window can hold: as many hosts as it keeps, each as long
    // as a host line may be, so two imports of a large host file read back at the next start.
    void savedListLimits_data() {
        QTest::addColumn<qsizetype>("lines");
        QTest::addColumn<qsizetype>("chars");  // per line, before its CR LF
        QTest::addColumn<bool>("read");
        QTest::newRow("a full list of the longest lines")
            << kMaxHostLines << kMaxHostLineChars << true;
        // 10485760 / 200 gives 52428 lines, and 198 characters plus CR LF make 200 bytes each.
        // That is about 10 MB: more than one imported file may hold, but within the larger limit
        // of the saved list.
        QTest::newRow("two imports of a 5 MB host file")
            << qsizetype(2 * 5 * 1024 * 1024 / 200) << qsizetype(198) << true;
        // Each line takes three bytes with its CR LF, so the file is small and has to be refused
        // by its line count.
        QTest::newRow("one line more than the list holds")
            << kMaxHostLines + 1 << qsizetype(1) << false;
        // The extra character is on each line, so the file grows by kMaxHostLines bytes while the
        // number of lines stays at its limit.
        QTest::newRow("one byte more than a full list")
            << kMaxHostLines << kMaxHostLineChars + 1 << false;
    }

    void savedListLimits() {
        QFETCH(qsizetype, lines);
        QFETCH(qsizetype, chars);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        QStringList hosts;
        hosts.reserve(lines);
        const QString line(chars, u'h');
        for (qsizetype i = 0; i < lines; ++i) {
            // QString shares its data, so the entries all refer to one text and even the longest
            // list costs little memory here.
            hosts.append(line);
        }
        // Save sets no limit of its own in these rows: it also writes the lists that Load refuses
        // afterwards.
        HostList(hosts).Save(path);
        HostList loaded({"kept"});
        if (read) {
            loaded.Load(path);
            QCOMPARE(loaded.Count(), lines);
            return;
        }
        const QString message = ErrorMessageOf<FileError>([&] { loaded.Load(path); });
        // Only the start is compared, because a refusal by size and one by line count end
        // differently.
        QVERIFY2(message.startsWith(
                     QStringLiteral("The file \"%1\" is too large to import").arg(Native(path))),
                 qPrintable(message));
        QCOMPARE(loaded.Lines(), QStringList{"kept"});
    }

    // A line the window accepts is never saved longer than it is, also in its ASCII form, so a
    // full list stays within what is read back.
    void aSavedLineIsNoLongerThanTheLongestLine() {
        QString label(50, QChar(0x0444));
        QString line;
        // Each round adds 50 letters and a dot, as long as all 51 characters still fit. What is
        // left afterwards is 0 to 50 characters, so the last label is no longer than the others
        // and the line has exactly the greatest length.
        while (line.size() + label.size() + 1 <= kMaxHostLineChars) {
            line += label + u'.';
        }
        line += QString(kMaxHostLineChars - line.size(), QChar(0x0444));
        QCOMPARE(line.size(), kMaxHostLineChars);
        const std::optional<QByteArray> saved = HostList::SavedFormOf(line);
        // A line without a saved form passes too: Save refuses it, so it can never make the file
        // longer.
        QVERIFY(!saved || saved->size() <= kMaxHostLineChars);
    }

    // A saved list that cannot be read is kept, and the message says how to use it again.
    void theKeptListMessageSaysHowToFixIt() {
        // The path only goes into the message, so no such file has to exist.
        const QString path = QStringLiteral("/home/me/.config/Quellin/savedips.ini");
        const QString message = SavedHostsKeptMessage(path, QStringLiteral("Too large."));
        QVERIFY2(message.startsWith(QStringLiteral("Too large.\n\nThe saved host list is kept as "
                                                   "it is and will not be written over")),
                 qPrintable(message));
        // The message shows the absolute path. The expected text is built the same way, since on
        // Windows this path would gain a drive letter.
        QVERIFY2(message.contains(
                     QStringLiteral("make \"%1\" a plain text file of at most "
                                    "100000 lines and 24.6 MB")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))),
                 qPrintable(message));
    }

    // A file far over the limit is refused by its size, before it is read.
    void hugeFileRefusedBySize() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.txt"));
        {
            // The inner block closes the file before it is read below.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(200) * 1024 * 1024));  // sparse: no disk space used
        }
        HostList list({"kept"});
        // The same file is measured against two limits: 24.6 MB for the saved list and 8 MB for a
        // file chosen by the user.
        QCOMPARE(ErrorMessageOf<FileError>([&] { list.Load(path); }),
                 QStringLiteral("The file \"%1\" is too large to import (200 MB; the limit is "
                                "24.6 MB).")
                     .arg(Native(path)));
        QCOMPARE(list.Lines(), QStringList{"kept"});
        const QString message =
            QStringLiteral("The file \"%1\" is too large to import (200 MB; the limit is 8 MB).")
                .arg(Native(path));
        QCOMPARE(ErrorMessageOf<FileError>([&] { HostList::ReadHostFile(path); }), message);
    }

    // A device or a named pipe, also chosen in "Load IPs from File", is refused at once: reading
    // it would never end or block for good.
    void notARegularFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("device without end") << "device";
        QTest::newRow("named pipe") << "fifo";
    }

    void notARegularFileIsRefused() {
#ifdef Q_OS_WIN
        QSKIP("devices and named pipes in the file system are a Unix matter");
#else
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = QStringLiteral("/dev/zero");
        if (kind == "fifo") {
            path = dir.filePath(QStringLiteral("savedips.ini"));
            // Opening a pipe for reading waits until someone opens it for writing, and nobody does
            // here. The kind of file must therefore be checked before it is opened, or this test
            // would hang. Mode 0600 lets the owner read it, so permissions are not what stops the
            // read.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const QString message =
            QStringLiteral(
                "Cannot open file \"%1\". It is not a regular file (a pipe, socket, "
                "device or folder); Quellin reads only regular files.")
                .arg(Native(path));
        QCOMPARE(ErrorMessageOf<FileError>([&] { HostList::ReadHostFile(path); }), message);
        HostList list({"kept"});
        QCOMPARE(ErrorMessageOf<FileError>([&] { list.Load(path); }), message);
        QCOMPARE(list.Lines(), QStringList{"kept"});
#endif
    }

    void saveWritesCrLfAndLoadReadsItBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        // The empty line and the line of two spaces are there on purpose: saving does not tidy, so
        // both must come back.
        const QStringList lines{"localhost", "", "  ", "Example.com", QStringLiteral("h\u00e9")};
        HostList(lines).Save(path);
        // The last line also gets its CR LF, and the accented letter is the single Latin-1 byte
        // E9, not two bytes of UTF-8.
        QCOMPARE(FileBytes(path), QByteArray("localhost\r\n\r\n  \r\nExample.com\r\nh\xe9\r\n"));

        HostList loaded({"old"});
        loaded.Load(path);
        QCOMPARE(loaded.Lines(), lines);
    }

    void saveOtherScripts_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("Cyrillic name") << kIdnHost << kIdnAce.toLatin1();
        QTest::newRow("capitals fold") << kIdnHost.toUpper() << kIdnAce.toLatin1();
        // One letter outside Latin-1 is enough to convert the whole name. The accented letter,
        // which alone would have kept its byte, becomes part of the ASCII form as well.
        QTest::newRow("mixed with Latin-1 letters")
            << QStringLiteral("caf\u00e9-\u0441.example") << QByteArray("xn--caf--dpa152c.example");
        // This symbol takes two UTF-16 units in a QString and must be converted as one code point.
        QTest::newRow("symbol outside the BMP")
            << QStringLiteral("\U0001F600.example") << QByteArray("xn--e28h.example");
        QTest::newRow("Latin-1 stays byte for byte")
            << QStringLiteral("caf\u00e9.example") << QByteArray("caf\xe9.example");
        // U+00FF is the last character of Latin-1. Lines that fit in it are not checked as host
        // names, so the spaces stay as well.
        QTest::newRow("Latin-1 with spaces stays")
            << QStringLiteral(" \u00ff x ") << QByteArray(" \xff x ");
    }

    // A line outside Latin-1 is saved in its ASCII form and reads back as that form.
    void saveOtherScripts() {
        QFETCH(QString, line);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        HostList({"first", line, "last"}).Save(path);
        QCOMPARE(FileBytes(path), "first\r\n" + saved + "\r\nlast\r\n");
        // A question mark is what a plain conversion to Latin-1 tends to leave for a character it
        // cannot hold, and the name would then be lost.
        QVERIFY(!FileBytes(path).contains('?'));
        HostList loaded;
        loaded.Load(path);
        QCOMPARE(loaded.Lines(), (QStringList{"first", QString::fromLatin1(saved), "last"}));
        // The saved form has to lead to the same host as the line that was typed, so a later start
        // queries the same server.
        QCOMPARE(HostList::HostOf(loaded.Lines()[1]), HostList::HostOf(line));
    }

    void saveRefusesLineWithoutAsciiForm_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        const QString name = kIdnHost;
        QTest::newRow("leading spaces") << "  " + name << "  " + name;
        QTest::newRow("space inside")
            << QStringLiteral("a b.\u0440\u0444") << QStringLiteral("a b.\u0440\u0444");
        // The message shows the tab as the visible symbol U+2409; the line itself is not changed.
        QTest::newRow("tab shown as a symbol") << "a\t" + name << QStringLiteral("a\u2409") + name;
        // The shown text is kMaxShownChars long in all: one character fewer from the line, then
        // the ellipsis. The space at the end keeps the line from being a valid host name.
        QTest::newRow("long line cut short")
            << QString(400, u'\u0444') + u' '
            << QString(kMaxShownChars - 1, u'\u0444') + QChar(kEllipsis);
    }

    // A line that has no ASCII form stops the save before the old file is touched; the message
    // names the line, shortened, and says why.
    void saveRefusesLineWithoutAsciiForm() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        WriteFile(path, "old\r\n");
        const QString message = ErrorMessageOf<FileError>([&] {
            // The good line comes first, so a save that wrote line by line into the old file would
            // already have destroyed it when it met the bad one.
            HostList({"ok", line}).Save(path);
        });
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". The line \"%2\" cannot be "
                                         "saved: it holds characters outside Latin-1 and is not "
                                         "a valid international host name.")
                              .arg(Native(path), shown));
        QCOMPARE(FileBytes(path), QByteArray("old\r\n"));
        QVERIFY(!HostList::SavedFormOf(line).has_value());
    }

    // A no-break space (0xA0) is a byte like any other: it reads back as one, not as a space.
    void noBreakSpaceKeepsItsByte() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        // The literal is split because a hex escape takes in all the hex digits that follow it:
        // without the break, the letter b would become part of the escape.
        const QByteArray bytes(
            "a\xa0"
            "b.example\r\n\xa0\r\n");
        WriteFile(path, bytes);
        HostList list;
        list.Load(path);
        QCOMPARE(list.Lines(),
                 (QStringList{QStringLiteral("a\u00a0b.example"), QStringLiteral("\u00a0")}));
        list.Save(path);
        QCOMPARE(FileBytes(path), bytes);
    }

    void saveReplacesTheWholeFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        // The old content is longer than the new, so a save that only wrote over the beginning
        // would leave a tail behind.
        WriteFile(path, "a much longer old content\r\nthat must go\r\n");
        HostList({"new"}).Save(path);
        QCOMPARE(FileBytes(path), QByteArray("new\r\n"));
    }

    void loadAcceptsAnyLineEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        // One line end of each kind, and none after the last line. CR LF has to count as one end,
        // or an empty line would appear between "three" and "four".
        WriteFile(path, "one\rtwo\nthree\r\nfour");
        HostList list;
        list.Load(path);
        QCOMPARE(list.Lines(), (QStringList{"one", "two", "three", "four"}));
    }

    void loadWithoutFileKeepsTheList() {
        QTemporaryDir dir;
        HostList list({"initial"});
        // For the saved list a missing file is no error, and the list stays as it is. ReadHostFile
        // raises an error for a missing file instead.
        list.Load(dir.filePath(QStringLiteral("savedips.ini")));
        QCOMPARE(list.Lines(), QStringList{"initial"});
    }

    void unreadableFileRaisesAndKeepsTheList() {
        QTemporaryDir dir;
        // A folder where the file should be cannot be read as a file.
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        QVERIFY(QDir().mkdir(path));
        HostList list({"kept"});
        const QString message = ErrorMessageOf<FileError>([&] { list.Load(path); });
        const QString prefix =
            QStringLiteral("Cannot open file \"%1\". ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
        // The wording of the reason is left open; there only has to be one after the prefix.
        QVERIFY(message.size() > prefix.size());
        QCOMPARE(list.Lines(), QStringList{"kept"});
    }

    void chosenMissingFileRaises() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("typed-name.txt"));
        QCOMPARE(ErrorMessageOf<FileError>([&] { HostList::ReadHostFile(path); }),
                 QStringLiteral("Cannot open file \"%1\". No such file or directory")
                     .arg(QDir::toNativeSeparators(path)));
    }

    void unwritableFileRaisesAndLeavesTheOldOne() {
        QTemporaryDir dir;
        // A regular file where the folder should be: nothing can be created below it.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        WriteFile(blocker, "keep me");
        // The path runs through a regular file, so creating it fails even for a user whom folder
        // permissions would not stop.
        const QString path = blocker + QStringLiteral("/savedips.ini");
        const QString message = ErrorMessageOf<FileError>([&] { HostList({"x"}).Save(path); });
        QVERIFY2(
            message.startsWith(
                QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path))),
            qPrintable(message));
        QCOMPARE(FileBytes(blocker), QByteArray("keep me"));
    }
};

// These tests run without an application object, so nothing they call may depend on a running
// event loop.
QTEST_APPLESS_MAIN(TestHostList)
#include "tst_hostlist.moc"

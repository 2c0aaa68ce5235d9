// The "[notify]" section of the settings file: read with defaults, written beside the program's
// own "[settings]" without touching any other byte.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "notify/notifysettings.h"

// Writes settings files with known bytes, reads them with ReadNotifySettings and compares values,
// or changes them with WriteNotifySettings and compares the bytes. Reading never fails: an
// unusable value is replaced by a default or a limit and can be collected as a SettingProblem. The
// tests that share Path() each overwrite that file first, so they do not depend on their order.
// Expected files are spelled out in full, line ends included, because the writer must leave the
// rest of the user's file as it was.
Q_DECLARE_METATYPE(NotifyScope)

namespace {

// A file that cannot be opened gives an empty array, so a comparison with expected bytes fails. It
// is opened without the Text flag, since line ends must arrive unchanged.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly empties an existing file, so nothing of the previous row stays. The destructor closes
// and flushes the file before the caller reads it. A failed QVERIFY leaves only this helper, not
// the calling test.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestNotifySettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString Path() const { return dir_.filePath(QStringLiteral("qulnsettings.ini")); }

private slots:
    void reading_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        // A column of this type needs the metatype declaration at the top.
        QTest::addColumn<NotifyScope>("scope");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("away");
        QTest::addColumn<int>("quiet");
        const NotifyScope fav = NotifyScope::Favourites;
        // The file exists but has no [notify] section; the result is the same as for a missing
        // file.
        QTest::newRow("no section: off, the defaults")
            << QByteArray("[settings]\r\nautocheck=1\r\n") << false << fav << 1 << 10 << 10;
        QTest::newRow("all keys") << QByteArray(
                                         "[notify]\nenabled=1\nscope=all\nplayers=3\n"
                                         "away=20\nquiet=5\n")
                                  << true << NotifyScope::All << 3 << 20 << 5;
        // Section names and values are matched without regard to case, and spaces around key and
        // value are dropped. Keys that are absent keep their defaults.
        QTest::newRow("spaces, upper case") << QByteArray("[Notify]\n enabled = 1 \nscope = ALL\n")
                                            << true << NotifyScope::All << 1 << 10 << 10;
        QTest::newRow("unknown scope is favourites")
            << QByteArray("[notify]\nenabled=1\nscope=friends\n") << true << fav << 1 << 10 << 10;
        // A minus sign or an exponent makes a value unusable here: -5 is not raised to 0 and 1e3
        // is not read as 1000; both give the default of 10.
        QTest::newRow("not numbers keep the defaults")
            << QByteArray("[notify]\nenabled=maybe\nplayers=many\naway=-5\nquiet=1e3\n") << false
            << fav << 1 << 10 << 10;
        QTest::newRow("yes is on")
            << QByteArray("[notify]\nenabled=yes\n") << true << fav << 1 << 10 << 10;
        QTest::newRow("ON is on") << QByteArray("[notify]\nenabled=ON\n") << true << fav << 1 << 10
                                  << 10;
        QTest::newRow("true is on")
            << QByteArray("[notify]\nenabled=true\n") << true << fav << 1 << 10 << 10;
        QTest::newRow("No is off")
            << QByteArray("[notify]\nenabled=No\n") << false << fav << 1 << 10 << 10;
        // The section as the README shows it, pasted with its comments.
        QTest::newRow("the README's example, pasted")
            << QByteArray(
                   "[notify]\n"
                   "enabled=1           ; 0: off (the default)\n"
                   "scope=all           ; or \"all\": whose players to watch\n"
                   "players=2           ; how many players make a server \"have players\"\n"
                   "away=15             ; minutes a favourite must have been unseen to be "
                   "\"back\"\n"
                   "quiet=20            ; at most one notification per server within this many "
                   "minutes\n")
            << true << NotifyScope::All << 2 << 15 << 20;
        // A comment may start with # as well as with a semicolon, after a tab as well as after
        // spaces.
        QTest::newRow("favourites with a comment, CR LF")
            << QByteArray("[notify]\r\nenabled=on\t# yes\r\nscope=Favourites ; mine\r\n") << true
            << fav << 1 << 10 << 10;
        // The smallest threshold is 1, since with 0 an empty server would count as having players.
        QTest::newRow("players 0 means at least one")
            << QByteArray("[notify]\nplayers=0\n") << false << fav << 1 << 10 << 10;
        // 99999999999 does not fit into 32 bits, yet it is cut to the maximum like any number that
        // is too large, not treated as unreadable. A quiet period of 0 is valid and stays 0.
        QTest::newRow("huge values are cut")
            << QByteArray("[notify]\nplayers=99999\naway=99999999999\nquiet=0\n") << false << fav
            << kMaxNotifyPlayers << kMaxNotifyMinutes << 0;
        // The same key names under another section must have no effect.
        QTest::newRow("keys of [settings] are not ours")
            << QByteArray("[settings]\nenabled=1\nscope=all\n") << false << fav << 1 << 10 << 10;
    }

    void reading() {
        QFETCH(QByteArray, file);
        WriteAll(Path(), file);
        const NotifySettings settings = ReadNotifySettings(Path());
        // QTEST compares the value with the named column of the current row.
        QTEST(settings.enabled, "enabled");
        QTEST(settings.scope, "scope");
        QTEST(settings.playersThreshold, "players");
        QTEST(settings.awayMinutes, "away");
        QTEST(settings.quietMinutes, "quiet");
    }

    // Each value that cannot be used is returned with the value used instead.
    void problems_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("problems");  // key=value>usedInstead
        // Values that are merely written differently, such as "yes" or "ALL", are no problem, and
        // neither is 0 for the two periods.
        QTest::newRow("none") << QByteArray(
                                     "[notify]\nenabled=yes ; on\nscope=ALL\nplayers=3\n"
                                     "away=0\nquiet=0\n")
                              << QStringList();
        // Both the unusable text and the value taken in its place are reported. The list is
        // compared as a whole, so the order counts too.
        QTest::newRow("the values of the README's warnings")
            << QByteArray("[notify]\nenabled=sure\nscope=some\nplayers=-3\n")
            << QStringList{"enabled=sure>0", "scope=some>favourites", "players=-3>1"};
        // The reported value ends before the comment: "0", not "0 ; none".
        QTest::newRow("players 0")
            << QByteArray("[notify]\nplayers=0 ; none\n") << QStringList{"players=0>1"};
        // Cut numbers are reported as well, with the maximum as the value used.
        QTest::newRow("numbers cut")
            << QByteArray("[notify]\naway=99999\nquiet=88888\n")
            << QStringList{"away=99999>" + QString::number(kMaxNotifyMinutes),
                           "quiet=88888>" + QString::number(kMaxNotifyMinutes)};
        // Only a comment follows the equals sign, so the value is empty. That is reported, unlike
        // a key that is absent.
        QTest::newRow("empty scope")
            << QByteArray("[notify]\nscope= ; later\n") << QStringList{"scope=>favourites"};
    }

    void problems() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, problems);
        WriteAll(Path(), file);
        SettingProblems found;
        // The second argument is optional; the other tests leave it out and get only the settings.
        ReadNotifySettings(Path(), &found);
        QStringList shown;
        for (const SettingProblem& problem : found) {
            QCOMPARE(problem.section, QStringLiteral("notify"));
            // For players=-3 this gives "players=-3>1", the form used in the rows above.
            shown << problem.key + u'=' + problem.value + u'>' + problem.usedInstead;
        }
        QCOMPARE(shown, problems);
        QCOMPARE(ReportSettingProblems(Path(), found), QStringList());
    }

    // Writing keeps the comments the README's example brings along.
    void writingKeepsInlineComments() {
        WriteAll(Path(),
                 "[notify]\r\nenabled=0           ; 0: off (the default)\r\n"
                 "scope=favourites    ; or \"all\"\r\n");
        NotifySettings settings;
        settings.enabled = true;
        settings.scope = NotifyScope::All;
        WriteNotifySettings(Path(), settings);
        // Only the value is exchanged. The four spaces before the second comment stay, so it moves
        // left because "all" is shorter than "favourites". The three keys that the file lacked are
        // added at the end of the section, with the file's CR LF.
        QCOMPARE(ReadAll(Path()), QByteArray("[notify]\r\nenabled=1           ; 0: off (the "
                                             "default)\r\nscope=all    ; or \"all\"\r\n"
                                             "players=1\r\naway=10\r\nquiet=10\r\n"));
    }

    void setsOnlyTheChangedKeys() {
        IniText ini("[notify]\r\nenabled=0 ; off\r\n");
        NotifySettings now;
        now.enabled = true;
        now.quietMinutes = 5;
        // Compares the two settings with each other, not with the file. Only enabled and quiet
        // differ, so scope, players and away are not added although the file lacks them.
        SetChangedNotifySettings(ini, NotifySettings{}, now);
        QCOMPARE(ini.Bytes(), QByteArray("[notify]\r\nenabled=1 ; off\r\nquiet=5\r\n"));
    }

    // What some Windows editors save: the section is read, and written back the same way.
    void aUtf16FileIsReadAndWrittenBackAsUtf16() {
        const QString text =
            QStringLiteral("[settings]\r\nplaysound=0\r\n[notify]\r\nenabled=1\r\n");
        // The byte order mark of little-endian UTF-16; it tells the reader how to decode what
        // follows.
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : text) {
            // Low byte first, then the high byte: "[" becomes 5B 00.
            utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        }
        WriteAll(Path(), utf16);
        // Would be false if the bytes were read as 8-bit text, since no line would then match the
        // section name.
        QVERIFY(ReadNotifySettings(Path()).enabled);
        NotifySettings settings;
        settings.enabled = false;
        WriteNotifySettings(Path(), settings);
        const QByteArray written = ReadAll(Path());
        QVERIFY(written.startsWith("\xFF\xFE[\0s\0"));
        QVERIFY(!ReadNotifySettings(Path()).enabled);
    }

    void aMissingFileGivesTheDefaults() {
        // No test creates a file of this name, so opening it must fail; that is not an error but
        // gives the defaults.
        const NotifySettings settings = ReadNotifySettings(dir_.filePath(QStringLiteral("none")));
        QVERIFY(!settings.enabled);
        QCOMPARE(settings.awayMinutes, 10);
    }

    void writingKeepsEveryOtherByte() {
        // Surrounds the section with things that a rewrite could lose: comments, blank lines, a
        // key of another program part and a section unknown here.
        const QByteArray before =
            "; Quellin\r\n[settings]\r\nautocheck=0\r\nupdatehost=lists.example.invalid\r\n"
            "\r\n[notify]\r\n; mine\r\nenabled=0\r\nscope=favourites\r\n\r\n[other]\r\nx=1\r\n";
        WriteAll(Path(), before);
        NotifySettings settings;
        settings.enabled = true;
        settings.scope = NotifyScope::All;
        settings.playersThreshold = 2;
        settings.awayMinutes = 15;
        settings.quietMinutes = 30;
        WriteNotifySettings(Path(), settings);
        // The values of enabled and scope change in place. The new keys go right after scope and
        // before the blank line; placed after it, they would still be read but would run into
        // [other].
        QCOMPARE(ReadAll(Path()),
                 QByteArray("; Quellin\r\n[settings]\r\nautocheck=0\r\nupdatehost=lists.example."
                            "invalid\r\n\r\n[notify]\r\n; mine\r\nenabled=1\r\nscope=all\r\n"
                            "players=2\r\naway=15\r\nquiet=30\r\n\r\n[other]\r\nx=1\r\n"));
        // Read again from disk, to show that the two directions agree on each of the five keys.
        const NotifySettings read = ReadNotifySettings(Path());
        QVERIFY(read.enabled);
        QCOMPARE(read.scope, NotifyScope::All);
        QCOMPARE(read.playersThreshold, 2);
        QCOMPARE(read.awayMinutes, 15);
        QCOMPARE(read.quietMinutes, 30);
    }

    void writingANewFileMakesTheSection() {
        const QString path = dir_.filePath(QStringLiteral("new.ini"));
        // With no file there is nothing to preserve: the section is made with all five keys, even
        // though each has its default value. The name must stay unused by the other tests, or the
        // file would not be new.
        WriteNotifySettings(path, NotifySettings{});
        QCOMPARE(ReadAll(path), QByteArray("[notify]\r\nenabled=0\r\nscope=favourites\r\n"
                                           "players=1\r\naway=10\r\nquiet=10\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestNotifySettings)
#include "tst_notifysettings.moc"

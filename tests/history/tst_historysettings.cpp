// The history's keys in the settings file: "history" switches recording, "historydays" sets how
// long passes are kept; a value that cannot be used gives the default and is said.
#include <QTemporaryDir>
#include <QTest>

#include "history/historysettings.h"
#include "tests/support/testfiles.h"

// Runs the history settings through reading and writing with Qt Test's data tables: each slot
// ending in _data fills rows, and the slot of the same name runs once per row. The reading tests
// put the row's bytes into a file in a fresh temporary folder, so parsing is checked from raw text
// to the resulting values and the list of problems. The writing test stays in memory and compares
// the whole text byte for byte, so a lost comment or line ending fails it too.
class TestHistorySettings : public QObject {
    Q_OBJECT

private slots:
    void keys_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("days");
        QTest::newRow("no keys") << QByteArray("[settings]\r\nautocheck=1\r\n") << true << 90;
        QTest::newRow("off") << QByteArray("[settings]\r\nhistory=0\r\n") << false << 90;
        // Mixed case in the section and key, spaces around the equals sign and after the value,
        // and bare LF line ends must not matter.
        QTest::newRow("on, 30 days")
            << QByteArray("[Settings]\nHistory = 1\nhistorydays= 30 \n") << true << 30;
        QTest::newRow("hex zero is off") << QByteArray("[settings]\nhistory=0x0\n") << false << 90;
        // Each key falls back by itself: "maybe" leaves recording on and "lots" leaves 90 days.
        QTest::newRow("not a yes/no value nor a number keeps defaults")
            << QByteArray("[settings]\nhistory=maybe\nhistorydays=lots\n") << true << 90;
        QTest::newRow("no is off") << QByteArray("[settings]\nhistory=no\n") << false << 90;
        QTest::newRow("OFF is off") << QByteArray("[settings]\nhistory=OFF\n") << false << 90;
        QTest::newRow("False is off") << QByteArray("[settings]\nhistory=False\n") << false << 90;
        QTest::newRow("Yes is on") << QByteArray("[settings]\nhistory=Yes\n") << true << 90;
        // A comment may start with ; or # after spaces or a tab. Were it kept in the value, "0   ;
        // not now" would be unusable and recording would stay on.
        QTest::newRow("inline comments")
            << QByteArray("[settings]\nhistory=0   ; not now\nhistorydays=30\t# a month\n") << false
            << 30;
        QTest::newRow("word and comment")
            << QByteArray("[settings]\nhistory=off ; not now\n") << false << 90;
        QTest::newRow("zero days keeps the default")
            << QByteArray("[settings]\nhistorydays=0\n") << true << 90;
        QTest::newRow("negative days keep the default")
            << QByteArray("[settings]\nhistorydays=-5\n") << true << 90;
        // 99999999999 does not fit a 32-bit int, yet it must count as a number that is too large
        // and give the maximum, not the default of 90.
        QTest::newRow("huge days are cut")
            << QByteArray("[settings]\nhistorydays=99999999999\n") << true << kMaxHistoryDays;
        QTest::newRow("other section")
            << QByteArray("[other]\nhistory=0\nhistorydays=5\n") << true << 90;
    }

    void keys() {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        QFETCH(int, days);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qulnsettings.ini"));
        WriteFile(path, content);
        const HistorySettings settings = ReadHistorySettings(path);
        QCOMPARE(settings.enabled, enabled);
        QCOMPARE(settings.retentionDays, days);
    }

    // Each value that cannot be used is returned with the value used instead.
    void problems_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("problems");  // key=value>usedInstead
        QTest::newRow("none") << QByteArray("[settings]\nhistory=on\nhistorydays=7 ; a week\n")
                              << QStringList();
        QTest::newRow("days in words") << QByteArray("[settings]\nhistorydays=ninety\n")
                                       << QStringList{"historydays=ninety>90"};
        QTest::newRow("days zero")
            << QByteArray("[settings]\nhistorydays=0\n") << QStringList{"historydays=0>90"};
        // Too many days are replaced by the limit, 3650, whereas zero, negative or unreadable days
        // are replaced by the default, 90.
        QTest::newRow("days cut") << QByteArray("[settings]\nhistorydays=5000\n")
                                  << QStringList{"historydays=5000>3650"};
        // The reported value comes without its inline comment, and the switch's default is shown
        // as 1.
        QTest::newRow("both") << QByteArray("[settings]\nhistory=sometimes ; hm\nhistorydays=-5\n")
                              << QStringList{"history=sometimes>1", "historydays=-5>90"};
    }

    void problems() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, problems);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qulnsettings.ini"));
        WriteFile(path, content);
        SettingProblems found;
        ReadHistorySettings(path, &found);
        QStringList shown;
        for (const SettingProblem& problem : found) {
            // Checked here because the text built below leaves the section out.
            QCOMPARE(problem.section, QStringLiteral("settings"));
            shown << problem.key + u'=' + problem.value + u'>' + problem.usedInstead;
        }
        QCOMPARE(shown, problems);
        // The reader said them already: they are not said again.
        QCOMPARE(ReportSettingProblems(path, found), QStringList());
    }

    void writesOnlyTheChangedKeys_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("days");
        QTest::addColumn<QByteArray>("after");
        // Must stay the same text as the one the test slot parses, since the unchanged row expects
        // it back exactly.
        const QByteArray before = "[settings]\r\nhistory=1   ; on\r\nautocheck=0\r\n";
        QTest::newRow("nothing changed") << true << 90 << before;
        // Only the digit changes; the spacing, the comment and the CR LF stay.
        QTest::newRow("switched off")
            << false << 90 << QByteArray("[settings]\r\nhistory=0   ; on\r\nautocheck=0\r\n");
        // A key the section lacks is added after its last line, with the CR LF ending of the
        // others.
        QTest::newRow("days added")
            << true << 30
            << QByteArray("[settings]\r\nhistory=1   ; on\r\nautocheck=0\r\nhistorydays=30\r\n");
    }

    void writesOnlyTheChangedKeys() {
        QFETCH(bool, enabled);
        QFETCH(int, days);
        QFETCH(QByteArray, after);
        IniText ini("[settings]\r\nhistory=1   ; on\r\nautocheck=0\r\n");
        // The default settings stand for the old values, so a key is written only where the row
        // differs from on and 90 days. Other defaults would make the unchanged row write a key.
        SetChangedHistorySettings(ini, HistorySettings{}, HistorySettings{enabled, days});
        QCOMPARE(ini.Bytes(), after);
    }

    void missingFileGivesDefaults() {
        const QTemporaryDir dir;
        const HistorySettings settings =
            ReadHistorySettings(dir.filePath(QStringLiteral("missing.ini")));
        QVERIFY(settings.enabled);
        QCOMPARE(settings.retentionDays, kDefaultHistoryDays);
    }
};

QTEST_GUILESS_MAIN(TestHistorySettings)
#include "tst_historysettings.moc"

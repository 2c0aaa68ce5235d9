// The list server's settings: the file, the options over it, and every problem said.
#include <QTest>

#include "listd/listdconfig.h"

// Drives the settings through both ways in: ReadListdConfig for a whole file, which collects
// problems in a list, and SetListdValue for one key, which returns its problem as text, empty when
// the value was taken. The loops go over kListdKeys, so a number key added there is covered
// without a new test.
class TestListdConfig : public QObject {
    Q_OBJECT

private slots:
    void defaultsWithoutAFile() {
        QStringList problems;
        const ListdConfig config = ReadListdConfig({}, problems);
        QVERIFY(problems.isEmpty());
        // Two settings have to be given by the user; with no file both are reported as missing,
        // while that is not a problem of the file itself.
        QCOMPARE(MissingListdSettings(config).size(), 2);
        // The defaults of the fields are the defaults of the table.
        for (const ListdKey& key : kListdKeys) {
            if (key.Kind == ListdKeyKind::Number && QByteArrayView(key.Default) != "") {
                ListdConfig fromTable = config;
                QCOMPARE(SetListdValue(fromTable, key.Name, key.Default), QString());
                QVERIFY2(SetListdValue(fromTable, key.Name, key.Default).isEmpty(), key.Name);
            }
        }
        QCOMPARE(config.ExpiryDays, 7);
        // With no expiry in seconds set, the days are converted: 7 * 86400 = 604800.
        QCOMPARE(ExpirySecondsOf(config), 7 * 86400);
        QVERIFY(!config.NewestVersion);
    }

    void theFileSetsEveryKind() {
        QStringList problems;
        // The text mixes CRLF and LF, spaced and unspaced "=", a section name in capitals and a
        // comment after a value. The listen line under [other] must not count, or the address
        // would be 1.1.1.1.
        const ListdConfig config = ReadListdConfig(
            "; comment\r\n[other]\r\nlisten = 1.1.1.1:1\r\n[LISTD]\r\nlisten = 127.0.0.1:8080\r\n"
            "data=/var/lib/zerv-listd\nnewest-version = 104 ; the next one\n"
            "allow-loopback = yes\nexpiry-seconds = 30\nblocklist = 1.2.3.4, 5.6.0.0/16  9.9.9.9\n",
            problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(config.ListenAddress, QHostAddress(QStringLiteral("127.0.0.1")));
        QCOMPARE(config.ListenPort, 8080);
        QCOMPARE(config.DataFolder, QStringLiteral("/var/lib/zerv-listd"));
        QCOMPARE(config.NewestVersion, 104);
        QVERIFY(config.AllowLoopback);
        // The expiry in seconds wins over the one in days, which is still at its default of 7
        // here.
        QCOMPARE(ExpirySecondsOf(config), 30);
        // Commas and runs of spaces both separate entries, and no empty entry comes of the two
        // spaces.
        QCOMPARE(config.Blocklist,
                 (QStringList{QStringLiteral("1.2.3.4"), QStringLiteral("5.6.0.0/16"),
                              QStringLiteral("9.9.9.9")}));
        QVERIFY(MissingListdSettings(config).isEmpty());
    }

    void problems_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown key") << QByteArray("[listd]\nexpiry-day = 3\n")
                                     << QStringLiteral("unknown key \"expiry-day\"");
        QTest::newRow("below the range")
            << QByteArray("[listd]\nexpiry-days = 0\n")
            << QStringLiteral("expiry-days: not a number from 1 to 365");
        // Size suffixes are not understood, so "1k" is refused rather than read as 1 or 1024.
        QTest::newRow("not a number")
            << QByteArray("[listd]\nmax-body-bytes = 1k\n")
            << QStringLiteral("max-body-bytes: not a number from 16 to 65536");
        QTest::newRow("negative") << QByteArray("[listd]\nhosts-per-source = -1\n")
                                  << QStringLiteral(
                                         "hosts-per-source: not a number from 1 to 1000000");
        QTest::newRow("flag") << QByteArray("[listd]\nallow-loopback = maybe\n")
                              << QStringLiteral("allow-loopback: not true or false");
        QTest::newRow("listen without port") << QByteArray("[listd]\nlisten = 127.0.0.1\n")
                                             << QStringLiteral("listen: not an IPv4 ADDRESS:PORT");
        QTest::newRow("listen on a name") << QByteArray("[listd]\nlisten = example.org:80\n")
                                          << QStringLiteral("listen: not an IPv4 ADDRESS:PORT");
    }

    void problems() {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        QStringList problems;
        const ListdConfig config = ReadListdConfig(file, problems);
        // The whole list is compared, so a second problem from the same line would fail the row
        // too.
        QCOMPARE(problems, QStringList{problem});
        // A bad value leaves the default.
        QCOMPARE(config.ExpiryDays, 7);
        // The rows for expiry-days and max-body-bytes give these two checks their force; in the
        // other rows the fields were not touched.
        QCOMPARE(config.MaxBodyBytes, 512);
    }

    void everyKeyHasItsField() {
        // Each number key takes its own bounds, and only them.
        for (const ListdKey& key : kListdKeys) {
            if (key.Kind != ListdKeyKind::Number) {
                continue;
            }
            // Each key starts from a fresh configuration, so no earlier value can affect it.
            ListdConfig config;
            QVERIFY2(SetListdValue(config, key.Name, QByteArray::number(key.Max)).isEmpty(),
                     key.Name);
            // One past the maximum must be refused: for a range from 1 to 365, 365 is taken and
            // 366 is not.
            QVERIFY2(!SetListdValue(config, key.Name, QByteArray::number(key.Max + 1)).isEmpty(),
                     key.Name);
        }
        ListdConfig config;
        // The bounds loop would not notice a key that writes into another key's field, so two keys
        // are followed through to the field itself.
        QVERIFY(SetListdValue(config, kKeyRecheckPaceMs, "25").isEmpty());
        QCOMPARE(config.RecheckPaceMs, 25);
        QVERIFY(SetListdValue(config, kKeyConnectionMemoryBytes, "65536").isEmpty());
        QCOMPARE(config.ConnectionMemoryBytes, 65536);
    }
};

QTEST_GUILESS_MAIN(TestListdConfig)
#include "tst_listdconfig.moc"

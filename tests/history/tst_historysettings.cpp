// The history's keys in the settings file: "history" switches recording, "historydays" sets how
// long passes are kept; anything else gives the defaults.
#include <QTemporaryDir>
#include <QTest>

#include "history/historysettings.h"
#include "tests/support/testfiles.h"

class TestHistorySettings : public QObject {
    Q_OBJECT

private slots:
    void keys_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("days");
        QTest::newRow("no keys") << QByteArray("[settings]\r\nautocheck=1\r\n") << true << 90;
        QTest::newRow("off") << QByteArray("[settings]\r\nhistory=0\r\n") << false << 90;
        QTest::newRow("on, 30 days")
            << QByteArray("[Settings]\nHistory = 1\nhistorydays= 30 \n") << true << 30;
        QTest::newRow("hex zero is off") << QByteArray("[settings]\nhistory=0x0\n") << false << 90;
        QTest::newRow("not a number keeps defaults")
            << QByteArray("[settings]\nhistory=no\nhistorydays=lots\n") << true << 90;
        QTest::newRow("zero days keeps the default")
            << QByteArray("[settings]\nhistorydays=0\n") << true << 90;
        QTest::newRow("negative days keep the default")
            << QByteArray("[settings]\nhistorydays=-5\n") << true << 90;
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

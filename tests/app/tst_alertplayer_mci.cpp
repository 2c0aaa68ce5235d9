// The alert player on Windows' MCI: it plays the program's own sound from a thread of its own,
// closes the device when the sound has ended, and reports files it cannot play.
#include <QSignalSpy>
#include <QTest>

#include "app/alertplayer_mci.h"
#include "app/alertsound.h"
#include "core/configpaths.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"

class TestAlertPlayerMci : public QObject {
    Q_OBJECT

private slots:
    void playsTheProgramsOwnSoundToTheEnd() {
        const TempConfigHome home;
        PrepareAlertSound();
        MciAlertPlayer player;
        QSignalSpy failed(&player, &AlertPlayer::failed);
        player.Play(AlertSoundFilePath());
        // Play returned before the sound started; it starts soon after.
        QTRY_VERIFY(player.IsOpen());
        // A second Play while it sounds leaves it sounding.
        player.Play(AlertSoundFilePath());
        QVERIFY(player.IsOpen());
        // At its end the device is closed, and the file is free to be replaced.
        QTRY_VERIFY_WITH_TIMEOUT(!player.IsOpen(), 20000);
        QCOMPARE(failed.count(), 0);
        WriteFile(AlertSoundFilePath(), "replaced");
        QCOMPARE(FileBytes(AlertSoundFilePath()), QByteArray("replaced"));
    }

    void reportsAFileItCannotPlay_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not a sound") << QByteArray(4000, 'q') << true;
        QTest::newRow("empty") << QByteArray() << true;
    }

    // Each Play of a broken file fails once, from the event loop, with MCI's text.
    void reportsAFileItCannotPlay() {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        const TempConfigHome home;
        if (exists) {
            WriteFile(AlertSoundFilePath(), content);
        }
        MciAlertPlayer player;
        QSignalSpy failed(&player, &AlertPlayer::failed);
        player.Play(AlertSoundFilePath());
        QCOMPARE(failed.count(), 0);
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!failed.at(0).at(0).toString().trimmed().isEmpty());
        QVERIFY(!player.IsOpen());
        player.Play(AlertSoundFilePath());
        QTRY_COMPARE(failed.count(), 2);
    }
};

QTEST_MAIN(TestAlertPlayerMci)
#include "tst_alertplayer_mci.moc"

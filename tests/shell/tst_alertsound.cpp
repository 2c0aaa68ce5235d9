// The alert sound file, the system's player and the new-server alert.
#include "app/alertsound.h"
#include "core/configpaths.h"
#include "core/textfile.h"
#include "resources/resourcepaths.h"
#ifndef Q_OS_WIN
#include "app/alertplayer_media.h"
#endif
#include "shell/errorbox.h"
#include "shell/newserveralert.h"
#include "shell/zerv_dialog.h"
#include "tests/support/errormessage.h"
#include "tests/support/fakeplayer.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Checks the alert sound from the file on disk up to the popup and the error box. The first tests
// compare file bytes around PrepareAlertSound, the middle ones watch the signals of a media
// player, and the last ones drive NewServerAlert with a FakePlayer that notes the paths it is
// given. Errors arrive as ShownError records through ErrorBoxRecorder, so no modal box blocks a
// run. Tests that use the configuration folder create a TempConfigHome before they ask for a path
// in it.
struct ShownError {
    QWidget* parent;
    QString caption;
    QString text;
};

// Replaces the modal error box for one test.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder() {
        // The lambda keeps this, so the recorder must stay at one address; that is why copying is
        // deleted.
        SetErrorBoxPresenter([this](QWidget* parent, const QString& caption, const QString& text) {
            shown.append({parent, caption, text});
        });
    }
    // An empty presenter replaces the lambda; otherwise a later error box would call into a
    // destroyed recorder.
    ~ErrorBoxRecorder() { SetErrorBoxPresenter({}); }
    ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
    ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

    QList<ShownError> shown;
};

}  // namespace

class TestAlertSound : public QObject {
    Q_OBJECT

private slots:
    void resourceIsAnMp3File();
    void firstStartWritesTheResourceBytes();
    void existingFileIsLeftUnchanged();
    void unwritableFolderGivesCannotCreateFile_data();
    void unwritableFolderGivesCannotCreateFile();

    void mediaPlayerReportsAFileItCannotPlayOnce_data();
    void mediaPlayerReportsAFileItCannotPlayOnce();
#ifndef Q_OS_WIN
    void withoutAnAudioOutputThePlayerSaysSoOncePerRun_data();
    void withoutAnAudioOutputThePlayerSaysSoOncePerRun();
#endif

    void alertWithoutSoundShowsThePopupAndPlaysNothing();
    void alertWithSoundPlaysTheConfiguredFile();
    void alertShowsWhileTheMainWindowIsHidden();
    void failingSoundShowsOneErrorPerPass_data();
    void failingSoundShowsOneErrorPerPass();
    void soundErrorBoxSitsOverTheMainWindowOnlyWhileItIsShown_data();
    void soundErrorBoxSitsOverTheMainWindowOnlyWhileItIsShown();
};

void TestAlertSound::resourceIsAnMp3File() {
    const QByteArray sound = FileBytes(AlertSoundResource());
    QVERIFY(sound.size() > 1000);
    // An MP3 with an ID3v2 tag begins with these three bytes. A bare MP3 stream without the tag
    // would play but fail here.
    QVERIFY(sound.startsWith("ID3"));
}

void TestAlertSound::firstStartWritesTheResourceBytes() {
    const TempConfigHome home;
    const QString path = home.AppFolder() + "/zerv.mp3";
    // The file must be absent first, or the bytes compared below could come from something other
    // than PrepareAlertSound.
    QVERIFY(!QFile::exists(path));
    PrepareAlertSound();
    QCOMPARE(FileBytes(path), FileBytes(AlertSoundResource()));
}

void TestAlertSound::existingFileIsLeftUnchanged() {
    const TempConfigHome home;
    QVERIFY(QDir().mkpath(home.AppFolder()));
    const QString path = home.AppFolder() + "/zerv.mp3";
    // The content differs from the resource, so writing the resource over it would show in the
    // comparison.
    const QByteArray own("the player's own sound");
    WriteFile(path, own);
    const QDateTime modified = QFileInfo(path).lastModified();
    PrepareAlertSound();
    QCOMPARE(FileBytes(path), own);
    // The time catches a rewrite with the same bytes, which the byte comparison alone would let
    // through.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

void TestAlertSound::unwritableFolderGivesCannotCreateFile_data() {
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<bool>("blockerIsFolder");
    // Permissions do not stop root, so the path itself is made impossible.
    QTest::newRow("configuration folder is a file") << QStringLiteral("Quellin") << false;
    // The row above puts a plain file where the folder belongs, so the folder cannot be made. Here
    // the folder exists, but a directory holds the file's own name.
    QTest::newRow("zerv.mp3 is a folder") << QStringLiteral("Quellin/zerv.mp3") << true;
}

void TestAlertSound::unwritableFolderGivesCannotCreateFile() {
    QFETCH(QString, blocker);
    QFETCH(bool, blockerIsFolder);
    const TempConfigHome home;
    // The blocker is relative to the home's root, not to AppFolder(), because in the first row it
    // takes the place of the application folder itself.
    const QString blockerPath = home.Path() + "/" + blocker;
    if (blockerIsFolder) {
        QVERIFY(QDir().mkpath(blockerPath));
    } else {
        WriteFile(blockerPath, "x");
    }
    const QString path = home.AppFolder() + "/zerv.mp3";
    // Only the start is fixed. The rest is the system's reason, whose wording varies, so the test
    // asks only that something follows.
    const QString expectedStart =
        QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path));
    const QString message = ErrorMessageOf<FileError>([] { PrepareAlertSound(); });
    QVERIFY2(message.startsWith(expectedStart), qPrintable(message));
    QVERIFY2(message.size() > expectedStart.size(), "the system's reason is missing");
    // The failed attempt must not have removed the blocker or replaced it with something of the
    // other kind.
    QCOMPARE(QFileInfo(blockerPath).isDir(), blockerIsFolder);
}

void TestAlertSound::mediaPlayerReportsAFileItCannotPlayOnce_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not a sound") << QByteArray(4000, 'q') << true;
}

void TestAlertSound::mediaPlayerReportsAFileItCannotPlayOnce() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const TempConfigHome home;
    const QString path = AlertSoundFilePath();
    // In the "missing" row nothing is written, so Play gets a path with no file behind it.
    if (exists) {
        WriteFile(path, content);
    }
    const std::unique_ptr<AlertPlayer> player = MakeSystemAlertPlayer();
    // The spy is connected before Play, so a failure signalled during the call itself is counted
    // too.
    QSignalSpy failed(player.get(), &AlertPlayer::failed);
    player->Play(path);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    // The media system repeats its failure; the player passes on the first only.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    // A new Play is a new attempt.
    player->Play(path);
    // The spy's count runs on: one failure from the first Play and one from the second. The
    // once-only rule therefore holds for each Play, not for the player's lifetime.
    QTRY_COMPARE(failed.count(), 2);
}

#ifndef Q_OS_WIN
// A sound file that is fine but nowhere to play it: said once per run, in plain words, however
// many alerts follow. "system" asks the real system when it offers no output either.
void TestAlertSound::withoutAnAudioOutputThePlayerSaysSoOncePerRun_data() {
    QTest::addColumn<bool>("system");
    QTest::newRow("no output offered") << false;
    QTest::newRow("this system") << true;
}

void TestAlertSound::withoutAnAudioOutputThePlayerSaysSoOncePerRun() {
    QFETCH(bool, system);
    // A null device means there is no output. Where the system has one, this row cannot be tested
    // and is skipped.
    if (system && !ChooseAudioOutput().isNull()) {
        QSKIP("this system offers an audio output");
    }
    const TempConfigHome home;
    PrepareAlertSound();
    // The second form is given a function that returns the device. A default QAudioDevice is null,
    // so that row has no output on any machine.
    const auto player = system ? std::make_unique<MediaAlertPlayer>()
                               : std::make_unique<MediaAlertPlayer>([] { return QAudioDevice(); });
    // Its own signal, not a failure of the sound file: the window tells it differently.
    QSignalSpy noOutput(player.get(), &AlertPlayer::noAudioOutput);
    QSignalSpy failed(player.get(), &AlertPlayer::failed);
    player->Play(AlertSoundFilePath());
    QTRY_COMPARE_WITH_TIMEOUT(noOutput.count(), 1, 5000);
    QCOMPARE(noOutput.at(0).at(0).toString(), MediaAlertPlayer::NoOutputMessage());
    // Three more plays, each followed by a run of the event loop so that late signals arrive: four
    // plays in all, still one noAudioOutput.
    for (int alert = 0; alert < 3; ++alert) {
        player->Play(AlertSoundFilePath());
        QTest::qWait(200);
    }
    QCOMPARE(noOutput.count(), 1);
    QCOMPARE(failed.count(), 0);
}
#endif

void TestAlertSound::alertWithoutSoundShowsThePopupAndPlaysNothing() {
    const TempConfigHome home;
    QStringList played;
    // The player writes through the pointer to played, so the list is declared before the alert
    // and outlives it.
    NewServerAlert alert(nullptr, std::make_unique<FakePlayer>(&played));
    QVERIFY(alert.Popup()->isHidden());
    alert.RaiseNewServerAlert(false);
    QVERIFY(alert.Popup()->isVisible());
    QVERIFY(played.isEmpty());
}

void TestAlertSound::alertWithSoundPlaysTheConfiguredFile() {
    const TempConfigHome home;
    QStringList played;
    NewServerAlert alert(nullptr, std::make_unique<FakePlayer>(&played));
    const QString path = home.AppFolder() + "/zerv.mp3";
    // One chime a pass, however many new servers the pass finds.
    alert.BeginPass();
    // Played stays at one entry after 2000 calls, because only the first call after BeginPass
    // reaches the player.
    for (int server = 0; server < 2000; ++server) {
        alert.RaiseNewServerAlert(true);
    }
    QVERIFY(alert.Popup()->isVisible());
    QCOMPARE(played, QStringList({path}));
    // The next pass's first new server plays it again.
    alert.BeginPass();
    alert.RaiseNewServerAlert(true);
    alert.RaiseNewServerAlert(true);
    // The second pass adds one path for its two calls, so 2002 calls leave two entries.
    QCOMPARE(played, QStringList({path, path}));
}

void TestAlertSound::alertShowsWhileTheMainWindowIsHidden() {
    const TempConfigHome home;
    QWidget mainWindow;
    QStringList played;
    NewServerAlert alert(&mainWindow, std::make_unique<FakePlayer>(&played));
    QVERIFY(mainWindow.isHidden());
    // No BeginPass comes first: a freshly made alert already lets its first sound through.
    alert.RaiseNewServerAlert(true);
    QVERIFY(alert.Popup()->isVisible());
    QCOMPARE(played.size(), 1);
}

void TestAlertSound::failingSoundShowsOneErrorPerPass_data() {
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("newServersPerPass");
    QTest::newRow("one pass, one server") << 1 << 1;
    QTest::newRow("one pass, three servers") << 1 << 3;
    // Six new servers in two passes: two plays and two error boxes are expected, not six.
    QTest::newRow("two passes, three servers each") << 2 << 3;
}

void TestAlertSound::failingSoundShowsOneErrorPerPass() {
    QFETCH(int, passes);
    QFETCH(int, newServersPerPass);
    const TempConfigHome home;
    const ErrorBoxRecorder errors;
    QStringList played;
    // The failure text has no full stop; the box's text gains one, hence "Resource not found."
    // below.
    NewServerAlert alert(nullptr, std::make_unique<FakePlayer>(&played, "Resource not found"));
    for (int pass = 1; pass <= passes; ++pass) {
        alert.BeginPass();
        for (int server = 0; server < newServersPerPass; ++server) {
            // A sound that fails must not throw into the caller; it is reported through the error
            // box instead.
            QVERIFY_THROWS_NO_EXCEPTION(alert.RaiseNewServerAlert(true));
        }
        // Lets an error box that is shown from the event loop appear before the count. The list is
        // kept across passes, so pass 2 expects two entries.
        QCoreApplication::processEvents();
        QCOMPARE(errors.shown.size(), pass);
    }
    // Every pass still had its popup and its one attempt at the sound.
    QVERIFY(alert.Popup()->isVisible());
    QCOMPARE(played.size(), passes);
    for (const ShownError& error : errors.shown) {
        QCOMPARE(error.text, QStringLiteral("Resource not found."));
    }
}

void TestAlertSound::soundErrorBoxSitsOverTheMainWindowOnlyWhileItIsShown_data() {
    QTest::addColumn<bool>("mainWindowShown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden in the tray") << false;
}

void TestAlertSound::soundErrorBoxSitsOverTheMainWindowOnlyWhileItIsShown() {
    QFETCH(bool, mainWindowShown);
    const TempConfigHome home;
    const ErrorBoxRecorder errors;
    QWidget mainWindow;
    // The visibility is settled before the alert is raised, as it decides which parent the error
    // box gets.
    mainWindow.setVisible(mainWindowShown);
    QStringList played;
    NewServerAlert alert(&mainWindow, std::make_unique<FakePlayer>(&played, "broken"));
    alert.BeginPass();
    alert.RaiseNewServerAlert(true);
    QTRY_COMPARE(errors.shown.size(), 1);
    // While the main window is hidden the box must have no parent at all, not the hidden window.
    QCOMPARE(errors.shown.at(0).parent, mainWindowShown ? &mainWindow : nullptr);
    QCOMPARE(errors.shown.at(0).text, QStringLiteral("broken."));
}

QTEST_MAIN(TestAlertSound)
#include "tst_alertsound.moc"

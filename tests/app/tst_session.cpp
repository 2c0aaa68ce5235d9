// The session without a window: the minute's rescan follows "Rescan every minute" and waits for
// typing to stop, a list still being added to is scanned once it is whole, the settings are read
// once and written back as they were changed, a file that cannot be saved costs neither the
// other file nor the user's choice, and the system's end saves once.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/hostlistcontroller.h"
#include "app/scanviewmodel.h"
#include "app/session.h"
#include "core/configpaths.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/tempconfig.h"

using namespace std::chrono_literals;

namespace {

// The host box as lines; an addition is appended at once but finishes only when the test says.
class LinesView final : public HostListView {
public:
    QStringList Lines() const override { return lines_; }
    void ShowLines(const QStringList& lines) override { lines_ = lines; }
    void AppendInSteps(const QStringList& lines, std::function<void()> done) override {
        lines_ += lines;
        finish_ = std::move(done);
    }
    void FinishAppending() {
        if (finish_) {
            std::exchange(finish_, {})();
        }
    }

private:
    QStringList lines_;
    std::function<void()> finish_;
};

SessionOptions QuickOptions() {
    SessionOptions options;
    options.resolver = std::make_shared<FakeResolver>();
    options.scanTimings.replyWindow = 50ms;
    options.scanTimings.queriesPerHost = 1;
    options.scanTimings.socketLinger = 50ms;
    options.typingPause = 300ms;
    return options;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void init() {
        config_ = std::make_unique<TempConfigHome>();
        QVERIFY(QDir().mkpath(config_->AppFolder()));
        view_ = std::make_unique<LinesView>();
        view_->ShowLines({QStringLiteral("127.91.0.1")});
        session_ = std::make_unique<Session>(*view_, QuickOptions());
    }
    void cleanup() {
        session_.reset();
        view_.reset();
        config_.reset();
    }

    void minuteRescan_data() {
        QTest::addColumn<bool>("rescanEveryMinute");
        QTest::addColumn<bool>("typedJustNow");
        QTest::addColumn<bool>("passAtOnce");
        QTest::addColumn<bool>("passLater");
        QTest::newRow("on") << true << false << true << true;
        QTest::newRow("off") << false << false << false << false;
        QTest::newRow("on, while typing") << true << true << false << true;
        QTest::newRow("off, while typing") << false << true << false << false;
    }
    void minuteRescan() {
        QFETCH(bool, rescanEveryMinute);
        QFETCH(bool, typedJustNow);
        QFETCH(bool, passAtOnce);
        QFETCH(bool, passLater);
        session_->SetRescanEveryMinute(rescanEveryMinute);
        if (typedJustNow) {
            session_->ScanView().NoteTyping();
        }
        QSignalSpy passes(&session_->ScanView(), &ScanViewModel::passStarted);
        session_->Timer2Timer();
        QCOMPARE(passes.count(), passAtOnce ? 1 : 0);
        // Once the typing pause is over, a waiting rescan starts by itself.
        QTest::qWait(600);
        QCOMPARE(passes.count(), passLater ? 1 : 0);
    }

    void listBeingAddedToIsScannedWhole() {
        session_->Hosts().Append({QStringLiteral("127.91.0.2")});
        QVERIFY(session_->Hosts().IsAppending());
        QSignalSpy passes(&session_->ScanView(), &ScanViewModel::passStarted);
        session_->RunScan();
        QCOMPARE(passes.count(), 0);
        view_->FinishAppending();
        session_->RunScan();
        QCOMPARE(passes.count(), 1);
    }

    // The session's pass queries the host box's lines tidied, and tells the box the tidied list.
    void aPassQueriesTheListTidied() {
        view_->ShowLines({"127.91.0.1", "", "127.91.0.3", "127.91.0.1", " "});
        QSignalSpy cleaned(&session_->ScanView(), &ScanViewModel::hostListCleaned);
        QSignalSpy counted(&session_->Engine(), &Scanner::hostsCounted);
        session_->RunScan();
        QCOMPARE(cleaned.count(), 1);
        QCOMPARE(cleaned[0][0].value<HostList>().Lines(),
                 (QStringList{"127.91.0.1", "127.91.0.3"}));
        QCOMPARE(counted.count(), 1);
        QCOMPARE(counted[0][0].toInt(), 2);
    }

    void settingsReadOnceAndWrittenAsChanged() {
        WriteFile(SettingsFilePath(),
                  "[settings]\r\nautocheck=0\r\nautoupdate=0\r\nautostart=0\r\nplaysound=0\r\n");
        QCOMPARE(session_->LoadSettings(), QString());
        QCOMPARE(session_->CurrentSettings().autoCheck, false);
        QCOMPARE(session_->CurrentSettings().playSound, false);
        // A later change of the file is not read back: the session's values are the program's.
        WriteFile(SettingsFilePath(), "[settings]\r\nautocheck=1\r\n");
        session_->SetPlaySound(true);
        QVERIFY(session_->SaveAll(
            [](const QString&, const QString&) { return SaveFailureChoice::KeepWindowOpen; }));
        const QByteArray written = ReadFile(SettingsFilePath());
        QVERIFY2(written.contains("autocheck=0") && written.contains("playsound=1"),
                 written.constData());
        QCOMPARE(ReadFile(SavedHostsFilePath()), QByteArray("127.91.0.1\r\n"));
    }

    void failedSaveAsksPerFileAndKeepsTheOther_data() {
        QTest::addColumn<SaveFailureChoice>("choice");
        QTest::addColumn<bool>("mayEnd");
        QTest::newRow("close without saving") << SaveFailureChoice::CloseWithoutSaving << true;
        QTest::newRow("keep the window open") << SaveFailureChoice::KeepWindowOpen << false;
    }
    void failedSaveAsksPerFileAndKeepsTheOther() {
        QFETCH(SaveFailureChoice, choice);
        QFETCH(bool, mayEnd);
        // A folder where the settings file should be: it cannot be written.
        QVERIFY(QDir().mkpath(SettingsFilePath()));
        QStringList asked;
        const bool ended = session_->SaveAll([&](const QString& message, const QString& path) {
            asked << path;
            return message.isEmpty() ? SaveFailureChoice::Retry : choice;
        });
        QCOMPARE(ended, mayEnd);
        QCOMPARE(asked, QStringList{SettingsFilePath()});
        QCOMPARE(ReadFile(SavedHostsFilePath()), QByteArray("127.91.0.1\r\n"));
    }

    // The system's end saves without asking anybody, once: a second request (SIGTERM after
    // SIGHUP) writes nothing more.
    void theSystemsEndSavesOnce() {
        QVERIFY(!session_->Ending());
        QVERIFY(session_->EndForTheSystem());
        QVERIFY(session_->Ending());
        QCOMPARE(ReadFile(SavedHostsFilePath()), QByteArray("127.91.0.1\r\n"));
        QVERIFY(QFile::remove(SavedHostsFilePath()));
        QVERIFY(!session_->EndForTheSystem());
        QVERIFY(!QFile::exists(SavedHostsFilePath()));
    }

private:
    std::unique_ptr<TempConfigHome> config_;
    std::unique_ptr<LinesView> view_;
    std::unique_ptr<Session> session_;
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"

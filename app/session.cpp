/*
 * Builds the parts that scan servers, fetch host lists and keep history, wires them together, and
 * runs the automatic rescan and the final save. The settings live in one struct that the setters
 * change in memory and the save at the end writes out. Settings are to be loaded before Start,
 * which acts on them. Both timers lead to the same slot, which either scans or waits for typing to
 * stop. Two flags, one per way of ending, keep the quit handler from saving a second time.
 */
#include "app/session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include "app/alertsound.h"
#include "app/autostart.h"
#include "app/hostlistcontroller.h"
#include "app/scanviewmodel.h"
#include "app/serverannouncer.h"
#include "app/stderrnote.h"
#include "core/configpaths.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"

namespace {

constexpr std::chrono::milliseconds kRescanInterval{60000};

}  // namespace

QString WhyCannotWrite(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return QCoreApplication::translate("TForm1", "it is not a regular file");
    }
    if (info.exists() && !info.isReadable()) {
        return QCoreApplication::translate("TForm1", "it cannot be read");
    }
    // As the save itself writes: a new file beside it, never opened yet.
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        return probe.errorString();
    }
    // Nothing is committed, so the temporary file is discarded and the file at the path keeps its
    // content.
    probe.cancelWriting();
    return {};
}

Session::Session(HostListView& hostView, SessionOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), Timer2(this), typingWaitTimer_(this) {
    setObjectName(QStringLiteral("Session"));
    if (!options_.resolver) {
        options_.resolver = std::make_shared<SystemResolver>();
    }
    // Creation order matters from here on: the scan view, the history and the announcer each take
    // a reference to the scanner, and the host list needs the sources, which need the web client.
    scanner_ =
        new Scanner(options_.resolver, std::make_shared<SteadyClock>(), options_.scanTimings, this);
    scanner_->setObjectName(QStringLiteral("ScanEngine"));
    scanView_ = new ScanViewModel(*scanner_, options_.scanTimings.replyWindow, this);
    scanView_->setObjectName(QStringLiteral("ScanView"));
    scanView_->SetTypingPause(options_.typingPause);
    // The host box is only rewritten when a pass left lines out: rewriting a long list costs
    // the window a noticeable pause.
    connect(scanView_, &ScanViewModel::hostListCleaned, this,
            [&hostView](const HostList& cleaned) { hostView.ShowCleaned(cleaned.Lines()); });

    webClient_ = new WebClient(SettingsFilePath(), this);
    webClient_->setObjectName(QStringLiteral("WebClient"));
    if (options_.httpTimeouts) {
        webClient_->SetTimeouts(*options_.httpTimeouts);
    }
    hostSources_ = new HostSources(*webClient_, this);
    hostList_ = new HostListController(hostView, *hostSources_, SavedHostsFilePath(), this);
    hostList_->setObjectName(QStringLiteral("HostList"));
    // The fallback is moved out, so options_.notificationFallback must not be used after this
    // line.
    history_ = new PlayerHistory(*scanner_, std::move(options_.notificationFallback), this);
    announcer_ = new ServerAnnouncer(*scanner_, SettingsFilePath(),
                                     options_.httpTimeouts.value_or(HttpTimeouts{}), this);
    announcer_->setObjectName(QStringLiteral("Announcer"));

    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(kRescanInterval);
    connect(&Timer2, &QTimer::timeout, this, &Session::Timer2Timer);
    // Runs whether or not the rescan is switched on. Timer2Timer checks the setting at each tick,
    // so switching it needs no timer call.
    Timer2.start();
    typingWaitTimer_.setSingleShot(true);
    connect(&typingWaitTimer_, &QTimer::timeout, this, &Session::Timer2Timer);
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // A close that the user called off leaves closed_ false, so a later quit still saves.
            if (!closed_ && !ending_) {
                SaveForTheSystem();
            }
        });
    }
}

Session::~Session() = default;

QString Session::LoadSettings() {
    QString problem;
    // Replaces the whole struct: a setter called earlier would lose its change.
    settings_ = ReadSettings(SettingsFilePath(), &problem);
    return problem;
}

void Session::SetRescanEveryMinute(bool on) {
    settings_.autoCheck = on;
}

void Session::SetCheckForUpdates(bool on) {
    settings_.autoUpdate = on;
}

void Session::SetPlaySound(bool on) {
    settings_.playSound = on;
}

void Session::SetStartWithSystem(bool on) {
    settings_.autoStart = on;
    if (on) {
        Autostart::Enable(QCoreApplication::applicationFilePath());
    } else {
        Autostart::Disable();
    }
}

void Session::Start() {
    hostList_->Load();
    PrepareAlertSound();
    if (settings_.autoUpdate) {
        webClient_->CheckForUpdate();
    }
}

void Session::RunScan() {
    // A list that is still being added to is scanned once it is whole.
    if (hostList_->IsAppending()) {
        // The request is dropped, not queued; with the rescan on, a later tick tries again.
        return;
    }
    scanView_->RunScan(hostList_->Current());
}

void Session::Timer2Timer() {
    if (!settings_.autoCheck) {
        return;
    }
    // The host list is disabled during a pass: an automatic pass that started under the user's
    // fingers would lose their keys. It waits until they have stopped typing for a while.
    const std::chrono::milliseconds wait = scanView_->TypingWait();
    if (wait.count() > 0) {
        // With 1200 ms left to wait, the slot runs again after 1200 ms and asks anew, so further
        // typing postpones the pass once more. Restarting the timer replaces a wait already
        // pending.
        typingWaitTimer_.start(wait);
        return;
    }
    RunScan();
}

void Session::CloseSocket() {
    scanner_->CloseSocket();
}

void Session::SaveSettings() const {
    WriteSettings(SettingsFilePath(), settings_);
}

bool Session::SaveAll(const SaveFailureHandler& onFailure) {
    // Tries one save until it succeeds or the handler gives up. True means the program may end,
    // not that the file was written: CloseWithoutSaving gives true as well.
    const auto attempt = [&](const std::function<void()>& save, const QString& path) {
        for (;;) {
            QString failure;
            try {
                save();
                return true;
            } catch (const QuellinError& error) {
                failure = error.Message();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            switch (onFailure(failure, path)) {
                case SaveFailureChoice::Retry:
                    // Continues the for loop, not the switch, so the save runs again.
                    continue;
                case SaveFailureChoice::CloseWithoutSaving:
                    return true;
                case SaveFailureChoice::KeepWindowOpen:
                    return false;
            }
        }
    };
    const bool settingsDone = attempt([this] { SaveSettings(); }, SettingsFilePath());
    const bool hostsDone = attempt([this] { hostList_->Save(); }, SavedHostsFilePath());
    // Joined only after both attempts have run; a single && expression over the calls would skip
    // the host list once the settings gave false.
    return settingsDone && hostsDone;
}

void Session::SaveForTheSystem() {
    SaveAll([](const QString& message, const QString& path) {
        const QString why = WhyCannotWrite(path);
        // The reason is added only when it says something new: "Cannot save" with "Permission
        // denied" becomes "Cannot save: Permission denied".
        WriteStderrNote(why.isEmpty() || message.contains(why)
                            ? message
                            : message + QStringLiteral(": ") + why);
        return SaveFailureChoice::CloseWithoutSaving;
    });
}

bool Session::CloseForTheUser(const SaveFailureHandler& onFailure) {
    CloseSocket();
    closed_ = SaveAll(onFailure);
    return closed_;
}

bool Session::EndForTheSystem() {
    if (ending_) {
        return false;
    }
    // Set before saving, so that a repeated call or the quit handler does not start another save.
    ending_ = true;
    CloseSocket();
    SaveForTheSystem();
    return true;
}

// Session: what Quellin does while it runs, without a window. It owns the scan engine and what
// the window shows of it, the web client and the host sources, the host list behind the host
// box, the four settings, the minute's rescan, and saving at the end. The main window binds its
// controls to it; tests drive it without one.
//
// One reply's way: Scanner (scan/) → ScanViewModel → ServerTreeModel, the tree's rows; and the
// finished pass (ScanPass) → PlayerHistory's recorder → the history → its notifications; and
// the same pass → ServerAnnouncer → the list server, when a game server answered here.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/playerhistory.h"
#include "app/savefailure.h"
#include "core/settings.h"
#include "scan/scanner.h"
#include "sources/httpget.h"

class HostListController;
class HostListView;
class HostSources;
class ScanViewModel;
class ServerAnnouncer;
class WebClient;

// What the session works with. The defaults are the real ones.
struct SessionOptions {
    std::shared_ptr<HostResolver> resolver;  // null: the system's resolver
    ScanTimings scanTimings;
    std::optional<HttpTimeouts> httpTimeouts;  // unset: the web client's own
    // How long typing in the host list must have stopped before an automatic rescan starts.
    std::chrono::milliseconds typingPause{3000};
    // Where a notification goes when the desktop has no notification service.
    PlayerHistory::FallbackMessage notificationFallback;
};

// Why the file at `path` cannot be written, in the system's words where it has them ("it is not
// a regular file", "Permission denied"); empty when nothing stands in the way that can be seen.
QString WhyCannotWrite(const QString& path);

class Session : public QObject {
    Q_OBJECT

public:
    // The host list is shown and typed in `hostView`, which must outlive the session.
    Session(HostListView& hostView, SessionOptions options, QObject* parent = nullptr);
    ~Session() override;

    Scanner& Engine() const { return *scanner_; }
    ScanViewModel& ScanView() const { return *scanView_; }
    WebClient& Web() const { return *webClient_; }
    HostSources& Sources() const { return *hostSources_; }
    HostListController& Hosts() const { return *hostList_; }
    PlayerHistory& History() const { return *history_; }
    ServerAnnouncer& Announcer() const { return *announcer_; }

    // The settings file's four settings and the update host, read once at start. Returns what
    // was wrong with the file (empty when nothing was); the defaults stand in for what could not
    // be read.
    QString LoadSettings();
    const Settings& CurrentSettings() const { return settings_; }
    void SetRescanEveryMinute(bool on);
    void SetCheckForUpdates(bool on);
    void SetPlaySound(bool on);
    // Registers Quellin to start with the system, or takes it off. Throws QuellinError.
    void SetStartWithSystem(bool on);

    // After the settings: reads the saved host list, prepares the alert sound and starts the
    // version check when it is on. Throws QuellinError, leaving the remaining steps undone.
    void Start();

    // One scan pass over the host list; ignored while a pass runs or hosts are still being added.
    void RunScan();
    // The minute's rescan: a pass when "Rescan every minute" is on, once the user has stopped
    // typing into the host list for the typing pause.
    void Timer2Timer();

    // Closes the scan's socket: nothing more is sent or read.
    void CloseSocket();
    // Decides after a failed save: the message (as in the error box) and the file.
    using SaveFailureHandler =
        std::function<SaveFailureChoice(const QString& message, const QString& path)>;
    // Writes settings and host list; `onFailure` decides after each failed save. Both are tried,
    // so that a settings file that cannot be written does not cost the host list. True when the
    // program may end.
    bool SaveAll(const SaveFailureHandler& onFailure);
    // Saves without asking anybody: each failure is one line on standard error, with the reason.
    void SaveForTheSystem();

    // The program's end, decided once. The user's close: the socket closes and SaveAll runs with
    // `onFailure`; true when the program may end. The system's end (a signal, the session going
    // away): the socket closes and SaveForTheSystem runs; true for the first call only. An
    // application that quits after neither (a session manager's request) saves as the system's
    // end.
    bool CloseForTheUser(const SaveFailureHandler& onFailure);
    bool EndForTheSystem();
    bool Ending() const { return ending_; }

private:
    void SaveSettings() const;

    SessionOptions options_;
    Settings settings_;
    Scanner* scanner_ = nullptr;         // "ScanEngine"
    ScanViewModel* scanView_ = nullptr;  // "ScanView"
    WebClient* webClient_ = nullptr;     // "WebClient"
    HostSources* hostSources_ = nullptr;
    HostListController* hostList_ = nullptr;  // "HostList"
    PlayerHistory* history_ = nullptr;        // every pass kept, and its notifications
    ServerAnnouncer* announcer_ = nullptr;    // a game server here told to the list server
    QTimer Timer2;                            // every minute: "Rescan every minute"
    QTimer typingWaitTimer_;                  // an automatic rescan waiting for typing to stop
    bool closed_ = false;                     // saved by the user's close
    bool ending_ = false;                     // the system is ending the program
};

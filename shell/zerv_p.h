// TForm1, the main window "Game-Scanner": the server tree, the host list, the commands, the
// settings, the rescan timer and the tray icon.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "scan/scanner.h"
#include "shell/errorbox.h"

class AlertPlayer;
class HostListController;
class HostSources;
class MemoHostListView;
class ScanViewModel;
class WebClient;
class NewServerAlert;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTreeView;

// What the window works with. The defaults are the real ones; each can be replaced by another that
// reaches outside differently.
struct TForm1Options {
    QStringList arguments;                   // the command line, program first
    std::shared_ptr<HostResolver> resolver;  // null: the system's resolver
    ScanTimings scanTimings;
    std::function<std::unique_ptr<AlertPlayer>()> makePlayer;  // null: the system's
    std::optional<bool> trayAvailable;  // unset: ask the system, each time it matters
    // Shows the file-open dialog and gives the chosen path, or an empty text when cancelled.
    // null: the system's dialog.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter,
                          const QString& startFile)>
        chooseFile;
    std::optional<std::chrono::milliseconds> httpConnectTimeout;  // unset: the usual
    std::optional<QString> fontFamily;                            // unset: InterfaceFontFamily()
    // How long typing in the host list must have stopped before an automatic rescan starts.
    std::chrono::milliseconds typingPause{3000};
};

// The width a control has for its caption in its current font and style: the text area of a
// check box or push button, the title room of a group box.
int CaptionWidth(const QWidget& control);
// The caption of a button, check box or group box.
QString CaptionOf(const QWidget& control);

// Why the file at `path` cannot be written, in the system's words where it has them ("it is not
// a regular file", "Permission denied"); empty when nothing stands in the way that can be seen.
QString WhyCannotWrite(const QString& path);

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(TForm1Options options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up, in this order (main() calls them): FormCreate reads the settings and the host
    // list, prepares the alert sound and starts the version check; ShowAtStart shows the window
    // unless the program starts hidden. The popup exists from the window's creation on.
    void FormCreate();
    void ShowAtStart();
    // The start-hidden decision: false when the first argument is "hide" and a tray exists.
    bool CoolTrayIcon1Startup() const;

    // The system ends the program (SIGTERM, SIGHUP, the display or the session going away): the
    // socket closes, settings and host list are saved as far as they can be, each file that could
    // not be is named on standard error with the reason, one line each, and the application
    // quits. No box waits for anybody. Only the first call does anything.
    void EndForTheSystem();

    // One scan pass over the host list (ignored while a pass runs, or while hosts are still
    // being added to the list).
    void RunScan();

public slots:
    void Timer2Timer();            // every minute: a scan when "Rescan every minute" is on
    void CoolTrayIcon1DblClick();  // brings the window back (also when Quellin is started again)

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Enter and keypad Enter press the focused button (OnEnterKey); keys typed into the host list
    // hold back an automatic rescan.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // Commands.
    void Button5Click();    // "Scan for Games"
    void Button4Click();    // "Add to list"
    void Button6Click();    // "Exit"
    void CheckBox3Click();  // "Start with windows" changed
    void Button1Click();    // "Get stored IPs": the game's User.ini
    void Button2Click();    // "Load IPs from File": a host file
    void Button3Click();    // "Get IPs from Online-List": the online list

private:
    // Asks the update host for the newest version; the answer is shown when it comes. Without a
    // configured update host (settings key "updatehost") a box says what to set and where.
    void CheckForUpdate();

    // Reads the settings file once: the four check boxes and the update host.
    void LoadSettings();
    void SaveSettings() const;

    void CreateControls();
    // Narrows the font of any control whose caption would not fit its place.
    void FitCaptions();
    void CreateTrayIcon();
    // The keys of the window: Enter on buttons and in Edit1, F5.
    void ConnectKeys();
    // Enter on a button: one press per stroke, on the key's release after its press on that
    // button; a repeating key presses nothing.
    void OnEnterKey(QPushButton& button, const QKeyEvent& key);
    // F2: "Quellin Servers", the server window, at the selected server.
    void OpenServers();
    // The tree's expanded and selected servers are kept by the scan view model.
    void ConnectTreeState();
    // While `button` is disabled for its work, the focus waits on the window itself instead of
    // moving on to the next control, and comes back when the button is enabled again.
    void KeepFocusWhileDisabled(QPushButton* button, bool disabled);
    // The controls follow the scan view model: captions, progress, the tree, the alert.
    void ConnectScanView();
    // The web client, the host sources and the host list controller.
    void ConnectWebClient();
    // The import dialog "Import IPs from a file" with `filter`; starts at the file chosen last
    // time. An empty text when cancelled.
    QString ChooseImportFile(const QString& filter);
    // What is decided after a failed save: the message (as in the error box) and the file.
    using SaveFailureHandler =
        std::function<SaveFailureChoice(const QString& message, const QString& path)>;
    // Closing: the socket closes, settings and host list are saved. After a failed save the user
    // chooses: try again, keep the window open (false), or close without saving that file.
    bool FormClose();
    // Writes settings and host list; `onFailure` decides after each failed save. True when the
    // window may close.
    bool SaveAll(const SaveFailureHandler& onFailure);
    // Saves without asking: each failure goes to standard error (see EndForTheSystem).
    void SaveForTheSystem();
    // The session's end (commitDataRequest) and a quit without a close save as the system's end.
    void ConnectSessionEnd();
    // Visible on the screen (not hidden in the tray, not minimised).
    bool IsShown() const;
    // Whether the desktop has a tray now (it may come and go while the program runs).
    bool TrayAvailable() const;

    TForm1Options options_;
    // Children of the window, found under these object names: "ScanEngine",
    // "ScanView", "NewServerAlert", "WebClient", "HostList".
    Scanner* scanner_ = nullptr;
    ScanViewModel* scanView_ = nullptr;  // what the window shows of the scan
    NewServerAlert* alert_ = nullptr;
    WebClient* webClient_ = nullptr;
    HostSources* hostSources_ = nullptr;  // a host file, User.ini, the online list
    std::unique_ptr<MemoHostListView> hostListView_;
    HostListController* hostList_ = nullptr;  // the host list behind Memo1
    QString updateHost_;                      // the settings key "updatehost", read at start
    QString lastChosenFile_;
    QTimer Timer2;
    QPointer<QWidget> focusBeforePass_;     // the control that had the focus when the pass began
    QPointer<QWidget> focusParkedFrom_;     // the disabled button whose focus waits on the window
    QPointer<QPushButton> enterPressedOn_;  // the button Enter went down on, until it comes up
    QTimer typingWaitTimer_;                // an automatic rescan waiting for typing to stop
    // Where the window was when it went to the tray: its inside's place.
    struct TrayPlace {
        QPoint inside;
    };
    std::optional<TrayPlace> positionBeforeTray_;
    bool saved_ = false;   // settings and host list were saved by the user's close
    bool ending_ = false;  // the system is ending the program

    QGroupBox* GroupBox1 = nullptr;
    QTreeView* TreeView1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button4 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;
};

// TForm1, the main window "Game-Scanner": the server tree, the host list, the commands, the
// settings, the rescan timer and the tray icon.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "scan/hostlist.h"
#include "scan/knownservers.h"
#include "scan/scanner.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"

class AlertPlayer;
class HostSources;
class WebClient;
class NewServerAlert;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;

// What the window works with. The defaults are the real ones; tests replace what reaches outside.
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
};

// The width a control has for its caption in its current font and style: the text area of a
// check box or push button, the title room of a group box.
int CaptionWidth(const QWidget& control);
// The caption of a button, check box or group box.
QString CaptionOf(const QWidget& control);

// The caption of "Scan for Games" (Button5) while a pass is in `stage`.
QString ScanCaption(ScanStage stage);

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

    // One scan pass over the host list (ignored while a pass runs).
    void RunScan();
    // Adds a server to the tree; the first sighting of an address raises the alert.
    void ShowServer(const ServerReply& reply, qint64 pingMs);
    // A reply as the pass delivered it: the server and its ping.
    struct FoundServer {
        ServerReply reply;
        qint64 pingMs = 0;
    };
    // Adds servers to the tree in one insertion; one alert when any of them is a first sighting.
    void ShowServers(const QList<FoundServer>& servers);

public slots:
    void Timer2Timer();            // every minute: a scan when "Rescan every minute" is on
    void CoolTrayIcon1DblClick();  // brings the window back (also when Quellin is started again)

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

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
    HostList CurrentHostList() const;
    void ShowHostList(const HostList& hosts, MemoView view = MemoView::FirstLine);

    void CreateControls();
    // Narrows the font of any control whose caption would not fit its place.
    void FitCaptions();
    // The label and the progress bar catch up with the pass.
    void ShowPassStatus();
    // Adds the next batch of replies to the tree.
    void ShowPendingServers();
    void CreateTrayIcon();
    void ConnectScanner();
    void ConnectWebClient();
    // The import dialog "Import IPs from a file" with `filter`; starts at the file chosen last
    // time. An empty text when cancelled.
    QString ChooseImportFile(const QString& filter);
    // Appends what a host source found to the host box, in steps that never hold the window.
    // Throws, appending nothing, when the list would pass kMaxHostLines or hosts are still being
    // added.
    void AppendHosts(const QStringList& lines);
    // Reads the saved host list into the host box. Throws FileError when it exists but cannot be
    // read; the file is then never written over during this run.
    void LoadHostList();
    // Writes the host box to the saved host list, unless that file could not be read at start.
    void SaveHostList() const;
    // Closing: the socket closes, settings and host list are saved. After a failed save the user
    // chooses: try again, keep the window open (false), or close without saving that file.
    bool FormClose();
    // Writes settings and host list; `onFailure` decides after each failed save. True when the
    // window may close.
    bool SaveAll(const std::function<SaveFailureChoice(const QString&)>& onFailure);
    // Visible on the screen (not hidden in the tray, not minimised).
    bool IsShown() const;
    // Whether the desktop has a tray now (it may come and go while the program runs).
    bool TrayAvailable() const;

    TForm1Options options_;
    // Children of the window, found by tests under these object names: "ScanEngine",
    // "NewServerAlert", "WebClient".
    Scanner* scanner_ = nullptr;
    KnownServers knownServers_;
    NewServerAlert* alert_ = nullptr;
    WebClient* webClient_ = nullptr;
    HostSources* hostSources_ = nullptr;  // a host file, User.ini, the online list
    QString updateHost_;                  // the settings key "updatehost", read at start
    QString lastChosenFile_;
    bool keepSavedHostsFile_ = false;  // the saved host list could not be read at start
    QTimer Timer2;
    // What the pass reported last, shown by statusTimer_.
    struct PassStatus {
        int handled = 0;
        QString line;
        bool changed = false;
        QElapsedTimer allQueried;  // started when every host of the pass has been handled
    };
    PassStatus passStatus_;
    QTimer statusTimer_;
    QList<FoundServer> pendingServers_;  // replies not yet in the tree
    qsizetype passHostCount_ = 0;        // lines of the host box when the pass began
    bool appendingHosts_ = false;        // the host box is taking new hosts in steps
    bool socketFailedThisPass_ = false;
    bool socketFailureShown_ = false;    // until a pass works again
    QPointer<QWidget> focusBeforePass_;  // the control that had the focus when the pass began
    QTimer showTimer_;

    QGroupBox* GroupBox1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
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

// TForm1, the main window "Game-Scanner": the server tree, the host list, the commands, the
// settings' check boxes and the tray icon, bound to the Session that does the work.
#pragma once

#include <QWidget>
#include <memory>

#include "shell/focuskeeper.h"
#include "shell/importchooser.h"
#include "shell/tform1options.h"

class MemoHostListView;
class NewServerAlert;
class TrayDock;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTreeView;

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

    // What the window shows and does: the start hands it the hosts of --add-host.
    Session& TheSession() const { return *session_; }

public slots:
    void Timer2Timer();            // every minute: a scan when "Rescan every minute" is on
    void CoolTrayIcon1DblClick();  // brings the window back (also when Quellin is started again)

protected:
    // The user's close: after a failed save the user chooses to try again, keep the window open,
    // or close without saving.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Button5Click();    // "Scan for Games"
    void Button4Click();    // "Add to list"
    void Button6Click();    // "Exit"
    void CheckBox3Click();  // "Start with windows" changed
    void Button1Click();    // "Get stored IPs": the game's User.ini
    void Button2Click();    // "Load IPs from File": a host file
    void Button3Click();    // "Get IPs from Online-List": the online list

private:
    void CreateControls();
    // The check boxes show the session's settings and change them.
    void BindSettings();
    // Enter on buttons and in Edit1, F5.
    void ConnectKeys();
    // The controls follow the scan: captions, progress, the tree and the user's view of it, the
    // alert.
    void ConnectScanView();
    // The session's boxes, the online list's busy button, and the server window's openers.
    void ConnectSources();

    TForm1Options options_;
    std::unique_ptr<MemoHostListView> hostListView_;  // Memo1 as the session's host list view
    Session* session_ = nullptr;
    NewServerAlert* alert_ = nullptr;  // the popup and the sound: "NewServerAlert"
    ImportChooser importChooser_;
    FocusKeeper focus_{*this};
    TrayDock* trayDock_ = nullptr;  // the tray icon, and the window hidden into it

    QGroupBox* GroupBox1 = nullptr;            // "Active Games"
    QTreeView* TreeView1 = nullptr;            // the servers that answered, one branch each
    QGroupBox* GroupBox2 = nullptr;            // "Saved DNS/IPs"
    QPlainTextEdit* Memo1 = nullptr;           // the host list, one host a line
    QPushButton* Button1 = nullptr;            // "Get stored IPs"
    QPushButton* Button2 = nullptr;            // "Load IPs from File"
    QPushButton* Button3 = nullptr;            // "Get IPs from Online-List"
    QLineEdit* Edit1 = nullptr;                // a host to add
    QPushButton* Button4 = nullptr;            // "Add to list"
    QGroupBox* GroupBox3 = nullptr;            // "Configuration"
    QCheckBox* CheckBox1 = nullptr;            // "Rescan every minute"
    QCheckBox* CheckBox2 = nullptr;            // "Check for updates after starting"
    QCheckBox* CheckBox3 = nullptr;            // "Start with windows"
    QCheckBox* CheckBox4 = nullptr;            // "Play sound"
    QPushButton* Button5 = nullptr;            // "Scan for Games"
    QPushButton* Button6 = nullptr;            // "Exit"
    QProgressBar* ProgressBar1 = nullptr;      // the pass's progress
    QLabel* Label1 = nullptr;                  // the host being queried
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;  // the tray icon
};

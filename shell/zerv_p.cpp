// TForm1: start-up, the tray icon, the settings' check boxes and the keys; the controls that
// follow the scan; where hosts come from besides typing (a host file, the game's User.ini, the
// online list); where the session's reports go; and closing.
#include "shell/zerv_p.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTreeView>

#include "app/alertsound.h"
#include "app/hostlistcontroller.h"
#include "app/scanviewmodel.h"
#include "app/session.h"
#include "app/startupargs.h"
#include "shell/enterkeys.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/newserveralert.h"
#include "shell/scanprogress.h"
#include "shell/serverwindowopeners.h"
#include "shell/sessionboxes.h"
#include "shell/traydock.h"
#include "shell/treestate.h"
#include "sources/hostsources.h"
#include "ui/programicon.h"

TForm1::TForm1(TForm1Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), importChooser_(options_.chooseFile) {
    // The popup and the sound exist with the window, so a reply is never shown without them.
    alert_ = options_.makePlayer ? new NewServerAlert(this, options_.makePlayer(), this)
                                 : new NewServerAlert(this, this);
    alert_->setObjectName(QStringLiteral("NewServerAlert"));
    alert_->SetStartedHidden(!ShowMainFormAtStart(options_.arguments, true));
    setWindowIcon(ProgramIcon());
    CreateControls();
    trayDock_ = new TrayDock(*this, options_.trayAvailable);
    CoolTrayIcon1 = trayDock_->Icon();
    hostListView_ = std::make_unique<MemoHostListView>(*Memo1);
    SessionOptions sessionOptions = options_.session;
    sessionOptions.notificationFallback = TrayMessage(CoolTrayIcon1);
    session_ = new Session(*hostListView_, std::move(sessionOptions), this);
    ConnectScanView();
    ConnectSources();
    BindSettings();
    ConnectKeys();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    // When the desktop session ends the program may not get to close its window: save now,
    // without a box, which nobody would answer.
    if (auto* const app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, session_,
                [this](QSessionManager&) { session_->SaveForTheSystem(); });
    }
}

TForm1::~TForm1() {
    // The session goes first, while the controls and the host box its reports reach still stand.
    delete session_;
}

void TForm1::BindSettings() {
    connect(CheckBox1, &QCheckBox::toggled, session_, &Session::SetRescanEveryMinute);
    connect(CheckBox2, &QCheckBox::toggled, session_, &Session::SetCheckForUpdates);
    connect(CheckBox4, &QCheckBox::toggled, session_, &Session::SetPlaySound);
    // Runs whenever the box changes, also when FormCreate checks it.
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
}

void TForm1::FormCreate() {
    // A failure ends the sequence: it is shown, and the remaining steps are skipped.
    RunGuarded(this, [this] {
        const QString problem = session_->LoadSettings();
        if (!problem.isEmpty()) {
            ShowErrorBox(this, problem);
        }
        const Settings settings = session_->CurrentSettings();
        CheckBox1->setChecked(settings.autoCheck);
        CheckBox2->setChecked(settings.autoUpdate);
        CheckBox3->setChecked(settings.autoStart);
        CheckBox4->setChecked(settings.playSound);
        session_->Start();
    });
}

bool TForm1::CoolTrayIcon1Startup() const {
    return ShowMainFormAtStart(options_.arguments, trayDock_->TrayAvailable());
}

void TForm1::ShowAtStart() {
    // The window opens with the focus on its main command, drawn so that the keyboard user sees
    // where it is.
    Button5->setFocus(Qt::TabFocusReason);
    if (CoolTrayIcon1Startup()) {
        show();
    }
}

void TForm1::Button4Click() {
    RunGuarded(this, [this] { session_->Hosts().Append({Edit1->text()}); });
}

void TForm1::Button6Click() {
    close();
}

void TForm1::CheckBox3Click() {
    RunGuarded(this, [this] { session_->SetStartWithSystem(CheckBox3->isChecked()); });
}

void TForm1::Timer2Timer() {
    session_->Timer2Timer();
}

void TForm1::ConnectKeys() {
    new EnterKeyPresses({Button1, Button2, Button3, Button4, Button5, Button6}, this);
    // Keys typed into the host list hold back an automatic rescan.
    WatchTyping(*Memo1, [this] { session_->ScanView().NoteTyping(); });
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Button4Click);
    auto* scanKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(scanKey, &QShortcut::activated, this, [this] {
        if (Button5->isEnabled()) {
            Button5Click();
        }
    });
}

void TForm1::CoolTrayIcon1DblClick() {
    trayDock_->Restore();
}

void TForm1::ConnectScanView() {
    ScanViewModel& scanView = session_->ScanView();
    BindServerTree(*TreeView1, scanView);
    // Disabling the focused control would hand the focus to the next one in the chain, "Exit"
    // after "Scan for Games": a second Space would then end the program. The focus waits on the
    // tree during the pass and comes back afterwards.
    focus_.FollowPasses(scanView, {Button5, Memo1}, *TreeView1);
    alert_->FollowPasses(scanView, [this] { return CheckBox4->isChecked(); });
    ShowScanProgress(scanView, *Button5, *ProgressBar1, *Label1);
    connect(&scanView, &ScanViewModel::socketFailureToShow, this, [this](const QString& message) {
        ShowErrorBox(IsOnScreen(*this) ? this : nullptr, message);
    });
}

void TForm1::Button5Click() {
    RunScan();
}

void TForm1::RunScan() {
    session_->RunScan();
}

void TForm1::ConnectSources() {
    ShowSessionBoxes(*this, *session_);
    connect(&session_->Sources(), &HostSources::onlineListRunningChanged, this,
            [this](bool running) { focus_.SetButtonBusy(*Button3, running); });
    OpenServerWindowFrom(*this, *session_, *CoolTrayIcon1);
}

void TForm1::Button1Click() {
    const QString path = importChooser_.ChooseGameConfig(this);
    if (!path.isEmpty()) {
        session_->Hosts().ImportGameConfig(path);
    }
}

void TForm1::Button2Click() {
    const QString path = importChooser_.ChooseHostFile(this);
    if (!path.isEmpty()) {
        session_->Hosts().ImportHostFile(path);
    }
}

void TForm1::Button3Click() {
    session_->Sources().FetchOnlineList();
}

// Closing: by the user (Exit, the close box), who is asked after a failed save, and by the
// system (SIGTERM, SIGHUP, the session's end), which saves what it can without asking anybody.
// The session decides what is saved and when; the window hides the tray icon and quits.
void TForm1::EndForTheSystem() {
    if (!session_->EndForTheSystem()) {
        return;
    }
    CoolTrayIcon1->hide();
    // Ends every event loop that runs now (a box's too), and, queued, the program's own loop
    // should it only start later (a request during a box at start).
    QCoreApplication::quit();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The system is ending the program and has saved: nothing waits for anybody now.
    if (session_->Ending()) {
        event->accept();
        return;
    }
    const bool mayEnd = session_->CloseForTheUser([this](const QString& message, const QString&) {
        return AskAfterFailedSave(IsOnScreen(*this) ? this : nullptr, message);
    });
    if (!mayEnd) {
        // The user chose to keep the window: nothing is lost, and the next close saves again.
        event->ignore();
        return;
    }
    event->accept();
    CoolTrayIcon1->hide();
    // Closing the main window ends the program, also while the popup is up.
    QCoreApplication::quit();
}

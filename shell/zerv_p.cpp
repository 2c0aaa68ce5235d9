// TForm1: start-up, the tray icon, the settings' check boxes and the keys.
#include "shell/zerv_p.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/alertsound.h"
#include "app/hostlistcontroller.h"
#include "app/scanviewmodel.h"
#include "app/session.h"
#include "app/startupargs.h"
#include "servers/serverwindowlauncher.h"
#include "shell/enterkeys.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/newserveralert.h"
#include "shell/traydock.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"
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
    ConnectSessionEnd();
}

TForm1::~TForm1() {
    // The session and the alert are children, destroyed after this class's members: nothing
    // they report may reach the window any more.
    QObject* const children[]{&session_->Engine(),
                              &session_->ScanView(),
                              &session_->Web(),
                              &session_->Sources(),
                              &session_->Hosts(),
                              &session_->History(),
                              alert_};
    for (QObject* child : children) {
        child->disconnect(this);
    }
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
    Memo1->installEventFilter(this);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Button4Click);
    auto* serversKey = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(serversKey, &QShortcut::activated, this, &TForm1::OpenServers);
    auto* scanKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(scanKey, &QShortcut::activated, this, [this] {
        if (Button5->isEnabled()) {
            Button5Click();
        }
    });
}

void TForm1::OpenServers() {
    if (!OpenServerWindow(session_->ScanView().SelectedAddress(), ShownFrame())) {
        ShowErrorBox(this, tr("The server window (zerv-servers) could not be started"));
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Memo1 && (type == QEvent::KeyPress || type == QEvent::InputMethod)) {
        session_->ScanView().NoteTyping();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::CoolTrayIcon1DblClick() {
    trayDock_->Restore();
}

bool TForm1::IsShown() const {
    return isVisible() && !isMinimized();
}

std::optional<QRect> TForm1::ShownFrame() const {
    return IsShown() ? std::optional<QRect>(frameGeometry()) : std::nullopt;
}

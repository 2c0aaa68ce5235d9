// TForm1: start-up, shut-down, the tray icon and the commands that need no network.
#include "shell/zerv_p.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include "app/alertsound.h"
#include "app/hostlistcontroller.h"
#include "app/scanviewmodel.h"
#include "core/autostart.h"
#include "core/configpaths.h"
#include "core/settings.h"
#include "core/startupargs.h"
#include "core/textfile.h"
#include "servers/serverwindowlauncher.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/newserveralert.h"
#include "shell/playerhistory.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"
#include "ui/programicon.h"

namespace {

constexpr int kRescanIntervalMs = 60000;
// How long a window manager may take to frame a window it maps again.
constexpr int kFramedAgainMs = 150;

}  // namespace

TForm1::TForm1(TForm1Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), Timer2(this) {
    if (!options_.resolver) {
        options_.resolver = std::make_shared<SystemResolver>();
    }
    scanner_ =
        new Scanner(options_.resolver, std::make_shared<SteadyClock>(), options_.scanTimings, this);
    scanner_->setObjectName(QStringLiteral("ScanEngine"));
    scanView_ = new ScanViewModel(*scanner_, options_.scanTimings.replyWindow, this);
    scanView_->setObjectName(QStringLiteral("ScanView"));
    // The popup and the sound exist with the window, so a reply is never shown without them.
    alert_ = options_.makePlayer ? new NewServerAlert(this, options_.makePlayer(), this)
                                 : new NewServerAlert(this, this);
    alert_->setObjectName(QStringLiteral("NewServerAlert"));
    alert_->SetStartedHidden(!ShowMainFormAtStart(options_.arguments, true));
    setWindowIcon(ProgramIcon());
    CreateControls();
    CreateTrayIcon();
    // Every pass kept in the history, and the notifications decided from it; a history that
    // cannot be kept is said once, and the scan goes on.
    new PlayerHistory(
        *scanner_, CoolTrayIcon1,
        [this](const QString& message) {
            QTimer::singleShot(0, this, [this, message] { ShowErrorBox(this, message); });
        },
        this);
    ConnectScanView();
    ConnectTreeState();
    ConnectWebClient();
    ConnectKeys();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    // Runs whenever the box changes, also when LoadSettings checks it.
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);

    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(kRescanIntervalMs);
    connect(&Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    Timer2.start();
    scanView_->SetTypingPause(options_.typingPause);
    typingWaitTimer_.setSingleShot(true);
    connect(&typingWaitTimer_, &QTimer::timeout, this, &TForm1::Timer2Timer);

    ConnectSessionEnd();
}

TForm1::~TForm1() {
    // The engine, the web client and the alert are children, destroyed after this class's
    // members: nothing they report may reach the window any more.
    scanner_->disconnect(this);
    scanView_->disconnect(this);
    webClient_->disconnect(this);
    hostSources_->disconnect(this);
    hostList_->disconnect(this);
    alert_->disconnect(this);
}

void TForm1::CreateTrayIcon() {
    CoolTrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) {
                    CoolTrayIcon1DblClick();
                }
            });
    // Shown also while the desktop has no tray yet (Quellin often starts at logon before the
    // panel): Qt docks the icon as soon as a tray appears, and again when the tray restarts.
    CoolTrayIcon1->show();
}

bool TForm1::TrayAvailable() const {
    return options_.trayAvailable ? *options_.trayAvailable
                                  : QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::FormCreate() {
    // A failure ends the sequence: it is shown, and the remaining steps are skipped.
    RunGuarded(this, [this] {
        LoadSettings();
        hostList_->Load();
        PrepareAlertSound();
        if (CheckBox2->isChecked()) {
            CheckForUpdate();
        }
    });
}

bool TForm1::CoolTrayIcon1Startup() const {
    return ShowMainFormAtStart(options_.arguments, TrayAvailable());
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
    RunGuarded(this, [this] { hostList_->Append({Edit1->text()}); });
}

void TForm1::Button6Click() {
    close();
}

void TForm1::CheckBox3Click() {
    RunGuarded(this, [this] {
        if (CheckBox3->isChecked()) {
            Autostart::Enable(QCoreApplication::applicationFilePath());
        } else {
            Autostart::Disable();
        }
    });
}

void TForm1::Timer2Timer() {
    if (!CheckBox1->isChecked()) {
        return;
    }
    // The host list is disabled during a pass: an automatic pass that started under the user's
    // fingers would lose their keys. It waits until they have stopped typing for a while.
    const std::chrono::milliseconds wait = scanView_->TypingWait();
    if (wait.count() > 0) {
        typingWaitTimer_.start(wait);
        return;
    }
    RunScan();
}

void TForm1::ConnectKeys() {
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5, Button6}) {
        button->installEventFilter(this);
    }
    Memo1->installEventFilter(this);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Button4Click);
    // F2 opens the server window, "Quellin Servers", at the selected server.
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
    if (!OpenServerWindow(scanView_->SelectedAddress())) {
        ShowErrorBox(this, tr("The server window (zerv-servers) could not be started"));
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Memo1 && (type == QEvent::KeyPress || type == QEvent::InputMethod)) {
        scanView_->NoteTyping();
    }
    auto* const button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    if (type == QEvent::FocusOut && enterPressedOn_ == button) {
        enterPressedOn_ = nullptr;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            OnEnterKey(*button, *key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::OnEnterKey(QPushButton& button, const QKeyEvent& key) {
    // As on Windows, where the players come from: Enter presses the focused button, once per
    // stroke. The button is pressed when the key comes up after going down on it, as Space
    // presses it: a key that repeats (also one whose release went to a box that closed on its
    // press, so that nothing tells its repeats from strokes) presses nothing until it is let go.
    if (key.isAutoRepeat()) {
        return;
    }
    if (key.type() == QEvent::KeyPress) {
        enterPressedOn_ = button.isEnabled() ? &button : nullptr;
        return;
    }
    const bool stroke = enterPressedOn_ == &button;
    enterPressedOn_ = nullptr;
    if (stroke && button.isEnabled()) {
        button.click();
    }
}

void TForm1::KeepFocusWhileDisabled(QPushButton* button, bool disabled) {
    if (disabled) {
        // Disabling the focused button would hand the focus to the next control (Edit1, with its
        // text selected, after "Get IPs from Online-List"): the next key would overwrite it.
        if (focusWidget() == button) {
            focusParkedFrom_ = button;
            setFocus(Qt::OtherFocusReason);
        }
        button->setEnabled(false);
        return;
    }
    button->setEnabled(true);
    if (focusParkedFrom_ == button && focusWidget() == this) {
        button->setFocus(Qt::OtherFocusReason);
    }
    focusParkedFrom_ = nullptr;
}

void TForm1::CoolTrayIcon1DblClick() {
    const std::optional<TrayPlace> place = isVisible() ? std::nullopt : positionBeforeTray_;
    // Back where it was when it went to the tray: a window manager places a window it maps anew
    // wherever it likes unless the window names its place. The place is asked for before the
    // window is shown, once more after, and again while the window manager frames it.
    const auto askForPlace = [this, place](bool always) {
        if (place && windowHandle() != nullptr &&
            (always || geometry().topLeft() != place->inside)) {
            // The inside's own place, which needs no frame size (unknown to Qt until the window
            // manager has framed the window again, and then a frame's place is taken for the
            // inside's). Qt drops a move to where it believes the window already is, so the
            // window is asked one pixel aside first.
            windowHandle()->setPosition(place->inside + QPoint(1, 0));
            windowHandle()->setPosition(place->inside);
        }
    };
    askForPlace(true);
    showNormal();
    askForPlace(true);
    // A busy window manager frames the window later: the place is checked again a few times.
    for (const int wait : {kFramedAgainMs, 4 * kFramedAgainMs, 10 * kFramedAgainMs}) {
        QTimer::singleShot(wait, this, [askForPlace] { askForPlace(false); });
    }
    raise();
    activateWindow();
}

void TForm1::LoadSettings() {
    QString problem;
    const Settings settings = ReadSettings(SettingsFilePath(), &problem);
    if (!problem.isEmpty()) {
        ShowErrorBox(this, problem);
    }
    updateHost_ = settings.updateHost;
    CheckBox1->setChecked(settings.autoCheck);
    CheckBox2->setChecked(settings.autoUpdate);
    CheckBox3->setChecked(settings.autoStart);
    CheckBox4->setChecked(settings.playSound);
}

bool TForm1::IsShown() const {
    return isVisible() && !isMinimized();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising hides the window into the tray; without a tray it stays minimised, so that it
    // can still be brought back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable()) {
        positionBeforeTray_ = TrayPlace{geometry().topLeft()};
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

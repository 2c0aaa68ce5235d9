#include "shell/newserveralert.h"

#include "app/alertsound.h"
#include "app/scanviewmodel.h"
#include "core/configpaths.h"
#include "shell/errorbox.h"
#include "shell/zerv_dialog.h"

#include <QScopedValueRollback>

NewServerAlert::NewServerAlert(QWidget* mainWindow, QObject* parent)
    : NewServerAlert(mainWindow, MakeSystemAlertPlayer(), parent) {}

NewServerAlert::NewServerAlert(QWidget* mainWindow, std::unique_ptr<AlertPlayer> player,
                               QObject* parent)
    : QObject(parent),
      mainWindow_(mainWindow),
      // A window of its own, not a child of the main window: it shows also while the main
      // window is hidden in the tray.
      popup_(std::make_unique<TForm2>()),
      player_(std::move(player)),
      noAudio_(std::make_unique<NoAudioNotice>(SettingsFilePath(), false)) {
    // The popup's window and its text are made now, while the program starts: made at the first
    // new server, they held the main window up for 25 to 40 ms in the middle of a pass.
    popup_->winId();
    (void)popup_->grab();
    // Queued: the modal error box opens from the event loop, not from inside the media system's
    // notification.
    connect(player_.get(), &AlertPlayer::failed, this, &NewServerAlert::ShowSoundError,
            Qt::QueuedConnection);
    connect(
        player_.get(), &AlertPlayer::noAudioOutput, this,
        [this](const QString& message) { noAudio_->Tell(VisibleMainWindow(), message); },
        Qt::QueuedConnection);
}

void NewServerAlert::SetStartedHidden(bool hidden) {
    noAudio_ = std::make_unique<NoAudioNotice>(SettingsFilePath(), hidden);
}

QWidget* NewServerAlert::VisibleMainWindow() const {
    return mainWindow_ && mainWindow_->isVisible() ? mainWindow_.data() : nullptr;
}

NewServerAlert::~NewServerAlert() = default;

void NewServerAlert::BeginPass() {
    soundErrorShownThisPass_ = false;
    soundStartedThisPass_ = false;
}

void NewServerAlert::RaiseNewServerAlert(bool playSound) {
    popup_->show();
    // One chime a pass says it all: a pass that finds a thousand new servers starts the player
    // once, not a thousand times.
    if (playSound && !soundStartedThisPass_) {
        soundStartedThisPass_ = true;
        player_->Play(AlertSoundFilePath());
    }
}

TForm2* NewServerAlert::Popup() const {
    return popup_.get();
}

void NewServerAlert::ShowSoundError(const QString& message) {
    // A broken sound file fails for every new server; one box per pass says it, and a box still
    // open is not stacked with another.
    if (soundErrorShownThisPass_ || errorBoxOpen_) {
        return;
    }
    soundErrorShownThisPass_ = true;
    const QScopedValueRollback<bool> boxOpen(errorBoxOpen_, true);
    ShowErrorBox(VisibleMainWindow(), message);
}

void NewServerAlert::FollowPasses(const ScanViewModel& scanView, std::function<bool()> playSound) {
    connect(&scanView, &ScanViewModel::passStarted, this, &NewServerAlert::BeginPass);
    connect(&scanView, &ScanViewModel::newServerSeen, this,
            [this, playSound = std::move(playSound)] { RaiseNewServerAlert(playSound()); });
}

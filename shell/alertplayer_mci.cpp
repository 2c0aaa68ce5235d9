#include "alertplayer_mci.h"

#include <QDir>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <iterator>

// windows.h first: mmsystem.h builds on its types.
#include <windows.h>
//
#include <mmsystem.h>

namespace {

// How often a playing device is asked whether it has finished.
constexpr std::chrono::milliseconds kPollInterval{250};

// MCI aliases are shared by the whole process: each player names its device uniquely.
QString NextAlias() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("quellin_alert_%1").arg(++counter);
}

const wchar_t* Wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

}  // namespace

std::unique_ptr<AlertPlayer> MakeSystemAlertPlayer() {
    return std::make_unique<MciAlertPlayer>();
}

MciAlertPlayer::MciAlertPlayer(QObject* parent) : AlertPlayer(parent), alias_(NextAlias()) {
    poll_.setInterval(kPollInterval);
    connect(&poll_, &QTimer::timeout, this, &MciAlertPlayer::OnPoll);
}

MciAlertPlayer::~MciAlertPlayer() {
    CloseDevice();
}

void MciAlertPlayer::Play(const QString& path) {
    if (open_ && ModeOfDevice() == QStringLiteral("playing")) {
        return;  // the chime is sounding already
    }
    // Each Play opens the file afresh, so a file replaced since the last sound is the one heard.
    CloseDevice();
    // A Windows path cannot contain a double quote, so quoting it is enough.
    const unsigned openError = Send(QStringLiteral("open \"%1\" type mpegvideo alias %2")
                                        .arg(QDir::toNativeSeparators(path), alias_));
    if (openError != 0) {
        ReportFailure(openError);
        return;
    }
    open_ = true;
    // No "wait": MCI plays on its own thread and the call returns at once.
    const unsigned playError = Send(QStringLiteral("play %1").arg(alias_));
    if (playError != 0) {
        CloseDevice();
        ReportFailure(playError);
        return;
    }
    poll_.start();
}

unsigned MciAlertPlayer::Send(const QString& command, QString* reply) const {
    wchar_t buffer[128] = {};
    const MCIERROR error = mciSendStringW(Wide(command), buffer, std::size(buffer), nullptr);
    if (reply != nullptr) {
        *reply = error == 0 ? QString::fromWCharArray(buffer) : QString();
    }
    return static_cast<unsigned>(error);
}

QString MciAlertPlayer::ModeOfDevice() const {
    QString mode;
    Send(QStringLiteral("status %1 mode").arg(alias_), &mode);
    return mode;
}

void MciAlertPlayer::CloseDevice() {
    poll_.stop();
    if (open_) {
        open_ = false;
        Send(QStringLiteral("close %1").arg(alias_));
    }
}

void MciAlertPlayer::OnPoll() {
    // "stopped" at the end of the sound; anything but "playing" (or no answer at all, e.g. the
    // audio device went away) ends this sound.
    const QString mode = ModeOfDevice();
    if (mode != QStringLiteral("playing") && mode != QStringLiteral("seeking")) {
        CloseDevice();
    }
}

void MciAlertPlayer::ReportFailure(unsigned code) {
    wchar_t text[256] = {};
    QString message;
    if (mciGetErrorStringW(code, text, std::size(text))) {
        message = QString::fromWCharArray(text).trimmed();
    }
    if (message.isEmpty()) {
        message = QStringLiteral("The sound cannot be played");
    }
    QMetaObject::invokeMethod(
        this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}

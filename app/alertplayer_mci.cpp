#include "app/alertplayer_mci.h"

#include <QDir>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <iterator>

// windows.h first: mmsystem.h builds on its types.
#include <windows.h>
//
#include <mmsystem.h>
#include <objbase.h>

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

// Sends one MCI command string; returns 0 or MCI's error code. `reply` receives the answer of a
// status command.
unsigned Send(const QString& command, QString* reply = nullptr) {
    wchar_t buffer[128] = {};
    const MCIERROR error = mciSendStringW(Wide(command), buffer, std::size(buffer), nullptr);
    if (reply != nullptr) {
        *reply = error == 0 ? QString::fromWCharArray(buffer) : QString();
    }
    return static_cast<unsigned>(error);
}

// MCI's text for an error code.
QString ErrorText(unsigned code) {
    wchar_t text[256] = {};
    QString message;
    if (mciGetErrorStringW(code, text, std::size(text))) {
        message = QString::fromWCharArray(text).trimmed();
    }
    return message.isEmpty() ? AlertPlayer::CannotPlayMessage() : message;
}

}  // namespace

// One MCI device and its poll timer, on the player's thread of its own; every MCI command is sent
// from there.
class MciDevice : public QObject {
public:
    MciDevice(MciAlertPlayer* player, std::atomic<bool>* open)
        : player_(player), open_(open), alias_(NextAlias()) {
        poll_.setInterval(kPollInterval);
        connect(&poll_, &QTimer::timeout, this, &MciDevice::OnPoll);
    }
    ~MciDevice() override {
        Close();
        if (comStarted_) {
            CoUninitialize();
        }
    }

    // On the device's thread, before the first command: MCI's MP3 device is built on COM
    // objects, which want a single-threaded apartment with a message loop (the thread's event
    // loop).
    void StartCom() { comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    MciDevice(const MciDevice&) = delete;
    MciDevice& operator=(const MciDevice&) = delete;

    void Play(const QString& path) {
        if (open_->load() && Mode() == QStringLiteral("playing")) {
            return;  // the chime is sounding already
        }
        // Each Play opens the file afresh, so a file replaced since the last sound is the one
        // heard.
        Close();
        // A Windows path cannot contain a double quote, so quoting it is enough.
        const unsigned openError = Send(QStringLiteral("open \"%1\" type mpegvideo alias %2")
                                            .arg(QDir::toNativeSeparators(path), alias_));
        if (openError != 0) {
            ReportFailure(openError);
            return;
        }
        open_->store(true);
        // No "wait": MCI plays on and the call returns at once.
        const unsigned playError = Send(QStringLiteral("play %1").arg(alias_));
        if (playError != 0) {
            Close();
            ReportFailure(playError);
            return;
        }
        poll_.start();
    }

private:
    QString Mode() const {
        QString mode;
        Send(QStringLiteral("status %1 mode").arg(alias_), &mode);
        return mode;
    }

    void Close() {
        poll_.stop();
        // Only this thread changes open_; it turns false once the file is let go.
        if (open_->load()) {
            Send(QStringLiteral("close %1").arg(alias_));
            open_->store(false);
        }
    }

    void OnPoll() {
        // "stopped" at the end of the sound; anything but "playing" (or no answer at all, e.g. the
        // audio device went away) ends this sound.
        const QString mode = Mode();
        if (mode != QStringLiteral("playing") && mode != QStringLiteral("seeking")) {
            Close();
        }
    }

    void ReportFailure(unsigned code) const {
        // Queued to the player's thread, which emits it from its event loop.
        QMetaObject::invokeMethod(
            player_,
            [player = player_, message = ErrorText(code)] { emit player->failed(message); },
            Qt::QueuedConnection);
    }

    MciAlertPlayer* const player_;
    std::atomic<bool>* const open_;
    const QString alias_;
    // A child, so that it moves to the device's thread with the device.
    QTimer poll_{this};
    bool comStarted_ = false;
};

std::unique_ptr<AlertPlayer> MakeSystemAlertPlayer() {
    return std::make_unique<MciAlertPlayer>();
}

MciAlertPlayer::MciAlertPlayer(QObject* parent)
    : AlertPlayer(parent),
      device_(std::make_unique<MciDevice>(this, &open_),
              WorkerThreadOptions{.name = QStringLiteral("Quellin alert sound"),
                                  .shutdown = WorkerShutdown::AfterQueuedWork}) {
    device_.Post([](MciDevice& device) { device.StartCom(); });
}

// The device closes on its own thread; no failure is reported to this player any more.
MciAlertPlayer::~MciAlertPlayer() = default;

void MciAlertPlayer::Play(const QString& path) {
    device_.Post([path](MciDevice& device) { device.Play(path); });
}

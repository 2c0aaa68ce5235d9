// The alert player on Windows: the system's Media Control Interface (MCI, winmm), which plays MP3
// files on every Windows without Qt Multimedia.
#pragma once

#include <QString>
#include <QTimer>

#include "alertsound.h"

// AlertPlayer on MCI command strings. Play opens the file as an "mpegvideo" device under an alias
// of its own and starts it without "wait", so the call returns while the sound plays. A timer then
// asks the device for its mode every few hundred milliseconds and closes it once it has stopped,
// which frees the file (a player may replace zerv.mp3 meanwhile) and the audio device. Polling
// needs no window to receive MCI notifications and keeps everything on the event loop.
class MciAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    explicit MciAlertPlayer(QObject* parent = nullptr);
    ~MciAlertPlayer() override;
    MciAlertPlayer(const MciAlertPlayer&) = delete;
    MciAlertPlayer& operator=(const MciAlertPlayer&) = delete;

    void Play(const QString& path) override;

    // True from a successful Play until the sound has ended and its device is closed.
    bool IsOpen() const { return open_; }

private:
    // Sends one MCI command string; returns 0 or MCI's error code. `reply` receives the answer of
    // a status command.
    unsigned Send(const QString& command, QString* reply = nullptr) const;
    QString ModeOfDevice() const;
    void CloseDevice();
    void OnPoll();
    // Hands `code`'s text to failed() from the event loop, as the other players do.
    void ReportFailure(unsigned code);

    QString alias_;
    QTimer poll_;
    bool open_ = false;
};

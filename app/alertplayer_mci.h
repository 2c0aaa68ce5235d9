// The alert player on Windows: the system's Media Control Interface (MCI, winmm), which plays MP3
// files on every Windows without Qt Multimedia.
// Private to app/: included by its own units and their tests only.
#pragma once

#include <QString>
#include <atomic>

#include "app/alertsound.h"
#include "core/workerthread.h"

class MciDevice;

// AlertPlayer on MCI command strings, sent from a thread of the player's own: opening an MP3
// builds a decoder graph, which can take a good part of a second, and the window must not wait for
// it. Play hands the path to that thread and returns at once. There the file is opened as an
// "mpegvideo" device under an alias of its own and started without "wait"; a timer then asks the
// device for its mode every few hundred milliseconds and closes it once it has stopped, which
// frees the file (a player may replace zerv.mp3 meanwhile) and the audio device. Polling needs no
// window to receive MCI notifications. A failure comes back to failed() on the player's thread.
class MciAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    explicit MciAlertPlayer(QObject* parent = nullptr);
    ~MciAlertPlayer() override;
    MciAlertPlayer(const MciAlertPlayer&) = delete;
    MciAlertPlayer& operator=(const MciAlertPlayer&) = delete;

    void Play(const QString& path) override;

    // True while a sound is open: from a successful start until it has ended and its device is
    // closed.
    bool IsOpen() const { return open_.load(); }

private:
    std::atomic<bool> open_{false};
    // Ends after the calls queued to it; the device closes on its thread as it ends, before
    // open_ goes.
    WorkerThread<MciDevice> device_;
};

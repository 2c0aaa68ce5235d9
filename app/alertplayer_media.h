// The alert player on Qt Multimedia, used where the system has no simpler player of its own
// (Linux: GStreamer plays the MP3). The media player lives on a thread of its own: opening a file
// or asking for the outputs waits for the media system (a second where no sound server answers),
// and the window must not wait with it.
// Private to app/: included by its own units and their tests only.
#pragma once

#include <QAudioDevice>
#include <functional>

#include "app/alertsound.h"
#include "core/workerthread.h"

// The audio output the alert plays to: the system's default, else the first output it offers;
// a null device when it offers none.
QAudioDevice ChooseAudioOutput();

class MediaAlertDevice;

// AlertPlayer on Qt Multimedia.
class MediaAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    // `chooseOutput` names the output (ChooseAudioOutput unless given): at once, and again when
    // the system's outputs change; it is called on the player's thread.
    explicit MediaAlertPlayer(std::function<QAudioDevice()> chooseOutput = ChooseAudioOutput,
                              QObject* parent = nullptr);
    ~MediaAlertPlayer() override;

    void Play(const QString& path) override;

    // What noAudioOutput() says when the system offers no audio output.
    static QString NoOutputMessage();

private:
    // Ends after the calls queued to it; the media objects end with it, which stops the sound.
    WorkerThread<MediaAlertDevice> device_;
};

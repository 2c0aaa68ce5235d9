// The alert sound: the file zerv.mp3 in the configuration folder, and the player that plays it.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

// At start: when zerv.mp3 is missing from the configuration folder, writes the program's own
// sound into it, byte for byte. An existing file is never touched, so a player can put another
// MP3 file of that name in its place. Throws FileError ("Cannot create file ...") on failure.
void PrepareAlertSound();

// Plays a sound file. Failures to open or decode it are reported by failed(), later, on the event
// loop; a computer with no audio output to play to by noAudioOutput(); any other failure after
// the file has opened is silent.
class AlertPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Plays the file at `path` from the start, unless it is playing already. Returns at once;
    // does not wait for the end of the sound.
    virtual void Play(const QString& path) = 0;

    // What `failed` says when the media system gives no reason of its own.
    static QString CannotPlayMessage();

signals:
    // The file could not be opened or played; `message` is the media system's text. At most
    // once per Play.
    void failed(const QString& message);
    // The file is fine, but the computer offers no audio output to play it to; `message` says
    // so in plain words. At most once per run: it stays so until the system changes.
    void noAudioOutput(const QString& message);
};

// The player of this platform, each in a file of its own: Qt Multimedia on Linux
// (alertplayer_media.cpp), the system's MCI on Windows (alertplayer_mci.cpp).
std::unique_ptr<AlertPlayer> MakeSystemAlertPlayer();

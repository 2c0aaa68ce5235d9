// The alert sound: the file zerv.mp3 in the configuration folder, and the player that plays it.
#pragma once

#include <QAudioOutput>
#include <QDateTime>
#include <QMediaPlayer>
#include <QObject>
#include <QString>

// At start: when zerv.mp3 is missing from the configuration folder, writes the program's own
// sound into it, byte for byte. An existing file is never touched, so a player can put another
// MP3 file of that name in its place. Throws FileError ("Cannot create file ...") on failure.
void PrepareAlertSound();

// Plays a sound file. Failures to open or decode it are reported by failed(), later, on the event
// loop; a failure after the file has opened (e.g. no audio device) is silent.
class AlertPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Plays the file at `path` from the start, unless it is playing already. Returns at once;
    // does not wait for the end of the sound.
    virtual void Play(const QString& path) = 0;

signals:
    // The file could not be opened or played; `message` is the media system's text. At most
    // once per Play.
    void failed(const QString& message);
};

// AlertPlayer on Qt Multimedia, playing to the default audio output.
class MediaAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    explicit MediaAlertPlayer(QObject* parent = nullptr);

    void Play(const QString& path) override;

private:
    void OnMediaStatus(QMediaPlayer::MediaStatus status);
    void OnError(QMediaPlayer::Error error, const QString& message);
    void ReportOpeningFailure(const QString& message);

    // The size and time of the file as it was opened, to notice a file replaced meanwhile.
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };

    QMediaPlayer player_;
    FileStamp loadedStamp_;
    QAudioOutput output_;
    // Between Play and the file being open: a failure now is reported.
    bool opening_ = false;
};

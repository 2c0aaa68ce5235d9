// The alert player on Qt Multimedia, used where the system has no simpler player of its own
// (Linux: GStreamer plays the MP3).
#pragma once

#include <QAudioOutput>
#include <QDateTime>
#include <QMediaPlayer>

#include "shell/alertsound.h"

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

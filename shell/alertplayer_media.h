// The alert player on Qt Multimedia, used where the system has no simpler player of its own
// (Linux: GStreamer plays the MP3).
#pragma once

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDateTime>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <functional>

#include "shell/alertsound.h"

// The audio output the alert plays to: the system's default, else the first output it offers;
// a null device when it offers none.
QAudioDevice ChooseAudioOutput();

// AlertPlayer on Qt Multimedia.
class MediaAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    // `chooseOutput` names the output (ChooseAudioOutput unless given): at once, and again when
    // the system's outputs change.
    explicit MediaAlertPlayer(std::function<QAudioDevice()> chooseOutput = ChooseAudioOutput,
                              QObject* parent = nullptr);

    void Play(const QString& path) override;

    // What failed() says when the system offers no audio output.
    static QString NoOutputMessage();

private:
    void OnMediaStatus(QMediaPlayer::MediaStatus status);
    void OnError(QMediaPlayer::Error error, const QString& message);
    void ReportOpeningFailure(const QString& message);
    void ChooseOutput();
    // Nothing to play to: said once per run, since it stays so until the system changes.
    void ReportNoOutput();

    // The size and time of the file as it was opened, to notice a file replaced meanwhile.
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };

    std::function<QAudioDevice()> chooseOutput_;
    QMediaDevices devices_;
    QMediaPlayer player_;
    FileStamp loadedStamp_;
    QAudioOutput output_;
    bool hasOutput_ = true;
    // Between Play and the file being open: a failure now is reported.
    bool opening_ = false;
    bool noOutputReported_ = false;
};

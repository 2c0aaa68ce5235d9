#include "shell/alertplayer_media.h"

#include <QFileInfo>
#include <QMediaDevices>
#include <QUrl>

std::unique_ptr<AlertPlayer> MakeSystemAlertPlayer() {
    return std::make_unique<MediaAlertPlayer>();
}

QAudioDevice ChooseAudioOutput() {
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        if (!outputs.isEmpty()) {
            device = outputs.first();
        }
    }
    return device;
}

QString MediaAlertPlayer::NoOutputMessage() {
    return tr("The alert sound cannot be played: this computer offers no audio output.");
}

MediaAlertPlayer::MediaAlertPlayer(std::function<QAudioDevice()> chooseOutput, QObject* parent)
    : AlertPlayer(parent), chooseOutput_(std::move(chooseOutput)) {
    player_.setAudioOutput(&output_);
    // Asking the system for its outputs may take a while where no sound server answers: it is
    // done now and when the system says its outputs changed, never while an alert is raised.
    ChooseOutput();
    connect(&devices_, &QMediaDevices::audioOutputsChanged, this, &MediaAlertPlayer::ChooseOutput);
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, &MediaAlertPlayer::OnMediaStatus);
    connect(&player_, &QMediaPlayer::errorOccurred, this, &MediaAlertPlayer::OnError);
}

void MediaAlertPlayer::Play(const QString& path) {
    const QFileInfo info(path);
    const FileStamp stamp{info.size(), info.lastModified()};
    const QUrl source = QUrl::fromLocalFile(path);
    // The file is opened once, and again only when it changed (a player put another MP3 in its
    // place) or failed to open: reloading the media system costs the window a pause.
    const bool reload = player_.source() != source || stamp != loadedStamp_ ||
                        player_.mediaStatus() == QMediaPlayer::InvalidMedia;
    if (reload) {
        opening_ = false;
        player_.setSource(QUrl());
        loadedStamp_ = stamp;
        opening_ = true;
        player_.setSource(source);
    } else if (player_.playbackState() == QMediaPlayer::PlayingState) {
        return;  // the chime is sounding already
    } else {
        player_.setPosition(0);
    }
    player_.play();
}

void MediaAlertPlayer::OnMediaStatus(QMediaPlayer::MediaStatus status) {
    switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia:
            // The file is fine; without an output it would play to nowhere, silently.
            if (opening_ && !hasOutput_) {
                player_.stop();
                ReportNoOutput();
            }
            opening_ = false;
            break;
        case QMediaPlayer::InvalidMedia:
            ReportOpeningFailure(player_.errorString());
            break;
        default:
            break;
    }
}

void MediaAlertPlayer::OnError(QMediaPlayer::Error /*error*/, const QString& message) {
    ReportOpeningFailure(message);
}

void MediaAlertPlayer::ChooseOutput() {
    const QAudioDevice device = chooseOutput_();
    hasOutput_ = !device.isNull();
    if (hasOutput_ && output_.device() != device) {
        output_.setDevice(device);
    }
}

void MediaAlertPlayer::ReportNoOutput() {
    if (noOutputReported_) {
        return;
    }
    noOutputReported_ = true;
    emit failed(NoOutputMessage());
}

void MediaAlertPlayer::ReportOpeningFailure(const QString& message) {
    // The media system often reports one failure several times; the first text says most.
    if (!opening_) {
        return;
    }
    opening_ = false;
    emit failed(message.isEmpty() ? tr("The sound cannot be played") : message);
}

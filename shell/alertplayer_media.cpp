#include "shell/alertplayer_media.h"

#include <QFileInfo>
#include <QUrl>

std::unique_ptr<AlertPlayer> MakeSystemAlertPlayer() {
    return std::make_unique<MediaAlertPlayer>();
}

MediaAlertPlayer::MediaAlertPlayer(QObject* parent) : AlertPlayer(parent) {
    player_.setAudioOutput(&output_);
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

void MediaAlertPlayer::ReportOpeningFailure(const QString& message) {
    // The media system often reports one failure several times; the first text says most.
    if (!opening_) {
        return;
    }
    opening_ = false;
    emit failed(message.isEmpty() ? QStringLiteral("The sound cannot be played") : message);
}

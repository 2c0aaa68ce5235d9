#include "app/alertplayer_media.h"

#include <QAudioOutput>
#include <QDateTime>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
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

// The media player and its output, on the player's thread; failures go back to the
// MediaAlertPlayer, which emits them on its own thread.
class MediaAlertDevice : public QObject {
public:
    MediaAlertDevice(MediaAlertPlayer* owner, std::function<QAudioDevice()> chooseOutput)
        : owner_(owner), chooseOutput_(std::move(chooseOutput)) {}

    // On the player's thread, before anything is played.
    void Start() {
        devices_ = new QMediaDevices(this);
        player_ = new QMediaPlayer(this);
        output_ = new QAudioOutput(this);
        player_->setAudioOutput(output_);
        ChooseOutput();
        connect(devices_, &QMediaDevices::audioOutputsChanged, this,
                &MediaAlertDevice::ChooseOutput);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, &MediaAlertDevice::OnMediaStatus);
        connect(player_, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error /*error*/, const QString& message) {
                    ReportOpeningFailure(message);
                });
    }

    void Play(const QString& path) {
        const QFileInfo info(path);
        const FileStamp stamp{info.size(), info.lastModified()};
        const QUrl source = QUrl::fromLocalFile(path);
        // The file is opened once, and again only when it changed (a player put another MP3 in
        // its place) or failed to open.
        const bool reload = player_->source() != source || stamp != loadedStamp_ ||
                            player_->mediaStatus() == QMediaPlayer::InvalidMedia;
        if (reload) {
            opening_ = false;
            player_->setSource(QUrl());
            loadedStamp_ = stamp;
            opening_ = true;
            player_->setSource(source);
        } else if (player_->playbackState() == QMediaPlayer::PlayingState) {
            return;  // the chime is sounding already
        } else {
            player_->setPosition(0);
        }
        player_->play();
    }

private:
    // The size and time of the file as it was opened, to notice a file replaced meanwhile.
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };

    void OnMediaStatus(QMediaPlayer::MediaStatus status) {
        switch (status) {
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferingMedia:
            case QMediaPlayer::BufferedMedia:
            case QMediaPlayer::EndOfMedia:
                // The file is fine; without an output it would play to nowhere, silently.
                if (opening_ && !hasOutput_) {
                    player_->stop();
                    ReportNoOutput();
                }
                opening_ = false;
                break;
            case QMediaPlayer::InvalidMedia:
                ReportOpeningFailure(player_->errorString());
                break;
            default:
                break;
        }
    }

    void ChooseOutput() {
        const QAudioDevice device = chooseOutput_();
        hasOutput_ = !device.isNull();
        if (hasOutput_ && output_->device() != device) {
            output_->setDevice(device);
        }
    }

    // Nothing to play to: said once per run, since it stays so until the system changes.
    void ReportNoOutput() {
        if (noOutputReported_) {
            return;
        }
        noOutputReported_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [owner = owner_] { emit owner->noAudioOutput(MediaAlertPlayer::NoOutputMessage()); },
            Qt::QueuedConnection);
    }

    void ReportOpeningFailure(const QString& message) {
        // The media system often reports one failure several times; the first text says most.
        if (!opening_) {
            return;
        }
        opening_ = false;
        Report(message.isEmpty() ? AlertPlayer::CannotPlayMessage() : message);
    }

    void Report(const QString& message) const {
        QMetaObject::invokeMethod(
            owner_, [owner = owner_, message] { emit owner->failed(message); },
            Qt::QueuedConnection);
    }

    MediaAlertPlayer* const owner_;
    const std::function<QAudioDevice()> chooseOutput_;
    QMediaDevices* devices_ = nullptr;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    FileStamp loadedStamp_;
    bool hasOutput_ = true;
    // Between Play and the file being open: a failure now is reported.
    bool opening_ = false;
    bool noOutputReported_ = false;
};

QString MediaAlertPlayer::NoOutputMessage() {
    return tr("The alert sound cannot be played: this computer offers no audio output.");
}

MediaAlertPlayer::MediaAlertPlayer(std::function<QAudioDevice()> chooseOutput, QObject* parent)
    : AlertPlayer(parent),
      device_(std::make_unique<MediaAlertDevice>(this, std::move(chooseOutput)),
              WorkerThreadOptions{.name = QStringLiteral("Quellin alert sound"),
                                  .shutdown = WorkerShutdown::AfterQueuedWork}) {
    // Asking the system for its outputs may take a while where no sound server answers: it is
    // done on the player's thread, now and when the system says its outputs changed.
    device_.Post([](MediaAlertDevice& device) { device.Start(); });
}

// The media objects end on their own thread, before this player: no failure reaches it any more.
MediaAlertPlayer::~MediaAlertPlayer() = default;

void MediaAlertPlayer::Play(const QString& path) {
    device_.Post([path](MediaAlertDevice& device) { device.Play(path); });
}

#include "app/serverannouncer.h"

#include <QCoreApplication>

#include "app/announcepolicy.h"
#include "app/stderrnote.h"
#include "core/allsettings.h"
#include "core/displaytext.h"
#include "core/updatehostname.h"
#include "scan/scanpass.h"
#include "sources/announcement.h"
#include "sources/httpcookies.h"

// Lives on the announcer's thread: the policy's memory of the last announcement and the
// cookies of the list server are its own.
class AnnounceWorker : public QObject {
    Q_OBJECT

public:
    AnnounceWorker(QString settingsPath, HttpTimeouts timeouts,
                   std::shared_ptr<std::atomic<bool>> cancel)
        : settingsPath_(std::move(settingsPath)), timeouts_(timeouts), cancel_(std::move(cancel)) {}

    // Decides on `pass` and announces when due; passConsidered follows, whatever the outcome.
    void TakePass(const ScanPass& pass) {
        Decide(pass);
        emit passConsidered();
    }

signals:
    void finished(AnnounceOutcome outcome, const QString& message);
    void passConsidered();

private:
    void Decide(const ScanPass& pass) {
        // Only a pass that saw this computer is worth a read of the file.
        if (!PassSawThisComputer(pass)) {
            return;
        }
        const AllSettings all = ReadAllSettings(settingsPath_);
        if (!policy_.ShouldAnnounce(pass, all.announce, pass.beganUtc)) {
            return;
        }
        const std::optional<QString> listServer = UsableUpdateHost(all);
        if (!listServer) {
            emit finished(AnnounceOutcome::NoListServer, NoUpdateHostMessage(settingsPath_));
            return;
        }
        policy_.Announced(pass.beganUtc);
        try {
            PostAnnouncement(*listServer, cookies_, timeouts_, cancel_.get());
            emit finished(AnnounceOutcome::Taken, QString());
        } catch (const AnnounceError& error) {
            emit finished(error.Kind() == AnnounceFailure::Refused ? AnnounceOutcome::Refused
                                                                   : AnnounceOutcome::Failed,
                          error.Message());
        }
    }

    const QString settingsPath_;
    const HttpTimeouts timeouts_;
    const std::shared_ptr<std::atomic<bool>> cancel_;
    AnnouncePolicy policy_;
    HttpCookies cookies_;
};

ServerAnnouncer::ServerAnnouncer(Scanner& scanner, QString settingsPath, HttpTimeouts timeouts,
                                 QObject* parent)
    : QObject(parent),
      cancel_(std::make_shared<std::atomic<bool>>(false)),
      worker_(std::make_unique<AnnounceWorker>(std::move(settingsPath), timeouts, cancel_),
              WorkerThreadOptions{.name = QStringLiteral("Announcer")}) {
    qRegisterMetaType<AnnounceOutcome>();
    connect(worker_.Get(), &AnnounceWorker::finished, this, &ServerAnnouncer::Report);
    connect(worker_.Get(), &AnnounceWorker::passConsidered, this, &ServerAnnouncer::passConsidered);
    ConnectPassCompleted(scanner, this, [this](const ScanPass& pass) {
        worker_.Post([pass](AnnounceWorker& worker) { worker.TakePass(pass); });
    });
}

ServerAnnouncer::~ServerAnnouncer() {
    *cancel_ = true;
}

void ServerAnnouncer::Report(AnnounceOutcome outcome, const QString& message) {
    if (outcome != AnnounceOutcome::Taken && !noted_.contains(outcome)) {
        noted_.insert(outcome);
        // The list server's words are outside text: on one line, shown as characters a terminal
        // cannot act on, and cut short.
        WriteStderrNote(
            QCoreApplication::translate("ServerAnnouncer",
                                        "The game server on this computer was not announced: %1")
                .arg(ShortenText(ShowControlCharacters(message.simplified()))));
    }
    emit announceFinished(outcome, message);
}

#include "serverannouncer.moc"

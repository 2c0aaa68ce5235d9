/*
 * Runs the check of each recorded pass on a worker thread and brings the results back as signals.
 * CheckPass posts the pass id; the worker reads the settings and the pass, detects events, drops
 * those still in their quiet period and groups the rest into at most one notification. The
 * connection and the quiet period last from pass to pass and belong to the worker alone.
 */
#include "notify/notificationwatcher.h"

#include <memory>

#include "history/historydatabase.h"
#include "notify/passservers.h"

// Lives on the watcher's thread: the database connection and the quiet period are its own.
class NotificationWorker : public QObject {
    Q_OBJECT

public:
    NotificationWorker(QString databasePath, QString settingsPath)
        : databasePath_(std::move(databasePath)), settingsPath_(std::move(settingsPath)) {}

    void Check(qint64 passId) {
        try {
            const NotifySettings settings = ReadNotifySettings(settingsPath_);
            // While notifications are off the database is not even opened, and the quiet period
            // stays as it was.
            if (settings.enabled) {
                if (!connection_) {
                    connection_ = std::make_unique<HistoryConnection>(databasePath_);
                }
                const RecordedPass pass = ReadPassNews(*connection_, passId, settings);
                // The pass's own time serves as "now" for both steps, so the result does not
                // depend on how late the check runs.
                const std::vector<NotifyEvent> admitted =
                    quiet_.Admit(DetectEvents(pass.servers, pass.time, settings), pass.time,
                                 settings.quietMinutes);
                if (const auto notification = GroupEvents(admitted)) {
                    emit ready(*notification);
                }
            }
        } catch (const HistoryError& error) {
            // The next pass tries a fresh connection.
            connection_.reset();
            emit failed(error.Message());
        }
        // Outside the try block, so a pass that failed or had nothing to tell is reported as
        // checked too.
        emit checked(passId);
    }

signals:
    void ready(const Notification& notification);
    void failed(const QString& message);
    void checked(qint64 passId);

private:
    const QString databasePath_;
    const QString settingsPath_;
    std::unique_ptr<HistoryConnection> connection_;
    QuietPeriod quiet_;
};

NotificationWatcher::NotificationWatcher(QString databasePath, QString settingsPath,
                                         QObject* parent)
    : QObject(parent),
      worker_(
          std::make_unique<NotificationWorker>(std::move(databasePath), std::move(settingsPath)),
          WorkerThreadOptions{.name = QStringLiteral("Notifications")}) {
    // A queued signal between threads copies its arguments, and for that Qt must know the type.
    qRegisterMetaType<Notification>();
    LoadHistoryDriver();
    NotificationWorker* const worker = worker_.Get();
    connect(worker, &NotificationWorker::ready, this, &NotificationWatcher::notificationReady);
    connect(worker, &NotificationWorker::checked, this, &NotificationWatcher::passChecked);
    // With `this` as context the lambda runs on the watcher's thread, so failureReported_ needs no
    // lock.
    connect(worker, &NotificationWorker::failed, this, [this](const QString& message) {
        if (!failureReported_) {
            failureReported_ = true;
            emit failed(message);
        }
    });
}

NotificationWatcher::~NotificationWatcher() = default;

void NotificationWatcher::CheckPass(qint64 passId) {
    worker_.Post([passId](NotificationWorker& worker) { worker.Check(passId); });
}

#include "notificationwatcher.moc"

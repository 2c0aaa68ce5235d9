// NotificationWatcher: after each recorded pass, decides from the history whether the player is
// to be told something (a favourite is back, a server has players) and hands the one grouped
// notification of that pass to whoever delivers it. The database and the settings file are read
// on a thread of the watcher's own, so the window's thread never waits on the disk.
#pragma once

#include <QObject>
#include <QString>

#include "core/workerthread.h"
#include "notify/notifyevents.h"

class NotificationWorker;

class NotificationWatcher : public QObject {
    Q_OBJECT

public:
    // Reads the passes from the history database at `databasePath`, and the "[notify]" section
    // from the settings file at `settingsPath` at every pass, so a change takes effect at once.
    NotificationWatcher(QString databasePath, QString settingsPath, QObject* parent = nullptr);
    ~NotificationWatcher() override;

public slots:
    // Pass `passId` is in the database (HistoryRecorder::passRecorded).
    void CheckPass(qint64 passId);

signals:
    void notificationReady(const Notification& notification);
    // The history could not be read; once per watcher.
    void failed(const QString& message);
    // A pass has been checked, with or without a notification.
    void passChecked(qint64 passId);

private:
    bool failureReported_ = false;
    // Ends promptly: a pass still being checked then reports to nobody.
    WorkerThread<NotificationWorker> worker_;
};

// DesktopNotifier: shows a Notification through the desktop's own notification service
// (org.freedesktop.Notifications over the session bus, where the system has one), with the
// program's icon; when there is no such service, through a fallback the program gives (the tray
// icon's message). A click on a notification reports its server.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "notify/notifyevents.h"

class QDBusPendingCallWatcher;

class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // Shows a notification without the desktop's service: summary, plain-text body.
    using Fallback = std::function<void(const QString& summary, const QString& body)>;

    // `fallback` is used when the service is absent or refuses the call. On systems without a
    // session bus (Windows) every notification goes to it.
    explicit DesktopNotifier(Fallback fallback, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // Sends `notification`; returns at once (the bus is never waited on).
    void Show(const Notification& notification);

    // The body as the service receives it: servers render a subset of HTML in bodies, so the
    // plain text is escaped (&, <, >, quotes).
    static QString EscapedBody(const QString& plainText);

signals:
    // The user clicked a notification (or its default action): the server it is about.
    void activated(quint32 address);

private slots:
    void OnActionInvoked(uint id, const QString& actionKey);
    void OnClosed(uint id, uint reason);

private:
    void ShowThroughFallback(const Notification& notification);

    Fallback fallback_;
    bool busConnected_ = false;
    QHash<uint, quint32> shown_;  // notification id -> its server, until closed
};

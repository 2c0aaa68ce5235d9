/*
 * Sends a notification as an asynchronous D-Bus call and hands it to the fallback when there is no
 * bus or the call fails. The service's reply brings an id, which shown_ keeps with the server's
 * address. A later ActionInvoked looks the id up there to emit activated, and NotificationClosed
 * removes it. The bus is tested once, in the constructor.
 */
#include "notify/desktopnotifier.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariantMap>

#ifdef QUELLIN_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

#ifdef QUELLIN_HAVE_DBUS
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
#endif
// The icon and desktop entry installed with the program.
const QString kIconName = QStringLiteral("quellin");
// The key of the action a click on the notification's body invokes.
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

DesktopNotifier::DesktopNotifier(Fallback fallback, QObject* parent)
    : QObject(parent), fallback_(std::move(fallback)) {
#ifdef QUELLIN_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    busConnected_ = bus.isConnected();
    if (busConnected_) {
        // These string-based connections are matched at run time, so the slots' names and
        // parameter types must fit the D-Bus signals: an id and a text here, two unsigned numbers
        // below.
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(OnActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(OnClosed(uint, uint)));
    }
#endif
}

DesktopNotifier::~DesktopNotifier() = default;

QString DesktopNotifier::EscapedBody(const QString& plainText) {
    QString escaped = plainText.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone. It has to run first, or it would escape the & of
    // this replacement too: "Tom's <b>" becomes "Tom&#39;s &lt;b&gt;".
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return escaped;
}

void DesktopNotifier::Show(const Notification& notification) {
#ifdef QUELLIN_HAVE_DBUS
    if (busConnected_) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        const QString openText =
            QCoreApplication::translate("Notifications", "Show in Quellin Servers");
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), kIconName);
        // Notify takes its arguments by position and D-Bus type, hence the explicit uint and int.
        // A replaces_id of 0 asks for a new notification, and the actions are a flat list of key
        // and label pairs.
        call << QCoreApplication::translate("Notifications", "Quellin")  // app_name
             << uint(0)                                                  // replaces_id
             << kIconName                                                // app_icon
             << notification.summary << EscapedBody(notification.body)
             << QStringList{kDefaultAction, openText} << hints
             << int(-1);  // expire_timeout: as the service decides
        auto* watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        // The notification is captured by value because Show has returned by the time the reply
        // arrives.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notification] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
                // No notification service on this desktop, or it refused the call.
                ShowThroughFallback(notification);
                return;
            }
            shown_.insert(reply.value(), notification.address);
        });
        return;
    }
#endif
    ShowThroughFallback(notification);
}

void DesktopNotifier::ShowThroughFallback(const Notification& notification) {
    // Calling an empty std::function would throw, so without a fallback the notification is
    // dropped. The body goes out as plain text, not escaped.
    if (fallback_) {
        fallback_(notification.summary, notification.body);
    }
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& actionKey) {
    // The service's signals also tell of other programs' notifications; an id that is not in
    // shown_ is ignored.
    const auto found = shown_.constFind(id);
    if (found == shown_.cend() || actionKey != kDefaultAction) {
        return;
    }
    emit activated(*found);
}

void DesktopNotifier::OnClosed(uint id, uint /*reason*/) {
    shown_.remove(id);
}

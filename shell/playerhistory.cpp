/*
 * Builds a chain of signals that carries each recorded pass to the desktop. The recorder's
 * passRecorded makes the watcher check the pass, the watcher's notificationReady makes the
 * notifier show a message, and a click on it opens the server window. Failures of the recorder and
 * the watcher meet in Report, which passes on the first one. With the recorder disabled the chain
 * is never built, and the watcher and notifier stay null.
 */
#include "shell/playerhistory.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include "core/configpaths.h"
#include "core/ipv4.h"
#include "history/historypaths.h"
#include "history/historyrecorder.h"
#include "history/historysettings.h"
#include "history/passrecord.h"
#include "notify/desktopnotifier.h"
#include "notify/notificationwatcher.h"
#include "servers/serverwindowlauncher.h"

std::function<void(const QString& summary, const QString& body)> TrayMessage(
    QSystemTrayIcon* tray) {
    // The QPointer turns null when the icon is destroyed, so the returned function may outlive it;
    // the message is then dropped.
    return
        [trayIcon = QPointer<QSystemTrayIcon>(tray)](const QString& summary, const QString& body) {
            if (trayIcon && trayIcon->isVisible() && QSystemTrayIcon::supportsMessages()) {
                trayIcon->showMessage(summary, body, QSystemTrayIcon::Information);
            }
        };
}

PlayerHistory::PlayerHistory(Scanner& scanner, QSystemTrayIcon* tray,
                             std::function<void(const QString&)> report, QObject* parent)
    : QObject(parent), report_(std::move(report)) {
    // The recorder takes the history's settings from here, read once at the start; the watcher
    // reads the [notify] section at every pass, so a change there takes effect at once.
    const QString settingsPath = SettingsFilePath();
    recorder_ = new HistoryRecorder(scanner, ReadHistorySettings(settingsPath), this);
    connect(recorder_, &HistoryRecorder::failed, this, &PlayerHistory::Report);
    if (!recorder_->IsEnabled()) {
        return;
    }
    watcher_ = new NotificationWatcher(HistoryDatabasePath(), settingsPath, this);
    connect(recorder_, &HistoryRecorder::passRecorded, watcher_, &NotificationWatcher::CheckPass);
    connect(watcher_, &NotificationWatcher::failed, this, &PlayerHistory::Report);

    notifier_ = new DesktopNotifier(TrayMessage(tray), this);
    connect(watcher_, &NotificationWatcher::notificationReady, notifier_, &DesktopNotifier::Show);
    connect(notifier_, &DesktopNotifier::activated, this,
            [](quint32 address) { OpenServerWindow(IPv4Text(address)); });
    // The tray may be null: this connection is then left out, and TrayMessage shows nothing.
    if (tray != nullptr) {
        // The tray's message names no server: it opens the window on the list.
        connect(tray, &QSystemTrayIcon::messageClicked, this, [] { OpenServerWindow(); });
    }
}

PlayerHistory::~PlayerHistory() = default;

void PlayerHistory::Report(const QString& message) {
    if (reported_ || !report_) {
        return;
    }
    // Set before the call, so a failure raised while the report runs is dropped too.
    reported_ = true;
    report_(message);
}

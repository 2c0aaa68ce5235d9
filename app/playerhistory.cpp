#include "app/playerhistory.h"

#include "core/configpaths.h"
#include "core/ipv4.h"
#include "history/historypaths.h"
#include "history/historyrecorder.h"
#include "history/historysettings.h"
#include "notify/desktopnotifier.h"
#include "notify/notificationwatcher.h"

PlayerHistory::PlayerHistory(Scanner& scanner, FallbackMessage fallback, QObject* parent)
    : QObject(parent) {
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

    notifier_ = new DesktopNotifier(std::move(fallback), this);
    connect(watcher_, &NotificationWatcher::notificationReady, notifier_, &DesktopNotifier::Show);
    connect(notifier_, &DesktopNotifier::activated, this,
            [this](quint32 address) { emit serverWindowRequested(IPv4Text(address)); });
}

PlayerHistory::~PlayerHistory() = default;

void PlayerHistory::Report(const QString& message) {
    if (reported_) {
        return;
    }
    reported_ = true;
    emit failed(message);
}

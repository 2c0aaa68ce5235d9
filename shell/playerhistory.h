// PlayerHistory: what the program adds to the scan beside its main window: every pass kept
// in the history database (unless the settings file's "history" key is 0), and the desktop
// notifications of the "[notify]" section decided from that history after each pass.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class DesktopNotifier;
class HistoryRecorder;
class NotificationWatcher;
class QSystemTrayIcon;
class Scanner;

// Shows a notification as the message of `tray` (a balloon on Windows) while the icon is shown and
// the system takes messages; what PlayerHistory uses where the desktop has no notification
// service, and always on Windows.
std::function<void(const QString& summary, const QString& body)> TrayMessage(QSystemTrayIcon* tray);

class PlayerHistory : public QObject {
    Q_OBJECT

public:
    // Records the passes of `scanner`. Notifications go to the desktop's service, or as the
    // message of `tray` where there is none (and on Windows). `report` shows, once per run, that
    // the history cannot be kept or read; a scan never stops for it.
    PlayerHistory(Scanner& scanner, QSystemTrayIcon* tray,
                  std::function<void(const QString&)> report, QObject* parent = nullptr);
    ~PlayerHistory() override;

private:
    void Report(const QString& message);

    std::function<void(const QString&)> report_;
    bool reported_ = false;
    HistoryRecorder* recorder_ = nullptr;
    NotificationWatcher* watcher_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;
};

// PlayerHistory: what the program adds to the scan: every pass kept in the history database
// (unless the settings file's "history" key is 0), and the desktop notifications of the
// "[notify]" section decided from that history after each pass.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class DesktopNotifier;
class HistoryRecorder;
class NotificationWatcher;
class Scanner;

class PlayerHistory : public QObject {
    Q_OBJECT

public:
    // Shows a notification where the desktop has no notification service (and always on
    // Windows): the tray icon's message.
    using FallbackMessage = std::function<void(const QString& summary, const QString& body)>;

    // Records the passes of `scanner` as the settings file asks. Notifications go to the
    // desktop's service, or to `fallback`.
    PlayerHistory(Scanner& scanner, FallbackMessage fallback, QObject* parent = nullptr);
    ~PlayerHistory() override;

signals:
    // The history cannot be kept or read: once per run; a scan never stops for it.
    void failed(const QString& message);
    // The player clicked a notification about the server at `address` (dotted decimal).
    void serverWindowRequested(const QString& address);

private:
    void Report(const QString& message);

    bool reported_ = false;
    HistoryRecorder* recorder_ = nullptr;
    NotificationWatcher* watcher_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;
};

// The window's tray icon. Minimised, the window hides into the tray where the desktop has one (it
// stays minimised where there is none, so that it can still be brought back); a double click on
// the icon brings it back where it was.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QSystemTrayIcon;
class QWidget;

// Shows a notification as the message of `tray` (a balloon on Windows) while the icon is shown and
// the system takes messages: where the desktop has no notification service, and always on Windows.
std::function<void(const QString& summary, const QString& body)> TrayMessage(QSystemTrayIcon* tray);

class TrayDock : public QObject {
    Q_OBJECT

public:
    // Docks `window` (this object's parent). `trayAvailable` unset: the system is asked each time
    // it matters, as the tray may come and go while the program runs.
    TrayDock(QWidget& window, std::optional<bool> trayAvailable);

    // The icon, shown also while the desktop has no tray yet (Quellin often starts at logon
    // before the panel): Qt docks it as soon as a tray appears, and again when the tray restarts.
    QSystemTrayIcon* Icon() const { return icon_; }
    bool TrayAvailable() const;
    // Shows the window again, raised and active, at the place it had when it went to the tray.
    void Restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::optional<bool> trayAvailable_;
    QSystemTrayIcon* icon_;
    std::optional<QPoint> inside_;  // the window's inside's place when it went to the tray
};

#include "shell/traydock.h"

#include <QEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "ui/programicon.h"

namespace {

// How long a window manager may take to frame a window it maps again.
constexpr int kFramedAgainMs = 150;

}  // namespace

std::function<void(const QString& summary, const QString& body)> TrayMessage(
    QSystemTrayIcon* tray) {
    return
        [trayIcon = QPointer<QSystemTrayIcon>(tray)](const QString& summary, const QString& body) {
            if (trayIcon && trayIcon->isVisible() && QSystemTrayIcon::supportsMessages()) {
                trayIcon->showMessage(summary, body, QSystemTrayIcon::Information);
            }
        };
}

TrayDock::TrayDock(QWidget& window, std::optional<bool> trayAvailable)
    : QObject(&window),
      window_(window),
      trayAvailable_(trayAvailable),
      icon_(new QSystemTrayIcon(ProgramIcon(), this)) {
    icon_->setObjectName(QStringLiteral("CoolTrayIcon1"));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) {
                    Restore();
                }
            });
    icon_->show();
    window_.installEventFilter(this);
}

bool TrayDock::TrayAvailable() const {
    return trayAvailable_ ? *trayAvailable_ : QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayDock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::WindowStateChange &&
        window_.isMinimized() && TrayAvailable()) {
        inside_ = window_.geometry().topLeft();
        QTimer::singleShot(0, &window_, &QWidget::hide);
    }
    return QObject::eventFilter(watched, event);
}

void TrayDock::Restore() {
    const std::optional<QPoint> place = window_.isVisible() ? std::nullopt : inside_;
    // A window manager places a window it maps anew wherever it likes unless the window names its
    // place: it is asked for before the window is shown, once more after, and again while the
    // window manager frames it.
    const auto askForPlace = [this, place](bool always) {
        QWindow* const handle = window_.windowHandle();
        if (place && handle != nullptr && (always || window_.geometry().topLeft() != *place)) {
            // The inside's own place, which needs no frame size (unknown to Qt until the window
            // manager has framed the window again, and then a frame's place is taken for the
            // inside's). Qt drops a move to where it believes the window already is, so the
            // window is asked one pixel aside first.
            handle->setPosition(*place + QPoint(1, 0));
            handle->setPosition(*place);
        }
    };
    askForPlace(true);
    window_.showNormal();
    askForPlace(true);
    for (const int wait : {kFramedAgainMs, 4 * kFramedAgainMs, 10 * kFramedAgainMs}) {
        QTimer::singleShot(wait, this, [askForPlace] { askForPlace(false); });
    }
    window_.raise();
    window_.activateWindow();
}

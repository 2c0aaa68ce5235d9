/*
 * Connects three triggers to the launcher, with the main window as the context of each connection,
 * so they end with it. The frame is measured when a trigger fires, not when it is connected, and
 * therefore follows a window that was moved or hidden since.
 */
#include "shell/serverwindowopeners.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QRect>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QWidget>
#include <optional>

#include "app/playerhistory.h"
#include "app/scanviewmodel.h"
#include "app/session.h"
#include "servers/serverwindowlauncher.h"
#include "shell/errorbox.h"

namespace {

// The window's frame while it is on the screen: the server window opens beside it.
std::optional<QRect> FrameOnScreen(const QWidget& window) {
    return IsOnScreen(window) ? std::optional<QRect>(window.frameGeometry()) : std::nullopt;
}

}  // namespace

bool IsOnScreen(const QWidget& window) {
    // Qt still calls a minimised window visible, hence the second test.
    return window.isVisible() && !window.isMinimized();
}

void OpenServerWindowFrom(QWidget& window, Session& session, QSystemTrayIcon& tray) {
    QWidget* const over = &window;
    auto* const serversKey = new QShortcut(QKeySequence(Qt::Key_F2), over);
    QObject::connect(serversKey, &QShortcut::activated, over, [over, &session] {
        // F2 is answered with a box when the start fails; the two handlers below ignore the
        // launcher's result.
        if (!OpenServerWindow(session.ScanView().SelectedAddress(), FrameOnScreen(*over))) {
            ShowErrorBox(over,
                         QCoreApplication::translate(
                             "TForm1", "The server window (zerv-servers) could not be started"));
        }
    });
    QObject::connect(
        &session.History(), &PlayerHistory::serverWindowRequested, over,
        [over](const QString& address) { OpenServerWindow(address, FrameOnScreen(*over)); });
    QObject::connect(&tray, &QSystemTrayIcon::messageClicked, over,
                     [over] { OpenServerWindow({}, FrameOnScreen(*over)); });
}

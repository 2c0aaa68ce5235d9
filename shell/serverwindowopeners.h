// Where the main window opens the server window (zerv-servers): F2 at the server selected in the
// tree, a notification at its server, a click on the tray's message at none. It opens beside the
// main window while that is on the screen.
#pragma once

class QSystemTrayIcon;
class QWidget;
class Session;

// Opens the server window from F2 in `window`, `session`'s notifications and `tray`'s message.
void OpenServerWindowFrom(QWidget& window, Session& session, QSystemTrayIcon& tray);

// Visible on the screen: not hidden in the tray, not minimised.
bool IsOnScreen(const QWidget& window);

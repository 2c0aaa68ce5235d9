// The boxes of the main window that the session's reports open: a newer version, a failed
// version check, a host source that failed or is not set up, a host the list refused, a history
// that cannot be kept.
#pragma once

class QWidget;
class Session;

// Shows each of `session`'s reports as its box over `window`, for as long as both live.
void ShowSessionBoxes(QWidget& window, Session& session);

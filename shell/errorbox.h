// The program's one error box and the guard that routes every handler's failure to it.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The message as the box shows it: a full stop is added when the last character sorts above "."
// in byte order: "failed" gets one; "failed." and "(10061)" stay as they are.
QString WithFullStop(const QString& message);

// Shows the modal box: caption = the application's title ("Quellin"), error icon, one OK button.
void ShowErrorBox(QWidget* parent, const QString& message);

// Runs `work`. An exception leaving it is shown in the error box instead of crossing Qt's event
// loop. Returns true when `work` finished without an exception.
bool RunGuarded(QWidget* parent, const std::function<void()>& work);

// Shows an information box: caption = the application's title, no icon, one "OK" button that
// Enter and Escape both press; centred on the screen.
void ShowMessageBox(const QString& text);

// Tests replace how the box is shown (a modal box would block them). The presenter receives the
// parent, the caption and the text with its full stop. Passing an empty function restores the
// real box.
using ErrorBoxPresenter =
    std::function<void(QWidget* parent, const QString& caption, const QString& text)>;
void SetErrorBoxPresenter(ErrorBoxPresenter presenter);

// Tests replace how the information box is shown: the presenter receives caption and text.
using MessageBoxPresenter = std::function<void(const QString& caption, const QString& text)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The program's one error box and the guard that routes every handler's failure to it.
#pragma once

#include <QString>
#include <functional>

#include "app/savefailure.h"

class QWidget;

// The message as the box shows it: a full stop is added when the last character sorts above "."
// in byte order: "failed" gets one; "failed." and "(10061)" stay as they are.
QString WithFullStop(const QString& message);

// The longest text a box shows; a longer message (it may carry text from outside) is cut and
// ends with an ellipsis, so that no message can freeze the window.
inline constexpr qsizetype kMaxBoxTextChars = 1000;

// The box's text: WithFullStop(message), cut to kMaxBoxTextChars.
QString ErrorBoxText(const QString& message);

// Shows the modal box: caption = the application's title ("Quellin"), error icon, one OK button.
// The text is plain text, never rich text: a message may carry text from the network or a file.
// The box sits in the middle of `parent` while that is on the screen, else of the screen.
void ShowErrorBox(QWidget* parent, const QString& message);

// Shows the modal information box for what the user should know though nothing failed:
// caption = the application's title, information icon, one OK button; the text as in the error
// box (plain text, a full stop, cut to kMaxBoxTextChars), placed as the error box is.
void ShowInformationBox(QWidget* parent, const QString& message);

// Runs `work`. An exception leaving it is shown in the error box instead of crossing Qt's event
// loop. Returns true when `work` finished without an exception.
bool RunGuarded(QWidget* parent, const std::function<void()>& work);

// Shows an information box: caption = the application's title, no icon, one "OK" button that
// Enter and Escape both press; centred on the screen.
void ShowMessageBox(const QString& text);

// Asks what to do after a failed save at close: the error message (as in the error box) and the
// buttons "Retry" (default), "Cancel" (Escape; the window stays open) and "Close without saving".
SaveFailureChoice AskAfterFailedSave(QWidget* parent, const QString& message);

// Another way to show the box in place of the modal one (which waits for a click). The presenter
// receives the parent, the caption and the text with its full stop. Passing an empty function
// restores the real box.
using ErrorBoxPresenter =
    std::function<void(QWidget* parent, const QString& caption, const QString& text)>;
void SetErrorBoxPresenter(ErrorBoxPresenter presenter);

// Another way to show the information box: the presenter receives caption and text.
using MessageBoxPresenter = std::function<void(const QString& caption, const QString& text)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Another way to show the box of ShowInformationBox: the presenter receives what the error box's
// presenter receives.
void SetInformationBoxPresenter(ErrorBoxPresenter presenter);

// Another way to ask the question after a failed save: the presenter receives the box's text.
using SaveFailurePresenter = std::function<SaveFailureChoice(const QString& text)>;
void SetSaveFailurePresenter(SaveFailurePresenter presenter);

/*
 * Shows the program's message boxes, and lets a presenter set for one of the four kinds take the
 * place of the real box. Error, information and save-failure messages pass through ErrorBoxText
 * first, so a presenter gets the same finished text as the real box, while ShowMessageBox takes
 * its text as given. The real boxes run modally, so a call returns only once the box is closed.
 * RunGuarded turns an exception from a handler into an error box. The presenters are shared by the
 * whole process, and a newly set one counts from the next box on.
 */
#include "shell/errorbox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <exception>

#include "core/displaytext.h"
#include "core/error.h"

namespace {

// Built at the first call and empty until the setter assigns through the returned reference. An
// empty function tests false, which selects the real box.
ErrorBoxPresenter& Presenter() {
    static ErrorBoxPresenter presenter;
    return presenter;
}

ErrorBoxPresenter& NoticePresenter() {
    static ErrorBoxPresenter presenter;
    return presenter;
}

MessageBoxPresenter& InfoPresenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

SaveFailurePresenter& SavePresenter() {
    static SaveFailurePresenter presenter;
    return presenter;
}

QString ApplicationTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quellin") : name;
}

// Puts the box in the middle of `parent` when it is on the screen, otherwise in the middle of the
// screen: never in a corner, far from the window it speaks of.
void Centre(QMessageBox& box, QWidget* parent) {
    // The size must be settled first, because the move below is worked out from it.
    box.adjustSize();
    QRect area;
    if (parent != nullptr && parent->isVisible() && !parent->isMinimized()) {
        area = parent->window()->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // With neither a parent in view nor a screen the area stays invalid, and the box is not moved.
    if (area.isValid()) {
        // A window frame of 800 by 600 at (100, 100) has its centre at (499, 399) and a box of 300
        // by 150 has (149, 74), so the box goes to (350, 325).
        box.move(area.center() - box.rect().center());
    }
}

// The main window's font, so that boxes read like the window they belong to.
void UseWindowFont(QMessageBox& box, QWidget* parent) {
    if (parent != nullptr) {
        box.setFont(parent->window()->font());
    }
}

}  // namespace

QString WithFullStop(const QString& message) {
    // Letters and digits sort above the full stop, so "port 80" becomes "port 80.", while "done!"
    // and an empty message stay unchanged.
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

QString ErrorBoxText(const QString& message) {
    // The stop goes on before the cut, so a message beyond the limit loses it with its tail.
    return ShortenText(WithFullStop(message), kMaxBoxTextChars);
}

namespace {

// The modal box with one OK button and a plain text.
void ShowPlainBox(QMessageBox::Icon icon, QWidget* parent, const QString& text) {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    UseWindowFont(box, parent);
    Centre(box, parent);
    box.exec();
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& message) {
    const QString text = ErrorBoxText(message);
    if (Presenter()) {
        Presenter()(parent, ApplicationTitle(), text);
        return;
    }
    ShowPlainBox(QMessageBox::Critical, parent, text);
}

void ShowInformationBox(QWidget* parent, const QString& message) {
    const QString text = ErrorBoxText(message);
    if (NoticePresenter()) {
        NoticePresenter()(parent, ApplicationTitle(), text);
        return;
    }
    ShowPlainBox(QMessageBox::Information, parent, text);
}

void ShowMessageBox(const QString& text) {
    if (InfoPresenter()) {
        InfoPresenter()(ApplicationTitle(), text);
        return;
    }
    // No parent: the box is centred on the screen, also while the main window is in the tray.
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    Centre(box, nullptr);
    box.exec();
}

SaveFailureChoice AskAfterFailedSave(QWidget* parent, const QString& message) {
    const QString text = ErrorBoxText(message);
    if (SavePresenter()) {
        return SavePresenter()(text);
    }
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* const retry = box.addButton(QMessageBox::Retry);
    QPushButton* const cancel = box.addButton(QMessageBox::Cancel);
    QPushButton* const discard =
        box.addButton(QCoreApplication::translate("ErrorBox", "Close without saving"),
                      QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(cancel);
    UseWindowFont(box, parent);
    Centre(box, parent);
    box.exec();
    // The box owns its buttons, so these pointers are good for comparing until it leaves scope.
    if (box.clickedButton() == discard) {
        return SaveFailureChoice::CloseWithoutSaving;
    }
    if (box.clickedButton() == retry) {
        return SaveFailureChoice::Retry;
    }
    // Cancel and Escape end here: the window closes unsaved only on an explicit click.
    return SaveFailureChoice::KeepWindowOpen;
}

bool RunGuarded(QWidget* parent, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const QuellinError& error) {
        // Caught ahead of the general handler so that the box shows the error's own Message() and
        // not what().
        ShowErrorBox(parent, error.Message());
    } catch (const std::exception& error) {
        ShowErrorBox(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(parent, QCoreApplication::translate("ErrorBox", "Unknown error"));
    }
    return false;
}

void SetErrorBoxPresenter(ErrorBoxPresenter presenter) {
    Presenter() = std::move(presenter);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    InfoPresenter() = std::move(presenter);
}

void SetInformationBoxPresenter(ErrorBoxPresenter presenter) {
    NoticePresenter() = std::move(presenter);
}

void SetSaveFailurePresenter(SaveFailurePresenter presenter) {
    SavePresenter() = std::move(presenter);
}

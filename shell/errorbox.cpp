#include "errorbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <exception>

namespace {

ErrorBoxPresenter& Presenter() {
    static ErrorBoxPresenter presenter;
    return presenter;
}

MessageBoxPresenter& InfoPresenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

QString ApplicationTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quellin") : name;
}

}  // namespace

QString WithFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
    const QString text = WithFullStop(message);
    if (Presenter()) {
        Presenter()(parent, ApplicationTitle(), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowMessageBox(const QString& text) {
    if (InfoPresenter()) {
        InfoPresenter()(ApplicationTitle(), text);
        return;
    }
    // No parent: the box is centred on the screen, also while the main window is in the tray.
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool RunGuarded(QWidget* parent, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        ShowErrorBox(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(parent, QStringLiteral("Unknown error"));
    }
    return false;
}

void SetErrorBoxPresenter(ErrorBoxPresenter presenter) {
    Presenter() = std::move(presenter);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    InfoPresenter() = std::move(presenter);
}

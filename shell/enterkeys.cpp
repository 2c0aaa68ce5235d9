#include "shell/enterkeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

EnterKeyPresses::EnterKeyPresses(const QList<QPushButton*>& buttons, QObject* parent)
    : QObject(parent) {
    for (QPushButton* button : buttons) {
        button->installEventFilter(this);
    }
}

bool EnterKeyPresses::eventFilter(QObject* watched, QEvent* event) {
    auto* const button = qobject_cast<QPushButton*>(watched);
    const QEvent::Type type = event->type();
    if (button == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::FocusOut && pressedOn_ == button) {
        pressedOn_ = nullptr;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return QObject::eventFilter(watched, event);
    }
    // A key that repeats (also one whose release went to a box that closed on its press, so that
    // nothing tells its repeats from strokes) presses nothing until it is let go.
    if (key->isAutoRepeat()) {
        return true;
    }
    if (type == QEvent::KeyPress) {
        pressedOn_ = button->isEnabled() ? button : nullptr;
        return true;
    }
    const bool stroke = pressedOn_ == button;
    pressedOn_ = nullptr;
    if (stroke && button->isEnabled()) {
        button->click();
    }
    return true;
}

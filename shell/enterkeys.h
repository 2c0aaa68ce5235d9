// Enter presses the focused button, as on Windows, where the players come from: once per stroke,
// when the key comes up after going down on that button, as Space presses it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QPushButton;

class EnterKeyPresses : public QObject {
    Q_OBJECT

public:
    // Watches the keys of `buttons`, which live as long as this object's parent.
    EnterKeyPresses(const QList<QPushButton*>& buttons, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QPushButton> pressedOn_;  // the button Enter went down on, until it comes up
};

// The new-server popup TForm2: the words "A new Server is online!" floating in green near the
// bottom-left corner of the desktop for ten seconds, with nothing around them.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

class TForm2 : public QWidget {
    Q_OBJECT

public:
    // The popup starts hidden and already placed (FormCreate).
    explicit TForm2(QWidget* parent = nullptr);

    // The text shown.
    static QString AlertText();
    // Ten seconds: how long the popup stays up after it appeared.
    static constexpr int kHideDelayMs = 10000;

    // Created: shape, look and place of the window.
    void FormCreate();
    // Became visible: Timer1 runs. A running timer keeps its interval (it is not restarted).
    void FormShow();
    // Timer1 ticked: the popup hides and the timer stops.
    void Timer1Timer();
    // The text was clicked: the popup hides; the timer runs on and stops itself at its tick.
    void Label1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr;
};

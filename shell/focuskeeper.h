// Where the keyboard focus waits while the control that had it is disabled for its work, so that
// it never moves on to the next control in the chain (where the next key would do something
// else: Space on "Exit", typing over Edit1's selected text), and comes back afterwards.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class ScanViewModel;

class FocusKeeper {
public:
    explicit FocusKeeper(QWidget& window) : window_(window) {}

    // Disables or enables `button`; its focus waits on the window meanwhile.
    void SetButtonBusy(QPushButton& button, bool busy);
    // A pass disables `controls`: the focus of any of them waits on `parking` until EndPass.
    void BeginPass(const QList<QWidget*>& controls, QWidget& parking);
    void EndPass(const QList<QWidget*>& controls, const QWidget& parking);
    // BeginPass and EndPass as each of `scanView`'s passes begins and ends.
    void FollowPasses(const ScanViewModel& scanView, const QList<QWidget*>& controls,
                      QWidget& parking);

private:
    QWidget& window_;
    QPointer<QWidget> parkedFrom_;  // the disabled button whose focus waits on the window
    QPointer<QWidget> beforePass_;  // the control that had the focus when the pass began
};

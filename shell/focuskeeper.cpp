/*
 * Parks the keyboard focus before controls are disabled and gives it back once they are enabled.
 * Single buttons park it on the window, scan passes on a widget the caller names, and each way
 * remembers its own control.
 */
#include "shell/focuskeeper.h"

#include <QPushButton>

#include "app/scanviewmodel.h"

void FocusKeeper::SetButtonBusy(QPushButton& button, bool busy) {
    if (busy) {
        if (window_.focusWidget() == &button) {
            parkedFrom_ = &button;
            // Moved before disabling, since Qt hands the focus of a disabled widget to the next
            // one.
            window_.setFocus(Qt::OtherFocusReason);
        }
        button.setEnabled(false);
        return;
    }
    button.setEnabled(true);
    // Focus that the user has meanwhile put elsewhere stays there.
    if (parkedFrom_ == &button && window_.focusWidget() == &window_) {
        button.setFocus(Qt::OtherFocusReason);
    }
    parkedFrom_ = nullptr;
}

void FocusKeeper::BeginPass(const QList<QWidget*>& controls, QWidget& parking) {
    QWidget* const focused = window_.focusWidget();
    // Null when the focus lies outside the controls, and EndPass then leaves it alone.
    beforePass_ = controls.contains(focused) ? focused : nullptr;
    if (beforePass_ != nullptr) {
        parking.setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* control : controls) {
        control->setEnabled(false);
    }
}

void FocusKeeper::EndPass(const QList<QWidget*>& controls, const QWidget& parking) {
    for (QWidget* control : controls) {
        control->setEnabled(true);
    }
    if (beforePass_ != nullptr && window_.focusWidget() == &parking) {
        beforePass_->setFocus(Qt::OtherFocusReason);
    }
    beforePass_ = nullptr;
}

void FocusKeeper::FollowPasses(const ScanViewModel& scanView, const QList<QWidget*>& controls,
                               QWidget& parking) {
    // The list is copied, but this object and the parking widget are held by reference and must
    // outlive the connections, which end with the window.
    QObject::connect(&scanView, &ScanViewModel::passStarted, &window_,
                     [this, controls, &parking] { BeginPass(controls, parking); });
    QObject::connect(&scanView, &ScanViewModel::passFinished, &window_,
                     [this, controls, &parking] { EndPass(controls, parking); });
}

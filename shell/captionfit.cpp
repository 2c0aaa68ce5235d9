#include "shell/captionfit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>

#include "ui/uifont.h"

int CaptionWidth(const QWidget& control) {
    const QStyle& style = *control.style();
    if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        // What the style adds around the text (indicator, spacing, margins, and with Windows'
        // style a pixel for etched text) is what the box asks for beyond its caption; the rest of
        // the box is the caption's. The box's own contents rectangle can be a pixel too generous.
        const int caption =
            box->fontMetrics().boundingRect(QRect(), Qt::TextShowMnemonic, box->text()).width();
        return box->width() - (box->sizeHint().width() - caption);
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        // The button less its frame on either side and the style's margin for the text: Windows'
        // own buttons leave no more, so "Load IPs from File" fits its button in Tahoma.
        return button->width() -
               2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) -
               style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
        return group->width() - 16;
    }
    return control.width();
}

QString CaptionOf(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
        return group->title();
    }
    return {};
}

void FitCaptions(const QList<QWidget*>& controls, const QFont& font) {
    for (QWidget* control : controls) {
        control->setFont(FittedFont(font, CaptionOf(*control), CaptionWidth(*control)));
    }
}

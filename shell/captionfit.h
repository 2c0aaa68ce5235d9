// Captions that keep their places in a fixed layout whichever typeface the system has.
#pragma once

#include <QList>
#include <QString>

class QFont;
class QWidget;

// The width a control has for its caption in its current font and style: the text area of a
// check box or push button, the title room of a group box.
int CaptionWidth(const QWidget& control);
// The caption of a button, check box or group box.
QString CaptionOf(const QWidget& control);

// Gives each of `controls` `font`, narrowed for that control only where its caption would not
// fit its place (a face wider than Tahoma).
void FitCaptions(const QList<QWidget*>& controls, const QFont& font);

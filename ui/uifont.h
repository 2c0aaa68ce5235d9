// The program's typeface: Tahoma where installed, otherwise the system's sans-serif font.
#pragma once

#include <QFont>
#include <QString>

// "Tahoma" when the system has it (Wine's free copy counts where it is installed), else the
// family of the system's general font.
QString InterfaceFontFamily();

// That family at `pixelHeight` pixels, regular.
QFont InterfaceFont(int pixelHeight);
// `family` at `pixelHeight` pixels, regular.
QFont InterfaceFont(const QString& family, int pixelHeight);
// `font` in the program's family, its size kept: for windows that take the system's text size.
QFont InterfaceFontLike(const QFont& font);

// `font` narrowed (its stretch lowered, down to `minimumStretch` percent) until `text` fits in
// `width` pixels; unchanged when it fits already. Fonts differ in width: this keeps a caption
// whole in the window's fixed layout whichever face the system has.
QFont FittedFont(const QFont& font, const QString& text, int width, int minimumStretch = 60);

// The program's typeface: Tahoma where installed, otherwise the system's sans-serif font.
#pragma once

#include <QFont>
#include <QString>

// "Tahoma" when the system has it (Wine's free copy counts where it is installed), else the
// family of the system's general font.
QString InterfaceFontFamily();

// That family at `pixelHeight` pixels, regular.
QFont InterfaceFont(int pixelHeight);

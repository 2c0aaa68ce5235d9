/*
 * Settles the interface's font family at the first request and builds fonts of a given pixel
 * height from it.
 */
#include "uifont.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

// Wine ships a free Tahoma outside the system's font folders; it is used when no other is there.
bool LoadWineTahoma() {
    for (const QString& path : {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                                QStringLiteral("/usr/share/fonts/truetype/wine/tahoma.ttf")}) {
        // The first file that loads decides: if it brings no Tahoma family, the second is not
        // tried.
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
            return QFontDatabase::families().contains(kTahoma);
        }
    }
    return false;
}

}  // namespace

QString InterfaceFontFamily() {
    // Evaluated once, so fonts installed later go unnoticed; the font database needs the
    // QGuiApplication to exist by then.
    static const QString family = [] {
        if (QFontDatabase::families().contains(kTahoma) || LoadWineTahoma()) {
            return kTahoma;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont InterfaceFont(int pixelHeight) {
    QFont font(InterfaceFontFamily());
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

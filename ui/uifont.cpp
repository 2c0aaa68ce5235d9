#include "ui/uifont.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

// Wine ships a free Tahoma outside the system's font folders; it is used when no other is there.
bool LoadWineTahoma() {
    for (const QString& path : {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                                QStringLiteral("/usr/share/fonts/truetype/wine/tahoma.ttf")}) {
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
            return QFontDatabase::families().contains(kTahoma);
        }
    }
    return false;
}

}  // namespace

QString InterfaceFontFamily() {
    static const QString family = [] {
        if (QFontDatabase::families().contains(kTahoma) || LoadWineTahoma()) {
            return kTahoma;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont InterfaceFont(int pixelHeight) {
    return InterfaceFont(InterfaceFontFamily(), pixelHeight);
}

QFont InterfaceFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

QFont InterfaceFontLike(const QFont& font) {
    QFont like = font;
    like.setFamilies({InterfaceFontFamily()});
    return like;
}

QFont FittedFont(const QFont& font, const QString& text, int width, int minimumStretch) {
    QFont fitted = font;
    // Measured as buttons and check boxes measure their caption for the size they ask for.
    const auto textWidth = [&text](const QFont& f) {
        return QFontMetrics(f).boundingRect(QRect(), Qt::TextShowMnemonic, text).width();
    };
    const int natural = textWidth(font);
    if (natural <= width || natural <= 0) {
        return fitted;
    }
    // Hinting makes the width not quite proportional to the stretch: narrow on until it fits.
    for (int stretch = std::min(99, 100 * width / natural);
         stretch >= minimumStretch && textWidth(fitted) > width; --stretch) {
        fitted.setStretch(stretch);
    }
    return fitted;
}

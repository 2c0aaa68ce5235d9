/*
 * Sets up the page and text measures the pictures share, and mixes their colours. MeasuresFor and
 * BeginPicture both take their font from FontFor, so a layout measured before painting matches the
 * text drawn later.
 */
#include "pictures/picturepage.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPalette>

#include "pictures/historypictures.h"

namespace {

QFont FontFor(QFont font, int textPixels) {
    font.setPixelSize(textPixels);
    return font;
}

}  // namespace

PageMeasures MeasuresFor(int textPixels) {
    const QFontMetricsF metrics(FontFor(QFont(), textPixels));
    return {metrics, metrics.height(), metrics.height() / 2};
}

PageMeasures BeginPicture(QPainter& painter, QSize size, int textPixels, const QColor& background) {
    painter.fillRect(QRect(QPoint(0, 0), size), background);
    // The application's font, as the layouts measure it.
    painter.setFont(FontFor(QFont(), textPixels));
    return MeasuresFor(textPixels);
}

// Mixes red, green and blue separately and passes no alpha, so the result is opaque. White toward
// black by 0.2 gives 0.8 in each channel.
QColor Mix(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](float a, float b) { return float(a + (b - a) * share); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()));
}

QString PictureText(const char* text) {
    return QCoreApplication::translate("HistoryCharts", text);
}

PictureColours PictureColours::FromPalette(const QPalette& palette) {
    PictureColours colours;
    colours.background = palette.color(QPalette::Base);
    colours.text = palette.color(QPalette::Text);
    colours.grid = Mix(colours.background, colours.text, 0.2);
    // A smaller share than the grid's, so grid lines stay visible around cells without a pass.
    colours.noPass = Mix(colours.background, colours.text, 0.07);
    return colours;
}

// What both history pictures are painted on: a page of the background colour with the text size
// set, and the measures their layouts are made of. For the pictures' own files only.
// Private to pictures/: included by its own units and their tests only.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QSize>
#include <QString>

class QPainter;

// A page's text measures: a text line's height and half of it as the gap between things.
struct PageMeasures {
    QFontMetricsF metrics;
    double line;
    double gap;
};

// The measures of a text `textPixels` high in the default font.
PageMeasures MeasuresFor(int textPixels);

// Fills `size` with `background` and sets the painter's text size; returns its measures.
PageMeasures BeginPicture(QPainter& painter, QSize size, int textPixels, const QColor& background);

// `from` moved by `share` (0 to 1) toward `to`.
QColor Mix(const QColor& from, const QColor& to, double share);

// The pictures' texts, translated in one context.
QString PictureText(const char* text);

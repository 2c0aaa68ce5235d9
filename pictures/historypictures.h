// The history's two pictures painted with QPainter on any paint device: players online over time
// (in total and per server) and players by hour of the week. zerv-history writes them into
// files, black on white; the server window shows them where Qt Charts is missing, in its palette's
// colours.
#pragma once

#include <QColor>
#include <QSize>

#include "history/historyreader.h"

class QPainter;
class QPalette;

// The pictures' colours: zerv-history's files are black on white; the server window takes its
// palette's, light or dark.
struct PictureColours {
    QColor background = Qt::white;
    QColor text = Qt::black;
    QColor grid = QColor(220, 220, 220);
    QColor noPass = QColor(240, 240, 240);  // an hour of the week without any pass

    // The window's background and text, the grid and the empty hours between the two.
    static PictureColours FromPalette(const QPalette& palette);
};

// The size of the pictures zerv-history writes, and their text size in pixels.
inline constexpr QSize kPlayersPictureSize(1200, 600);
inline constexpr QSize kHourOfWeekPictureSize(1200, 420);
inline constexpr int kPictureTextPixels = 13;

// Both lay the picture out for `size` from the size of their text (`textPixels` high): margins,
// legend and labels grow with the text, and labels that would not fit are left out.

// Players online over `series`' period: the total in black, each server in a colour of its own,
// the busiest servers named in the legend (their names escaped and shortened).
void PaintPlayersOverTime(QPainter& painter, QSize size, const PlayersOverTime& series,
                          int textPixels = kPictureTextPixels, const PictureColours& colours = {});

// The mean players of each hour of the week (local time, Monday first) as a grid of cells, the
// bluer the busier; an hour without a pass has a colour of its own and no number.
void PaintHourOfWeek(QPainter& painter, QSize size, const HourOfWeekMap& map,
                     int textPixels = kPictureTextPixels, const PictureColours& colours = {});

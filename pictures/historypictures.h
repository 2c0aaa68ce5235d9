// The history's two pictures painted with QPainter on any paint device: players online over time
// (in total and per server) and players by hour of the week. zerv-history writes them into
// files, black on white; the server window shows them where Qt Charts is missing, in its palette's
// colours. Each picture is laid out first (the layout says where its frame, axes and legend are,
// so a test can check what is drawn where) and then painted from that layout.
#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "history/historyreader.h"
#include "pictures/chartaxes.h"

class QFontMetricsF;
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

// How many servers a players picture draws beside the total: the busiest ones.
inline constexpr std::size_t kPictureServers = 8;

// One line of a players picture and its legend entry.
struct PictureLine {
    std::optional<std::size_t> server;  // index into the series' servers; none: the total
    QString name;                       // plain text, shortened to fit the legend
    QString address;                    // a server's address, never cut; empty for the total
    QColor colour;                      // invalid: the text colour
};

// Where a players picture puts things, for `size` and a text `textPixels` high: margins, legend
// and labels grow with the text, and labels that would not fit are left out.
struct PlayersPictureLayout {
    QString title;  // the period, and since when it has data where that is later
    QRectF plot;    // the frame: lines and points are drawn inside it only
    QRectF legend;  // right of the frame
    TimeAxis time;  // spans the whole period
    PlayersAxis players;
    std::vector<PictureLine> lines;  // what is drawn, the total (if drawn) last
    QString notDrawn;                // "and N more servers, in the total", or empty
};

// The layout of the players of `series`. With several servers it draws the total and the
// busiest kPictureServers servers; with one server, that server's line alone (it is the total);
// with none, the total, named `subject` (or "All servers" when `subject` is empty).
PlayersPictureLayout LayOutPlayersOverTime(QSize size, const PlayersOverTime& series,
                                           const QString& subject = {},
                                           int textPixels = kPictureTextPixels);

// A legend entry of `line` in `width` pixels of `metrics`' text: the name cut to fit, the
// address after it whole.
QString LegendEntryText(const PictureLine& line, const QFontMetricsF& metrics, double width);

// Players online over `series`' period, laid out by LayOutPlayersOverTime; a line breaks where
// no pass asked.
void PaintPlayersOverTime(QPainter& painter, QSize size, const PlayersOverTime& series,
                          const QString& subject = {}, int textPixels = kPictureTextPixels,
                          const PictureColours& colours = {});

// Where the hour-of-week picture puts its grid of 24 hours by 7 days (Monday on top) and its
// colour scale below it.
struct HourOfWeekLayout {
    QRectF grid;
    QRectF scale;
};
HourOfWeekLayout LayOutHourOfWeek(QSize size, int textPixels = kPictureTextPixels);

// The hour of the week (0 = Monday 00:00-01:00) under `point`, if it is on the grid.
std::optional<int> HourOfWeekAt(QSize size, QPointF point, int textPixels = kPictureTextPixels);

// The mean players of each hour of the week (local time, Monday first) as a grid of cells, the
// bluer the busier, with a colour scale of their values; an hour without a pass has a colour of
// its own and no number.
void PaintHourOfWeek(QPainter& painter, QSize size, const HourOfWeekMap& map,
                     int textPixels = kPictureTextPixels, const PictureColours& colours = {});

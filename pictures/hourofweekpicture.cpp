// The hour-of-week picture: a grid of 7 days by 24 hours coloured by the mean players of each
// hour, with a colour scale of its values below.
#include <QLocale>
#include <QPainter>
#include <algorithm>

#include "pictures/historypictures.h"
#include "pictures/picturepage.h"

namespace {

constexpr int kDays = 7;
constexpr int kHours = 24;
// How many values the colour scale names, from none to the busiest hour.
constexpr int kScaleSteps = 5;

// The busiest hour's colour; quieter hours lie between it and the background.
QColor Busiest() {
    return QColor::fromRgbF(0.15f, 0.4f, 1.0f);
}

// The widest short day name in the default locale, so the left margin fits whichever language is
// in use.
double DayLabelWidth(const QFontMetricsF& metrics) {
    double width = 0;
    for (int day = 1; day <= kDays; ++day) {
        width = std::max(width,
                         metrics.horizontalAdvance(QLocale().dayName(day, QLocale::ShortFormat)));
    }
    return width;
}

// A cell's colour: the background for none, the busiest colour for `top`.
QColor CellColour(double players, double top, const PictureColours& colours) {
    // Without players anywhere `top` is 0, and the check avoids dividing by it. A mean of 3 with a
    // `top` of 12 moves the colour a quarter of the way to blue.
    return Mix(colours.background, Busiest(), top > 0 ? std::clamp(players / top, 0.0, 1.0) : 0);
}

}  // namespace

HourOfWeekLayout LayOutHourOfWeek(QSize size, int textPixels) {
    const auto [metrics, line, gap] = MeasuresFor(textPixels);
    const double left = DayLabelWidth(metrics) + 2 * gap;
    // With a line of 16 and a gap of 8, `top` is 40 and `below` is 48, so a picture 420 high
    // leaves the grid 420 - 40 - 48 - 8 = 324.
    const double top = 2 * line + gap;
    // Below the grid: the hours' labels, then the scale.
    const double below = line + gap + line + gap;
    HourOfWeekLayout layout;
    // At least one pixel each way, however small the picture: HourOfWeekAt divides by both the
    // width and the height.
    layout.grid = QRectF(left, top, std::max(1.0, size.width() - left - 2 * gap),
                         std::max(1.0, size.height() - top - below - gap));
    layout.scale = QRectF(left, layout.grid.bottom() + line + gap, layout.grid.width(), line);
    return layout;
}

// Lays the picture out again instead of remembering it, so `size` and `textPixels` must be those
// it was painted with, or the point maps to another cell.
std::optional<int> HourOfWeekAt(QSize size, QPointF point, int textPixels) {
    const QRectF grid = LayOutHourOfWeek(size, textPixels).grid;
    if (!grid.contains(point)) {
        return std::nullopt;
    }
    // A point on the grid's right or bottom edge still counts as inside and would give hour 24 or
    // day 7; the clamp puts it in the last cell. On a grid 960 wide, 100 pixels from the left is
    // 2.5, hour 2.
    const int hour = std::clamp(int((point.x() - grid.left()) / grid.width() * kHours), 0, 23);
    const int day = std::clamp(int((point.y() - grid.top()) / grid.height() * kDays), 0, 6);
    return day * kHours + hour;
}

void PaintHourOfWeek(QPainter& p, QSize size, const HourOfWeekMap& map, int textPixels,
                     const PictureColours& colours) {
    const HourOfWeekLayout layout = LayOutHourOfWeek(size, textPixels);
    const PageMeasures page = BeginPicture(p, size, textPixels, colours.background);
    const QFontMetricsF& metrics = page.metrics;
    const double line = page.line;
    const double gap = page.gap;
    p.setPen(colours.text);
    p.drawText(
        QRectF(0, gap / 2, size.width(), line * 1.5), Qt::AlignHCenter,
        metrics.elidedText(PictureText("Players online by hour of the week (local time, mean)"),
                           Qt::ElideRight, size.width()));
    const QRectF& grid = layout.grid;
    const double cellW = grid.width() / kHours;
    const double cellH = grid.height() / kDays;
    // The busiest mean sets the full blue, so colours compare hours within one picture, not
    // between pictures.
    const double top = *std::max_element(map.players.begin(), map.players.end());
    // The cells' numbers only where they fit.
    const bool numbers =
        metrics.horizontalAdvance(QStringLiteral("00.0")) <= cellW && line <= cellH;
    for (int day = 0; day < kDays; ++day) {
        p.setPen(colours.text);
        p.drawText(QRectF(0, grid.top() + day * cellH, grid.left() - gap, cellH),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QLocale().dayName(day + 1, QLocale::ShortFormat));
        for (int hour = 0; hour < kHours; ++hour) {
            // The same numbering as HourOfWeekAt: day 1, hour 20 is 44.
            const auto index =
                static_cast<std::size_t>(day) * kHours + static_cast<std::size_t>(hour);
            const QRectF cell(grid.left() + hour * cellW, grid.top() + day * cellH, cellW, cellH);
            const bool counted = map.hoursCounted[index] > 0;
            p.fillRect(cell,
                       counted ? CellColour(map.players[index], top, colours) : colours.noPass);
            p.setPen(colours.grid);
            // Outlines the cell after its fill. This relies on the painter having no brush set,
            // since drawRect would otherwise fill over the colour.
            p.drawRect(cell);
            if (numbers && counted) {
                // Cells above 0.6 of the busiest are blue enough for white digits: with a `top` of
                // 10, a mean of 7 is white and 5 keeps the text colour.
                p.setPen(top > 0 && map.players[index] / top > 0.6 ? QColor(Qt::white)
                                                                   : colours.text);
                p.drawText(cell, Qt::AlignCenter, QLocale().toString(map.players[index], 'f', 1));
            }
        }
    }
    p.setPen(colours.text);
    // Every hour where the labels fit, else every third.
    const int every = metrics.horizontalAdvance(QStringLiteral("00")) + 2 <= cellW ? 1 : 3;
    for (int hour = 0; hour < kHours; hour += every) {
        // The box is three cells wide and starts one cell early, so its centre is the middle of
        // the hour's own cell and the label may be wider than that cell.
        p.drawText(
            QRectF(grid.left() + hour * cellW - cellW, grid.bottom() + gap / 2, 3 * cellW, line),
            Qt::AlignHCenter, QStringLiteral("%1").arg(hour, 2, 10, QChar(u'0')));
    }

    // The scale: the colour of no pass, then of 0 to the busiest hour's mean, each named.
    const QRectF& scale = layout.scale;
    double scaleX = scale.left();
    // Each call moves `scaleX` past its box and text, so the order of the calls is the order on
    // the page. It leaves the pen in the text colour, which the closing label uses.
    const auto swatch = [&](const QColor& colour, const QString& text) {
        const QRectF box(scaleX, scale.top(), line * 1.5, line);
        p.fillRect(box, colour);
        p.setPen(colours.grid);
        p.drawRect(box);
        p.setPen(colours.text);
        const double width = metrics.horizontalAdvance(text) + gap;
        p.drawText(QRectF(box.right() + gap / 2, scale.top(), width, line),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        scaleX = box.right() + gap / 2 + width + gap;
    };
    swatch(colours.noPass, PictureText("no pass"));
    // With a `top` of 0 only the value 0 is named, which also keeps `steps - 1` from being a zero
    // divisor. A `top` of 8 names 0, 2, 4, 6 and 8.
    const int steps = top > 0 ? kScaleSteps : 1;
    for (int step = 0; step < steps; ++step) {
        const double value = steps == 1 ? 0 : top * step / (steps - 1);
        swatch(CellColour(value, top, colours), QLocale().toString(value, 'f', 1));
    }
    // The unit takes what width the swatches left, cut short or empty when they used it up.
    p.drawText(QRectF(scaleX, scale.top(), std::max(0.0, scale.right() - scaleX), line),
               Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(PictureText("players (mean)"), Qt::ElideRight,
                                  std::max(0.0, scale.right() - scaleX)));
}

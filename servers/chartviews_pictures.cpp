// The server window's charts where Qt Charts is missing: the pictures zerv-history paints.
#include <QPainter>
#include <QPalette>

#include "pictures/historypictures.h"
#include "servers/chartviews.h"
#include "servers/picturechartview.h"

PictureChartView::PictureChartView(QWidget* parent) : QWidget(parent) {}

void PictureChartView::ShowPlayersOverTime(const PlayersOverTime& data) {
    paint_ = [data](QPainter& p, QSize size, int textPixels, const PictureColours& colours) {
        PaintPlayersOverTime(p, size, data, textPixels, colours);
    };
    update();
}

void PictureChartView::ShowHourOfWeek(const HourOfWeekMap& map) {
    paint_ = [map](QPainter& p, QSize size, int textPixels, const PictureColours& colours) {
        PaintHourOfWeek(p, size, map, textPixels, colours);
    };
    update();
}

QImage PictureChartView::Picture() const {
    if (!paint_) {
        return {};
    }
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    Paint(painter);
    return image;
}

void PictureChartView::paintEvent(QPaintEvent* /*event*/) {
    if (!paint_) {
        return;
    }
    QPainter painter(this);
    Paint(painter);
}

void PictureChartView::Paint(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(painter, size(), fontInfo().pixelSize(), PictureColours::FromPalette(palette()));
}

ServerChartView* MakeChartView(const QString& name, QWidget* parent) {
    auto* view = new PictureChartView(parent);
    view->setObjectName(name);
    // Sizes in text lines, so the charts keep their room at any scale.
    const int line = view->fontMetrics().lineSpacing();
    view->setMinimumSize(line * 16, line * 12);
    return view;
}

// The pictures have their own title and legend, and take the widget's palette when painted.
void ShowPlayersChart(ServerChartView& view, const PlayersOverTime& data,
                      const QString& /*lineName*/, const QPalette& /*palette*/) {
    view.ShowPlayersOverTime(data);
}

void ShowHoursChart(ServerChartView& view, const HourOfWeekMap& map, const QString& /*title*/,
                    const QPalette& /*palette*/) {
    view.ShowHourOfWeek(map);
}

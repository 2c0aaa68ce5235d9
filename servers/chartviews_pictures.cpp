// The server window's charts where Qt Charts is missing: the pictures zerv-history paints.
#include <QPainter>
#include <QPalette>

#include "pictures/historypictures.h"
#include "servers/chartviews.h"
#include "servers/picturechartview.h"

PictureChartView::PictureChartView(QWidget* parent) : QWidget(parent) {}

void PictureChartView::ShowPlayersOverTime(const PlayersOverTime& data) {
    paint_ = [data](QPainter& p, QSize size, int textPixels) {
        PaintPlayersOverTime(p, size, data, textPixels);
    };
    update();
}

void PictureChartView::ShowHourOfWeek(const HourOfWeekMap& map) {
    paint_ = [map](QPainter& p, QSize size, int textPixels) {
        PaintHourOfWeek(p, size, map, textPixels);
    };
    update();
}

QImage PictureChartView::Picture() const {
    if (!paint_) {
        return {};
    }
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(painter, size(), fontInfo().pixelSize());
    return image;
}

void PictureChartView::paintEvent(QPaintEvent* /*event*/) {
    if (!paint_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(painter, size(), fontInfo().pixelSize());
}

ServerChartView* MakeChartView(const QString& name, QWidget* parent) {
    auto* view = new PictureChartView(parent);
    view->setObjectName(name);
    // Sizes in text lines, so the charts keep their room at any scale.
    const int line = view->fontMetrics().lineSpacing();
    view->setMinimumSize(line * 16, line * 12);
    return view;
}

// The pictures have their own title and legend, white with black text whatever the palette.
void ShowPlayersChart(ServerChartView& view, const PlayersOverTime& data,
                      const QString& /*lineName*/, const QPalette& /*palette*/) {
    view.ShowPlayersOverTime(data);
}

void ShowHoursChart(ServerChartView& view, const HourOfWeekMap& map, const QString& /*title*/,
                    const QPalette& /*palette*/) {
    view.ShowHourOfWeek(map);
}

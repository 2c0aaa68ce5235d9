// The server window's charts where Qt Charts is missing: the pictures zerv-history paints.
#include <QPainter>
#include <QPalette>
#include <functional>

#include "pictures/historypictures.h"
#include "servers/chartviews.h"
#include "servers/picturechartview.h"

namespace {

QImage Painted(QSize size, const std::function<void(QPainter&, QSize)>& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, size);
    return image;
}

}  // namespace

PictureChartView::PictureChartView(QWidget* parent) : QWidget(parent) {}

void PictureChartView::ShowPlayersOverTime(const PlayersOverTime& data) {
    picture_ = Painted(kPlayersPictureSize,
                       [&](QPainter& p, QSize size) { PaintPlayersOverTime(p, size, data); });
    update();
}

void PictureChartView::ShowHourOfWeek(const HourOfWeekMap& map) {
    picture_ = Painted(kHourOfWeekPictureSize,
                       [&](QPainter& p, QSize size) { PaintHourOfWeek(p, size, map); });
    update();
}

void PictureChartView::paintEvent(QPaintEvent* /*event*/) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize shown = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                       shown);
    painter.drawImage(target, picture_);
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

// The server window's charts where Qt Charts is missing: the pictures zerv-history paints.
#include <QHelpEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>

#include "pictures/historypictures.h"
#include "pictures/hourofweek.h"
#include "servers/chartviews.h"
#include "servers/picturechartview.h"

PictureChartView::PictureChartView(QWidget* parent) : QWidget(parent) {}

void PictureChartView::ShowPlayersOverTime(const PlayersOverTime& data, const QString& subject) {
    hours_.reset();
    paint_ = [data, subject](QPainter& p, QSize size, int textPixels,
                             const PictureColours& colours) {
        PaintPlayersOverTime(p, size, data, subject, textPixels, colours);
    };
    update();
}

void PictureChartView::ShowHourOfWeek(const HourOfWeekMap& map) {
    hours_ = map;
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

bool PictureChartView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    // Over the hour-of-week grid: the hour and its mean players.
    const auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<int> hour =
        hours_ ? HourOfWeekAt(size(), help->pos(), fontInfo().pixelSize()) : std::nullopt;
    if (hour) {
        QToolTip::showText(help->globalPos(), HourOfWeekTip(*hours_, *hour), this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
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
void ShowPlayersChart(ServerChartView& view, const PlayersOverTime& data, const QString& lineName,
                      const QPalette& /*palette*/) {
    view.ShowPlayersOverTime(data, lineName);
}

void ShowHoursChart(ServerChartView& view, const HourOfWeekMap& map, const QString& /*title*/,
                    const QPalette& /*palette*/) {
    view.ShowHourOfWeek(map);
}

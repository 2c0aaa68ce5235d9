// The server window's charts drawn with Qt Charts.
#include <QChart>
#include <QChartView>
#include <QHelpEvent>
#include <QToolTip>

#include "pictures/hourofweek.h"
#include "servers/chartviews.h"
#include "servers/serverscharts.h"

namespace {

// Tooltips of the hour-of-week chart: the hour under the mouse and its mean players. Watches the
// view's viewport, where the view's tooltip events arrive; does nothing over another chart.
class HourOfWeekTips : public QObject {
public:
    explicit HourOfWeekTips(QChartView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) {
            return false;
        }
        QChart* chart = view_->chart();
        const QVariant map = chart->property(kHourOfWeekProperty);
        if (!map.isValid()) {
            return false;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPointF position = chart->mapFromScene(view_->mapToScene(help->pos()));
        const std::optional<int> hour = HourOfWeekAt(*chart, position);
        if (hour) {
            QToolTip::showText(help->globalPos(), HourOfWeekTip(map.value<HourOfWeekMap>(), *hour),
                               view_);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

private:
    QChartView* view_;
};

}  // namespace

ServerChartView* MakeChartView(const QString& name, QWidget* parent) {
    auto* view = new QChartView(new QChart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    // Sizes in text lines, so the charts keep their room at any scale.
    const int line = view->fontMetrics().lineSpacing();
    view->setMinimumSize(line * 16, line * 12);
    // Owned by the view.
    view->viewport()->installEventFilter(new HourOfWeekTips(view));
    return view;
}

void ShowPlayersChart(ServerChartView& view, const PlayersOverTime& data, const QString& lineName,
                      const QPalette& palette) {
    ShowPlayersOverTime(*view.chart(), data, lineName, palette);
}

void ShowHoursChart(ServerChartView& view, const HourOfWeekMap& map, const QString& title,
                    const QPalette& palette) {
    ShowHourOfWeek(*view.chart(), map, title, palette);
}

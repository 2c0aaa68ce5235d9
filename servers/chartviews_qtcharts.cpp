// The server window's charts drawn with Qt Charts.
#include <QChart>
#include <QChartView>

#include "servers/chartviews.h"
#include "servers/serverscharts.h"

ServerChartView* MakeChartView(const QString& name, QWidget* parent) {
    auto* view = new QChartView(new QChart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    // Sizes in text lines, so the charts keep their room at any scale.
    const int line = view->fontMetrics().lineSpacing();
    view->setMinimumSize(line * 16, line * 12);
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

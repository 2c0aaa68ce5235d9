// The server window's two chart widgets. With Qt Charts they are QChartViews drawn by
// serverscharts.h; a build without Qt Charts shows the history's pictures (pictures/) instead,
// scaled into the widget.
#pragma once

#include <QString>

#include "history/historyreader.h"

class QPalette;
class QWidget;

#if QUELLIN_HAVE_QT_CHARTS
#include <QChartView>
using ServerChartView = QChartView;
#else
#include "servers/picturechartview.h"
using ServerChartView = PictureChartView;
#endif

// An empty chart widget named `name`, at least 16 by 12 text lines large.
ServerChartView* MakeChartView(const QString& name, QWidget* parent);

// Shows the players of `data` in `view`; `lineName` (plain text) names the line where the chart
// has a legend for it.
void ShowPlayersChart(ServerChartView& view, const PlayersOverTime& data, const QString& lineName,
                      const QPalette& palette);

// Shows the hour-of-week grid of `map` in `view`, titled `title` (plain text) where the chart
// takes a title.
void ShowHoursChart(ServerChartView& view, const HourOfWeekMap& map, const QString& title,
                    const QPalette& palette);

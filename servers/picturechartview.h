// A chart of the server window where Qt Charts is missing: one of the history's pictures
// (pictures/historypictures.h), painted at the widget's size with the widget's text size and
// palette.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "history/historyreader.h"
#include "pictures/historypictures.h"

class PictureChartView : public QWidget {
    Q_OBJECT

public:
    explicit PictureChartView(QWidget* parent = nullptr);

    void ShowPlayersOverTime(const PlayersOverTime& data);
    void ShowHourOfWeek(const HourOfWeekMap& map);

    // What the widget shows, at its size; null before the first chart.
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Paints the current chart on `painter`, at the widget's size, text size and palette.
    void Paint(QPainter& painter) const;

    // Paints the current chart on a painter of the widget's size; empty before the first chart.
    std::function<void(QPainter&, QSize, int textPixels, const PictureColours&)> paint_;
};

// A chart of the server window where Qt Charts is missing: one of the history's pictures
// (pictures/historypictures.h), painted at the size it is laid out for and scaled into the
// widget with its proportions kept.
#pragma once

#include <QImage>
#include <QWidget>

#include "history/historyreader.h"

class PictureChartView : public QWidget {
    Q_OBJECT

public:
    explicit PictureChartView(QWidget* parent = nullptr);

    void ShowPlayersOverTime(const PlayersOverTime& data);
    void ShowHourOfWeek(const HourOfWeekMap& map);

    // What the widget shows, at its own size; null before the first chart.
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

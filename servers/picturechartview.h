// A chart of the server window where Qt Charts is missing: one of the history's pictures
// (pictures/historypictures.h), painted at the widget's size with the widget's text size and
// palette.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "history/historyreader.h"
#include "pictures/historypictures.h"

class PictureChartView : public QWidget {
    Q_OBJECT

public:
    explicit PictureChartView(QWidget* parent = nullptr);

    // Players over time; `subject` names the line when it holds no server's.
    void ShowPlayersOverTime(const PlayersOverTime& data, const QString& subject = {});
    // The hour-of-week grid; a tooltip over an hour tells its mean players.
    void ShowHourOfWeek(const HourOfWeekMap& map);

    // What the widget shows, at its size; null before the first chart.
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Paints the current chart on `painter`, at the widget's size, text size and palette.
    void Paint(QPainter& painter) const;

    // Paints the current chart on a painter of the widget's size; empty before the first chart.
    std::function<void(QPainter&, QSize, int textPixels, const PictureColours&)> paint_;
    // The hour-of-week grid shown, for its tooltips; none while the players are shown.
    std::optional<HourOfWeekMap> hours_;
};

// Measuring the event loop from inside a benchmark: how long something takes while the loop
// runs, and the longest the loop was held meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>
#include <functional>

// Runs `start` and the event loop until `done` holds (checked every millisecond) or `limitMs`
// passes. Returns the time taken.
qint64 RunUntil(const std::function<void()>& start, const std::function<bool()>& done, int limitMs);

// The longest gap between two ticks of a 1 ms timer while it runs.
class Heartbeat {
public:
    Heartbeat();
    void Start();
    // Stops the timer; the longest gap since Start.
    qint64 Stop();

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestMs_ = 0;
};

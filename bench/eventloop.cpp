/*
 * Turns Qt's event loop by hand for a measured stretch, and measures with a fast timer how long
 * the loop was kept from ticking.
 */
#include "bench/eventloop.h"

#include <QCoreApplication>
#include <algorithm>

qint64 RunUntil(const std::function<void()>& start, const std::function<bool()>& done,
                int limitMs) {
    QElapsedTimer clock;
    clock.start();
    start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return clock.elapsed();
}

Heartbeat::Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longestMs_ = std::max(longestMs_, clock_.restart()); });
}

void Heartbeat::Start() {
    longestMs_ = 0;
    clock_.start();
    timer_.start();
}

qint64 Heartbeat::Stop() {
    timer_.stop();
    // The gap still open counts too, or a stall lasting right up to Stop would be missed.
    return std::max(longestMs_, clock_.elapsed());
}

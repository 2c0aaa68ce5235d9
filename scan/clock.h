// The time source of a scan: milliseconds on a clock that never goes back. Another clock can be
// given to the scanner in its place.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 NowMs() const = 0;
};

// The system's monotonic clock.
class SteadyClock final : public Clock {
public:
    SteadyClock() { timer_.start(); }
    qint64 NowMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

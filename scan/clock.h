// The time source of a scan: milliseconds on a clock that never goes back, and the time of day a
// pass begins at. Another clock can be given to the scanner in its place.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QtGlobal>

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 NowMs() const = 0;
    // The time of day, in seconds since 1970-01-01 UTC: when a pass began (ScanPass::beganUtc).
    // The system's unless a clock says otherwise.
    virtual qint64 UtcSeconds() const { return QDateTime::currentSecsSinceEpoch(); }
};

// The system's monotonic clock.
class SteadyClock final : public Clock {
public:
    SteadyClock() { timer_.start(); }
    qint64 NowMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

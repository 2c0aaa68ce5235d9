// Test fixture: a clock the test sets by hand, so that time inside a scan pass is the test's.
#pragma once

#include "scan/clock.h"

class ManualClock final : public Clock {
public:
    qint64 NowMs() const override { return nowMs_; }
    void Set(qint64 nowMs) { nowMs_ = nowMs; }

private:
    qint64 nowMs_ = 0;
};

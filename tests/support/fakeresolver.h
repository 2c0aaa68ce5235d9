// Test fixtures for the scanner: a resolver that answers from a table after a chosen delay, and
// a clock the test sets by hand.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <optional>

#include "clock.h"
#include "resolver.h"

// Answers each name from its table after the name's delay; unknown names fail at once. Counts
// the look-ups it was asked for.
class FakeResolver final : public HostResolver {
public:
    // `address` empty: the look-up fails after `delayMs`.
    void Add(const QString& name, const QString& address, int delayMs = 0);
    void Lookup(const QString& name, QObject* context, Done done) override;
    int LookupCount(const QString& name) const { return lookups_.value(name); }

private:
    struct Entry {
        std::optional<QHostAddress> address;
        int delayMs = 0;
    };
    QHash<QString, Entry> entries_;
    QHash<QString, int> lookups_;
};

class ManualClock final : public Clock {
public:
    qint64 NowMs() const override { return nowMs_; }
    void Set(qint64 nowMs) { nowMs_ = nowMs; }

private:
    qint64 nowMs_ = 0;
};

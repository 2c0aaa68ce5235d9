/*
 * Answers look-ups from a table through a timer, so even a zero delay reports from the event loop,
 * after Lookup has returned.
 */
#include "tests/support/fakeresolver.h"

#include <QTimer>

void FakeResolver::Add(const QString& name, const QString& address, int delayMs) {
    Entry entry;
    entry.delayMs = delayMs;
    if (!address.isEmpty()) {
        entry.address = QHostAddress(address);
    }
    entries_.insert(name, entry);
}

void FakeResolver::Lookup(const QString& name, QObject* context, Done done) {
    ++lookups_[name];
    const Entry entry = entries_.value(name);
    // Destroying `context` before the delay ends drops the answer.
    QTimer::singleShot(entry.delayMs, context,
                       [done = std::move(done), address = entry.address] { done(address); });
}

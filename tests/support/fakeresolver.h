// Test fixture for the scanner: a resolver that answers from a table after a chosen delay.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <optional>

#include "scan/resolver.h"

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

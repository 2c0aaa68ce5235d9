// KnownServers: every server address that has answered since the program started.
#pragma once

#include <QSet>
#include <QString>

class KnownServers {
public:
    // True the first time `address` is seen in this run, and then remembers it; false ever after.
    // Addresses compare without regard to letter case.
    bool RememberIfNew(const QString& address);
    bool Contains(const QString& address) const;
    qsizetype Count() const { return addresses_.size(); }

private:
    QSet<QString> addresses_;  // kept in lower case
};

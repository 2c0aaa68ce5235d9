// KnownServers: every server address that has answered since the program started.
#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

class KnownServers {
public:
    // True the first time `address` is seen in this run, and then remembers it; false ever after.
    // Addresses compare without regard to letter case.
    bool RememberIfNew(const QString& address);
    bool Contains(const QString& address) const;
    qsizetype Count() const { return ipv4_.size() + others_.size(); }

private:
    // Dotted-decimal addresses, the form the scanner names every server in, are kept as numbers:
    // the window asks about each reply of a pass.
    QSet<quint32> ipv4_;
    QSet<QString> others_;  // any other address, in lower case
};

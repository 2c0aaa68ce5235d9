// KnownServers: every server address that has answered since the program started.
#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

class KnownServers {
public:
    // True the first time the IPv4 address `ipv4` (host byte order, ServerReply::IPv4) is seen in
    // this run, and then remembers it; false ever after. The scanner names every server so.
    bool RememberIfNew(quint32 ipv4);
    bool Contains(quint32 ipv4) const;
    // The same for an address given as text: one in dotted-decimal form is the same server as its
    // number; any other text compares without regard to letter case.
    bool RememberIfNew(const QString& address);
    bool Contains(const QString& address) const;
    qsizetype Count() const { return ipv4_.size() + others_.size(); }

private:
    // IPv4 addresses as numbers: the window asks about each reply of a pass.
    QSet<quint32> ipv4_;
    QSet<QString> others_;  // any other address, in lower case
};

// KnownServers: every server address that has answered since the program started.
#pragma once

#include <QSet>
#include <QtGlobal>

class KnownServers {
public:
    // True the first time the IPv4 address `ipv4` (host byte order, ServerReply::IPv4) is seen in
    // this run, and then remembers it; false ever after. The scanner names every server so.
    bool RememberIfNew(quint32 ipv4);
    bool Contains(quint32 ipv4) const;
    qsizetype Count() const { return ipv4_.size(); }

private:
    // IPv4 addresses as numbers: the window asks about each reply of a pass.
    QSet<quint32> ipv4_;
};

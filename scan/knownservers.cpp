/*
 * Keeps the addresses in a set, whose growth on insertion marks a newcomer.
 */
#include "scan/knownservers.h"

bool KnownServers::RememberIfNew(quint32 ipv4) {
    const qsizetype before = ipv4_.size();
    ipv4_.insert(ipv4);
    return ipv4_.size() > before;
}

bool KnownServers::Contains(quint32 ipv4) const {
    return ipv4_.contains(ipv4);
}

#include "scan/knownservers.h"

bool KnownServers::RememberIfNew(const QString& address) {
    const QString key = address.toLower();
    if (addresses_.contains(key)) {
        return false;
    }
    addresses_.insert(key);
    return true;
}

bool KnownServers::Contains(const QString& address) const {
    return addresses_.contains(address.toLower());
}

#include "scan/knownservers.h"

#include <optional>

#include "core/ipv4.h"

namespace {

// The number of `text` when it is an address in its one dotted-decimal form ("10.0.0.5", not
// "010.0.0.5"), so that two texts share a number only when they are the same text.
std::optional<quint32> CanonicalIPv4(const QString& text) {
    const std::optional<quint32> address = ParseIPv4(text);
    if (!address) {
        return std::nullopt;
    }
    qsizetype length = 3;  // the dots
    for (int shift = 0; shift < 32; shift += 8) {
        const quint32 part = (*address >> shift) & 0xFFu;
        length += part >= 100 ? 3 : part >= 10 ? 2 : 1;
    }
    return length == text.size() ? address : std::nullopt;
}

}  // namespace

bool KnownServers::RememberIfNew(quint32 ipv4) {
    const qsizetype before = ipv4_.size();
    ipv4_.insert(ipv4);
    return ipv4_.size() > before;
}

bool KnownServers::Contains(quint32 ipv4) const {
    return ipv4_.contains(ipv4);
}

bool KnownServers::RememberIfNew(const QString& address) {
    if (const std::optional<quint32> ipv4 = CanonicalIPv4(address)) {
        return RememberIfNew(*ipv4);
    }
    const QString key = address.toLower();
    if (others_.contains(key)) {
        return false;
    }
    others_.insert(key);
    return true;
}

bool KnownServers::Contains(const QString& address) const {
    if (const std::optional<quint32> ipv4 = CanonicalIPv4(address)) {
        return Contains(*ipv4);
    }
    return others_.contains(address.toLower());
}

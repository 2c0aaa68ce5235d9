/*
 * Matches host names against two reserved domains by comparing their ends, ignoring letter case
 * and one final dot.
 */
#include "core/reservednames.h"

namespace {

// `host` without one final dot.
QStringView WithoutFinalDot(QStringView host) {
    return host.endsWith(u'.') ? host.chopped(1) : host;
}

bool IsUnder(QStringView host, QStringView domain) {
    const QStringView name = WithoutFinalDot(host);
    // Something must stand before the dot: "x.invalid" has 9 characters, more than 7 + 1, but
    // ".invalid" has only 8.
    if (name.size() <= domain.size() + 1) {
        return false;
    }
    return name.endsWith(domain, Qt::CaseInsensitive) &&
           name[name.size() - domain.size() - 1] == u'.';
}

}  // namespace

bool IsNeverResolvedName(QStringView host) {
    const QStringView invalid = u"invalid";
    return WithoutFinalDot(host).compare(invalid, Qt::CaseInsensitive) == 0 ||
           IsUnder(host, invalid);
}

bool IsLocalhostSubdomain(QStringView host) {
    return IsUnder(host, u"localhost");
}

#include "sources/updatehost.h"

QString DefaultUpdateHost() {
    return QStringLiteral("quellin-updates.invalid");
}

QString EffectiveUpdateHost(const QString& configured) {
    const QString host = configured.trimmed();
    return host.isEmpty() ? DefaultUpdateHost() : host;
}

QString HostWithoutPort(const QString& host) {
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        return close > 0 ? host.mid(1, close - 1) : host;
    }
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0 && host.indexOf(u':', colon + 1) < 0) {
        return host.first(colon);
    }
    return host;
}

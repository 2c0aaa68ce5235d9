#include "updatehost.h"

QString DefaultUpdateHost() {
    return QStringLiteral("quellin-updates.invalid");
}

QString EffectiveUpdateHost(const QString& configured) {
    const QString host = configured.trimmed();
    return host.isEmpty() ? DefaultUpdateHost() : host;
}

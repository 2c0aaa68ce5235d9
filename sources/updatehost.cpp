#include "sources/updatehost.h"

#include <QCoreApplication>
#include <QDir>

#include "core/settings.h"

std::optional<QString> UpdateHostFor(const QString& given, const QString& settingsPath) {
    QString host = given.trimmed();
    if (host.isEmpty()) {
        host = ReadSettings(settingsPath).updateHost;  // already trimmed
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return host;
}

QString NoUpdateHostMessage(const QString& settingsPath) {
    return QCoreApplication::translate(
               "UpdateHost",
               "The online list comes from your community's list server, and none is set.\n\n"
               "Name it in the settings file \"%1\", section [settings], as the line\n"
               "updatehost=HOST[:PORT]\n\nIt is used from the next request on.")
        .arg(QDir::toNativeSeparators(settingsPath));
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

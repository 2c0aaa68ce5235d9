/*
 * Settles which host a request goes to: a non-blank given host wins, otherwise the settings file
 * is read again and its value checked. An empty optional travels back to the caller as "make no
 * request".
 */
#include "sources/updatehost.h"

#include <QCoreApplication>
#include <QDir>

std::optional<QString> UsableUpdateHost(const AllSettings& all) {
    const QString& host = all.settings.updateHost;  // already trimmed
    if (host.isEmpty() || UpdateHostError(host)) {
        return std::nullopt;
    }
    return host;
}

std::optional<QString> SettingsUpdateHost(const QString& settingsPath, SettingProblems* problems) {
    const AllSettings all = ReadAllSettings(settingsPath);
    // Narrowed to this one key, so that problems of other settings are neither reported nor handed
    // to the caller here.
    const SettingProblems found = ProblemsOfKeys(all.problems, {&SettingKeys::kUpdateHost});
    ReportSettingProblems(settingsPath, found);
    if (problems) {
        problems->append(found);
    }
    return UsableUpdateHost(all);
}

std::optional<QString> UpdateHostFor(const QString& given, const QString& settingsPath) {
    const QString host = given.trimmed();
    if (!host.isEmpty()) {
        return host;
    }
    return SettingsUpdateHost(settingsPath);
}

QString NoUpdateHostMessage(const QString& settingsPath) {
    return QCoreApplication::translate(
               "UpdateHost",
               "No community list server is set. Set one in Quellin Servers, Settings\u2026 (or "
               "as updatehost=HOST[:PORT] in the [settings] section of \"%1\").")
        .arg(QDir::toNativeSeparators(settingsPath));
}

QString HostWithoutPort(const QString& host) {
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        // For "[::1]:80" close is 4, so mid(1, 3) gives "::1"; without a "]" it is -1 and the text
        // stays whole.
        return close > 0 ? host.mid(1, close - 1) : host;
    }
    const qsizetype colon = host.indexOf(u':');
    // A second colon means a bare IPv6 address, where cutting at the first would destroy it.
    if (colon >= 0 && host.indexOf(u':', colon + 1) < 0) {
        return host.first(colon);
    }
    return host;
}

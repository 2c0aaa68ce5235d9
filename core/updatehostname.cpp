/*
 * Checks a HOST[:PORT] text and chooses the one a request goes to. The check splits the text at
 * its colon and hands each half to its own helper, which returns the sentence to show, or nothing
 * when that half is good. The choice takes a host given by the caller first and otherwise reads
 * the settings file anew, keeping nothing between calls.
 */
#include "core/updatehostname.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

#include "core/ipv4.h"

namespace {

constexpr qsizetype kMaxHostNameChars = 253;
constexpr qsizetype kMaxLabelChars = 63;
constexpr int kMaxPort = 65535;

QString Tr(const char* text) {
    return QCoreApplication::translate("UpdateHost", text);
}

bool IsAsciiLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsDigitOrDot(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.';
}

std::optional<QString> HostNameError(const QString& name) {
    if (name.isEmpty()) {
        return Tr("The host name is missing before the colon.");
    }
    // Digits and dots alone must parse as an address, so "1.2.3" is refused here and never reaches
    // the label rules below, which it would pass.
    if (std::all_of(name.begin(), name.end(), IsDigitOrDot)) {
        if (ParseIPv4(name)) {
            return std::nullopt;
        }
        return Tr("An IPv4 address is four numbers from 0 to 255 with dots between them.");
    }
    if (name.size() > kMaxHostNameChars) {
        return Tr("A host name is at most 253 characters long.");
    }
    const auto allowed = [](QChar c) { return IsAsciiLetterOrDigit(c) || c == u'-' || c == u'.'; };
    if (!std::all_of(name.begin(), name.end(), allowed)) {
        return Tr("A host name has letters, digits, hyphens and dots only, and no spaces.");
    }
    // The split keeps empty parts, so "a..b", ".a" and a trailing dot as in "a.b." all fail on an
    // empty label.
    for (const QStringView label : QStringView(name).split(u'.')) {
        if (label.isEmpty() || label.size() > kMaxLabelChars || label.startsWith(u'-') ||
            label.endsWith(u'-')) {
            return Tr(
                "Each part of a host name between dots has 1 to 63 characters and does not begin "
                "or end with a hyphen.");
        }
    }
    return std::nullopt;
}

std::optional<QString> PortError(QStringView port) {
    bool ok = false;
    const int number = port.toInt(&ok, 10);
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // The digit test is needed beside toInt(), which also takes a sign, as in "+80". A number too
    // big for int clears `ok`; leading zeros pass, so "0080" counts as 80.
    if (port.isEmpty() || !std::all_of(port.begin(), port.end(), isDigit) || !ok || number < 1 ||
        number > kMaxPort) {
        return Tr("The port after the colon is a number from 1 to 65535.");
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> UpdateHostError(const QString& host) {
    if (host.isEmpty()) {
        return Tr("No host is given.");
    }
    const qsizetype colon = host.indexOf(u':');
    if (colon < 0) {
        return HostNameError(host);
    }
    // A second colon is refused before either half is checked, so IPv6 addresses get this message,
    // bracketed or not.
    if (host.indexOf(u':', colon + 1) >= 0) {
        return Tr("Write the host and its port as HOST:PORT, with one colon.");
    }
    if (std::optional<QString> error = HostNameError(host.first(colon))) {
        return error;
    }
    return PortError(QStringView(host).sliced(colon + 1));
}

std::optional<QString> UsableUpdateHost(const AllSettings& all) {
    const QString& host = all.settings.updateHost;  // already trimmed
    // UpdateHostError() gives a value when the host is bad, so a true result here means refusal.
    if (host.isEmpty() || UpdateHostError(host)) {
        return std::nullopt;
    }
    return host;
}

std::optional<QString> SettingsUpdateHost(const QString& settingsPath, SettingProblems* problems) {
    const AllSettings all = ReadAllSettings(settingsPath);
    // Narrowed to this one key, so asking for the host does not report problems of other settings.
    const SettingProblems found = ProblemsOfKeys(all.problems, {&SettingKeys::kUpdateHost});
    ReportSettingProblems(settingsPath, found);
    if (problems) {
        problems->append(found);
    }
    return UsableUpdateHost(all);
}

std::optional<QString> UpdateHostFor(const QString& given, const QString& settingsPath) {
    const QString host = given.trimmed();
    // A given host wins without the settings file being read.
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
        // For "[::1]:80" the bracket closes at 4, so 3 characters from index 1 give "::1". Without
        // a closing bracket the text comes back unchanged.
        return close > 0 ? host.mid(1, close - 1) : host;
    }
    const qsizetype colon = host.indexOf(u':');
    // Only a lone colon marks a port: "a:80" gives "a", while "::1" has a second colon and stays
    // whole.
    if (colon >= 0 && host.indexOf(u':', colon + 1) < 0) {
        return host.first(colon);
    }
    return host;
}

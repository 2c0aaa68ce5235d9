/*
 * Turns a posted form body into a host, or into a reason for refusing it. ParseAnnounceForm finds
 * the one host field, unescapes and lower-cases its value, splits off a port and tries the rest as
 * an IPv4 address before trying it as a host name. Field names are compared as they arrive,
 * without unescaping, while the value is judged after it.
 */
#include "listd/announceform.h"

#include <QList>

#include "core/ipv4.h"
#include "scan/query.h"

namespace {

AnnounceFormError Error(const char* reason) {
    return AnnounceFormError{QString::fromLatin1(reason)};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// `text` with "+" as space and %XX unescaped; nothing when an escape is broken.
std::optional<QByteArray> Unescape(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%') {
            // Both hex digits must lie within the text: "%4" is refused, while "%41" gives 4 * 16
            // + 1 = 65, the letter A.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Upper case is missing on purpose: ParseAnnounceForm lower-cases the value before it gets here.
bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsHostName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > kMaxAnnouncedNameChars) {
        return false;
    }
    bool anyLetter = false;
    for (const QByteArray& label : name.split('.')) {
        // split gives an empty label for "a..b" and for a trailing dot, so both are refused.
        if (label.isEmpty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            if (!IsLetterOrDigit(c) && c != '-') {
                return false;
            }
            anyLetter = anyLetter || (c >= 'a' && c <= 'z') || c == '-';
        }
    }
    return anyLetter;
}

std::optional<quint16> ParsePort(QByteArrayView text) {
    // At most five digits keep the sum below at 99999 or less, so it cannot overflow.
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(port);
}

}  // namespace

std::variant<AnnouncedHost, AnnounceFormError> ParseAnnounceForm(QByteArrayView body) {
    std::optional<QByteArray> value;
    // The list made by split lives until the loop ends, which keeps each view valid during its
    // turn.
    for (const QByteArrayView field : QByteArray(body.data(), body.size()).split('&')) {
        const qsizetype equals = field.indexOf('=');
        const QByteArrayView name = equals < 0 ? field : field.first(equals);
        if (name != "host") {
            continue;
        }
        // An empty value counts as found, so "host=&host=a" is refused as well.
        if (value) {
            return Error("more than one host field");
        }
        // A bare "host" without "=" reads as an empty value and so means the sender.
        value = Unescape(equals < 0 ? QByteArrayView() : field.sliced(equals + 1));
        if (!value) {
            return Error("broken escape in the host field");
        }
    }
    if (!value) {
        return Error("no host field");
    }
    AnnouncedHost host;
    host.Port = kGameServerPort;
    if (value->isEmpty()) {
        host.Sender = true;
        return host;
    }
    // The 6 leaves room for a colon and five port digits after the longest name.
    if (value->size() > kMaxAnnouncedNameChars + 6) {
        return Error("host field too long");
    }
    QByteArray text = value->toLower();
    const qsizetype colon = text.indexOf(':');
    if (colon >= 0) {
        // All that follows the first colon must be the port, so "a:1:2" fails here.
        const std::optional<quint16> port = ParsePort(QByteArrayView(text).sliced(colon + 1));
        if (!port) {
            return Error("not a port from 1 to 65535");
        }
        host.Port = *port;
        text.truncate(colon);
    }
    if (const std::optional<quint32> address = ParseIPv4(QString::fromLatin1(text))) {
        host.IPv4 = address;
        return host;
    }
    if (!IsHostName(text)) {
        return Error("not an IPv4 address or host name");
    }
    host.Name = QString::fromLatin1(text);
    return host;
}

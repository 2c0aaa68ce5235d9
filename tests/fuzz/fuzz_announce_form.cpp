// Any POST /announce body is an announcement or a refusal in the program's own words. A taken
// host is the sender (an empty value), or a well-formed address or lower-case name with a port
// that reads back the same from its own text; a refusal's reason is one of the parser's few lines,
// never a byte of the body.
#include <QByteArray>
#include <QSet>
#include <cstdint>
#include <cstdlib>

#include "core/ipv4.h"
#include "listd/announceform.h"

namespace {

bool IsNameCharacter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = ParseAnnounceForm(body);
    if (const auto* error = std::get_if<AnnounceFormError>(&parsed)) {
        static const QSet<QString> reasons{
            QStringLiteral("no host field"),
            QStringLiteral("more than one host field"),
            QStringLiteral("broken escape in the host field"),
            QStringLiteral("host field too long"),
            QStringLiteral("not a port from 1 to 65535"),
            QStringLiteral("not an IPv4 address or host name"),
        };
        if (!reasons.contains(error->Reason)) {
            std::abort();
        }
        return 0;
    }
    const AnnouncedHost& host = std::get<AnnouncedHost>(parsed);
    if (host.Sender) {
        if (host.IPv4 || !host.Name.isEmpty() || host.Port != 19400) {
            std::abort();
        }
        return 0;
    }
    if (host.Port == 0 || host.IPv4.has_value() == !host.Name.isEmpty()) {
        std::abort();
    }
    if (!host.IPv4) {
        if (host.Name.size() > kMaxAnnouncedNameChars) {
            std::abort();
        }
        for (const QChar c : host.Name) {
            if (!IsNameCharacter(c)) {
                std::abort();
            }
        }
    }
    const QString text = host.IPv4 ? IPv4Text(*host.IPv4) : host.Name;
    const auto again =
        ParseAnnounceForm("host=" + text.toLatin1() + ":" + QByteArray::number(host.Port));
    const auto* back = std::get_if<AnnouncedHost>(&again);
    if (back == nullptr || back->IPv4 != host.IPv4 || back->Name != host.Name ||
        back->Port != host.Port) {
        std::abort();
    }
    return 0;
}

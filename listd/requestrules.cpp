/*
 * Maps a request to its route, and takes an announcement through a chain of tests that ends at the
 * first refusal. Parsing comes first, then the host's address is settled as far as possible
 * without a look-up, then the policy judges it and the limits count it. The only state changed is
 * that of the RateLimits passed in.
 */
#include "listd/requestrules.h"

#include "core/ipv4.h"
#include "scan/resolver.h"

namespace {

QString HostText(const AnnouncedHost& host) {
    // The address goes before the name, so an empty host field and the sender's own address typed
    // out count as one host in the limits.
    const QString name = host.IPv4 ? IPv4Text(*host.IPv4) : host.Name;
    return QStringLiteral("%1:%2").arg(name).arg(host.Port);
}

AnnounceVerdict Refused(int status, const QString& reason) {
    return AnnounceVerdict{status, reason, std::nullopt};
}

}  // namespace

RouteResult RouteOfRequest(QByteArrayView method, QByteArrayView path) {
    const bool isGet = method == "GET" || method == "HEAD";
    for (const auto& [file, route] :
         {std::pair{"/list.txt", Route::ListText}, std::pair{"/update.php", Route::UpdateText},
          std::pair{"/servers.json", Route::ServersJson}}) {
        if (path == file) {
            return isGet ? RouteResult{route} : RouteResult{Route::NotAllowed, "GET, HEAD"};
        }
    }
    if (path == "/announce") {
        return method == "POST" ? RouteResult{Route::Announce}
                                : RouteResult{Route::NotAllowed, "POST"};
    }
    return RouteResult{Route::NotFound};
}

AnnounceVerdict DecideAnnouncement(quint32 source, QByteArrayView body, const AddressPolicy& policy,
                                   RateLimits& limits, qint64 nowMs) {
    const auto parsed = ParseAnnounceForm(body);
    if (const auto* error = std::get_if<AnnounceFormError>(&parsed)) {
        return Refused(400, error->Reason);
    }
    AnnouncedHost host = std::get<AnnouncedHost>(parsed);
    if (host.Sender) {
        host.IPv4 = source;
    } else if (!host.IPv4) {
        // Three outcomes: a name without an address is refused, one with a known address gets it
        // here, and any other keeps IPv4 empty and skips the policy test below.
        const HostRoute route = RouteOf(host.Name);
        if (route.kind == HostRoute::Kind::NoAddress) {
            return Refused(400, QStringLiteral("name that never resolves"));
        }
        if (route.kind == HostRoute::Kind::Address) {
            host.IPv4 = route.address.toIPv4Address();
        }
    }
    if (host.IPv4) {
        const QString refusal = policy.RefusalOf(*host.IPv4);
        if (!refusal.isEmpty()) {
            return Refused(400, refusal);
        }
    }
    // Last, because Admit counts as it decides: an announcement refused above must not use up the
    // source's allowance.
    switch (limits.Admit(source, HostText(host), nowMs)) {
        case RateVerdict::Admitted:
            break;
        case RateVerdict::TooManyAnnouncements:
            return Refused(429, QStringLiteral("too many announcements from this address"));
        case RateVerdict::TooManyHosts:
            return Refused(429, QStringLiteral("too many hosts announced from this address"));
        case RateVerdict::TooManySources:
            return Refused(429, QStringLiteral("too many announcers"));
    }
    return AnnounceVerdict{202, QStringLiteral("queued for its check"), host};
}

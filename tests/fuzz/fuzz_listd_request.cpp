// Any request the list server's HTTP side hands over: method and path get one route, and an
// announcement body from any source gets 202, 400 or 429 with one line of the program's own
// words. A taken host passes the address policy; nothing of the request comes back in a reason.
// Input: one byte for the source, one for the method, then the path up to a newline, then the
// body.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "listd/requestrules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    static QStringList problems;
    static const AddressPolicy strict({QStringLiteral("203.0.113.0/24")}, false, problems);
    static const AddressPolicy loopback({QStringLiteral("127.9.0.0/16")}, true, problems);
    static RateLimits limits(5, 3);
    static qint64 nowMs = 1'000'000'000'000;
    nowMs += 1000;

    const quint32 source = 0x7F2D0000U | data[0];
    static const char* const methods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "post", ""};
    const QByteArrayView method(methods[data[1] % std::size(methods)]);
    const QByteArrayView rest(reinterpret_cast<const char*>(data + 2),
                              static_cast<qsizetype>(size - 2));
    const qsizetype newline = rest.indexOf('\n');
    const QByteArrayView path = newline < 0 ? rest : rest.first(newline);
    const QByteArrayView body = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);

    const RouteResult route = RouteOfRequest(method, path);
    const bool known = path == "/list.txt" || path == "/update.php" || path == "/servers.json" ||
                       path == "/announce";
    if ((route.route == Route::NotFound) == known ||
        (route.route == Route::NotAllowed) != (route.allow != nullptr) ||
        (route.route == Route::Announce && !(method == "POST" && path == "/announce"))) {
        std::abort();
    }

    const AddressPolicy& policy = (data[1] & 0x80) != 0 ? loopback : strict;
    const AnnounceVerdict verdict = DecideAnnouncement(source, body, policy, limits, nowMs);
    if (verdict.status != 202 && verdict.status != 400 && verdict.status != 429) {
        std::abort();
    }
    if ((verdict.status == 202) != verdict.host.has_value() || verdict.reason.isEmpty() ||
        verdict.reason.contains(QLatin1Char('\n')) || verdict.reason.contains(QLatin1Char('\r'))) {
        std::abort();
    }
    if (verdict.host && verdict.host->IPv4 && !policy.RefusalOf(*verdict.host->IPv4).isEmpty()) {
        std::abort();
    }
    for (const QChar c : verdict.reason) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            std::abort();
        }
    }
    return 0;
}

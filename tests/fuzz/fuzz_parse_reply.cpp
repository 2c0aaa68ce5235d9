// Any datagram, of any length and content, parses without reading outside it, and the fields
// stay within their widths.
#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>

#include "scan/query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView datagram(reinterpret_cast<const char*>(data),
                                  static_cast<qsizetype>(size));
    const auto reply = ParseReply(datagram, QStringLiteral("127.0.0.1"), 19400);
    if (reply.has_value() != (size > 0)) {
        std::abort();
    }
    if (reply && (reply->ServerName.size() > 32 || reply->GameMode.size() > 32 ||
                  reply->Level.size() > 29 || reply->Players > 255 || reply->MaxPlayers > 255)) {
        std::abort();
    }
    return 0;
}

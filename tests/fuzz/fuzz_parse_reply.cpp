// Any datagram, of any length and content, parses without reading outside it, the fields stay
// within their widths, and no text holds a C1 control character (the game's code page maps
// every byte to a character or to the visible mark of an undefined byte).
#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>

#include "scan/query.h"

namespace {

bool HasC1Control(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F) {
            return true;
        }
    }
    return false;
}

}  // namespace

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
    if (reply && (HasC1Control(reply->ServerName) || HasC1Control(reply->GameMode) ||
                  HasC1Control(reply->Level))) {
        std::abort();
    }
    return 0;
}

// Any Accept-Encoding value gets an answer: gzip or not, the same for the same bytes, never a
// crash or a read outside the header; a header that names gzip with weight 0 and nothing else is
// never taken, and adding ", gzip;q=0" to any header refuses gzip.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "listd/acceptencoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray header(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool taken = AcceptsGzip(header);
    if (AcceptsGzip(QByteArray(header)) != taken) {
        std::abort();
    }
    const QByteArray refused = header + ", gzip;q=0";
    if (refused.size() <= kMaxAcceptEncodingBytes && AcceptsGzip(refused)) {
        std::abort();
    }
    return 0;
}

#include "listd/gzipbytes.h"

#include <zlib.h>

#include <limits>

namespace {

// deflateInit2's window bits: 15 (a 32 KiB window) plus 16 for the gzip header and trailer.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

QByteArray GzipBytes(QByteArrayView plain) {
    if (static_cast<unsigned long long>(plain.size()) > std::numeric_limits<uInt>::max()) {
        return {};
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    const uLong bound = deflateBound(&stream, static_cast<uLong>(plain.size()));
    QByteArray packed(static_cast<qsizetype>(bound), Qt::Uninitialized);
    // zlib's input pointer is not const, but deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(bound);
    // deflateBound's room takes the whole input in one call.
    const int result = deflate(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return {};
    }
    packed.truncate(static_cast<qsizetype>(written));
    return packed;
}

/*
 * Unpacks one complete gzip stream in memory through a 64 KiB buffer, and answers with a short
 * text in parentheses on failure.
 */
#include "gunzip.h"

#include <zlib.h>

QByteArray Gunzip(const QByteArray& packed) {
    z_stream stream{};
    // 15 + 16: a 32 KiB window, with the gzip header and trailer checked.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return "(no zlib)";
    }
    QByteArray plain;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        plain.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    }
    // Truncated input ends the loop with an error code, and bytes left after the trailer count as
    // failure too.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? plain : QByteArray("(not gzip)");
}

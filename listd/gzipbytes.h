// Bytes compressed once for the clients that take gzip: zlib's deflate with a gzip wrapper, the
// form a browser, curl --compressed and nginx's gzip_static all read.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// `plain` as one gzip member (deflate at zlib's default level); empty when zlib fails, which it
// does only when memory runs out.
QByteArray GzipBytes(QByteArrayView plain);

// The tests' own reading of a gzip answer or file, with zlib's inflate.
#pragma once

#include <QByteArray>

// `packed` inflated as one gzip member; "(not gzip)" when it is not one, whole and alone.
QByteArray Gunzip(const QByteArray& packed);

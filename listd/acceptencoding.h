// Whether a request's Accept-Encoding header takes a gzip answer.
//
// The header is a comma-separated list of codings, each with an optional weight ("gzip;q=0.5");
// a weight of 0 refuses that coding. "gzip" and its old name "x-gzip" name it; where neither is
// listed, "*" stands for it. Names are case-insensitive; a weight that is not a number from 0 to
// 1 with at most three decimals makes its element count for nothing, so a broken header is
// answered with the plain bytes, which every client reads.
#pragma once

#include <QByteArrayView>

// Headers longer than this are not read (answered plain).
inline constexpr qsizetype kMaxAcceptEncodingBytes = 1024;

// True when `header` (the field's value; empty when absent) takes gzip.
bool AcceptsGzip(QByteArrayView header);

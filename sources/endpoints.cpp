/*
 * Joins host and path unescaped, so path must bring its leading slash, and leaves line splitting
 * to SplitLines.
 */
#include "sources/endpoints.h"

#include "core/textfile.h"

QString EndpointUrl(const QString& host, const QString& path) {
    return QStringLiteral("http://") + host + path;
}

QStringList OnlineListLines(QByteArrayView body) {
    return SplitLines(body);
}

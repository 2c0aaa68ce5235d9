#include "endpoints.h"

#include "textfile.h"

QString EndpointUrl(const QString& host, const QString& path) {
    return QStringLiteral("http://") + host + path;
}

QStringList OnlineListLines(QByteArrayView body) {
    return SplitLines(body);
}

#include "history/passrecord.h"

#include <QStringList>
#include <algorithm>

std::optional<quint32> ParseIPv4(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    quint32 address = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(),
                         [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            return std::nullopt;
        }
        bool ok = false;
        const uint byte = part.toUInt(&ok);
        if (!ok || byte > 255) {
            return std::nullopt;
        }
        address = (address << 8) | byte;
    }
    return address;
}

QString IPv4Text(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

#include "sources/version.h"

#include "core/asciitext.h"
#include "core/displaytext.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>

namespace {

bool IsTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The message shows the body shortened; only its first bytes are converted, so a huge body costs
// no more than a short one.
[[noreturn]] void ThrowInvalid(QByteArrayView body) {
    const QByteArrayView head = body.first(std::min(body.size(), kMaxShownChars + 1));
    throw InvalidIntegerError(InvalidIntegerMessage(ShortenText(QString::fromLatin1(head))));
}

}  // namespace

QString NewVersionMessage() {
    return QString::fromLatin1(kNewVersionMessageText);
}

QString InvalidIntegerMessage(const QString& text) {
    return QCoreApplication::translate("Version", "'%1' is not a valid integer value").arg(text);
}

qint32 ParseVersionNumber(QByteArrayView body) {
    if (body.size() > kMaxVersionBodyBytes) {
        ThrowInvalid(body);  // no number is that long: not worth reading
    }
    // White space after the number is no part of it: an editor ends the file with a line break.
    qsizetype size = body.size();
    while (size > 0 && IsTrailingSpace(body[size - 1])) {
        --size;
    }
    qsizetype pos = 0;
    while (pos < size && body[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < size && (body[pos] == '+' || body[pos] == '-')) {
        negative = body[pos] == '-';
        ++pos;
    }

    // The hexadecimal prefixes: "$", "x", "X", or "0" followed by "x".
    bool hex = false;
    if (pos < size && (body[pos] == '$' || body[pos] == 'x' || body[pos] == 'X')) {
        hex = true;
        pos += 1;
    } else if (pos + 1 < size && body[pos] == '0' && body[pos + 1] == 'x') {
        hex = true;
        pos += 2;
    }

    const qsizetype firstDigit = pos;
    if (hex) {
        std::uint32_t value = 0;
        while (pos < size) {
            const int digit = HexDigitValue(body[pos]);
            if (digit < 0 || pos - firstDigit == 8) {
                ThrowInvalid(body);  // not a digit, or a ninth digit
            }
            value = (value << 4) | static_cast<std::uint32_t>(digit);
            ++pos;
        }
        if (pos == firstDigit) {
            ThrowInvalid(body);
        }
        // 32 bits as they stand; "-" negates them modulo 2^32.
        const std::uint32_t bits = negative ? (0u - value) : value;
        return static_cast<qint32>(bits);
    }

    // Decimal: the magnitude may reach 2^31 only for a negative number.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t magnitude = 0;
    while (pos < size) {
        const char c = body[pos];
        if (c < '0' || c > '9') {
            ThrowInvalid(body);
        }
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > limit) {
            ThrowInvalid(body);
        }
        ++pos;
    }
    if (pos == firstDigit) {
        ThrowInvalid(body);
    }
    return negative ? static_cast<qint32>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<qint32>(magnitude);
}

bool IsNewerVersion(qint32 version) {
    return version > ProgramVersion;
}

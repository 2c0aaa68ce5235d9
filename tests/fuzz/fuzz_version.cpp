// Any version body converts or fails with the program's message (the body shortened), without
// reading outside it. An accepted body is at most the length that is read, its number ends in a
// digit (white space may follow), and its value converts back from its decimal text; a plain
// decimal body agrees with strtoll and the 32-bit range.
#include <QByteArray>
#include <QByteArrayView>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/displaytext.h"
#include "sources/version.h"

namespace {

// Spaces, an optional sign, then one or more decimal digits and nothing else.
bool IsPlainDecimal(QByteArrayView body) {
    qsizetype pos = 0;
    while (pos < body.size() && body[pos] == ' ') {
        ++pos;
    }
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
        ++pos;
    }
    if (pos == body.size()) {
        return false;
    }
    for (; pos < body.size(); ++pos) {
        if (body[pos] < '0' || body[pos] > '9') {
            return false;
        }
    }
    // "0x..." is not plain, but it never gets here: 'x' is no digit.
    return true;
}

bool IsTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bool accepted = false;
    qint32 value = 0;
    try {
        value = ParseVersionNumber(body);
        accepted = true;
    } catch (const InvalidIntegerError& error) {
        const QString expected = QStringLiteral("'%1' is not a valid integer value")
                                     .arg(ShortenText(QString::fromLatin1(body)));
        if (error.Message() != expected) {
            std::abort();
        }
    }

    if (accepted) {
        // White space may follow the number; the number itself ends in a digit, and more white
        // space after it changes nothing.
        qsizetype end = body.size();
        while (end > 0 && IsTrailingSpace(body[end - 1])) {
            --end;
        }
        if (end == 0) {
            std::abort();
        }
        const char last = body[end - 1];
        const bool hexDigit = (last >= '0' && last <= '9') || (last >= 'a' && last <= 'f') ||
                              (last >= 'A' && last <= 'F');
        if (!hexDigit || body.size() > kMaxVersionBodyBytes ||
            ParseVersionNumber(QByteArray::number(value)) != value ||
            IsNewerVersion(value) != (value > 103) ||
            ParseVersionNumber(body.first(end)) != value) {
            std::abort();
        }
        if (body.size() < kMaxVersionBodyBytes &&
            ParseVersionNumber(body.toByteArray() + '\n') != value) {
            std::abort();
        }
    }

    if (IsPlainDecimal(body) && body.size() < 64) {
        const std::string text(body.data(), static_cast<size_t>(body.size()));
        errno = 0;
        const long long expected = std::strtoll(text.c_str(), nullptr, 10);
        const bool inRange = errno == 0 && expected >= INT32_MIN && expected <= INT32_MAX;
        if (accepted != inRange || (accepted && value != expected)) {
            std::abort();
        }
    }
    return 0;
}

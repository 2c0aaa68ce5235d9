/*
 * Converts IPv4 addresses between dotted text and a number that holds the first part in its top
 * byte, in one pass over the characters or bytes.
 */
#include "core/ipv4.h"

#include <limits>

// Read in place: the window parses the address of every reply of a pass.
std::optional<quint32> ParseIPv4(const QString& text, IPv4Digits allowed) {
    const int mostDigits = allowed == IPv4Digits::AtMostThree ? 3 : std::numeric_limits<int>::max();
    quint32 address = 0;
    int parts = 0;
    int digits = 0;
    quint32 value = 0;
    for (const QChar c : text) {
        if (c == u'.') {
            // An empty part, as in "1..2", or a fourth dot ends the parse.
            if (digits == 0 || ++parts == 4) {
                return std::nullopt;
            }
            address = (address << 8) | value;
            digits = 0;
            value = 0;
        } else if (c >= u'0' && c <= u'9' && digits < mostDigits) {
            value = value * 10 + (c.unicode() - u'0');
            ++digits;
        } else {
            return std::nullopt;
        }
        // Checked after every character, so value is at most 255 when the next digit comes and
        // value * 10 + 9 cannot overflow.
        if (value > 255) {
            return std::nullopt;
        }
    }
    if (parts != 3 || digits == 0) {
        return std::nullopt;
    }
    return (address << 8) | value;
}

QString IPv4Text(quint32 address) {
    char text[16];
    char* end = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned byte = (address >> shift) & 0xFFu;
        if (byte >= 100) {
            *end++ = char('0' + byte / 100);
        }
        if (byte >= 10) {
            *end++ = char('0' + byte / 10 % 10);
        }
        *end++ = char('0' + byte % 10);
        if (shift > 0) {
            *end++ = '.';
        }
    }
    return QString::fromLatin1(text, end - text);
}

/*
 * Rewrites control characters so that they can be seen, and shortens long texts.
 * ShowControlCharacters swaps each one for a single symbol and so keeps the length, while
 * EscapeControlCharacters spells them out and can lengthen the text. Both use the same tests for
 * control characters and work on UTF-16 units.
 */
#include "core/displaytext.h"

#include <algorithm>

namespace {

bool IsC0(char16_t c) {
    return c < 0x20;
}

bool IsC1(char16_t c) {
    return c >= 0x80 && c <= 0x9F;
}

constexpr char16_t kDelete = 0x7F;

}  // namespace

QString ShowControlCharacters(QStringView text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (IsC0(c)) {
            // The control pictures have the same order as the controls: LF, 0x0A, becomes U+240A.
            shown.append(QChar(char16_t(0x2400 + c)));
        } else if (c == kDelete) {
            shown.append(QChar(char16_t(0x2421)));
        } else if (IsC1(c)) {
            shown.append(QChar(char16_t(0xFFFD)));
        } else {
            shown.append(ch);
        }
    }
    return shown;
}

namespace {

// Must cover each character the switch below rewrites, or the QString overload could return a text
// unescaped.
bool NeedsEscape(char16_t c) {
    return c == u'\\' || IsC0(c) || c == kDelete || IsC1(c);
}

}  // namespace

QString EscapeControlCharacters(const QString& text) {
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return NeedsEscape(c.unicode()); })) {
        return text;
    }
    return EscapeControlCharacters(QStringView(text));
}

QString EscapeControlCharacters(QStringView text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
            // Doubled so that a backslash followed by "n" in the text differs from an escaped line
            // feed.
            case u'\\':
                escaped.append(QLatin1String("\\\\"));
                break;
            case u'\t':
                escaped.append(QLatin1String("\\t"));
                break;
            case u'\n':
                escaped.append(QLatin1String("\\n"));
                break;
            case u'\r':
                escaped.append(QLatin1String("\\r"));
                break;
            default:
                if (IsC0(c) || c == kDelete || IsC1(c)) {
                    // Two digits are enough, as the largest value here is 0x9F; 0x1B becomes
                    // "\x1b".
                    escaped.append(QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0')));
                } else {
                    escaped.append(ch);
                }
        }
    }
    return escaped;
}

QString ShortenText(QStringView text, qsizetype maxChars) {
    if (text.size() <= maxChars) {
        return text.toString();
    }
    if (maxChars <= 0) {
        return {};
    }
    // One place is kept for the ellipsis: "abcdefgh" cut to 5 gives four letters and the ellipsis.
    // If the cut would split a surrogate pair, the result is one unit shorter.
    qsizetype keep = maxChars - 1;
    if (keep > 0 && text[keep - 1].isHighSurrogate()) {
        --keep;
    }
    return text.first(keep).toString() + QChar(kEllipsis);
}

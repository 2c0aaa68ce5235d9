// Text from outside (server names, host lines, HTTP answers) made safe to show: control
// characters made visible, and long texts cut short.
#pragma once

#include <QString>
#include <QStringView>

// How many characters of a text from outside a message box or label shows.
inline constexpr qsizetype kMaxShownChars = 300;

// The character that ends a shortened text.
inline constexpr char16_t kEllipsis = u'\u2026';

// `text` with every control character drawn as a visible symbol, for the tree and tooltips:
// U+0000..U+001F become the control pictures U+2400..U+241F, DEL becomes U+2421, and the C1
// controls U+0080..U+009F become U+FFFD. Everything else stays. The result has as many
// characters as `text`, and no line break.
QString ShowControlCharacters(QStringView text);

// `text` with every control character written as an escape, for one line of terminal output:
// backslash -> "\\", tab -> "\t", LF -> "\n", CR -> "\r", the other C0 controls, DEL and the C1
// controls -> "\xHH". The result never holds a control character.
QString EscapeControlCharacters(QStringView text);
// The same for a QString: one without anything to escape is returned as it is, shared.
QString EscapeControlCharacters(const QString& text);

// `text` unchanged when it has at most `maxChars` characters; otherwise its first characters
// followed by kEllipsis, `maxChars` characters in all. A surrogate pair is never split.
QString ShortenText(QStringView text, qsizetype maxChars = kMaxShownChars);

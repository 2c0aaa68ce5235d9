/*
 * Converts a settings file's bytes to UTF-8 text and back, and looks up or changes values in that
 * text line by line. DecodeIni chooses the encoding by the mark at the start, and EncodeIni puts
 * the same mark back. IniText holds the lines with their line ends and searches them afresh on
 * each call, so there is no index to keep in step with edits. Comments, blank lines and unknown
 * keys stay in place when a value is set.
 */
#include "core/inifile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "core/asciitext.h"
#include "core/textfile.h"

namespace {

constexpr QByteArrayView kNewLineEnd = "\r\n";
constexpr QByteArrayView kUtf8Mark = "\xEF\xBB\xBF";
constexpr QByteArrayView kUtf16LittleMark = "\xFF\xFE";
constexpr QByteArrayView kUtf16BigMark = "\xFE\xFF";

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Only ASCII letters match regardless of case; other bytes, such as those of UTF-8 letters, must
// be equal.
bool SameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsBlankLine(QByteArrayView line) {
    return TrimmedBlanks(line).isEmpty();
}

bool IsComment(QByteArrayView line) {
    const QByteArrayView text = TrimmedBlanks(line);
    return !text.isEmpty() && (text.front() == ';' || text.front() == '#');
}

std::optional<QByteArrayView> SectionName(QByteArrayView line) {
    const QByteArrayView text = TrimmedBlanks(line);
    if (text.isEmpty() || text.front() != '[') {
        return std::nullopt;
    }
    // Text after the last bracket is ignored, so "[ settings ] ; mine" names "settings". As the
    // text starts with '[', a bracket found here is at index 1 or later, and "[]" gives an empty
    // name.
    const qsizetype close = text.lastIndexOf(']');
    if (close < 0) {
        return std::nullopt;
    }
    return TrimmedBlanks(text.sliced(1, close - 1));
}

// Both views point into the parsed line and are valid only while its bytes stay unchanged.
struct KeyLine {
    QByteArrayView key;
    QByteArrayView value;
};

// Headers and comments are ruled out first, so ";history=1" sets nothing. The split is at the
// first '=': "a = b=c" gives the key "a" and the value "b=c".
std::optional<KeyLine> ParseKeyLine(QByteArrayView line) {
    if (SectionName(line) || IsComment(line)) {
        return std::nullopt;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) {
        return std::nullopt;
    }
    return KeyLine{TrimmedBlanks(line.first(equals)), TrimmedBlanks(line.sliced(equals + 1))};
}

}  // namespace

IniBytes DecodeIni(QByteArrayView raw) {
    if (raw.startsWith(kUtf8Mark)) {
        return IniBytes{IniEncoding::Utf8WithMark, raw.sliced(kUtf8Mark.size()).toByteArray()};
    }
    for (const IniEncoding encoding : {IniEncoding::Utf16Little, IniEncoding::Utf16Big}) {
        const QByteArrayView mark =
            encoding == IniEncoding::Utf16Little ? kUtf16LittleMark : kUtf16BigMark;
        if (!raw.startsWith(mark)) {
            continue;
        }
        QStringDecoder decode(encoding == IniEncoding::Utf16Little ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE);
        const QString text = decode(raw.sliced(mark.size()));
        IniBytes decoded{encoding, text.toUtf8()};
        // UTF-16 is accepted only if encoding the text again gives exactly the same bytes, so a
        // save cannot alter parts nobody edited. Otherwise, as with an odd number of bytes, the
        // file is kept as Plain with its mark still in the text.
        if (!decode.hasError() && EncodeIni(decoded.text, encoding) == raw) {
            return decoded;
        }
    }
    return IniBytes{IniEncoding::Plain, raw.toByteArray()};
}

QByteArray EncodeIni(QByteArrayView text, IniEncoding encoding) {
    switch (encoding) {
        case IniEncoding::Plain:
            return text.toByteArray();
        case IniEncoding::Utf8WithMark:
            return kUtf8Mark.toByteArray() + text.toByteArray();
        case IniEncoding::Utf16Little:
        case IniEncoding::Utf16Big: {
            const bool little = encoding == IniEncoding::Utf16Little;
            QStringEncoder encode(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
            const QByteArray body = encode(QString::fromUtf8(text));
            // The encoder writes no mark by default, so it is put in front here.
            return (little ? kUtf16LittleMark : kUtf16BigMark).toByteArray() + body;
        }
    }
    return text.toByteArray();
}

qsizetype InlineCommentStart(QByteArrayView value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        const bool marker = value[i] == ';' || value[i] == '#';
        // A marker inside a word is part of the value: for "a#b ; c" the result is 4, the index of
        // the ';'. Without a comment the result is the value's size, so callers can cut there in
        // either case.
        if (marker && (i == 0 || IsBlank(value[i - 1]))) {
            return i;
        }
    }
    return value.size();
}

QByteArrayView WithoutInlineComment(QByteArrayView value) {
    return TrimmedBlanks(value.first(InlineCommentStart(value)));
}

IniText::IniText(QByteArrayView bytes) {
    ForEachLine(bytes, [this](QByteArrayView line, QByteArrayView ending) {
        lines_.push_back(Line{line.toByteArray(), ending.toByteArray()});
    });
}

std::optional<QByteArray> IniText::Value(QByteArrayView section, QByteArrayView key) const {
    const std::optional<std::size_t> header = FindSection(section);
    if (!header) {
        return std::nullopt;
    }
    const std::optional<KeyPosition> position = FindKey(*header, key);
    if (!position) {
        return std::nullopt;
    }
    // FindKey only returns lines that ParseKeyLine accepts, so the result needs no check. An
    // inline comment is still part of the value; callers that don't want it use
    // WithoutInlineComment.
    return ParseKeyLine(lines_[position->line].text)->value.toByteArray();
}

void IniText::SetValue(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    const std::optional<std::size_t> header = FindSection(section);
    if (!header) {
        // A blank line sets the new section apart, unless the text is empty or already ends with
        // one.
        if (!lines_.empty() && !IsBlankLine(lines_.back().text)) {
            InsertLine(lines_.size(), QByteArray());
        }
        InsertLine(lines_.size(), '[' + section.toByteArray() + ']');
        InsertLine(lines_.size(), key.toByteArray() + '=' + value.toByteArray());
        return;
    }
    if (const std::optional<KeyPosition> position = FindKey(*header, key)) {
        // Keeps the file's spelling of the key and the line's end, but drops indentation, blanks
        // around '=' and an inline comment.
        lines_[position->line].text = position->key + '=' + value.toByteArray();
        return;
    }
    // The new key goes after the section's last line that is neither blank nor a comment, or after
    // the header if there is none. With the header at 4, a key at 5 and a blank line at 6, it is
    // inserted at 6, before the blank line.
    std::size_t last = *header;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (!IsBlankLine(lines_[i].text) && !IsComment(lines_[i].text)) {
            last = i;
        }
    }
    InsertLine(last + 1, key.toByteArray() + '=' + value.toByteArray());
}

void IniText::SetValueKeepingComment(QByteArrayView section, QByteArrayView key,
                                     QByteArrayView value) {
    const std::optional<std::size_t> header = FindSection(section);
    const std::optional<KeyPosition> position = header ? FindKey(*header, key) : std::nullopt;
    if (!position) {
        SetValue(section, key, value);
        return;
    }
    QByteArray& text = lines_[position->line].text;
    const qsizetype equals = text.indexOf('=');
    const QByteArrayView rest = QByteArrayView(text).sliced(equals + 1);
    const qsizetype comment = InlineCommentStart(rest);
    const QByteArrayView before = rest.first(comment);
    const QByteArrayView old = TrimmedBlanks(before);
    QByteArray line = QByteArrayView(text).first(equals + 1).toByteArray();
    if (old.isEmpty()) {
        // Only blanks before the comment (or nothing at all): the value goes after them, and a
        // space keeps a comment from touching it.
        line += before.toByteArray() + value.toByteArray();
        if (comment < rest.size()) {
            line += ' ';
        }
    } else {
        // Only the old value is replaced, with the blanks on both sides kept. Setting 90 in
        // "historydays = 30 ; days" has a lead of 1 and gives "historydays = 90 ; days".
        const qsizetype lead = old.data() - before.data();
        line += before.first(lead).toByteArray() + value.toByteArray() +
                before.sliced(lead + old.size()).toByteArray();
    }
    line += rest.sliced(comment).toByteArray();
    // Assigned last, because rest, before and old are views into the text it replaces.
    text = line;
}

QByteArray IniText::Bytes() const {
    QByteArray bytes;
    for (const Line& line : lines_) {
        bytes += line.text;
        bytes += line.ending;
    }
    return bytes;
}

// The first header with the name wins; a later section of the same name is not searched.
std::optional<std::size_t> IniText::FindSection(QByteArrayView section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::optional<QByteArrayView> name = SectionName(lines_[i].text);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// For the last section this is the number of lines, one past the final index.
std::size_t IniText::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !SectionName(lines_[i].text)) {
        ++i;
    }
    return i;
}

std::optional<IniText::KeyPosition> IniText::FindKey(std::size_t header, QByteArrayView key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const std::optional<KeyLine> line = ParseKeyLine(lines_[i].text);
        if (line && SameName(line->key, key)) {
            // The key is copied so that it stays valid while SetValue overwrites the line it came
            // from.
            return KeyPosition{i, line->key.toByteArray()};
        }
    }
    return std::nullopt;
}

void IniText::InsertLine(std::size_t index, QByteArray text) {
    // Only the text's last line can lack a line end; a line put after it needs one between them.
    if (index > 0 && lines_[index - 1].ending.isEmpty()) {
        lines_[index - 1].ending = kNewLineEnd.toByteArray();
    }
    // An index equal to the number of lines appends. The new line ends with CR LF whatever the
    // other lines use.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                  Line{std::move(text), kNewLineEnd.toByteArray()});
}

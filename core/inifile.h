// The text of an INI file in the Windows profile format, read and edited line by line so that
// changing one value leaves every other byte of the file as it was (other keys, other sections,
// comments, blank lines, line ends).
//
// How the text is read:
// - Lines end with CR, LF or CR LF; each line keeps its own ending. Bytes are kept as they are,
//   NUL bytes included.
// - A section line: its first character other than space or tab is "[" and the line holds a "]";
//   the name is the text between the "[" and the last "]", spaces and tabs around it removed.
// - A key line: a line that is neither a section line nor a comment and holds "="; the key is
//   the text before the first "=", the value the text after it, both without the spaces and tabs
//   around them.
// - Lines whose first character other than space or tab is ";" or "#" are comments. Every other
//   line (blank, no "=") is kept but means nothing.
// - Section and key names compare without regard to the case of ASCII letters. When a section or
//   a key occurs twice, the first one counts, for reading and for writing alike.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// How the text of an INI file is stored. Windows editors save it as UTF-8 with a byte-order mark,
// or as UTF-16 ("Unicode") with one; the file is written back the way it came.
enum class IniEncoding {
    Plain,         // bytes as they are (ASCII, ANSI or UTF-8 without a mark)
    Utf8WithMark,  // EF BB BF, then UTF-8
    Utf16Little,   // FF FE, then UTF-16 little-endian
    Utf16Big,      // FE FF, then UTF-16 big-endian
};

struct IniBytes {
    IniEncoding encoding = IniEncoding::Plain;
    QByteArray text;  // what IniText reads: the bytes for Plain, else UTF-8 without the mark
};

// The text of the stored file `raw`, and how it was stored. UTF-16 that would not be written back
// byte for byte (an odd length, a lone surrogate) is taken as plain bytes.
IniBytes DecodeIni(QByteArrayView raw);
// `text` (as IniBytes holds it) stored as `encoding`, its byte-order mark first.
QByteArray EncodeIni(QByteArrayView text, IniEncoding encoding);

// Where the comment after a value begins: the first ";" or "#" that starts the value or follows a
// space or tab; the value's size when it has none. Quellin's own keys (not the four check boxes of
// [settings], read as they always were) allow such a comment after their value.
qsizetype InlineCommentStart(QByteArrayView value);
// `value` without its inline comment and without the spaces and tabs around what is left:
// "favourites    ; or all" -> "favourites", "; none yet" -> "".
QByteArrayView WithoutInlineComment(QByteArrayView value);

class IniText {
public:
    explicit IniText(QByteArrayView bytes = {});

    // The value of `key` in `section`, or nothing when the section or the key is absent.
    std::optional<QByteArray> Value(QByteArrayView section, QByteArrayView key) const;

    // Sets `key` in `section` to `value`. An existing key line becomes "<key as spelled in the
    // file>=<value>" and keeps its line end. A missing key is added after the last line of its
    // section that is neither blank nor a comment. A missing section is appended at the end of
    // the text, after a blank line when the text does not end with one. Added lines end in CR LF.
    void SetValue(QByteArrayView section, QByteArrayView key, QByteArrayView value);

    // As SetValue, for a key whose line may hold an inline comment (see InlineCommentStart): an
    // existing line keeps everything but its value, its spacing and its comment included
    // ("players = 1   ; at least" -> "players = 3   ; at least").
    void SetValueKeepingComment(QByteArrayView section, QByteArrayView key, QByteArrayView value);

    // The whole text, ready to be written back.
    QByteArray Bytes() const;

private:
    struct Line {
        QByteArray text;
        QByteArray ending;
    };
    struct KeyPosition {
        std::size_t line;
        QByteArray key;  // the key as spelled in the file
    };

    // Index of the first section line named `section`.
    std::optional<std::size_t> FindSection(QByteArrayView section) const;
    // Index one past the last line of the section that starts at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    std::optional<KeyPosition> FindKey(std::size_t header, QByteArrayView key) const;
    void InsertLine(std::size_t index, QByteArray text);

    std::vector<Line> lines_;
};

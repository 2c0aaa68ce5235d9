// HostList: the hosts a scan queries, one host name or dotted IPv4 address per line.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/textfile.h"

// The most hosts a list may hold: a host file, User.ini or saved list with more lines is refused.
inline constexpr qsizetype kMaxHostLines = 100000;
// The largest host file, User.ini or saved list that is read; a larger one is refused unread.
inline constexpr qint64 kMaxHostFileBytes = 8 * 1024 * 1024;
// Both limits together, as the readers of a host file or User.ini apply them.
inline constexpr TextLimits kHostFileLimits{kMaxHostFileBytes, kMaxHostLines};
// The longest line a source may add: longer than any host name (at most 253 characters). A source
// holding a longer line is refused whole.
inline constexpr qsizetype kMaxHostLineChars = 255;
// The largest saved list that is read: as many lines as the list may hold, each as long as a
// line may be, with its CR LF. Whatever the window saves reads back, also after several imports
// (which together may pass the import limit).
inline constexpr qint64 kMaxSavedHostsBytes = kMaxHostLines * (kMaxHostLineChars + 2);
inline constexpr TextLimits kSavedHostsLimits{kMaxSavedHostsBytes, kMaxHostLines};

// The message for a saved list that exists but cannot be read (`reason` says why): it is kept
// as it is, read-only for the run, and the message says so and how to make it usable again.
QString SavedHostsKeptMessage(const QString& path, const QString& reason);

// The steps of HostList::Tidy, in the order it takes them.
enum class TidyStep {
    RemovingBlankLines,
    RemovingDuplicates,
};

class HostList {
public:
    HostList() = default;
    explicit HostList(QStringList lines);

    const QStringList& Lines() const { return lines_; }
    void SetLines(QStringList lines) { lines_ = std::move(lines); }
    qsizetype Count() const { return lines_.size(); }

    // Adds `text` as a new last line, unchanged (also when empty).
    void Append(const QString& text);
    // Adds every line in order, blank lines included.
    void AppendLines(const QStringList& lines);

    // Removes every blank line (see IsBlankLine); the others keep their order.
    void RemoveBlankLines();
    // Removes every line equal to an earlier one when the letters A-Z are read as a-z; nothing
    // else is folded or trimmed. The first occurrence stays where it is.
    void RemoveDuplicates();
    // Makes the list a scan pass queries: removes blank lines, then duplicates. `beforeStep`,
    // when given, is told of each step before it is taken. True when a line was removed (both
    // steps only remove lines, so the list changed exactly when it got shorter).
    bool Tidy(const std::function<void(TidyStep)>& beforeStep = {});

    // Replaces the list with the lines of the file at `path` when it exists (see LinesOfHostFile:
    // a NUL byte ends its line, the lines after it are kept); a missing file keeps the list as it
    // is. Throws FileError when the file cannot be read ("Cannot open file ...") or breaks
    // kSavedHostsLimits ("The file ... is too large to import ..."); the list is unchanged then.
    void Load(const QString& path);
    // Writes every line, in its SavedFormOf, followed by CR LF, replacing the file only once the
    // new content is complete. Throws FileError ("Cannot create file ...") when the file cannot be
    // written, and also, before anything is written, when a line has no saved form: the message
    // names that line (shortened), and the old file stays as it was.
    void Save(const QString& path) const;

    // A line that is empty or made of spaces (0x20) only. A tab makes a line non-blank.
    static bool IsBlankLine(const QString& line);
    // The destination of a line: the line with every CR LF pair removed. A name with a character
    // outside ASCII is given in its ASCII form (IDNA, "xn--" labels, QUrl::toAce), which resolves
    // the same and is what the name server is asked; one with no such form is given unchanged
    // (the look-up then fails at home: no name server is asked for a name it cannot encode).
    static QString HostOf(const QString& line);
    // The bytes one line is saved as, before its CR LF. A line of Latin-1 characters is saved
    // byte for byte as Latin-1, so the file reads back exactly as before. Any other line (a host
    // typed in another script, "сервер.рф") is saved in its ASCII form (IDNA, QUrl::toAce),
    // which reads back as a host that resolves the same. Nothing when the line has no such form
    // (spaces, control characters, a bad label, a form longer than kMaxHostLineChars): no
    // character is ever written as "?".
    static std::optional<QByteArray> SavedFormOf(const QString& line);
    // The lines of a host file chosen by the user, read as LinesOfHostFile gives them. Throws
    // FileError as Load does, also for a missing file ("Cannot open file ...").
    static QStringList ReadHostFile(const QString& path);
    // The lines of the content `bytes` of a host file or saved list at `path`: CR, LF and CR LF
    // end a line, and so does a NUL byte, so that "a\0b\r\nc" gives "a", "b", "c" and no line
    // after a NUL is lost; bytes map one to one to characters (Latin-1). Throws FileError, and
    // gives no line, when the content breaks `limits`.
    static QStringList LinesOfHostFile(QByteArrayView bytes, const QString& path,
                                       const TextLimits& limits = kHostFileLimits);

private:
    QStringList lines_;
};

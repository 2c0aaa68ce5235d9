// HostList: the hosts a scan queries, one host name or dotted IPv4 address per line.
#pragma once

#include <QString>
#include <QStringList>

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

    // Replaces the list with the lines of the file at `path` when it exists; a missing file keeps
    // the list as it is. Throws FileError ("Cannot open file ...") when the file cannot be read;
    // the list is unchanged then.
    void Load(const QString& path);
    // Writes every line followed by CR LF, replacing the file only once the new content is
    // complete. Throws FileError ("Cannot create file ...").
    void Save(const QString& path) const;

    // A line that is empty or made of spaces (0x20) only. A tab makes a line non-blank.
    static bool IsBlankLine(const QString& line);
    // The destination of a line: the line with every CR LF pair removed.
    static QString HostOf(const QString& line);
    // The lines of a host file chosen by the user: CR, LF and CR LF end lines, a NUL byte ends
    // the text. Throws FileError ("Cannot open file ...").
    static QStringList ReadHostFile(const QString& path);

private:
    QStringList lines_;
};

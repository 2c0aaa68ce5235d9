// Text files as the program reads and writes them: single-byte text, lines ended by CR LF on
// writing and by CR, LF or CR LF on reading; a NUL byte ends the text.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// A file that could not be read or written. The message names the file and the system's reason.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message);
    QString Message() const;
};

// "Cannot open file \"<full path>\". <reason>"
QString CannotOpenFileMessage(const QString& path, const QString& reason);
// "Cannot create file \"<full path>\". <reason>"
QString CannotCreateFileMessage(const QString& path, const QString& reason);

// Calls `each` for every line of `bytes` with the line's text and its ending (CR, LF or CR LF;
// empty for a last line without one). Every byte is passed on, NUL bytes included.
void ForEachLine(QByteArrayView bytes,
                 const std::function<void(QByteArrayView line, QByteArrayView ending)>& each);

// Splits raw bytes into lines. CR, LF and CR LF each end a line; a last line without a line end
// counts; the first NUL byte ends the text. Bytes map one to one to characters (Latin-1), so any
// file read and written back keeps its bytes.
QStringList SplitLines(QByteArrayView bytes);

// The lines of the file at `path`. Throws FileError ("Cannot open file ...") when it cannot be
// read.
QStringList ReadTextLines(const QString& path);

// Writes every line followed by CR LF. The new content goes to a temporary file that replaces the
// old one only when it is complete, so a failed write leaves the old file whole. Throws FileError
// ("Cannot create file ...") on failure.
void WriteTextLines(const QString& path, const QStringList& lines);

// Writes `bytes` with the same all-or-nothing guarantee as WriteTextLines.
void WriteFileAtomically(const QString& path, QByteArrayView bytes);

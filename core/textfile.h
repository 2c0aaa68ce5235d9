// Text files as the program reads them (single-byte text; lines ended by CR, LF or CR LF; what a
// NUL byte means is chosen per file; size limits) and the all-or-nothing writing of a file.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/error.h"

// A file that could not be read or written. The message names the file and the system's reason.
class FileError : public QuellinError {
public:
    using QuellinError::QuellinError;
};

// A file refused unread: not a regular file, or over its size limit.
class RefusedFileError : public FileError {
public:
    using FileError::FileError;
};

// What a NUL byte means when a file is split into lines.
enum class NulByte {
    EndsText,  // the first NUL ends the text; the rest of the file is ignored
    EndsLine,  // a NUL is a line end of its own, like a lone CR or LF; the lines after it count
};

// The most a file may hold to be read at all. A larger file is refused whole, never cut short.
struct TextLimits {
    qint64 maxBytes = 0;
    qsizetype maxLines = 0;
};

// "Cannot open file \"<full path>\". <reason>"
QString CannotOpenFileMessage(const QString& path, const QString& reason);
// "Cannot create file \"<full path>\". <reason>"
QString CannotCreateFileMessage(const QString& path, const QString& reason);
// "The file \"<full path>\" is too large to import (<size>; the limit is <maxBytes>)." A negative
// `size` (not known, as for a device) leaves the size out.
QString FileTooLargeMessage(const QString& path, qint64 size, qint64 maxBytes);
// "The file \"<full path>\" is too large to import: it holds more than <maxLines> lines."
QString TooManyLinesMessage(const QString& path, qsizetype maxLines);
// A byte count for a message: "512 bytes", "3.5 KB", "200 MB" (1 KB = 1024 bytes, 1 MB = 1024 KB),
// rounded up to one decimal so that a size just over a limit never reads as the limit itself.
QString ByteSizeText(qint64 bytes);

// Calls `each` for every line of `bytes` with the line's text and its ending (CR, LF or CR LF;
// empty for a last line without one). Every byte is passed on, NUL bytes included.
void ForEachLine(QByteArrayView bytes,
                 const std::function<void(QByteArrayView line, QByteArrayView ending)>& each);

// Splits raw bytes into lines. CR, LF and CR LF each end a line; a last line without a line end
// counts; a NUL byte ends the text or the line as `nul` says. Bytes map one to one to characters
// (Latin-1), so any file read and written back keeps its bytes.
QStringList SplitLines(QByteArrayView bytes, NulByte nul = NulByte::EndsText);

// How many lines SplitLines(bytes, nul) gives, found without building them.
qsizetype CountLines(QByteArrayView bytes, NulByte nul = NulByte::EndsText);

// SplitLines for the content of the file at `path`, refused whole when it breaks `limits`: throws
// FileError (FileTooLargeMessage, TooManyLinesMessage) and builds no line then.
QStringList SplitLinesWithin(QByteArrayView bytes, NulByte nul, const TextLimits& limits,
                             const QString& path);

// "Cannot open file \"<full path>\". It is not a regular file ..." for a pipe, socket, device or
// folder.
QString NotARegularFileMessage(const QString& path);

// The whole content of the regular file at `path`, at most `maxBytes` long. Only a regular file
// is read: a pipe, socket, device or folder is refused at once, before it is opened for reading,
// and the file is opened so that one swapped in meanwhile can never block (it is refused too).
// A file over `maxBytes` is refused by its size before any byte is read; one that grows
// meanwhile by the bytes read, which are never more than maxBytes + 1. Throws FileError
// ("Cannot open file ...") when it cannot be read, RefusedFileError (NotARegularFileMessage,
// FileTooLargeMessage) when it is refused.
QByteArray ReadFileWithin(const QString& path, qint64 maxBytes);

// The lines of the file at `path`, as SplitLinesWithin gives them, read by ReadFileWithin.
QStringList ReadTextLines(const QString& path, NulByte nul, const TextLimits& limits);

// Writes `bytes` to the file at `path`. The new content goes to a temporary file that replaces the
// old one only when it is complete, so a failed write leaves the old file whole. Throws FileError
// ("Cannot create file ...") on failure.
void WriteFileAtomically(const QString& path, QByteArrayView bytes);

#include "core/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

QString FullPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The one line scanner behind ForEachLine, SplitLines and CountLines, so that counting and
// splitting never disagree. CR, LF and CR LF end a line, and NUL too when `nulEndsLine`.
template <typename Each>
void ScanRawLines(QByteArrayView bytes, bool nulEndsLine, Each&& each) {
    qsizetype start = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c != '\r' && c != '\n' && !(c == '\0' && nulEndsLine)) {
            ++pos;
            continue;
        }
        const qsizetype endLength =
            (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
        each(bytes.sliced(start, pos - start), bytes.sliced(pos, endLength));
        pos += endLength;
        start = pos;
    }
    if (start < bytes.size()) {
        each(bytes.sliced(start), QByteArrayView());
    }
}

// ScanRawLines under the NUL rule `nul`.
template <typename Each>
void ScanLines(QByteArrayView bytes, NulByte nul, Each&& each) {
    if (nul == NulByte::EndsText) {
        const qsizetype end = bytes.indexOf('\0');
        ScanRawLines(end >= 0 ? bytes.first(end) : bytes, false, each);
    } else {
        ScanRawLines(bytes, true, each);
    }
}

// A size in `unit`s, rounded up to one decimal, without a trailing ".0".
QString InUnits(qint64 bytes, qint64 unit) {
    const double tenths = std::ceil(static_cast<double>(bytes) * 10.0 / static_cast<double>(unit));
    return QString::number(tenths / 10.0, 'f', std::fmod(tenths, 10.0) == 0.0 ? 0 : 1);
}

}  // namespace

QString CannotOpenFileMessage(const QString& path, const QString& reason) {
    return QCoreApplication::translate("TextFile", "Cannot open file \"%1\". %2")
        .arg(FullPath(path), reason);
}

QString CannotCreateFileMessage(const QString& path, const QString& reason) {
    return QCoreApplication::translate("TextFile", "Cannot create file \"%1\". %2")
        .arg(FullPath(path), reason);
}

QString ByteSizeText(qint64 bytes) {
    constexpr qint64 kKilobyte = 1024;
    constexpr qint64 kMegabyte = 1024 * kKilobyte;
    if (bytes < kKilobyte) {
        return QCoreApplication::translate("TextFile", "%1 bytes").arg(bytes);
    }
    if (bytes < kMegabyte) {
        return InUnits(bytes, kKilobyte) + QCoreApplication::translate("TextFile", " KB");
    }
    return InUnits(bytes, kMegabyte) + QCoreApplication::translate("TextFile", " MB");
}

QString FileTooLargeMessage(const QString& path, qint64 size, qint64 maxBytes) {
    if (size < 0) {
        return QCoreApplication::translate(
                   "TextFile", "The file \"%1\" is too large to import (the limit is %2).")
            .arg(FullPath(path), ByteSizeText(maxBytes));
    }
    return QCoreApplication::translate(
               "TextFile", "The file \"%1\" is too large to import (%2; the limit is %3).")
        .arg(FullPath(path), ByteSizeText(size), ByteSizeText(maxBytes));
}

QString TooManyLinesMessage(const QString& path, qsizetype maxLines) {
    return QCoreApplication::translate(
               "TextFile", "The file \"%1\" is too large to import: it holds more than %2 lines.")
        .arg(FullPath(path))
        .arg(maxLines);
}

void ForEachLine(QByteArrayView bytes,
                 const std::function<void(QByteArrayView line, QByteArrayView ending)>& each) {
    ScanRawLines(bytes, false, each);
}

QStringList SplitLines(QByteArrayView bytes, NulByte nul) {
    QStringList lines;
    ScanLines(bytes, nul, [&lines](QByteArrayView line, QByteArrayView) {
        lines.append(QString::fromLatin1(line));
    });
    return lines;
}

qsizetype CountLines(QByteArrayView bytes, NulByte nul) {
    qsizetype count = 0;
    ScanLines(bytes, nul, [&count](QByteArrayView, QByteArrayView) { ++count; });
    return count;
}

QStringList SplitLinesWithin(QByteArrayView bytes, NulByte nul, const TextLimits& limits,
                             const QString& path) {
    if (bytes.size() > limits.maxBytes) {
        throw FileError(FileTooLargeMessage(path, bytes.size(), limits.maxBytes));
    }
    if (CountLines(bytes, nul) > limits.maxLines) {
        throw FileError(TooManyLinesMessage(path, limits.maxLines));
    }
    return SplitLines(bytes, nul);
}

namespace {

QString NotRegularReason() {
    return QCoreApplication::translate(
        "TextFile",
        "It is not a regular file (a pipe, socket, device or folder); Quellin reads only "
        "regular files.");
}

#ifdef Q_OS_UNIX
// Opens `path` for reading without ever waiting on it, and only when it is a regular file.
void OpenRegularFile(QFile& file, const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw FileError(CannotOpenFileMessage(path, qt_error_string(errno)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw RefusedFileError(NotARegularFileMessage(path));
    }
    // A regular file never blocks; reads of it go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(CannotOpenFileMessage(path, file.errorString()));
    }
}
#else
void OpenRegularFile(QFile& file, const QString& path) {
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(CannotOpenFileMessage(path, file.errorString()));
    }
    if (file.isSequential()) {
        throw RefusedFileError(NotARegularFileMessage(path));
    }
}
#endif

}  // namespace

QString NotARegularFileMessage(const QString& path) {
    return CannotOpenFileMessage(path, NotRegularReason());
}

QByteArray ReadFileWithin(const QString& path, qint64 maxBytes) {
    // Told by the file's kind before it is opened: opening a pipe for reading waits for a writer.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw RefusedFileError(NotARegularFileMessage(path));
    }
    QFile file;
    OpenRegularFile(file, path);
    // A regular file's size is known: a file over the limit is refused before any byte is read.
    if (file.size() > maxBytes) {
        throw RefusedFileError(FileTooLargeMessage(path, file.size(), maxBytes));
    }
    // One byte more than the limit tells a file that grew meanwhile from one that fits, without
    // ever holding more than that.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        throw FileError(CannotOpenFileMessage(path, file.errorString()));
    }
    if (bytes.size() > maxBytes) {
        throw RefusedFileError(FileTooLargeMessage(path, -1, maxBytes));
    }
    return bytes;
}

QStringList ReadTextLines(const QString& path, NulByte nul, const TextLimits& limits) {
    return SplitLinesWithin(ReadFileWithin(path, limits.maxBytes), nul, limits, path);
}

void WriteFileAtomically(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError(CannotCreateFileMessage(path, file.errorString()));
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit()) {
        throw FileError(CannotCreateFileMessage(path, file.errorString()));
    }
}

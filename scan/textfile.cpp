/*
 * Reads whole files into lines and writes bytes or lines back by way of a temporary file. Reading
 * goes from ReadTextLines through SplitLines, which cuts at the first NUL, to ForEachLine, where
 * the line endings are recognised. Writing goes from WriteTextLines to WriteFileAtomically. A
 * failure on either path is thrown as a FileError built from the full path and the system's
 * reason.
 */
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString FullPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

FileError::FileError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString FileError::Message() const {
    return QString::fromStdString(what());
}

QString CannotOpenFileMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(FullPath(path), reason);
}

QString CannotCreateFileMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(FullPath(path), reason);
}

void ForEachLine(QByteArrayView bytes,
                 const std::function<void(QByteArrayView line, QByteArrayView ending)>& each) {
    qsizetype start = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c != '\r' && c != '\n') {
            ++pos;
            continue;
        }
        // CR LF counts as one ending: in "a\r\nb" the CR at 1 gives length 2, so the next line
        // starts at 3 and no empty line appears between. The bounds check covers a CR that is the
        // last byte.
        const qsizetype endLength =
            (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
        each(bytes.sliced(start, pos - start), bytes.sliced(pos, endLength));
        pos += endLength;
        start = pos;
    }
    // After a final line end start equals the size, so "a\n" gives one line and empty input none.
    if (start < bytes.size()) {
        each(bytes.sliced(start), QByteArrayView());
    }
}

QStringList SplitLines(QByteArrayView bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes = bytes.first(nul);
    }
    QStringList lines;
    ForEachLine(bytes, [&lines](QByteArrayView line, QByteArrayView) {
        lines.append(QString::fromLatin1(line));
    });
    return lines;
}

QStringList ReadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(CannotOpenFileMessage(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading fails, so only the error state tells a
    // partial read from a whole file.
    if (file.error() != QFileDevice::NoError) {
        throw FileError(CannotOpenFileMessage(path, file.errorString()));
    }
    return SplitLines(bytes);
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

void WriteTextLines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    WriteFileAtomically(path, bytes);
}

// Reading a host file of any length a block at a time, for the command line, which has no window
// to protect and so no limit on the number of hosts.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The bytes read from the file per block.
inline constexpr qint64 kHostFileBlockBytes = 1024 * 1024;

// The lines of a host file, a block at a time: the same lines as HostList::ReadHostFile gives
// (CR, LF, CR LF and NUL each end a line; bytes map one to one to characters), but with no limit
// on size or count, and about one block of the file in memory at a time.
class HostFileReader {
public:
    // Opens the file; throws FileError ("Cannot open file ...") when it cannot be read.
    explicit HostFileReader(const QString& path);

    // The lines of the next block, in file order; nothing once the file has been read to its
    // end. Throws FileError when reading fails.
    std::optional<QStringList> NextBlock();

private:
    QString path_;
    QFile file_;
    QByteArray pending_;    // the bytes of a line not yet ended
    bool afterCr_ = false;  // the last lines handed on ended with a CR
    bool atEnd_ = false;
};

// Hands every block of lines of the host file at `path` to `each`, in file order.
void ReadHostFileInBlocks(const QString& path, const std::function<void(QStringList)>& each);

// The number of bytes of `bytes` up to and including its last line end (CR, LF or NUL); 0 when it
// has none. A cut after a CR may fall inside a CR LF: the reader then drops the LF that follows.
qsizetype CompleteLinesLength(QByteArrayView bytes);

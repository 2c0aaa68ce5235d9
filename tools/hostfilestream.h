// Reading a host file of any length a block at a time, for the command line, which has no window
// to protect and so no limit on the number of hosts.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

// The bytes read from the file per block.
inline constexpr qint64 kHostFileBlockBytes = 1024 * 1024;

// Hands the lines of the host file at `path` to `each`, in file order, a block of lines at a
// time: the same lines as HostList::ReadHostFile gives (CR, LF, CR LF and NUL each end a line;
// bytes map one to one to characters), but with no limit on size or count, and at most about one
// block of the file in memory besides what `each` keeps. Throws FileError ("Cannot open file ...")
// when the file cannot be read.
void ReadHostFileInBlocks(const QString& path, const std::function<void(QStringList)>& each);

// The number of bytes of `bytes` up to and including its last line end (CR, LF or NUL); 0 when it
// has none. A cut after a CR may fall inside a CR LF: the reader then drops the LF that follows.
qsizetype CompleteLinesLength(QByteArrayView bytes);

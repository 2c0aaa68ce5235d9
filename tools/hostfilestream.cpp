#include "tools/hostfilestream.h"

#include <QFile>

#include "core/textfile.h"

qsizetype CompleteLinesLength(QByteArrayView bytes) {
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r' || c == '\0') {
            return i + 1;
        }
    }
    return 0;
}

void ReadHostFileInBlocks(const QString& path, const std::function<void(QStringList)>& each) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(CannotOpenFileMessage(path, file.errorString()));
    }
    QByteArray pending;    // the bytes of a line not yet ended
    bool afterCr = false;  // the last lines handed on ended with a CR
    for (;;) {
        const QByteArray block = file.read(kHostFileBlockBytes);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                throw FileError(CannotOpenFileMessage(path, file.errorString()));
            }
            break;
        }
        pending += block;
        // The LF of a CR LF that the cut fell between ends no further line.
        if (afterCr && pending.startsWith('\n')) {
            pending.remove(0, 1);
        }
        afterCr = false;
        qsizetype cut = CompleteLinesLength(pending);
        // A "line" as long as a whole block is no host name; it goes as it is rather than
        // growing without bound.
        if (cut == 0 && pending.size() >= kHostFileBlockBytes) {
            cut = pending.size();
        }
        if (cut > 0) {
            afterCr = pending[cut - 1] == '\r';
            each(SplitLines(QByteArrayView(pending).first(cut), NulByte::EndsLine));
            pending.remove(0, cut);
        }
    }
    if (!pending.isEmpty()) {
        each(SplitLines(pending, NulByte::EndsLine));
    }
}

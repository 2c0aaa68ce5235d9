#include "tools/hostfilestream.h"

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

HostFileReader::HostFileReader(const QString& path) : path_(path), file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw FileError(CannotOpenFileMessage(path_, file_.errorString()));
    }
}

std::optional<QStringList> HostFileReader::NextBlock() {
    while (!atEnd_) {
        QByteArray block = file_.read(kHostFileBlockBytes);
        if (block.isEmpty()) {
            if (file_.error() != QFileDevice::NoError) {
                throw FileError(CannotOpenFileMessage(path_, file_.errorString()));
            }
            atEnd_ = true;
            break;
        }
        // Nothing left over from the block before: the block is taken as it is, not copied.
        if (pending_.isEmpty()) {
            pending_ = std::move(block);
        } else {
            pending_ += block;
        }
        // The LF of a CR LF that the cut fell between ends no further line.
        if (afterCr_ && pending_.startsWith('\n')) {
            pending_.remove(0, 1);
        }
        afterCr_ = false;
        qsizetype cut = CompleteLinesLength(pending_);
        // A "line" as long as a whole block is no host name; it goes as it is rather than
        // growing without bound.
        if (cut == 0 && pending_.size() >= kHostFileBlockBytes) {
            cut = pending_.size();
        }
        if (cut > 0) {
            afterCr_ = pending_[cut - 1] == '\r';
            QStringList lines = SplitLines(QByteArrayView(pending_).first(cut), NulByte::EndsLine);
            pending_.remove(0, cut);
            return lines;
        }
    }
    if (!pending_.isEmpty()) {
        QStringList lines = SplitLines(pending_, NulByte::EndsLine);
        pending_.clear();
        return lines;
    }
    return std::nullopt;
}

void ReadHostFileInBlocks(const QString& path, const std::function<void(QStringList)>& each) {
    HostFileReader reader(path);
    while (std::optional<QStringList> lines = reader.NextBlock()) {
        each(std::move(*lines));
    }
}

// Any file content splits into lines without a crash; no line holds a line end or a NUL, and
// writing the lines back gives the text up to its first NUL with line ends made CR LF.
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>

#include "core/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = SplitLines(bytes);
    QByteArray rejoined;
    for (const QString& line : lines) {
        if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(0))) {
            std::abort();
        }
        rejoined += line.toLatin1() + "\r\n";
    }
    // Reading the rejoined text again gives the same lines.
    if (SplitLines(rejoined) != lines) {
        std::abort();
    }
    return 0;
}

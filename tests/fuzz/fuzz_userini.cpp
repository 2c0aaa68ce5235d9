// Any User.ini content, and any single line, parses without reading outside it. Every value found
// lies between two double quotes of its line, the first at or after the 14th character, on a line
// that begins with "sets address"; no file gives more values than it has lines.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "core/textfile.h"
#include "sources/gameconfig.h"

namespace {

void CheckLine(const QString& line) {
    const std::optional<QString> value = GameConfigAddressOfLine(line);
    if (!value) {
        return;
    }
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QString());
    const qsizetype open = text.indexOf(QLatin1Char('"'), 13);
    if (!text.startsWith(QLatin1String("sets address")) || value->contains(QLatin1Char('"')) ||
        open < 13 ||
        text.mid(open, value->size() + 2) != QStringLiteral("\"") + *value + QStringLiteral("\"")) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The input as a whole file.
    const QStringList lines = SplitLines(bytes);
    const QStringList values = GameConfigAddresses(lines);
    if (values.size() > lines.size()) {
        std::abort();
    }
    for (const QString& line : lines) {
        CheckLine(line);
    }

    // The input as one line, CR LF pairs and all.
    CheckLine(QString::fromLatin1(bytes));
    return 0;
}

#include "sources/gameconfig.h"

#include "core/textfile.h"
#include "scan/hostlist.h"

std::optional<QString> GameConfigAddressOfLine(QStringView line) {
    // Step 1: every CR LF pair removed, in one pass from left to right.
    QString text = line.toString();
    text.replace(QStringLiteral("\r\n"), QString());

    // Step 2: the keyword, compared with case, in the first 12 characters.
    const QLatin1String keyword(kGameConfigKeyword);
    if (text.size() < keyword.size() || !text.startsWith(keyword, Qt::CaseSensitive)) {
        return std::nullopt;
    }

    // Step 3: the 13th character is skipped; the search starts at the 14th (index 13).
    const qsizetype searchFrom = keyword.size() + 1;
    if (text.size() <= searchFrom) {
        return std::nullopt;  // 12 or 13 characters: no 14th character
    }
    const qsizetype open = text.indexOf(QLatin1Char('"'), searchFrom);
    if (open < 0) {
        return std::nullopt;
    }
    const qsizetype close = text.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0) {
        return std::nullopt;  // the value has no end
    }
    // Step 4: the value, also when it is empty.
    return text.sliced(open + 1, close - open - 1);
}

QStringList GameConfigAddresses(const QStringList& lines) {
    QStringList values;
    for (const QString& line : lines) {
        if (std::optional<QString> value = GameConfigAddressOfLine(line)) {
            values.append(*value);
        }
    }
    return values;
}

QStringList ReadGameConfigAddresses(const QString& path) {
    // User.ini keeps its own NUL rule (the first NUL ends the text) but shares the host files'
    // limits: it feeds the same list.
    return GameConfigAddresses(ReadTextLines(path, NulByte::EndsText, kHostFileLimits));
}

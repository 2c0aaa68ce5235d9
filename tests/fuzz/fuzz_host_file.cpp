// Any host file or saved list content reads without a crash under the host files' rules: a NUL
// byte ends its line, and a file over a limit is refused whole. No byte but the line ends is lost,
// the count agrees with the lines, and saving the lines reads them back. The same bytes taken as
// one line typed in any script save as plain ASCII that reads back as that one line, or not at all.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/textfile.h"
#include "scan/hostlist.h"

namespace {

const QString kPath = QStringLiteral("fuzzed-hosts.txt");

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The content read as a file, once with small limits and once with the real ones.
void CheckFile(QByteArrayView bytes, const TextLimits& limits) {
    const qsizetype count = CountLines(bytes, NulByte::EndsLine);
    const bool overLimit = bytes.size() > limits.maxBytes || count > limits.maxLines;
    try {
        const QStringList lines = HostList::LinesOfHostFile(bytes, kPath, limits);
        Check(!overLimit && lines.size() == count);
    } catch (const FileError& error) {
        Check(overLimit && error.Message().startsWith(QStringLiteral("The file \"")));
    }

    if (bytes.size() > kMaxHostLines) {
        return;  // longer than any seed libFuzzer grows by default; the real limits may apply
    }
    const QStringList lines = HostList::LinesOfHostFile(bytes, kPath);
    Check(lines == SplitLines(bytes, NulByte::EndsLine) && lines.size() == count);

    // Every byte is in a line except the line ends (CR, LF, NUL; a CR LF pair is two bytes).
    qsizetype kept = 0;
    QByteArray saved;
    for (const QString& line : lines) {
        Check(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(0)));
        kept += line.size();
        const std::optional<QByteArray> form = HostList::SavedFormOf(line);
        Check(form && *form == line.toLatin1());
        saved += *form + "\r\n";
    }
    const auto ends = std::count_if(bytes.begin(), bytes.end(),
                                    [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    Check(kept + ends == bytes.size());
    Check(HostList::LinesOfHostFile(saved, kPath) == lines);
}

// The content as one line typed by the user, read as UTF-8.
void CheckTypedLine(QByteArrayView bytes) {
    const QString line = QString::fromUtf8(bytes);
    if (const std::optional<QByteArray> form = HostList::SavedFormOf(line);
        form && !IsLatin1(line)) {
        Check(!form->isEmpty());
        Check(std::all_of(form->begin(), form->end(), [](char c) { return c > 0x20 && c < 0x7F; }));
        Check(SplitLines(*form, NulByte::EndsLine) == QStringList{QString::fromLatin1(*form)});
    }
    QString withoutPairs = line;
    withoutPairs.remove(QStringLiteral("\r\n"));
    const QString host = HostList::HostOf(line);
    Check(IsAscii(host) || host == withoutPairs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes choose small limits, so that short inputs reach both of them.
    const TextLimits limits{data[0], data[1] % 64};
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 2,
                               static_cast<qsizetype>(size - 2));
    CheckFile(bytes, limits);
    CheckTypedLine(bytes);
    return 0;
}

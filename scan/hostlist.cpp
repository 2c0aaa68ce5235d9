#include "scan/hostlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <algorithm>

#include "core/displaytext.h"

namespace {

// Folds A-Z to a-z and nothing else: the comparison used to find duplicate hosts.
// A line without capital letters is returned as it is, shared: most lines are addresses.
QString FoldAsciiLetters(const QString& line) {
    const auto isCapital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    const auto first = std::find_if(line.cbegin(), line.cend(), isCapital);
    if (first == line.cend()) {
        return line;
    }
    QString folded = line;
    for (qsizetype i = first - line.cbegin(); i < folded.size(); ++i) {
        if (isCapital(folded.at(i))) {
            folded[i] = QChar(folded.at(i).unicode() + (u'a' - u'A'));
        }
    }
    return folded;
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool IsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Why a line cannot be saved, for the error box: the line as plain text, cut short.
QString UnsavableLineReason(const QString& line) {
    return QCoreApplication::translate(
               "HostList",
               "The line \"%1\" cannot be saved: it holds characters outside Latin-1 and is not "
               "a valid international host name.")
        .arg(ShortenText(ShowControlCharacters(line)));
}

// `text` with a full stop at its end.
QString WithFullStop(const QString& text) {
    return text.endsWith(u'.') ? text : text + u'.';
}

// Host files and the saved list: a NUL byte ends its line, the lines after it count.
constexpr NulByte kHostFileNul = NulByte::EndsLine;

}  // namespace

QString SavedHostsKeptMessage(const QString& path, const QString& reason) {
    return QCoreApplication::translate(
               "HostList",
               "%1\n\nThe saved host list is kept as it is and will not be written over while "
               "Quellin runs, so changes to the host list are not saved this time. To use it "
               "again, close Quellin, make \"%2\" a plain text file of at most %3 lines and %4 (or "
               "move it away to start afresh), and start Quellin again.")
        .arg(WithFullStop(reason), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
        .arg(kMaxHostLines)
        .arg(ByteSizeText(kMaxSavedHostsBytes));
}

HostList::HostList(QStringList lines) : lines_(std::move(lines)) {}

void HostList::Append(const QString& text) {
    lines_.append(text);
}

void HostList::AppendLines(const QStringList& lines) {
    lines_.append(lines);
}

void HostList::RemoveBlankLines() {
    lines_.removeIf(&HostList::IsBlankLine);
}

void HostList::RemoveDuplicates() {
    QSet<QString> seen;
    seen.reserve(lines_.size());
    lines_.removeIf([&seen](const QString& line) {
        const qsizetype before = seen.size();
        seen.insert(FoldAsciiLetters(line));
        return seen.size() == before;
    });
}

bool HostList::Tidy(const std::function<void(TidyStep)>& beforeStep) {
    const qsizetype before = lines_.size();
    if (beforeStep) {
        beforeStep(TidyStep::RemovingBlankLines);
    }
    RemoveBlankLines();
    if (beforeStep) {
        beforeStep(TidyStep::RemovingDuplicates);
    }
    RemoveDuplicates();
    return lines_.size() != before;
}

void HostList::Load(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return;
    }
    lines_ = ReadTextLines(path, kHostFileNul, kSavedHostsLimits);
}

void HostList::Save(const QString& path) const {
    // The whole content is built first: a line that cannot be saved stops the save before the
    // old file is touched.
    QByteArray bytes;
    for (const QString& line : lines_) {
        const std::optional<QByteArray> saved = SavedFormOf(line);
        if (!saved) {
            throw FileError(CannotCreateFileMessage(path, UnsavableLineReason(line)));
        }
        bytes += *saved;
        bytes += "\r\n";
    }
    WriteFileAtomically(path, bytes);
}

bool HostList::IsBlankLine(const QString& line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' '; });
}

QString HostList::HostOf(const QString& line) {
    QString host = line;
    // A CR LF can only be there when a CR is: most lines are looked through once, by a search
    // for one character.
    if (host.contains(u'\r')) {
        host.remove(QStringLiteral("\r\n"));
    }
    if (IsAscii(host)) {
        return host;
    }
    const QByteArray ace = QUrl::toAce(host);
    return ace.isEmpty() ? host : QString::fromLatin1(ace);
}

std::optional<QByteArray> HostList::SavedFormOf(const QString& line) {
    if (IsLatin1(line)) {
        return line.toLatin1();
    }
    QByteArray ace = QUrl::toAce(line);
    // An ASCII form longer than a host line may be is no host name (a name has at most 253
    // characters) and would not read back within the saved list's limit.
    if (ace.isEmpty() || ace.size() > kMaxHostLineChars) {
        return std::nullopt;
    }
    return ace;
}

QStringList HostList::ReadHostFile(const QString& path) {
    return ReadTextLines(path, kHostFileNul, kHostFileLimits);
}

QStringList HostList::LinesOfHostFile(QByteArrayView bytes, const QString& path,
                                      const TextLimits& limits) {
    return SplitLinesWithin(bytes, kHostFileNul, limits, path);
}

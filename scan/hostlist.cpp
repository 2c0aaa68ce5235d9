#include "hostlist.h"

#include <QFileInfo>
#include <QSet>

#include "textfile.h"

namespace {

// Folds A-Z to a-z and nothing else: the comparison used to find duplicate hosts.
QString FoldAsciiLetters(const QString& line) {
    QString folded = line;
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return folded;
}

}  // namespace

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
        const QString folded = FoldAsciiLetters(line);
        if (seen.contains(folded)) {
            return true;
        }
        seen.insert(folded);
        return false;
    });
}

void HostList::Load(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return;
    }
    lines_ = ReadTextLines(path);
}

void HostList::Save(const QString& path) const {
    WriteTextLines(path, lines_);
}

bool HostList::IsBlankLine(const QString& line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' '; });
}

QString HostList::HostOf(const QString& line) {
    QString host = line;
    host.remove(QStringLiteral("\r\n"));
    return host;
}

QStringList HostList::ReadHostFile(const QString& path) {
    return ReadTextLines(path);
}

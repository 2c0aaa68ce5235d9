#include "app/hostlistcontroller.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <utility>

#include "core/textfile.h"
#include "resources/resourcepaths.h"
#include "sources/hostsources.h"

namespace {

// `line` with A-Z read as a-z and nothing else changed: the list's rule for equal lines.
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

HostListController::HostListController(HostListView& view, HostSources& sources,
                                       QString savedListPath, QObject* parent)
    : QObject(parent), view_(view), sources_(sources), savedListPath_(std::move(savedListPath)) {
    connect(&sources_, &HostSources::hostsFound, this, [this](const QStringList& lines) {
        try {
            Append(lines);
        } catch (const HostListRefusal& refusal) {
            emit refused(refusal.Message());
        }
    });
}

QStringList HostListController::DefaultLines() {
    QFile file(DefaultHostsResource());
    return file.open(QIODevice::ReadOnly) ? SplitLines(file.readAll()) : QStringList();
}

HostList HostListController::Current() const {
    return HostList(view_.Lines());
}

void HostListController::Load() {
    HostList hosts = Current();
    try {
        hosts.Load(savedListPath_);
    } catch (const FileError& error) {
        // The saved list exists but cannot be read: writing the list in the box over it at close
        // would lose the user's hosts. It stays as it is for this run, and the user is told so
        // once, here.
        keepSavedFile_ = true;
        throw FileError(SavedHostsKeptMessage(savedListPath_, error.Message()));
    }
    view_.ShowLines(hosts.Lines());
}

void HostListController::Save() const {
    if (keepSavedFile_) {
        return;
    }
    Current().Save(savedListPath_);
}

void HostListController::Append(const QStringList& lines) {
    if (appending_) {
        throw HostListRefusal(
            tr("Hosts are still being added to the list; try again in a moment."));
    }
    // A source that would make the list too long is refused whole: nothing is half-imported, and
    // the window never chokes on a huge list.
    const qsizetype count = view_.Lines().size();
    if (count + lines.size() > kMaxHostLines) {
        throw HostListRefusal(
            tr("The host list would hold %1 hosts; Quellin keeps at most %2. Nothing was added.")
                .arg(count + lines.size())
                .arg(kMaxHostLines));
    }
    appending_ = true;
    view_.AppendInSteps(lines, [self = QPointer<HostListController>(this)] {
        if (self) {
            self->appending_ = false;
            self->AppendWaiting();
        }
    });
}

void HostListController::AppendNew(const QStringList& lines) {
    waiting_ += lines;
    AppendWaiting();
}

void HostListController::AppendWaiting() {
    if (appending_ || waiting_.isEmpty()) {
        return;
    }
    QSet<QString> held;
    const QStringList current = view_.Lines();
    for (const QString& line : current) {
        held.insert(FoldAsciiLetters(line));
    }
    QStringList fresh;
    for (const QString& line : std::exchange(waiting_, {})) {
        const qsizetype before = held.size();
        held.insert(FoldAsciiLetters(line));
        if (held.size() != before) {
            fresh << line;
        }
    }
    if (fresh.isEmpty()) {
        return;
    }
    try {
        Append(fresh);
    } catch (const HostListRefusal& refusal) {
        emit refused(refusal.Message());
    }
}

bool HostListController::IsAppending() const {
    return appending_;
}

void HostListController::ImportHostFile(const QString& path) {
    sources_.ImportHostFile(path);
}

void HostListController::ImportGameConfig(const QString& path) {
    sources_.ImportGameConfig(path);
}

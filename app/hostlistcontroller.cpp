#include "app/hostlistcontroller.h"

#include <QFile>
#include <QPointer>

#include "core/textfile.h"
#include "resources/resourcepaths.h"
#include "sources/hostsources.h"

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
        }
    });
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

// HostListController: the host list behind the host box — the list of a first start, loading and
// saving it, and hosts added by hand or by an import (a host file, the game's User.ini, the
// online list). It decides what may be added and when the saved file may be written; the box
// only shows the lines.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/error.h"
#include "scan/hostlist.h"

class HostSources;

// Where the host list is shown and typed: the window's host box. Kept small so that the
// controller can be driven without widgets.
class HostListView {
public:
    virtual ~HostListView() = default;
    virtual QStringList Lines() const = 0;
    // Shows `lines` instead, with the first line in view.
    virtual void ShowLines(const QStringList& lines) = 0;
    // Appends `lines` at the end over several turns of the event loop, then calls `done`.
    virtual void AppendInSteps(const QStringList& lines, std::function<void()> done) = 0;
    // Shows `cleaned`, the lines without the blank lines and duplicates a pass left out; a view
    // that can keeps the player's place in the list.
    virtual void ShowCleaned(const QStringList& cleaned) { ShowLines(cleaned); }
};

// An addition the list cannot take; nothing was added.
class HostListRefusal : public QuellinError {
public:
    using QuellinError::QuellinError;
};

class HostListController : public QObject {
    Q_OBJECT

public:
    // Shows and reads the list through `view`; takes what `sources` finds. Both must outlive
    // this object. `savedListPath` is the file of the saved list (savedips.ini).
    HostListController(HostListView& view, HostSources& sources, QString savedListPath,
                       QObject* parent = nullptr);

    // The list of a first start: localhost and placeholders that never reach anybody.
    static QStringList DefaultLines();

    HostList Current() const;
    // Reads the saved list into the view when the file exists. Throws FileError when it exists
    // but cannot be read; the file is then never written over while this object lives.
    void Load();
    // Writes the view's list to the saved list, unless that file could not be read by Load.
    void Save() const;

    // Appends `lines` to the list, in steps that never hold the window. Throws HostListRefusal,
    // appending nothing, when the list would hold more than kMaxHostLines lines or an earlier
    // addition is still being appended.
    void Append(const QStringList& lines);
    // True while an addition is being appended; a scan waits for the whole list.
    bool IsAppending() const;
    // Appends those of `lines` that the list does not hold yet (lines equal when A-Z are read as
    // a-z, as the list's duplicates are), each once, as the list's last lines; after the addition
    // still being appended, if any. The list is saved with them as usual. When the list would
    // hold more than kMaxHostLines lines, nothing is appended and `refused` says so.
    void AppendNew(const QStringList& lines);

    void ImportHostFile(const QString& path);
    void ImportGameConfig(const QString& path);

signals:
    // An import found hosts that the list could not take: the message for the error box.
    void refused(const QString& message);

private:
    // Appends what AppendNew keeps waiting, once no addition is being appended.
    void AppendWaiting();

    HostListView& view_;
    HostSources& sources_;
    QString savedListPath_;
    bool appending_ = false;
    bool keepSavedFile_ = false;  // the saved list could not be read at start
    QStringList waiting_;         // AppendNew's lines, until the addition before them is done
};

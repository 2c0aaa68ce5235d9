// ScanViewModel: what the main window shows of the scan, kept apart from the widgets — the
// caption of "Scan for Games", the host line and progress of a running pass, the server tree's
// rows, which servers are new, and when a socket failure is worth a box. The window only
// connects its controls to it.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

#include "app/servertreemodel.h"
#include "scan/hostlist.h"
#include "scan/knownservers.h"
#include "scan/scanner.h"

// The stages a pass of the window goes through, in their order: its host list is tidied
// (HostList::Tidy's steps), then scanned; Idle when no pass runs (the socket may still be open
// for late replies).
enum class ScanStage {
    RemovingBlankLines,
    RemovingDuplicates,
    Scanning,
    Idle,
};

// The caption of "Scan for Games" (Button5) while a pass is in `stage`.
QString ScanCaption(ScanStage stage);

// The progress bar's value, its maximum being max(total, 1): the first half follows the
// queries going out (`handled` of `total`), the second half the reply window that follows the
// last query (`sinceAllQueriedMs` of `replyWindowMs`; unset while queries are still going out).
int PassProgress(int handled, int total, std::optional<qint64> sinceAllQueriedMs,
                 qint64 replyWindowMs);

class ScanViewModel : public QObject {
    Q_OBJECT

public:
    // Follows the passes of `scanner` (which must outlive this object); `replyWindow` is the
    // scanner's, for the progress of a pass's last part.
    ScanViewModel(Scanner& scanner, std::chrono::milliseconds replyWindow,
                  QObject* parent = nullptr);

    // Starts a pass over `hosts` once they are tidied (HostList::Tidy), the caption going
    // through each stage; false when one is running already.
    bool RunScan(const HostList& hosts);
    bool IsScanning() const;

    // The rows of the server tree, filled in batches while a pass runs and emptied when the
    // next one starts.
    ServerTreeModel* Servers() const;
    // Adds servers to the tree at once; emits newServerSeen when any is a first sighting.
    void ShowServers(const QList<FoundServer>& servers);

    // The user's view of the tree, kept by address across passes: a server expanded or
    // selected is expanded or selected again when it answers again.
    void SetExpanded(const QString& address, bool expanded);
    void SetSelected(const QString& address);
    bool IsExpandedByUser(const QString& address) const;
    QString SelectedAddress() const;

    // An automatic pass waits while the user types into the host list (the list is disabled
    // during a pass, which would lose their keys): NoteTyping at every key, and the pass starts
    // once `pause` has gone by without one.
    void SetTypingPause(std::chrono::milliseconds pause);
    void NoteTyping();
    // How long an automatic pass must still wait; zero when it may start now.
    std::chrono::milliseconds TypingWait() const;

signals:
    // A pass begins: the rows of the one before are gone.
    void passStarted();
    // The caption of "Scan for Games" for the stage a pass is in (ScanCaption).
    void captionChanged(const QString& caption);
    // Tidying removed blank or duplicate lines: the host box shows `cleaned` instead.
    void hostListCleaned(const HostList& cleaned);
    // A pass of `total` hosts begins: the bar runs from 0 to max(total, 1).
    void progressRangeChanged(int maximum);
    // The bar's value and the host line being queried (display text), at most about 30 times a
    // second while a pass runs; `line` is empty when the pass is over.
    void progressChanged(int value);
    void lineChanged(const QString& line);
    // Rows were added for servers whose earlier row the user had expanded or selected.
    void restoreRow(const QModelIndex& index, bool expand, bool select);
    // A batch of rows held a server seen for the first time since start: raise the alert.
    void newServerSeen();
    // The pass could not use the network; shown once until a pass works again.
    void socketFailureToShow(const QString& message);
    void passFinished();

private:
    void BeginPass();
    void OnHostsCounted(int total);
    void OnHostHandled(int handled, const QString& line);
    void OnSocketFailed(const QString& message);
    void OnPassFinished();
    void ShowStatus();
    void ShowPendingServers();

    Scanner& scanner_;
    std::chrono::milliseconds replyWindow_;
    ServerTreeModel* servers_;
    KnownServers knownServers_;
    QList<FoundServer> pending_;  // replies not yet in the tree
    QTimer showTimer_;
    QTimer nextBatch_;  // more replies wait than one turn may show
    QTimer statusTimer_;
    bool startingPass_ = false;  // RunScan is starting the scanner's pass, which it has begun
    struct PassStatus {
        int total = 0;
        int handled = 0;
        QString line;
        bool lineChanged = false;
        QElapsedTimer allQueried;  // started when every host of the pass has been handled
    };
    PassStatus status_;
    bool socketFailedThisPass_ = false;
    bool socketFailureShown_ = false;  // until a pass works again
    QSet<QString> expandedByUser_;
    QString selected_;
    std::chrono::milliseconds typingPause_{3000};
    QElapsedTimer sinceTyping_;
};

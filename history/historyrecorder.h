// HistoryRecorder: keeps every pass of a Scanner in the history database. It takes each finished
// pass as one value (Scanner::passCompleted) on the scanner's thread and hands it whole to a
// writer thread of its own, so the window's thread never waits on the disk.
//
// Wiring it into the program takes one line beside the scanner, e.g. in the window:
//     auto* history = new HistoryRecorder(scanner, this);
// and, to say once that the history cannot be kept:
//     connect(history, &HistoryRecorder::failed, this, &...::ShowHistoryError);
// A pass that could not send a query (Scanner::socketFailed) is not kept. Each pass carries the
// addresses it queried (ScanPass::queried), so the history tells a server that was asked and did
// not answer from one that was not asked.
// A database that cannot be opened or written never stops a scan: the pass is dropped, the next
// one is tried again, and `failed` is emitted once per recorder.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/workerthread.h"
#include "history/historysettings.h"
#include "history/passrecord.h"

class Scanner;
class HistoryWriterWorker;

struct RecorderOptions {
    // Where the database is; HistoryDatabasePath() when empty.
    QString databasePath;
    // Passes older than this many days are deleted (looked for once an hour, on the writer
    // thread, in short steps between the passes).
    int retentionDays = 90;
    // The time of each pass handed over by the scanner, in seconds since 1970-01-01 UTC, asked
    // when the pass is handed over; when not set, the time the pass began on the scanner's
    // clock (ScanPass::beganUtc), which is the system's.
    std::function<qint64()> clock;
    // Whether a file of an older layout is brought over whole before the writer's thread ends
    // (a program that records one pass and ends); otherwise the steps stop there and go on when
    // the next recorder opens the file.
    bool convertBeforeEnd = false;
};

class HistoryRecorder : public QObject {
    Q_OBJECT

public:
    // Records the passes of `scanner` as `settings` ask (the caller reads them from the settings
    // file, ReadHistorySettings): nothing when they switch the history off, else into
    // HistoryDatabasePath() keeping their number of days.
    HistoryRecorder(Scanner& scanner, const HistorySettings& settings, QObject* parent = nullptr);
    // Records the passes of `scanner` with `options` (another database, retention or clock).
    HistoryRecorder(Scanner& scanner, RecorderOptions options, QObject* parent = nullptr);
    // Records no scanner's passes by itself; Record() hands passes in.
    explicit HistoryRecorder(RecorderOptions options, QObject* parent = nullptr);
    // Writes the passes already handed over, then stops the writer thread.
    ~HistoryRecorder() override;

    bool IsEnabled() const { return enabled_; }

    // Hands `pass` to the writer thread. Returns at once.
    void Record(PassRecord pass);

    // Waits until every pass handed over is written, then emits what is still to report
    // (passRecorded, failed). Returns why a pass handed over since the last call could not be
    // kept (the first such reason), or an empty text when every one is in the database. For
    // command-line tools, which end right after their pass; a window never calls it, as it
    // blocks.
    QString Finish();

signals:
    // A pass is in the database, as pass `passId`; writing it took `writeMs` on the writer thread.
    void passRecorded(qint64 passId, qint64 writeMs);
    // The history cannot be kept (the database cannot be opened or written); once per recorder.
    void failed(const QString& message);

private:
    void Connect(Scanner& scanner);
    void Start(RecorderOptions options);
    void OnWriteFailed(const QString& message);

    bool enabled_ = true;
    bool failureReported_ = false;
    std::function<qint64()> clock_;  // RecorderOptions::clock, may be empty
    // The writer thread; none while the history is off. Its end writes the passes handed over.
    std::optional<WorkerThread<HistoryWriterWorker>> worker_;
};

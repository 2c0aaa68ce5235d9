#include "history/historyrecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <optional>

#include "history/historydatabase.h"
#include "history/historypaths.h"
#include "history/historysettings.h"
#include "history/historywriter.h"
#include "scan/scanpass.h"

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// How often old passes are looked for, in pass time.
constexpr qint64 kPruneEverySeconds = 3600;

}  // namespace

// Owns the writer on the writer thread. A failed open or write drops the writer, so the next
// pass opens the database afresh (a lock or a full disk may have gone by then).
//
// Old passes go in short steps (and so do the sightings of a file of an older layout), each queued
// behind the passes already handed over, so a pass never waits for more than one step and another
// writer (a favourite set, zerv-query --record) never waits long for the database; the freed pages
// then go back to the file system, again in steps.
class HistoryWriterWorker : public QObject {
    Q_OBJECT

public:
    HistoryWriterWorker(QString path, int retentionDays, bool convertBeforeEnd)
        : path_(std::move(path)),
          retentionDays_(retentionDays),
          convertBeforeEnd_(convertBeforeEnd) {}

    void Write(const PassRecord& pass) {
        QElapsedTimer timer;
        timer.start();
        try {
            if (!writer_) {
                writer_ = std::make_unique<HistoryWriter>(path_.isEmpty() ? HistoryDatabasePath()
                                                                          : path_);
            }
            const qint64 id = writer_->Record(pass);
            if (!conversionChecked_) {
                conversionChecked_ = true;
                if (writer_->ConversionPending()) {
                    QMetaObject::invokeMethod(this, &HistoryWriterWorker::ConvertStep,
                                              Qt::QueuedConnection);
                }
            }
            if (!lastPrune_ || pass.time - *lastPrune_ >= kPruneEverySeconds ||
                pass.time < *lastPrune_) {
                lastPrune_ = pass.time;
                StartPruning(pass.time);
            }
            emit recorded(id, timer.elapsed());
        } catch (const HistoryError& error) {
            DropWriter();
            if (unreported_.isEmpty()) {
                unreported_ = error.Message();
            }
            emit writeFailed(error.Message());
        }
    }

    // The first failure of a pass since the last call, or nothing; forgets it.
    QString TakeFailure() { return std::exchange(unreported_, QString()); }

    // The last work before the thread ends: the database is closed, so what was still to come
    // (a step of pruning) finds it so and does nothing.
    void Close() {
        if (writer_ && convertBeforeEnd_) {
            try {
                while (writer_->ConversionPending() && writer_->ConvertStep()) {
                }
            } catch (const HistoryError&) {
                // Left for the next recorder.
            }
        }
        DropWriter();
    }

signals:
    void recorded(qint64 passId, qint64 writeMs);
    void writeFailed(const QString& message);

private:
    // Closes the database; the next pass opens it afresh and looks again for work left over.
    void DropWriter() {
        writer_.reset();
        conversionChecked_ = false;
    }

    void StartPruning(qint64 passTime) {
        const bool running = pruneCutoff_.has_value();
        pruneCutoff_ = passTime - retentionDays_ * kSecondsPerDay;
        prunedTime_ = passTime;
        if (!running) {
            prunedPasses_ = 0;
            QMetaObject::invokeMethod(this, &HistoryWriterWorker::PruneStep, Qt::QueuedConnection);
        }
    }

    void PruneStep() {
        if (!writer_ || !pruneCutoff_) {
            pruneCutoff_.reset();
            return;
        }
        try {
            const PruneProgress step = writer_->PruneStep(*pruneCutoff_);
            prunedPasses_ += step.passes;
            if (!step.done) {
                QMetaObject::invokeMethod(this, &HistoryWriterWorker::PruneStep,
                                          Qt::QueuedConnection);
                return;
            }
            pruneCutoff_.reset();
            if (prunedPasses_ == 0) {
                return;
            }
            if (!lastNamesDropped_ || prunedTime_ - *lastNamesDropped_ >= kSecondsPerDay ||
                prunedTime_ < *lastNamesDropped_) {
                lastNamesDropped_ = prunedTime_;
                writer_->DropUnusedNames();
            }
            // A file made before pages were freed step by step is rewritten once for it. The
            // rewrite holds the database for as long as the copy takes; on this thread it holds
            // no pass up (they wait in the queue), and it happens once in the file's life.
            if (!writer_->UsesIncrementalVacuum()) {
                writer_->SwitchToIncrementalVacuum();
            }
            QMetaObject::invokeMethod(this, &HistoryWriterWorker::ReclaimStep,
                                      Qt::QueuedConnection);
        } catch (const HistoryError&) {
            // Tried again from the next pass on; a database that cannot be written at all is
            // reported by that pass.
            pruneCutoff_.reset();
            lastPrune_.reset();
            DropWriter();
        }
    }

    // Brings an older file's sightings over, a step at a time behind the passes handed over;
    // then gives the freed pages back.
    void ConvertStep() {
        if (!writer_) {
            return;
        }
        try {
            if (writer_->ConvertStep()) {
                QMetaObject::invokeMethod(this, &HistoryWriterWorker::ConvertStep,
                                          Qt::QueuedConnection);
                return;
            }
            if (!writer_->UsesIncrementalVacuum()) {
                writer_->SwitchToIncrementalVacuum();
            }
            QMetaObject::invokeMethod(this, &HistoryWriterWorker::ReclaimStep,
                                      Qt::QueuedConnection);
        } catch (const HistoryError&) {
            // Tried again when the database is next opened.
            DropWriter();
        }
    }

    void ReclaimStep() {
        if (!writer_) {
            return;
        }
        try {
            if (writer_->ReclaimFreePages()) {
                QMetaObject::invokeMethod(this, &HistoryWriterWorker::ReclaimStep,
                                          Qt::QueuedConnection);
            }
        } catch (const HistoryError&) {
            DropWriter();
        }
    }

    QString path_;
    int retentionDays_;
    bool convertBeforeEnd_;
    std::unique_ptr<HistoryWriter> writer_;
    bool conversionChecked_ = false;  // since the writer was opened
    std::optional<qint64> lastPrune_;
    std::optional<qint64> lastNamesDropped_;
    std::optional<qint64> pruneCutoff_;  // while pruning runs
    qint64 prunedTime_ = 0;              // the pass that started it
    int prunedPasses_ = 0;
    QString unreported_;
};

HistoryRecorder::HistoryRecorder(Scanner& scanner, const HistorySettings& settings, QObject* parent)
    : QObject(parent) {
    enabled_ = settings.enabled;
    if (!enabled_) {
        return;
    }
    RecorderOptions options;
    options.retentionDays = settings.retentionDays;
    Start(std::move(options));
    Connect(scanner);
}

HistoryRecorder::HistoryRecorder(Scanner& scanner, RecorderOptions options, QObject* parent)
    : QObject(parent) {
    Start(std::move(options));
    Connect(scanner);
}

HistoryRecorder::HistoryRecorder(RecorderOptions options, QObject* parent) : QObject(parent) {
    Start(std::move(options));
}

// The writer thread ends after the work queued to it, so every pass handed over is written first.
HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::Start(RecorderOptions options) {
    LoadHistoryDriver();
    clock_ = std::move(options.clock);
    worker_.emplace(
        std::make_unique<HistoryWriterWorker>(
            options.databasePath, std::max(1, options.retentionDays), options.convertBeforeEnd),
        WorkerThreadOptions{.name = QStringLiteral("history writer"),
                            .shutdown = WorkerShutdown::AfterQueuedWork,
                            .priority = QThread::LowPriority},
        [](HistoryWriterWorker& worker) { worker.Close(); });
    connect(worker_->Get(), &HistoryWriterWorker::recorded, this, &HistoryRecorder::passRecorded);
    connect(worker_->Get(), &HistoryWriterWorker::writeFailed, this,
            &HistoryRecorder::OnWriteFailed);
}

void HistoryRecorder::Connect(Scanner& scanner) {
    // The scanner hands over no pass that could not send: it would count as a pass that saw no
    // one.
    ConnectPassCompleted(scanner, this, [this](const ScanPass& pass) {
        Record(PassRecordOf(pass, clock_ ? clock_() : pass.beganUtc));
    });
}

void HistoryRecorder::Record(PassRecord pass) {
    if (!worker_) {
        return;
    }
    worker_->Post([pass = std::move(pass)](HistoryWriterWorker& worker) { worker.Write(pass); });
}

QString HistoryRecorder::Finish() {
    if (!worker_) {
        return {};
    }
    QString failure;
    QMetaObject::invokeMethod(
        worker_->Get(), [worker = worker_->Get(), &failure] { failure = worker->TakeFailure(); },
        Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return failure;
}

void HistoryRecorder::OnWriteFailed(const QString& message) {
    if (!failureReported_) {
        failureReported_ = true;
        emit failed(message);
    }
}

#include "historyrecorder.moc"

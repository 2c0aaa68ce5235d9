/*
 * Serves the reads and writes of the history from one reader, opened on first use and then kept. A
 * timer drives Poll, which calls Reload when the newest pass id differs from latestPass_; Reload
 * stores the id it read and sends the servers. Chart requests pass through a single pending slot
 * that ReadCharts empties later from the event loop. A HistoryError from the reader is caught here
 * and reported through failed().
 */
#include "servers/historyworker.h"

#include <QDateTime>
#include <QTimer>

#include "history/historydatabase.h"

HistoryWorker::HistoryWorker(QString databasePath, int pollMs, std::function<qint64()> now)
    : path_(std::move(databasePath)), pollMs_(pollMs), now_(std::move(now)) {
    if (!now_) {
        now_ = [] { return QDateTime::currentSecsSinceEpoch(); };
    }
    // Signals with these types can cross threads as queued copies, for which the meta-object
    // system must know the types.
    qRegisterMetaType<std::vector<ServerSummary>>();
    qRegisterMetaType<ChartRequest>();
    qRegisterMetaType<ChartData>();
}

HistoryWorker::~HistoryWorker() = default;

HistoryReader* HistoryWorker::Reader() {
    if (!reader_) {
        try {
            reader_ = std::make_unique<HistoryReader>(path_);
        } catch (const HistoryError& error) {
            // Said once until it changes, not on every poll.
            if (error.Message() != lastError_) {
                lastError_ = error.Message();
                emit failed(lastError_);
            }
            return nullptr;
        }
    }
    return reader_.get();
}

void HistoryWorker::Start() {
    // The timer is made here and not in the constructor, so that it belongs to the worker's
    // thread. A second Start() keeps the timer and only reloads.
    if (poll_ == nullptr) {
        poll_ = new QTimer(this);
        connect(poll_, &QTimer::timeout, this, &HistoryWorker::Poll);
        poll_->start(pollMs_);
    }
    Reload();
}

void HistoryWorker::Poll() {
    HistoryReader* reader = Reader();
    if (reader == nullptr) {
        return;
    }
    try {
        if (reader->LatestPassId() != latestPass_) {
            Reload();
        }
    } catch (const HistoryError& error) {
        emit failed(error.Message());
    }
}

void HistoryWorker::Reload() {
    HistoryReader* reader = Reader();
    if (reader == nullptr) {
        return;
    }
    try {
        // The id is read before the servers: a pass arriving between the two reads leaves the
        // older id stored, so the next Poll() reloads again instead of missing it.
        const qint64 latest = reader->LatestPassId();
        std::vector<ServerSummary> servers = reader->Servers(0, now_());
        // Stored only after both reads succeed; if reading a new pass fails, the old id stays and
        // the next Poll() tries again.
        latestPass_ = latest;
        lastError_.clear();
        emit serversRead(servers, latest);
    } catch (const HistoryError& error) {
        emit failed(error.Message());
    }
}

void HistoryWorker::LoadCharts(const ChartRequest& request) {
    // Of three calls in a row, the first schedules ReadCharts and the other two only overwrite the
    // slot, so one read is made, for the third.
    const bool queued = pendingCharts_.has_value();
    pendingCharts_ = request;
    if (!queued) {
        // Requests already waiting in the thread's queue arrive first and replace this one.
        QTimer::singleShot(0, this, &HistoryWorker::ReadCharts);
    }
}

void HistoryWorker::ReadCharts() {
    if (!pendingCharts_) {
        return;
    }
    const ChartRequest request = *pendingCharts_;
    // Emptied before anything can fail: a slot left full would keep LoadCharts from ever
    // scheduling another read.
    pendingCharts_.reset();
    HistoryReader* reader = Reader();
    if (reader == nullptr) {
        return;
    }
    try {
        // One clock reading serves both charts, so they cover the same span: with now 1000000 and
        // 86400 seconds, from 913600 to 1000000.
        const qint64 now = now_();
        ChartData charts;
        charts.request = request;
        charts.players = reader->PlayersOverTimeIn(now - request.seconds, now, request.server);
        charts.hours = reader->HourOfWeek(now - request.seconds, now, request.server);
        emit chartsRead(charts);
    } catch (const HistoryError& error) {
        emit failed(error.Message());
    }
}

void HistoryWorker::SetFavourite(quint32 address, bool favourite) {
    HistoryReader* reader = Reader();
    if (reader == nullptr) {
        // Sent even when Reader() stays silent about an error it has already reported, so the
        // sender can still take its mark back.
        emit favouriteStored(address, !favourite);
        return;
    }
    try {
        reader->SetFavourite(address, favourite);
        emit favouriteStored(address, favourite);
    } catch (const HistoryError& error) {
        emit failed(error.Message());
        // The mark as the database still has it, so the star shows the truth.
        emit favouriteStored(address, !favourite);
    }
}

HistoryThread::HistoryThread(const QString& databasePath, int pollMs, QObject* parent,
                             std::function<qint64()> now)
    : QObject(parent),
      worker_(std::make_unique<HistoryWorker>(databasePath, pollMs, std::move(now)),
              WorkerThreadOptions{.name = QStringLiteral("history")}) {
    // Before the worker is first asked anything, which is what opens the database.
    LoadHistoryDriver();
}

HistoryThread::~HistoryThread() = default;

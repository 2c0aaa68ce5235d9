// HistoryWorker: the server window's reads and writes of the history database, on a thread of
// its own so that the window never waits on the disk. It watches for new passes (the newest
// pass's id, every few seconds) and sends the servers again when one arrives; the window asks it
// for charts and for favourite marks through queued calls.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/workerthread.h"
#include "history/historyreader.h"

class QTimer;

// What a pair of charts shows: one server or all, over the last `seconds`.
struct ChartRequest {
    std::optional<quint32> server;
    qint64 seconds = 86400;
    quint64 serial = 0;  // the window's count, so it keeps only the newest answer
};

struct ChartData {
    ChartRequest request;
    PlayersOverTime players;
    HourOfWeekMap hours;
};

Q_DECLARE_METATYPE(std::vector<ServerSummary>)
Q_DECLARE_METATYPE(ChartRequest)
Q_DECLARE_METATYPE(ChartData)

// Lives on the thread of HistoryThread; every slot runs there.
class HistoryWorker : public QObject {
    Q_OBJECT

public:
    // Opens `databasePath` on first use, on the worker's thread; checks for new passes every
    // `pollMs`. `now` gives the time the servers' states and the charts' periods are read at
    // (seconds since 1970 UTC; called on the worker's thread); null: the clock.
    HistoryWorker(QString databasePath, int pollMs, std::function<qint64()> now = {});
    ~HistoryWorker() override;

public slots:
    // Starts watching: reads the servers at once, then whenever a pass arrives.
    void Start();
    // Reads the servers now.
    void Reload();
    // Reads both charts; of several waiting requests only the newest is read.
    void LoadCharts(const ChartRequest& request);
    void SetFavourite(quint32 address, bool favourite);

signals:
    void serversRead(const std::vector<ServerSummary>& servers, qint64 latestPass);
    void chartsRead(const ChartData& charts);
    void favouriteStored(quint32 address, bool favourite);
    // The database could not be read or written; `message` says which file and why.
    void failed(const QString& message);

private:
    // The reader, opened when first needed; null (and failed() sent) when it cannot be opened.
    HistoryReader* Reader();
    void Poll();
    void ReadCharts();

    QString path_;
    int pollMs_;
    std::function<qint64()> now_;
    std::unique_ptr<HistoryReader> reader_;
    QTimer* poll_ = nullptr;
    qint64 latestPass_ = -1;
    std::optional<ChartRequest> pendingCharts_;
    QString lastError_;
};

// The worker and its thread: started on creation, ended promptly on destruction (a read in hand
// finishes and reports to nobody).
class HistoryThread : public QObject {
    Q_OBJECT

public:
    HistoryThread(const QString& databasePath, int pollMs, QObject* parent = nullptr,
                  std::function<qint64()> now = {});
    ~HistoryThread() override;

    HistoryWorker* Worker() const { return worker_.Get(); }

private:
    WorkerThread<HistoryWorker> worker_;
};

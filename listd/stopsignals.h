// SIGTERM, SIGINT and SIGHUP as a Qt signal on the event loop, so that the daemon writes its last
// round and closes its database instead of ending on the spot.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

class StopSignals : public QObject {
    Q_OBJECT

public:
    // Catches the three signals while this object lives (one such object at a time).
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

signals:
    void stopRequested(int signalNumber);

private:
    int pipe_[2] = {-1, -1};  // the handler writes the signal's number, the event loop reads it
    std::unique_ptr<QSocketNotifier> notifier_;
};

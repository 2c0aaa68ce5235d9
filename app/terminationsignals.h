// The system's requests to end the program (SIGTERM, as a session manager or shutdown sends it,
// and SIGHUP, when the terminal or the session goes away) as a Qt signal, so that the program can
// save and close as it does on Exit instead of ending on the spot.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Catches SIGTERM and SIGHUP while this object lives (one such object at a time); their
    // default action comes back when it goes. Elsewhere than on Unix it catches nothing.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // One of the signals came; sent on the event loop, never inside the system's handler.
    void terminationRequested(int signalNumber);

private:
    void OnSignalled();

    int pipe_[2] = {-1, -1};  // the handler writes the signal's number, the event loop reads it
    QSocketNotifier* notifier_ = nullptr;
};

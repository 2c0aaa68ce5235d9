// A hostile stand-in for benchmarks: a host that, once queried, buries the asker under small
// datagrams sent from many other loopback addresses.
#pragma once

#include <sys/types.h>
#include <QString>
#include <QtGlobal>

struct FloodOptions {
    QString trigger;          // the queried address (port 19400) that starts the flood
    quint8 secondOctet = 55;  // flood sources: 127.secondOctet.1.1 onwards
    int sources = 100;
    int datagramBytes = 10;
    int maxMs = 3000;            // one flood lasts at most this long ...
    int maxDatagrams = 5000000;  // ... and sends at most this many datagrams
};

class Flooder {
public:
    // Starts the process; returns once its sockets are bound (or not, see ErrorText).
    explicit Flooder(const FloodOptions& options);
    ~Flooder();
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

    bool Running() const { return child_ > 0 && error_.isEmpty(); }
    QString ErrorText() const { return error_; }

private:
    pid_t child_ = -1;
    QString error_;
};

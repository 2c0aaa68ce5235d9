// A fleet of game-server stand-ins for benchmarks: child processes that answer the query on the
// game port of many loopback addresses, each address on a socket of its own, so a game server or
// zerv-emulator elsewhere on port 19400 does not get in the way.
#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

struct FleetOptions {
    quint8 secondOctet = 50;  // the fleet lives in 127.secondOctet.0.0/16
    int count = 0;            // servers, at FleetAddress(secondOctet, 0 .. count - 1)
    QByteArray reply;         // sent back for each query of this game
    // Each query is lost with this probability, and so is each reply: loss per direction.
    double lossRate = 0.0;
    // Also answer the Quake III "getstatus" query, so a general game-query tool can be timed on
    // the same addresses.
    bool answerQuake3 = false;
};

// The address of server `index` (0-based): 127.octet.0.1 onwards, skipping .0 and .255 in the
// last field. At most 254 * 256 servers.
QString FleetAddress(quint8 secondOctet, int index);

class Responder {
public:
    // Starts the fleet and returns once every address is bound (or binding failed, see
    // ErrorText). The processes end with this object, or with the parent.
    explicit Responder(const FleetOptions& options);
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    bool Running() const { return error_.isEmpty() && !children_.empty(); }
    QString ErrorText() const { return error_; }

private:
    void Stop();

    std::vector<pid_t> children_;
    QString error_;
};

// A game-server stand-in for benchmarks: one process that answers the query for every address
// of a loopback range, replying from the address each query was sent to.
#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QtGlobal>

class Responder {
public:
    // Forks a process that answers queries sent to any address of 127.`secondOctet`.0.0/16 on
    // the game port with `reply`. The process ends with this object (or with the parent).
    Responder(quint8 secondOctet, const QByteArray& reply);
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    bool Running() const { return child_ > 0; }

private:
    pid_t child_ = -1;
};

// ServerRecord: one game server as the program keeps it, its address and what it said of itself
// in one reply. A pass's replies, the history's rows and the notifications' servers each hold
// one; the address stays a number until it is shown (IPv4Text, core/ipv4.h, gives its text).
#pragma once

#include <QString>
#include <QtGlobal>

struct ServerRecord {
    quint32 address = 0;  // IPv4, host byte order: the server's identity
    QString name;
    QString mode;
    QString level;
    int players = 0;     // 0..255 as a reply gives them
    int maxPlayers = 0;  // 0..255
};

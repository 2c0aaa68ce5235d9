// The game's server query: the 9-byte datagram sent to every host, the reply's layout, and the
// record parsed from one reply.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "scan/serverrecord.h"

// UDP port on which game servers answer the query.
inline constexpr quint16 kGameServerPort = 19400;
// Longest reply read; a longer datagram is dropped whole, never cut short.
inline constexpr qsizetype kMaxReplySize = 166;

// One server's answer as the program shows it.
struct ServerReply {
    QString Address;   // source IPv4 address, dotted decimal: the server's identity as shown
    quint32 IPv4 = 0;  // the same address as a number (host byte order), set by the scanner
    quint16 Port = 0;  // source UDP port; kept, never used
    QString ServerName;
    QString GameMode;
    QString Level;
    int Players = 0;     // 0..255
    int MaxPlayers = 0;  // 0..255
};

// The record the program keeps of `reply`: its number as the address, and its fields.
ServerRecord RecordOf(const ServerReply& reply);

// The 9 bytes of the query; the same for every host and every scan.
QByteArray BuildQuery();

// True when `datagram` is exactly the query.
bool IsQuery(QByteArrayView datagram);

// Parses one reply. An empty datagram is no reply. Texts are read in the game's code page
// (scan/codepage.h). A datagram shorter than the layout is read with the missing bytes counting
// as NUL (texts end there, counts are zero), so a short but otherwise sensible answer still lists
// its server; no byte past the datagram's end is ever read.
std::optional<ServerReply> ParseReply(QByteArrayView datagram, const QString& address,
                                      quint16 port);

// What a game server puts into its reply; the server emulator builds replies from it.
struct ReplyContent {
    QString ServerName;
    QString GameMode;
    QString Level;
    quint8 Players = 0;
    quint8 MaxPlayers = 0;
};

// A well-formed reply of kMaxReplySize bytes carrying `content`, its texts in the game's code page;
// texts longer than their fields are cut to the field's width. ParseReply gives `content` back
// (texts cut at a NUL).
QByteArray BuildReply(const ReplyContent& content);

// A game's query protocol as the scan engine and the server stand-in use it: the port, the
// query, the longest reply, and how a reply is read and made. Airfix Dogfighter's is the one the
// program speaks; another game would be one more function returning its own GameProtocol.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "scan/query.h"

struct GameProtocol {
    QString name;
    // UDP port on which the game's servers answer.
    quint16 port = 0;
    // The datagram sent to every host.
    QByteArray query;
    // Longest reply read; a longer datagram is dropped whole, never cut short.
    qsizetype maxReplyBytes = 0;
    // Reads one reply from `address`:`port`; nothing when the datagram is no reply.
    std::function<std::optional<ServerReply>(QByteArrayView datagram, const QString& address,
                                             quint16 port)>
        parseReply;
    // A well-formed reply carrying `content`, for stand-in servers.
    std::function<QByteArray(const ReplyContent& content)> buildReply;
};

// Airfix Dogfighter: the 9-byte query on port 19400 and the 166-byte reply of query.h.
GameProtocol AirfixDogfighterProtocol();

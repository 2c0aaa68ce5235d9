/*
 * Bundles the constants and free functions of scan/query.h into one record; the query bytes are
 * built at the call.
 */
#include "scan/gameprotocol.h"

GameProtocol AirfixDogfighterProtocol() {
    GameProtocol protocol;
    protocol.name = QStringLiteral("Airfix Dogfighter");
    protocol.port = kGameServerPort;
    protocol.query = BuildQuery();
    protocol.maxReplyBytes = kMaxReplySize;
    protocol.parseReply = &ParseReply;
    protocol.buildReply = &BuildReply;
    return protocol;
}

/*
 * Holds the byte layout shared by both directions: ParseReply reads the fields at the offsets
 * where BuildReply writes them, so a changed offset or width changes both. Texts pass through the
 * game's code page, and counts are single bytes.
 */
#include "scan/query.h"

#include "scan/codepage.h"

namespace {

// Reply layout: offset and width of each field.
constexpr qsizetype kNameOffset = 61;
constexpr qsizetype kNameWidth = 32;
constexpr qsizetype kModeOffset = 93;
constexpr qsizetype kModeWidth = 32;
constexpr qsizetype kLevelOffset = 125;
constexpr qsizetype kLevelWidth = 29;  // the level is read as 29 bytes; 154..156 are not text
constexpr qsizetype kPlayersOffset = 157;
constexpr qsizetype kMaxPlayersOffset = 161;

const QByteArray& QueryBytes() {
    // The length is given because the text holds NUL bytes; without it the array would end after
    // the first byte.
    static const QByteArray query("\x02\x00\x00\x20\x00\x00\x00\x00\x00", 9);
    return query;
}

// The text of a field: its bytes up to the first NUL, or all of them, in the game's code page.
// Bytes beyond the end of a short datagram count as NUL.
QString TextField(QByteArrayView datagram, qsizetype offset, qsizetype width) {
    // Keeps the length below from going negative. A datagram of 70 bytes has 9 left at offset 61,
    // so the name is read from those 9.
    if (offset >= datagram.size()) {
        return {};
    }
    QByteArrayView field = datagram.sliced(offset, std::min(width, datagram.size() - offset));
    const qsizetype nul = field.indexOf('\0');
    if (nul >= 0) {
        field = field.first(nul);
    }
    return DecodeGameText(field);
}

int ByteField(QByteArrayView datagram, qsizetype offset) {
    // The cast keeps bytes above 127 positive where char is signed: 0xC8 gives 200, not -56.
    return offset < datagram.size() ? static_cast<quint8>(datagram[offset]) : 0;
}

void PutText(QByteArray& reply, qsizetype offset, qsizetype width, const QString& text) {
    const QByteArray bytes = EncodeGameText(text).left(width);
    // Replaces as many bytes as it writes, so the reply keeps its length and the later offsets
    // hold. A text that fills its field has no NUL after it.
    reply.replace(offset, bytes.size(), bytes);
}

}  // namespace

QByteArray BuildQuery() {
    return QueryBytes();
}

bool IsQuery(QByteArrayView datagram) {
    return datagram == QByteArrayView(QueryBytes());
}

std::optional<ServerReply> ParseReply(QByteArrayView datagram, const QString& address,
                                      quint16 port) {
    if (datagram.isEmpty()) {
        return std::nullopt;
    }
    ServerReply reply;
    reply.Address = address;
    reply.Port = port;
    reply.ServerName = TextField(datagram, kNameOffset, kNameWidth);
    reply.GameMode = TextField(datagram, kModeOffset, kModeWidth);
    reply.Level = TextField(datagram, kLevelOffset, kLevelWidth);
    reply.Players = ByteField(datagram, kPlayersOffset);
    reply.MaxPlayers = ByteField(datagram, kMaxPlayersOffset);
    return reply;
}

// The values are given by position, so their order must match the members of ServerRecord.
ServerRecord RecordOf(const ServerReply& reply) {
    return ServerRecord{reply.IPv4,  reply.ServerName, reply.GameMode,
                        reply.Level, reply.Players,    reply.MaxPlayers};
}

QByteArray BuildReply(const ReplyContent& content) {
    QByteArray reply(kMaxReplySize, '\0');
    PutText(reply, kNameOffset, kNameWidth, content.ServerName);
    PutText(reply, kModeOffset, kModeWidth, content.GameMode);
    PutText(reply, kLevelOffset, kLevelWidth, content.Level);
    reply[kPlayersOffset] = static_cast<char>(content.Players);
    reply[kMaxPlayersOffset] = static_cast<char>(content.MaxPlayers);
    return reply;
}

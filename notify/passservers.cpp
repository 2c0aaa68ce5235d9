#include "notify/passservers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "history/historydatabase.h"
#include "history/serverchanges.h"

namespace {

QSqlQuery Run(HistoryConnection& connection, const QString& sql, const QVariant& value) {
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw HistoryError(connection.ErrorMessage(QStringLiteral("cannot read the passes"),
                                                   query.lastError().text()));
    }
    query.addBindValue(value);
    if (!query.exec()) {
        throw HistoryError(connection.ErrorMessage(QStringLiteral("cannot read the passes"),
                                                   query.lastError().text()));
    }
    return query;
}

std::optional<qint64> PassTime(HistoryConnection& connection, qint64 id) {
    QSqlQuery time = Run(connection, QStringLiteral("SELECT time FROM passes WHERE id = ?"), id);
    if (!time.next()) {
        return std::nullopt;
    }
    return time.value(0).toLongLong();
}

// The server's latest sighting before pass `passId`, which saw it as `now` says: when, and with
// how many players.
std::optional<std::pair<qint64, int>> SeenBefore(HistoryConnection& connection, qint64 server,
                                                 qint64 passId, const ServerChange& now) {
    // Unchanged since an earlier pass: the pass before saw it so too.
    if (now.pass < passId) {
        const auto time = PassTime(connection, passId - 1);
        return time ? std::optional(std::pair{*time, now.players}) : std::nullopt;
    }
    auto before = ChangeAt(connection, server, passId - 1);
    if (before && !before->name) {
        // Not seen from pass `before->pass` on: the pass before that one was its last.
        const qint64 gone = before->pass;
        before = ChangeAt(connection, server, gone - 1);
        if (!before || !before->name) {
            return std::nullopt;
        }
        const auto time = PassTime(connection, gone - 1);
        return time ? std::optional(std::pair{*time, before->players}) : std::nullopt;
    }
    if (!before) {
        return std::nullopt;
    }
    const auto time = PassTime(connection, passId - 1);
    return time ? std::optional(std::pair{*time, before->players}) : std::nullopt;
}

}  // namespace

RecordedPass ReadRecordedPass(HistoryConnection& connection, qint64 passId) {
    RecordedPass pass;
    pass.id = passId;
    const auto time = PassTime(connection, passId);
    if (!time) {
        return pass;
    }
    pass.time = *time;
    // A server the pass saw was asked then: only those asked since are looked up, each in the
    // changes' key (server, pass).
    QSqlQuery servers = Run(connection,
                            QStringLiteral("SELECT id, address, favourite FROM servers WHERE "
                                           "asked >= ? ORDER BY address"),
                            pass.time);
    QSqlQuery names(connection.Database());
    names.prepare(QStringLiteral("SELECT name, mode, level FROM names WHERE id = ?"));
    while (servers.next()) {
        const qint64 server = servers.value(0).toLongLong();
        const auto now = ChangeAt(connection, server, passId);
        if (!now || !now->name) {
            continue;
        }
        PassServer seen;
        seen.server.address = static_cast<quint32>(servers.value(1).toLongLong());
        names.bindValue(0, *now->name);
        if (names.exec() && names.next()) {
            seen.server.name = names.value(0).toString();
            seen.server.mode = names.value(1).toString();
            seen.server.level = names.value(2).toString();
        }
        names.finish();
        seen.server.players = now->players;
        seen.server.maxPlayers = now->maxPlayers;
        seen.favourite = servers.value(2).toInt() != 0;
        if (const auto before = SeenBefore(connection, server, passId, *now)) {
            seen.previousSeen = before->first;
            seen.previousPlayers = before->second;
        }
        pass.servers.push_back(std::move(seen));
    }
    return pass;
}

#include "notify/passservers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <map>
#include <optional>

#include "history/historydatabase.h"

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

// Each server a pass saw, with the change in force at that pass (c), the change before it (p) and
// the one before that (q): one statement, each change found through the changes' key (server,
// pass; CROSS JOIN keeps the servers first). Only servers asked since the pass began can have
// been seen by it.
constexpr const char* kServersOfPass =
    "SELECT v.address, v.favourite, c.pass, n.name, n.mode, n.level, c.players, c.max,"
    " p.pass, p.name IS NOT NULL, p.players, q.name IS NOT NULL, q.players"
    " FROM servers v"
    " CROSS JOIN changes c ON c.server = v.id AND c.pass ="
    "  (SELECT max(pass) FROM changes WHERE server = v.id AND pass <= :pass)"
    " JOIN names n ON n.id = c.name"
    " LEFT JOIN changes p ON p.server = v.id AND p.pass ="
    "  (SELECT max(pass) FROM changes WHERE server = v.id AND pass < c.pass)"
    " LEFT JOIN changes q ON q.server = v.id AND q.pass ="
    "  (SELECT max(pass) FROM changes WHERE server = v.id AND pass < p.pass)"
    " WHERE v.asked >= :time ORDER BY v.address";

}  // namespace

RecordedPass ReadRecordedPass(HistoryConnection& connection, qint64 passId) {
    RecordedPass pass;
    pass.id = passId;
    const auto time = PassTime(connection, passId);
    if (!time) {
        return pass;
    }
    pass.time = *time;
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kServersOfPass))) {
        throw HistoryError(connection.ErrorMessage(QStringLiteral("cannot read the passes"),
                                                   query.lastError().text()));
    }
    query.bindValue(QStringLiteral(":pass"), passId);
    query.bindValue(QStringLiteral(":time"), pass.time);
    if (!query.exec()) {
        throw HistoryError(connection.ErrorMessage(QStringLiteral("cannot read the passes"),
                                                   query.lastError().text()));
    }
    // When the passes before this one and before a server's last change began, each read once.
    std::map<qint64, std::optional<qint64>> times;
    const auto timeOf = [&](qint64 id) {
        const auto found = times.find(id);
        return found != times.end() ? found->second
                                    : times.emplace(id, PassTime(connection, id)).first->second;
    };
    while (query.next()) {
        PassServer seen;
        seen.server = ServerRecord{static_cast<quint32>(query.value(0).toLongLong()),
                                   query.value(3).toString(),
                                   query.value(4).toString(),
                                   query.value(5).toString(),
                                   query.value(6).toInt(),
                                   query.value(7).toInt()};
        seen.favourite = query.value(1).toInt() != 0;
        // Its latest sighting before this pass: the pass before, when it was seen there
        // unchanged or with its change before; else the pass before it went, when it was seen
        // there.
        std::optional<qint64> before;
        int players = 0;
        if (query.value(2).toLongLong() < passId) {
            before = timeOf(passId - 1);
            players = seen.server.players;
        } else if (!query.value(8).isNull() && query.value(9).toInt() != 0) {
            before = timeOf(passId - 1);
            players = query.value(10).toInt();
        } else if (!query.value(8).isNull() && query.value(11).toInt() != 0) {
            before = timeOf(query.value(8).toLongLong() - 1);
            players = query.value(12).toInt();
        }
        if (before) {
            seen.previousSeen = *before;
            seen.previousPlayers = players;
        }
        pass.servers.push_back(std::move(seen));
    }
    return pass;
}

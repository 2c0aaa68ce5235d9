#include "notify/passservers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "history/historydatabase.h"

namespace {

// Each server of the pass, with its latest earlier sighting found through the (server, pass)
// index: one short look-up per server.
constexpr const char* kServersOfPass =
    "SELECT sv.address, sv.favourite, n.name, n.mode, n.level, s.players, s.max,"
    " (SELECT p2.time FROM sightings s2 JOIN passes p2 ON p2.id = s2.pass"
    "   WHERE s2.server = s.server AND s2.pass < s.pass ORDER BY s2.pass DESC LIMIT 1),"
    " (SELECT s2.players FROM sightings s2"
    "   WHERE s2.server = s.server AND s2.pass < s.pass ORDER BY s2.pass DESC LIMIT 1)"
    " FROM sightings s JOIN servers sv ON sv.id = s.server JOIN names n ON n.id = s.name"
    " WHERE s.pass = ? ORDER BY sv.address";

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

}  // namespace

RecordedPass ReadRecordedPass(HistoryConnection& connection, qint64 passId) {
    RecordedPass pass;
    pass.id = passId;
    QSqlQuery time =
        Run(connection, QStringLiteral("SELECT time FROM passes WHERE id = ?"), passId);
    if (!time.next()) {
        return pass;
    }
    pass.time = time.value(0).toLongLong();
    QSqlQuery query = Run(connection, QString::fromLatin1(kServersOfPass), passId);
    while (query.next()) {
        PassServer seen;
        seen.server = ServerRecord{static_cast<quint32>(query.value(0).toLongLong()),
                                   query.value(2).toString(),
                                   query.value(3).toString(),
                                   query.value(4).toString(),
                                   query.value(5).toInt(),
                                   query.value(6).toInt()};
        seen.favourite = query.value(1).toInt() != 0;
        if (!query.value(7).isNull()) {
            seen.previousSeen = query.value(7).toLongLong();
            seen.previousPlayers = query.value(8).toInt();
        }
        pass.servers.push_back(std::move(seen));
    }
    return pass;
}

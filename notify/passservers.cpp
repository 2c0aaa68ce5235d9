#include "notify/passservers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <map>
#include <optional>

#include "history/historydatabase.h"

namespace {

std::optional<qint64> PassTime(HistoryConnection& connection, qint64 id) {
    QSqlQuery time = RunQuery(connection, QStringLiteral("SELECT time FROM passes WHERE id = ?"),
                              {id}, QT_TRANSLATE_NOOP("History", "cannot read the passes"));
    if (!time.next()) {
        return std::nullopt;
    }
    return time.value(0).toLongLong();
}

// Each server a pass saw, with the change in force at that pass (c) and, when that change came
// with this pass, the change before it (p) and, when that one says the server was gone, the one
// before that (q): one statement, each change found through the changes' key (server, pass;
// CROSS JOIN keeps the servers first). Only servers asked since the pass began can have been
// seen by it. %1 is the pass of c (the server's latest up to this pass, or this pass itself when
// only changes are read); %2 narrows the servers (ReadPassNews).
constexpr const char* kServersOfPass =
    "SELECT v.address, v.favourite, c.pass, n.name, n.mode, n.level, c.players, c.max,"
    " p.pass, p.name IS NOT NULL, p.players, q.name IS NOT NULL, q.players"
    " FROM servers v"
    " CROSS JOIN changes c ON c.server = v.id AND c.pass = %1"
    " JOIN names n ON n.id = c.name"
    " LEFT JOIN changes p ON c.pass = :pass AND p.server = v.id AND p.pass ="
    "  (SELECT max(pass) FROM changes WHERE server = v.id AND pass < c.pass)"
    " LEFT JOIN changes q ON c.pass = :pass AND p.name IS NULL AND q.server = v.id AND q.pass ="
    "  (SELECT max(pass) FROM changes WHERE server = v.id AND pass < p.pass)"
    " WHERE v.asked >= :time%2 ORDER BY v.address";

// Which of a pass's servers are read.
struct Narrowing {
    bool favouritesOnly = false;
    int leastPlayers = 0;  // a server that is not a favourite needs at least these players
    // A server the pass saw as the pass before saw it is news only when that pass began this
    // long before it or earlier (or there is none): then it counts as back, and its players as
    // new. Else only the servers whose state came with this pass are read.
    qint64 awaySeconds = 0;
};

RecordedPass ReadPass(HistoryConnection& connection, qint64 passId,
                      const std::optional<Narrowing>& narrowing) {
    RecordedPass pass;
    pass.id = passId;
    const auto time = PassTime(connection, passId);
    if (!time) {
        return pass;
    }
    pass.time = *time;
    // When the passes before this one and before a server's last change began, each read once.
    std::map<qint64, std::optional<qint64>> times;
    const auto timeOf = [&](qint64 id) {
        const auto found = times.find(id);
        return found != times.end() ? found->second
                                    : times.emplace(id, PassTime(connection, id)).first->second;
    };
    QString latest = QStringLiteral(
        "(SELECT max(pass) FROM changes WHERE server = v.id AND "
        "pass <= :pass)");
    QString where;
    if (narrowing) {
        where = narrowing->favouritesOnly
                    ? QStringLiteral(" AND v.favourite")
                    : QStringLiteral(" AND (v.favourite OR c.players >= :least)");
        if (const auto before = timeOf(passId - 1);
            before && pass.time - *before < narrowing->awaySeconds) {
            latest = QStringLiteral(":pass");
        }
    }
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kServersOfPass).arg(latest, where))) {
        throw HistoryError(connection.ErrorMessage(QStringLiteral("cannot read the passes"),
                                                   query.lastError().text()));
    }
    query.bindValue(QStringLiteral(":pass"), passId);
    query.bindValue(QStringLiteral(":time"), pass.time);
    if (narrowing && !narrowing->favouritesOnly) {
        query.bindValue(QStringLiteral(":least"), narrowing->leastPlayers);
    }
    if (!query.exec()) {
        throw HistoryError(connection.ErrorMessage(QStringLiteral("cannot read the passes"),
                                                   query.lastError().text()));
    }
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

}  // namespace

RecordedPass ReadRecordedPass(HistoryConnection& connection, qint64 passId) {
    return ReadPass(connection, passId, std::nullopt);
}

RecordedPass ReadPassNews(HistoryConnection& connection, qint64 passId,
                          const NotifySettings& settings) {
    Narrowing narrowing;
    narrowing.favouritesOnly = settings.scope != NotifyScope::All;
    narrowing.leastPlayers = settings.playersThreshold;
    narrowing.awaySeconds = qint64(settings.awayMinutes) * 60;
    return ReadPass(connection, passId, narrowing);
}

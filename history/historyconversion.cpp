/*
 * Rewrites the old `sightings` rows as rows of `changes`, one step per call. The single row of
 * table `conversion` holds the place: the newest pass to convert, the last server done and the
 * last pass whose players were added up. Each step reads it, does the next piece of work and moves
 * it on in the caller's transaction, so a rolled back step is simply repeated. The pass totals
 * come first, then the servers by ascending id, and finally both old tables are dropped.
 */
#include "history/historyconversion.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>

#include "history/historydatabase.h"

namespace {

// A statement of the conversion: its failure says "cannot convert".
QSqlQuery RunConversion(HistoryConnection& connection, const QString& sql,
                        std::initializer_list<QVariant> values = {}) {
    return RunQuery(connection, sql, values, QT_TRANSLATE_NOOP("History", "cannot convert"));
}

}  // namespace

// Walks both ascending lists side by side. With passes 1, 2, 3, 4 and equal sightings at 1, 2 and
// 4, it writes a change at 1, nothing at 2, a nameless one at 3 and the same state again at 4.
std::vector<ServerChange> ChangesOfSightings(const std::vector<qint64>& passIds,
                                             const std::vector<ServerChange>& sightings) {
    std::vector<ServerChange> changes;
    // The latest change written: whether it saw the server is its name.
    ServerChange current;
    auto next = sightings.cbegin();
    for (const qint64 pass : passIds) {
        // Steps over sightings whose pass is not in the list; otherwise the cursor would stay on
        // one and all later passes would count as unseen.
        while (next != sightings.cend() && next->pass < pass) {
            ++next;
        }
        if (next != sightings.cend() && next->pass == pass) {
            // SameState leaves out the ping, so a row keeps the ping of the pass that began the
            // state.
            if (!current.name || !current.SameState(*next)) {
                current = *next;
                changes.push_back(current);
            }
            ++next;
        } else if (current.name) {
            // Clearing the name makes a gap of several passes one row, and passes before the first
            // sighting write none.
            current = ServerChange{pass, std::nullopt, 0, 0, 0};
            changes.push_back(current);
        }
    }
    return changes;
}

HistoryConversion::HistoryConversion(HistoryConnection& connection) : connection_(connection) {}

bool HistoryConversion::Pending() {
    QSqlQuery table =
        RunConversion(connection_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                                  "type = 'table' AND name = 'conversion'"));
    return table.next() && table.value(0).toInt() > 0;
}

// Reads the ids once and reuses them for each server. Later calls ignore their argument, which
// holds because Step updates only the server and the totals in `conversion`, not the boundary.
const std::vector<qint64>& HistoryConversion::PassIdsUpTo(qint64 boundary) {
    if (!passIdsRead_) {
        QSqlQuery ids = RunConversion(
            connection_, QStringLiteral("SELECT id FROM passes WHERE id <= ? ORDER BY id"),
            {boundary});
        while (ids.next()) {
            passIds_.push_back(ids.value(0).toLongLong());
        }
        // A separate flag, since an empty list can be a valid result that need not be read again.
        passIdsRead_ = true;
    }
    return passIds_;
}

bool HistoryConversion::Step() {
    if (!Pending()) {
        return false;
    }
    QSqlQuery where = RunConversion(
        connection_, QStringLiteral("SELECT boundary, server, totals FROM conversion"));
    if (!where.next()) {
        throw HistoryError(connection_.ErrorMessage(
            QCoreApplication::translate("History", "cannot convert"),
            QCoreApplication::translate("History", "its conversion has no place")));
    }
    const qint64 boundary = where.value(0).toLongLong();
    const qint64 doneServer = where.value(1).toLongLong();
    const qint64 totals = where.value(2).toLongLong();
    where.finish();

    // Each pass's players together, which the charts' peaks read.
    if (totals < boundary) {
        // The span counts ids, not rows: with boundary 45000 the steps end at 20000, 40000 and
        // 45000, and gaps in the ids just make a step lighter.
        const qint64 until = std::min(boundary, totals + kPassesPerStep);
        RunConversion(
            connection_,
            QStringLiteral("UPDATE passes SET players = coalesce((SELECT sum(s.players) FROM "
                           "sightings s WHERE s.pass = passes.id), 0) WHERE id > ? AND id <= ?"),
            {totals, until});
        RunConversion(connection_, QStringLiteral("UPDATE conversion SET totals = ?"), {until});
        return true;
    }

    // The next server's sightings up to the boundary, in place of what it has there.
    QSqlQuery next = RunConversion(
        connection_, QStringLiteral("SELECT min(id) FROM servers WHERE id > ?"), {doneServer});
    // min() gives a NULL row once no server is left, so a row alone does not mean there is more to
    // do.
    if (next.next() && !next.value(0).isNull()) {
        const qint64 server = next.value(0).toLongLong();
        next.finish();
        std::vector<ServerChange> sightings;
        QSqlQuery rows =
            RunConversion(connection_,
                          QStringLiteral("SELECT pass, name, players, max, ping FROM sightings "
                                         "WHERE server = ? AND pass <= ? ORDER BY pass"),
                          {server, boundary});
        while (rows.next()) {
            sightings.push_back(ServerChange{rows.value(0).toLongLong(), rows.value(1).toLongLong(),
                                             rows.value(2).toInt(), rows.value(3).toInt(),
                                             rows.value(4).toInt()});
        }
        rows.finish();
        // Removes the latest sighting and the "gone" row after it that the layout update put in,
        // as the full list replaces them and could collide on (server, pass). Rows of passes
        // beyond the boundary stay.
        RunConversion(connection_,
                      QStringLiteral("DELETE FROM changes WHERE server = ? AND pass <= ?"),
                      {server, boundary});
        QSqlQuery insert(connection_.Database());
        insert.prepare(
            QStringLiteral("INSERT INTO changes (server, pass, name, players, max, ping) "
                           "VALUES (?, ?, ?, ?, ?, ?)"));
        for (const ServerChange& change : ChangesOfSightings(PassIdsUpTo(boundary), sightings)) {
            insert.bindValue(0, server);
            insert.bindValue(1, change.pass);
            insert.bindValue(2, change.name ? QVariant(*change.name) : QVariant());
            insert.bindValue(3, change.players);
            insert.bindValue(4, change.maxPlayers);
            insert.bindValue(5, change.ping);
            if (!insert.exec()) {
                throw HistoryError(connection_.ErrorMessage(
                    QCoreApplication::translate("History", "cannot convert"),
                    insert.lastError().text()));
            }
        }
        // Also reached when a server has no sightings, so the next step goes past it.
        RunConversion(connection_, QStringLiteral("UPDATE conversion SET server = ?"), {server});
        return true;
    }
    // SQLite refuses to drop a table while a SELECT on the same connection is unfinished, so the
    // query is reset first.
    next.finish();

    // Everything is over: the old table goes (its pages to the free list, given back in steps).
    RunConversion(connection_, QStringLiteral("DROP TABLE sightings"));
    // Without this table Pending() turns false, so later calls of Step return at once.
    RunConversion(connection_, QStringLiteral("DROP TABLE conversion"));
    return false;
}

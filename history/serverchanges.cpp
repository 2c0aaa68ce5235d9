/*
 * Answers questions about one server from its change rows, where a row holds from its pass until
 * the server's next row. ChangeAt finds the row in force at a pass; SeenRuns and FirstSeen use it
 * for the state a range starts with, then read the rows inside the range. LatestSeen instead
 * starts from the newest row that has a name. A null name means that the server was not seen from
 * that pass on, and this test separates seen from unseen throughout.
 */
#include "history/serverchanges.h"

#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>

#include "history/historydatabase.h"

namespace {

// A change from columns pass, name, players, max, ping.
ServerChange ChangeOf(const QSqlQuery& row) {
    ServerChange change;
    change.pass = row.value(0).toLongLong();
    // A null name must stay an empty optional: toLongLong would turn it into 0, and the callers
    // would take the server for seen.
    if (!row.value(1).isNull()) {
        change.name = row.value(1).toLongLong();
    }
    change.players = row.value(2).toInt();
    change.maxPlayers = row.value(3).toInt();
    change.ping = row.value(4).toInt();
    return change;
}

}  // namespace

std::optional<ServerChange> ChangeAt(HistoryConnection& connection, qint64 server, qint64 at) {
    QSqlQuery row =
        RunQuery(connection,
                 QStringLiteral("SELECT pass, name, players, max, ping FROM changes "
                                "WHERE server = ? AND pass <= ? ORDER BY pass DESC LIMIT 1"),
                 {server, at});
    if (!row.next()) {
        return std::nullopt;
    }
    return ChangeOf(row);
}

std::vector<SeenRun> SeenRuns(HistoryConnection& connection, qint64 server, qint64 firstPass,
                              qint64 lastPass) {
    std::vector<ServerChange> changes;
    if (auto first = ChangeAt(connection, server, firstPass)) {
        // The change in force may be older than the range, so its run is cut to begin at
        // firstPass.
        first->pass = firstPass;
        changes.push_back(*first);
    }
    QSqlQuery rows =
        RunQuery(connection,
                 QStringLiteral("SELECT pass, name, players, max, ping FROM changes WHERE "
                                "server = ? AND pass > ? AND pass <= ? ORDER BY pass"),
                 {server, firstPass, lastPass});
    while (rows.next()) {
        changes.push_back(ChangeOf(rows));
    }
    std::vector<SeenRun> runs;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (!changes[i].name) {
            continue;
        }
        // The next change ends a run even when it is a silence. With changes at 10, 14 (no name)
        // and 18 and lastPass 20, the runs are 10-13 and 18-20.
        const qint64 last = i + 1 < changes.size() ? changes[i + 1].pass - 1 : lastPass;
        runs.push_back(SeenRun{changes[i].pass, last, changes[i]});
    }
    return runs;
}

std::optional<qint64> FirstSeen(HistoryConnection& connection, qint64 server, qint64 firstPass,
                                qint64 lastPass) {
    // ChangeAt looks at firstPass alone, so without this test an empty range could still return
    // firstPass.
    if (firstPass > lastPass) {
        return std::nullopt;
    }
    if (const auto at = ChangeAt(connection, server, firstPass); at && at->name) {
        return firstPass;
    }
    QSqlQuery row =
        RunQuery(connection,
                 QStringLiteral("SELECT pass FROM changes WHERE server = ? AND pass > ? "
                                "AND pass <= ? AND name IS NOT NULL ORDER BY pass LIMIT 1"),
                 {server, firstPass, lastPass});
    if (!row.next()) {
        return std::nullopt;
    }
    return row.value(0).toLongLong();
}

std::optional<SeenRun> LatestSeen(HistoryConnection& connection, qint64 server, qint64 newestPass) {
    QSqlQuery row =
        RunQuery(connection,
                 QStringLiteral("SELECT pass, name, players, max, ping FROM changes WHERE "
                                "server = ? AND name IS NOT NULL ORDER BY pass DESC LIMIT 1"),
                 {server});
    if (!row.next()) {
        return std::nullopt;
    }
    SeenRun run{0, newestPass, ChangeOf(row)};
    run.first = run.change.pass;
    row.finish();
    QSqlQuery after = RunQuery(connection,
                               QStringLiteral("SELECT min(pass) FROM changes WHERE server = ? AND "
                                              "pass > ?"),
                               {server, run.first});
    // min() over no rows still gives one row, holding null; `last` then stays at newestPass.
    if (after.next() && !after.value(0).isNull()) {
        run.last = after.value(0).toLongLong() - 1;
    }
    return run;
}

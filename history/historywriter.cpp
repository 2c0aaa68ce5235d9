#include "history/historywriter.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>
#include <QVariant>
#include <algorithm>

namespace {

constexpr qint64 kSecondsPerHour = 3600;
// The most hours one pruning step takes, however few rows they hold (passes without sightings).
constexpr qint64 kMostHoursPerStep = 24;

// The cache key of a name triple; the separator cannot occur in the texts' own characters as
// they are kept apart by their lengths.
QString NameKey(const ServerRecord& s) {
    return QStringLiteral("%1:%2:%3:").arg(s.name.size()).arg(s.mode.size()).arg(s.level.size()) +
           s.name + s.mode + s.level;
}

// A null QString binds as SQL NULL, which the name columns refuse: an empty text is "".
QString NotNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

qint64 FloorDiv(qint64 value, qint64 divisor) {
    const qint64 q = value / divisor;
    return (value < 0 && q * divisor != value) ? q - 1 : q;
}

QSqlQuery Prepared(HistoryConnection& connection, const QString& sql) {
    QSqlQuery query(connection.Database());
    if (!query.prepare(sql)) {
        throw HistoryError(connection.ErrorMessage(
            QCoreApplication::translate("History", "cannot read"), query.lastError().text()));
    }
    return query;
}

}  // namespace

HistoryWriter::HistoryWriter(const QString& path)
    : connection_(std::make_unique<HistoryConnection>(path)) {
    HistoryConnection& c = *connection_;
    insertPass_ = Prepared(c, QStringLiteral("INSERT INTO passes (time, hosts) VALUES (?, ?)"));
    insertSighting_ =
        Prepared(c, QStringLiteral("INSERT OR REPLACE INTO sightings (pass, server, "
                                   "name, players, max, ping) VALUES (?, ?, ?, ?, ?, ?)"));
    upsertHour_ = Prepared(
        c, QStringLiteral("INSERT INTO hourly (hour, server, passes, players, peak) "
                          "VALUES (?, ?, 1, ?, ?) ON CONFLICT (hour, server) DO UPDATE SET "
                          "passes = passes + 1, players = players + excluded.players, "
                          "peak = max(peak, excluded.peak)"));
    insertServer_ =
        Prepared(c, QStringLiteral("INSERT OR IGNORE INTO servers (address) VALUES (?)"));
    findServer_ = Prepared(c, QStringLiteral("SELECT id FROM servers WHERE address = ?"));
    insertName_ = Prepared(
        c, QStringLiteral("INSERT OR IGNORE INTO names (name, mode, level) VALUES (?, ?, ?)"));
    findName_ = Prepared(
        c, QStringLiteral("SELECT id FROM names WHERE name = ? AND mode = ? AND level = ?"));
    // Only the latest pass that asked a server decides its state: a pass handed over late (by
    // another program) does not undo a newer one.
    markAnswered_ = Prepared(
        c, QStringLiteral(
               "UPDATE servers SET asked = ?, silent = NULL WHERE id IN "
               "(SELECT server FROM sightings WHERE pass = ?) AND coalesce(asked, 0) <= ?"));
    markSilent_ = Prepared(c, QStringLiteral("UPDATE servers SET asked = ?, silent = "
                                             "coalesce(silent, ?) WHERE id = ? AND "
                                             "coalesce(asked, 0) <= ?"));
}

HistoryWriter::~HistoryWriter() {
    // Statements first: the connection may only go once nothing uses it.
    for (QSqlQuery* query :
         {&insertPass_, &insertSighting_, &upsertHour_, &insertServer_, &findServer_, &insertName_,
          &findName_, &markAnswered_, &markSilent_}) {
        *query = QSqlQuery();
    }
}

void HistoryWriter::Fail(const QString& reason) {
    QSqlQuery(connection_->Database()).exec(QStringLiteral("ROLLBACK"));
    // What the cache learnt in the failed transaction may not be in the database.
    serverIds_.clear();
    serverIdsVersion_.reset();
    nameIds_.clear();
    throw HistoryError(
        connection_->ErrorMessage(QCoreApplication::translate("History", "cannot write"), reason));
}

void HistoryWriter::Begin() {
    // Immediate: the write lock is taken (or waited for) at once, so a pass that reads before it
    // writes never finds its snapshot outdated by another writer half-way.
    QSqlQuery begin(connection_->Database());
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        Fail(begin.lastError().text());
    }
}

void HistoryWriter::Commit() {
    QSqlQuery commit(connection_->Database());
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        Fail(commit.lastError().text());
    }
}

qint64 HistoryWriter::Scalar(const QString& sql) {
    QSqlQuery query(connection_->Database());
    if (!query.exec(sql) || !query.next()) {
        Fail(query.lastError().text());
    }
    return query.value(0).toLongLong();
}

void HistoryWriter::LoadServerIds() {
    const qint64 version = Scalar(QStringLiteral("PRAGMA data_version"));
    if (serverIdsVersion_ == version) {
        return;
    }
    serverIds_.clear();
    QSqlQuery all(connection_->Database());
    all.setForwardOnly(true);
    if (!all.exec(QStringLiteral("SELECT address, id FROM servers"))) {
        Fail(all.lastError().text());
    }
    while (all.next()) {
        serverIds_.insert(static_cast<quint32>(all.value(0).toLongLong()),
                          all.value(1).toLongLong());
    }
    serverIdsVersion_ = version;
}

qint64 HistoryWriter::ServerId(quint32 address) {
    if (const auto found = serverIds_.constFind(address); found != serverIds_.cend()) {
        return *found;
    }
    insertServer_.bindValue(0, static_cast<qint64>(address));
    if (!insertServer_.exec()) {
        Fail(insertServer_.lastError().text());
    }
    findServer_.bindValue(0, static_cast<qint64>(address));
    if (!findServer_.exec() || !findServer_.next()) {
        Fail(findServer_.lastError().text());
    }
    const qint64 id = findServer_.value(0).toLongLong();
    findServer_.finish();
    serverIds_.insert(address, id);
    return id;
}

qint64 HistoryWriter::NameId(const ServerRecord& server) {
    const QString key = NameKey(server);
    if (const auto found = nameIds_.constFind(key); found != nameIds_.cend()) {
        return *found;
    }
    for (QSqlQuery* query : {&insertName_, &findName_}) {
        query->bindValue(0, NotNull(server.name));
        query->bindValue(1, NotNull(server.mode));
        query->bindValue(2, NotNull(server.level));
    }
    if (!insertName_.exec()) {
        Fail(insertName_.lastError().text());
    }
    if (!findName_.exec() || !findName_.next()) {
        Fail(findName_.lastError().text());
    }
    const qint64 id = findName_.value(0).toLongLong();
    findName_.finish();
    nameIds_.insert(key, id);
    return id;
}

qint64 HistoryWriter::Record(const PassRecord& pass) {
    Begin();
    LoadServerIds();
    insertPass_.bindValue(0, pass.time);
    insertPass_.bindValue(1, pass.hostsQueried);
    if (!insertPass_.exec()) {
        Fail(insertPass_.lastError().text());
    }
    const qint64 passId = insertPass_.lastInsertId().toLongLong();
    const qint64 hour = FloorDiv(pass.time, kSecondsPerHour);
    // A server counts once a pass, even if handed over twice.
    QSet<quint32> seen;
    seen.reserve(qsizetype(pass.sightings.size()));
    for (const Sighting& sighting : pass.sightings) {
        const ServerRecord& found = sighting.server;
        if (seen.contains(found.address)) {
            continue;
        }
        seen.insert(found.address);
        const qint64 server = ServerId(found.address);
        insertSighting_.bindValue(0, passId);
        insertSighting_.bindValue(1, server);
        insertSighting_.bindValue(2, NameId(found));
        insertSighting_.bindValue(3, found.players);
        insertSighting_.bindValue(4, found.maxPlayers);
        insertSighting_.bindValue(5, sighting.pingMs);
        if (!insertSighting_.exec()) {
            Fail(insertSighting_.lastError().text());
        }
        upsertHour_.bindValue(0, hour);
        upsertHour_.bindValue(1, server);
        upsertHour_.bindValue(2, found.players);
        upsertHour_.bindValue(3, found.players);
        if (!upsertHour_.exec()) {
            Fail(upsertHour_.lastError().text());
        }
    }
    if (!seen.isEmpty()) {
        markAnswered_.bindValue(0, pass.time);
        markAnswered_.bindValue(1, passId);
        markAnswered_.bindValue(2, pass.time);
        if (!markAnswered_.exec()) {
            Fail(markAnswered_.lastError().text());
        }
    }
    // Only servers already known: an address that never answered has no state to keep.
    for (const quint32 address : pass.queried) {
        if (seen.contains(address)) {
            continue;
        }
        const auto known = serverIds_.constFind(address);
        if (known == serverIds_.cend()) {
            continue;
        }
        seen.insert(address);
        markSilent_.bindValue(0, pass.time);
        markSilent_.bindValue(1, pass.time);
        markSilent_.bindValue(2, *known);
        markSilent_.bindValue(3, pass.time);
        if (!markSilent_.exec()) {
            Fail(markSilent_.lastError().text());
        }
    }
    Commit();
    return passId;
}

int HistoryWriter::Prune(qint64 cutoffTime) {
    int passes = 0;
    for (;;) {
        const PruneProgress step = PruneStep(cutoffTime);
        passes += step.passes;
        if (step.done) {
            return passes;
        }
    }
}

PruneProgress HistoryWriter::PruneStep(qint64 cutoffTime, int rowBudget) {
    const qint64 cutoffHour = FloorDiv(cutoffTime, kSecondsPerHour);
    const qint64 budget = std::max(1, rowBudget);
    QSqlDatabase& db = connection_->Database();
    const auto run = [&](const QString& sql, std::initializer_list<QVariant> values) {
        QSqlQuery statement(db);
        statement.setForwardOnly(true);
        if (!statement.prepare(sql)) {
            Fail(statement.lastError().text());
        }
        int i = 0;
        for (const QVariant& value : values) {
            statement.bindValue(i++, value);
        }
        if (!statement.exec()) {
            Fail(statement.lastError().text());
        }
        return statement;
    };
    Begin();
    // The oldest hour that still holds a pass or an hourly figure before the cutoff.
    std::optional<qint64> firstHour;
    QSqlQuery oldest = run(QStringLiteral("SELECT min(time) FROM passes"), {});
    if (oldest.next() && !oldest.value(0).isNull()) {
        const qint64 hour = FloorDiv(oldest.value(0).toLongLong(), kSecondsPerHour);
        if (hour < cutoffHour) {
            firstHour = hour;
        }
    }
    oldest = run(QStringLiteral("SELECT min(hour) FROM hourly"), {});
    if (oldest.next() && !oldest.value(0).isNull()) {
        const qint64 hour = oldest.value(0).toLongLong();
        if (hour < cutoffHour) {
            firstHour = std::min(firstHour.value_or(hour), hour);
        }
    }
    oldest.finish();

    PruneProgress progress;
    if (!firstHour) {
        // Old hours are gone: the servers that no figure names any more, unless favourites.
        QSqlQuery servers =
            run(QStringLiteral("DELETE FROM servers WHERE id IN (SELECT id FROM servers v WHERE "
                               "v.favourite = 0 AND NOT EXISTS (SELECT 1 FROM hourly h WHERE "
                               "h.server = v.id) LIMIT ?)"),
                {budget});
        const int deleted = servers.numRowsAffected();
        servers.finish();
        Commit();
        if (deleted > 0) {
            serverIds_.clear();
            serverIdsVersion_.reset();
        }
        progress.done = deleted < budget;
        return progress;
    }

    // Whole hours from the oldest on, until their rows (hourly figures and the sightings they
    // count) reach the budget.
    const qint64 lastHour = std::min(cutoffHour, *firstHour + kMostHoursPerStep);
    qint64 endHour = lastHour;
    qint64 rows = 0;
    QSqlQuery hours = run(QStringLiteral("SELECT hour, count(*) + sum(passes) FROM hourly WHERE "
                                         "hour >= ? AND hour < ? GROUP BY hour ORDER BY hour"),
                          {*firstHour, lastHour});
    while (hours.next()) {
        rows += hours.value(1).toLongLong();
        if (rows >= budget) {
            endHour = hours.value(0).toLongLong() + 1;
            break;
        }
    }
    hours.finish();
    const qint64 from = *firstHour * kSecondsPerHour;
    const qint64 to = endHour * kSecondsPerHour;
    run(QStringLiteral("DELETE FROM sightings WHERE pass IN "
                       "(SELECT id FROM passes WHERE time >= ? AND time < ?)"),
        {from, to});
    QSqlQuery passes =
        run(QStringLiteral("DELETE FROM passes WHERE time >= ? AND time < ?"), {from, to});
    progress.passes = passes.numRowsAffected();
    passes.finish();
    run(QStringLiteral("DELETE FROM hourly WHERE hour >= ? AND hour < ?"), {*firstHour, endHour});
    Commit();
    return progress;
}

bool HistoryWriter::UsesIncrementalVacuum() {
    return Scalar(QStringLiteral("PRAGMA auto_vacuum")) == 2;
}

void HistoryWriter::SwitchToIncrementalVacuum() {
    QSqlQuery query(connection_->Database());
    if (!query.exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL")) ||
        !query.exec(QStringLiteral("VACUUM"))) {
        throw HistoryError(connection_->ErrorMessage(
            QCoreApplication::translate("History", "cannot write"), query.lastError().text()));
    }
}

bool HistoryWriter::ReclaimFreePages(int pages) {
    if (!UsesIncrementalVacuum()) {
        return false;
    }
    const qint64 free = Scalar(QStringLiteral("PRAGMA freelist_count"));
    if (free == 0) {
        return false;
    }
    const qint64 count = std::min<qint64>(free, std::max(1, pages));
    Begin();
    QSqlQuery vacuum(connection_->Database());
    if (!vacuum.prepare(QStringLiteral("PRAGMA incremental_vacuum(1)"))) {
        Fail(vacuum.lastError().text());
    }
    // One page a run: the driver takes one step of a statement that returns no rows, and the
    // pragma gives back one page a step.
    for (qint64 i = 0; i < count; ++i) {
        if (!vacuum.exec()) {
            Fail(vacuum.lastError().text());
        }
    }
    vacuum.finish();
    Commit();
    return free > count;
}

void HistoryWriter::DropUnusedNames() {
    QSqlQuery query(connection_->Database());
    if (!query.exec(QStringLiteral(
            "DELETE FROM names WHERE id NOT IN (SELECT DISTINCT name FROM sightings)"))) {
        Fail(query.lastError().text());
    }
    nameIds_.clear();
}

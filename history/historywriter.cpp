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
    insertPass_ =
        Prepared(c, QStringLiteral("INSERT INTO passes (time, hosts, players) VALUES (?, ?, ?)"));
    insertChange_ =
        Prepared(c, QStringLiteral("INSERT OR REPLACE INTO changes (server, pass, name, players, "
                                   "max, ping) VALUES (?, ?, ?, ?, ?, ?)"));
    // The servers of a pass go to the hourly figures and their state in one statement each, as
    // a JSON array of [server id, players, ping]: one step of the database per pass, not three
    // per server.
    upsertHour_ = Prepared(
        c, QStringLiteral("INSERT INTO hourly (hour, server, passes, players, peak) "
                          "SELECT ?, json_extract(value, '$[0]'), 1, json_extract(value, '$[1]'), "
                          "json_extract(value, '$[1]') FROM json_each(?) WHERE true "
                          "ON CONFLICT (hour, server) DO UPDATE SET "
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
    markAnswered_ =
        Prepared(c, QStringLiteral("UPDATE servers SET asked = ?, silent = NULL, ping = "
                                   "json_extract(seen.value, '$[2]') FROM json_each(?) AS seen "
                                   "WHERE servers.id = json_extract(seen.value, '$[0]') AND "
                                   "coalesce(servers.asked, 0) <= ?"));
    markSilent_ = Prepared(c, QStringLiteral("UPDATE servers SET asked = ?, silent = "
                                             "coalesce(silent, ?) WHERE id = ? AND "
                                             "coalesce(asked, 0) <= ?"));
}

HistoryWriter::~HistoryWriter() {
    conversion_.reset();
    // Statements first: the connection may only go once nothing uses it.
    for (QSqlQuery* query :
         {&insertPass_, &insertChange_, &upsertHour_, &insertServer_, &findServer_, &insertName_,
          &findName_, &markAnswered_, &markSilent_}) {
        *query = QSqlQuery();
    }
}

void HistoryWriter::ForgetServers() {
    serverIds_.clear();
    seenLast_.clear();
    serversVersion_.reset();
}

void HistoryWriter::Rollback() {
    QSqlQuery(connection_->Database()).exec(QStringLiteral("ROLLBACK"));
    // What the cache learnt in the failed transaction may not be in the database.
    ForgetServers();
    nameIds_.clear();
}

void HistoryWriter::Fail(const QString& reason) {
    Rollback();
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

void HistoryWriter::LoadServers() {
    const qint64 version = Scalar(QStringLiteral("PRAGMA data_version"));
    if (serversVersion_ == version) {
        return;
    }
    ForgetServers();
    QSqlQuery all(connection_->Database());
    all.setForwardOnly(true);
    if (!all.exec(QStringLiteral("SELECT address, id FROM servers"))) {
        Fail(all.lastError().text());
    }
    while (all.next()) {
        serverIds_.insert(static_cast<quint32>(all.value(0).toLongLong()),
                          all.value(1).toLongLong());
    }
    // Each server's latest change, found through the changes' key (server, pass): servers first
    // (CROSS JOIN keeps that order), or every change would be read.
    QSqlQuery seen(connection_->Database());
    seen.setForwardOnly(true);
    if (!seen.exec(QStringLiteral(
            "SELECT c.server, c.pass, c.name, c.players, c.max, c.ping FROM servers v "
            "CROSS JOIN changes c ON c.server = v.id AND c.pass = "
            "(SELECT max(pass) FROM changes WHERE server = v.id) WHERE c.name IS NOT NULL"))) {
        Fail(seen.lastError().text());
    }
    while (seen.next()) {
        seenLast_.insert(
            seen.value(0).toLongLong(),
            ServerChange{seen.value(1).toLongLong(), seen.value(2).toLongLong(),
                         seen.value(3).toInt(), seen.value(4).toInt(), seen.value(5).toInt()});
    }
    serversVersion_ = version;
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

void HistoryWriter::WriteChange(qint64 server, const ServerChange& change) {
    insertChange_.bindValue(0, server);
    insertChange_.bindValue(1, change.pass);
    insertChange_.bindValue(2, change.name ? QVariant(*change.name) : QVariant());
    insertChange_.bindValue(3, change.players);
    insertChange_.bindValue(4, change.maxPlayers);
    insertChange_.bindValue(5, change.ping);
    if (!insertChange_.exec()) {
        Fail(insertChange_.lastError().text());
    }
}

qint64 HistoryWriter::Record(const PassRecord& pass) {
    Begin();
    LoadServers();
    // A server counts once a pass, even if handed over twice.
    QSet<quint32> addresses;
    addresses.reserve(qsizetype(pass.sightings.size()));
    std::vector<const Sighting*> sightings;
    sightings.reserve(pass.sightings.size());
    qint64 players = 0;
    for (const Sighting& sighting : pass.sightings) {
        if (addresses.contains(sighting.server.address)) {
            continue;
        }
        addresses.insert(sighting.server.address);
        sightings.push_back(&sighting);
        players += sighting.server.players;
    }
    insertPass_.bindValue(0, pass.time);
    insertPass_.bindValue(1, pass.hostsQueried);
    insertPass_.bindValue(2, players);
    if (!insertPass_.exec()) {
        Fail(insertPass_.lastError().text());
    }
    const qint64 passId = insertPass_.lastInsertId().toLongLong();
    const qint64 hour = FloorDiv(pass.time, kSecondsPerHour);
    QSet<qint64> seen;
    seen.reserve(qsizetype(sightings.size()));
    QByteArray servers = "[";
    for (const Sighting* sighting : sightings) {
        const ServerRecord& found = sighting->server;
        const qint64 server = ServerId(found.address);
        seen.insert(server);
        const ServerChange now{passId, NameId(found), found.players, found.maxPlayers,
                               sighting->pingMs};
        const auto last = seenLast_.find(server);
        if (last == seenLast_.end() || !last->SameState(now)) {
            WriteChange(server, now);
            seenLast_.insert(server, now);
        }
        if (servers.size() > 1) {
            servers += ',';
        }
        servers += '[' + QByteArray::number(server) + ',' + QByteArray::number(found.players) +
                   ',' + QByteArray::number(sighting->pingMs) + ']';
    }
    servers += ']';
    if (!sightings.empty()) {
        const QString list = QString::fromLatin1(servers);
        upsertHour_.bindValue(0, hour);
        upsertHour_.bindValue(1, list);
        if (!upsertHour_.exec()) {
            Fail(upsertHour_.lastError().text());
        }
        markAnswered_.bindValue(0, pass.time);
        markAnswered_.bindValue(1, list);
        markAnswered_.bindValue(2, pass.time);
        if (!markAnswered_.exec()) {
            Fail(markAnswered_.lastError().text());
        }
    }
    // The servers the pass before saw and this one did not, whether it asked them or not.
    for (auto last = seenLast_.begin(); last != seenLast_.end();) {
        if (seen.contains(last.key())) {
            ++last;
            continue;
        }
        WriteChange(last.key(), ServerChange{passId, std::nullopt, 0, 0, 0});
        last = seenLast_.erase(last);
    }
    // Only servers already known: an address that never answered has no state to keep.
    QSet<quint32> silent;
    for (const quint32 address : pass.queried) {
        if (addresses.contains(address) || silent.contains(address)) {
            continue;
        }
        const auto known = serverIds_.constFind(address);
        if (known == serverIds_.cend()) {
            continue;
        }
        silent.insert(address);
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

bool HistoryWriter::ConversionPending() {
    if (!conversion_) {
        conversion_.emplace(*connection_);
    }
    return conversion_->Pending();
}

bool HistoryWriter::ConvertStep() {
    if (!conversion_) {
        conversion_.emplace(*connection_);
    }
    Begin();
    bool more = false;
    try {
        more = conversion_->Step();
    } catch (const HistoryError&) {
        conversion_.reset();
        Rollback();
        throw;
    }
    Commit();
    // The changes up to the boundary were written anew.
    ForgetServers();
    return more;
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
        // Old hours are gone: each server's changes before the first pass kept, a few servers a
        // step; then the servers that no figure names any more, unless favourites.
        if (FoldStep(budget)) {
            Commit();
            return progress;
        }
        std::vector<qint64> unused;
        QSqlQuery servers =
            run(QStringLiteral("SELECT id FROM servers v WHERE v.favourite = 0 AND NOT EXISTS "
                               "(SELECT 1 FROM hourly h WHERE h.server = v.id) LIMIT ?"),
                {budget});
        while (servers.next()) {
            unused.push_back(servers.value(0).toLongLong());
        }
        servers.finish();
        for (const qint64 id : unused) {
            run(QStringLiteral("DELETE FROM changes WHERE server = ?"), {id});
            run(QStringLiteral("DELETE FROM servers WHERE id = ?"), {id});
        }
        Commit();
        if (!unused.empty()) {
            ForgetServers();
        }
        progress.done = qint64(unused.size()) < budget;
        if (progress.done) {
            foldedServer_ = 0;
        }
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
    QSqlQuery passes =
        run(QStringLiteral("DELETE FROM passes WHERE time >= ? AND time < ?"), {from, to});
    progress.passes = passes.numRowsAffected();
    passes.finish();
    run(QStringLiteral("DELETE FROM hourly WHERE hour >= ? AND hour < ?"), {*firstHour, endHour});
    Commit();
    foldedServer_ = 0;
    return progress;
}

bool HistoryWriter::FoldStep(qint64 rowBudget) {
    QSqlDatabase& db = connection_->Database();
    QSqlQuery first(db);
    if (!first.exec(QStringLiteral("SELECT min(id) FROM passes")) || !first.next()) {
        Fail(first.lastError().text());
    }
    if (first.value(0).isNull()) {
        // No pass is left: nor is any change.
        first.finish();
        QSqlQuery all(db);
        if (!all.exec(QStringLiteral("DELETE FROM changes"))) {
            Fail(all.lastError().text());
        }
        if (all.numRowsAffected() > 0) {
            ForgetServers();
        }
        return false;
    }
    const qint64 firstPass = first.value(0).toLongLong();
    first.finish();
    constexpr qint64 kServersPerStep = 1000;
    QSqlQuery next(db);
    next.prepare(QStringLiteral("SELECT id FROM servers WHERE id > ? ORDER BY id LIMIT ?"));
    next.bindValue(0, foldedServer_);
    next.bindValue(1, kServersPerStep);
    if (!next.exec()) {
        Fail(next.lastError().text());
    }
    std::vector<qint64> ids;
    while (next.next()) {
        ids.push_back(next.value(0).toLongLong());
    }
    next.finish();
    QSqlQuery before(db), keep(db), drop(db);
    before.prepare(
        QStringLiteral("SELECT name, players, max, ping FROM changes WHERE server = ? AND "
                       "pass < ? ORDER BY pass DESC LIMIT 1"));
    keep.prepare(
        QStringLiteral("INSERT OR IGNORE INTO changes (server, pass, name, players, max, ping) "
                       "VALUES (?, ?, ?, ?, ?, ?)"));
    // The oldest first: the latest change before the first pass stays until the last of them.
    drop.prepare(
        QStringLiteral("DELETE FROM changes WHERE server = ? AND pass IN (SELECT pass FROM "
                       "changes WHERE server = ? AND pass < ? ORDER BY pass LIMIT ?)"));
    qint64 left = std::max<qint64>(1, rowBudget);
    for (const qint64 id : ids) {
        before.bindValue(0, id);
        before.bindValue(1, firstPass);
        if (!before.exec()) {
            Fail(before.lastError().text());
        }
        if (!before.next()) {
            foldedServer_ = id;
            continue;
        }
        // Seen at the first pass kept by a change before it: the change moves onto that pass,
        // unless the server changed there.
        if (!before.value(0).isNull()) {
            keep.bindValue(0, id);
            keep.bindValue(1, firstPass);
            for (int i = 0; i < 4; ++i) {
                keep.bindValue(2 + i, before.value(i));
            }
            if (!keep.exec()) {
                Fail(keep.lastError().text());
            }
        }
        before.finish();
        drop.bindValue(0, id);
        drop.bindValue(1, id);
        drop.bindValue(2, firstPass);
        drop.bindValue(3, left);
        if (!drop.exec()) {
            Fail(drop.lastError().text());
        }
        const qint64 dropped = drop.numRowsAffected();
        left -= dropped;
        if (left <= 0) {
            // This server may have more: the next step begins with it again.
            break;
        }
        foldedServer_ = id;
    }
    return !ids.empty();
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
    if (!query.exec(
            QStringLiteral("DELETE FROM names WHERE id NOT IN (SELECT DISTINCT name FROM changes "
                           "WHERE name IS NOT NULL)"))) {
        Fail(query.lastError().text());
    }
    nameIds_.clear();
}

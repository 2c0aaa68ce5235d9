#include "history/historywriter.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <array>
#include <charconv>

#include "history/dailyfigures.h"

namespace {

constexpr qint64 kSecondsPerHour = 3600;
// The most hours one pruning step takes, however few rows they hold (passes without sightings).
constexpr qint64 kMostHoursPerStep = 24;

// The cache key of a name triple; the separator cannot occur in the texts' own characters as
// they are kept apart by their lengths.
QString NameKey(const ServerRecord& s) {
    QString key;
    key.reserve(s.name.size() + s.mode.size() + s.level.size() + 24);
    for (const QString* text : {&s.name, &s.mode, &s.level}) {
        key += QString::number(text->size());
        key += u':';
    }
    key += s.name;
    key += s.mode;
    key += s.level;
    return key;
}

// Appends `value` to the JSON text `json`.
void AppendNumber(QByteArray& json, qint64 value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    json.append(digits.data(), end - digits.data());
}

// Appends `text` to the JSON text `json` as a JSON string: quotes and backslashes escaped,
// control characters as \u00XX, everything else as UTF-8.
void AppendJsonText(QByteArray& json, const QString& text) {
    constexpr char kHex[] = "0123456789abcdef";
    json += '"';
    for (const char byte : text.toUtf8()) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += byte;
        } else if (code < 0x20) {
            json += "\\u00";
            json += kHex[code >> 4];
            json += kHex[code & 0xf];
        } else {
            json += byte;
        }
    }
    json += '"';
}

qint64 FloorDiv(qint64 value, qint64 divisor) {
    const qint64 q = value / divisor;
    return (value < 0 && q * divisor != value) ? q - 1 : q;
}

QSqlQuery Prepared(HistoryConnection& connection, const QString& sql) {
    QSqlQuery query(connection.Database());
    // Rows are read once, in order: none is kept after it is read.
    query.setForwardOnly(true);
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
    // A pass's new servers, new names and changes go in one statement each, as JSON arrays:
    // a pass of 50 000 new servers takes a few statements, not five per server.
    insertChanges_ = Prepared(
        c, QStringLiteral("INSERT OR REPLACE INTO changes (server, pass, name, players, max, ping) "
                          "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), "
                          "json_extract(value, '$[2]'), json_extract(value, '$[3]'), "
                          "json_extract(value, '$[4]'), json_extract(value, '$[5]') "
                          "FROM json_each(?)"));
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
    // The same to the day's figures, and the pass to its day's.
    upsertDay_ = Prepared(
        c, QStringLiteral("INSERT INTO daily (day, server, passes, players, peak) "
                          "SELECT ?, json_extract(value, '$[0]'), 1, json_extract(value, '$[1]'), "
                          "json_extract(value, '$[1]') FROM json_each(?) WHERE true "
                          "ON CONFLICT (day, server) DO UPDATE SET "
                          "passes = passes + 1, players = players + excluded.players, "
                          "peak = max(peak, excluded.peak)"));
    upsertPassDay_ =
        Prepared(c, QStringLiteral("INSERT INTO days (day, passes, peak) VALUES (?, 1, ?) "
                                   "ON CONFLICT (day) DO UPDATE SET passes = passes + 1, "
                                   "peak = max(peak, excluded.peak)"));
    insertServers_ = Prepared(
        c, QStringLiteral("INSERT OR IGNORE INTO servers (address) SELECT value FROM json_each(?) "
                          "WHERE true RETURNING address, id"));
    findServers_ = Prepared(c, QStringLiteral("SELECT address, id FROM servers WHERE address IN "
                                              "(SELECT value FROM json_each(?))"));
    insertNames_ =
        Prepared(c, QStringLiteral("INSERT OR IGNORE INTO names (name, mode, level) SELECT "
                                   "json_extract(value, '$[0]'), json_extract(value, '$[1]'), "
                                   "json_extract(value, '$[2]') FROM json_each(?) WHERE true "
                                   "RETURNING id, name, mode, level"));
    // Each new name's place in the array with its id, found through the names' key.
    findNames_ = Prepared(
        c, QStringLiteral("SELECT j.key, n.id FROM json_each(?) AS j CROSS JOIN names n ON "
                          "n.name = json_extract(j.value, '$[0]') AND "
                          "n.mode = json_extract(j.value, '$[1]') AND "
                          "n.level = json_extract(j.value, '$[2]')"));
    // Only the latest pass that asked a server decides its state: a pass handed over late (by
    // another program) does not undo a newer one.
    markAnswered_ =
        Prepared(c, QStringLiteral("UPDATE servers SET asked = ?, silent = NULL, ping = "
                                   "json_extract(seen.value, '$[2]') FROM json_each(?) AS seen "
                                   "WHERE servers.id = json_extract(seen.value, '$[0]') AND "
                                   "coalesce(servers.asked, 0) <= ?"));
    markSilent_ = Prepared(c, QStringLiteral("UPDATE servers SET asked = ?, silent = "
                                             "coalesce(silent, ?) WHERE id IN (SELECT value FROM "
                                             "json_each(?)) AND coalesce(asked, 0) <= ?"));
}

HistoryWriter::~HistoryWriter() {
    conversion_.reset();
    // Statements first: the connection may only go once nothing uses it.
    for (QSqlQuery* query : {&insertPass_, &insertChanges_, &upsertHour_, &upsertDay_,
                             &upsertPassDay_, &insertServers_, &findServers_, &insertNames_,
                             &findNames_, &markAnswered_, &markSilent_}) {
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

void HistoryWriter::Run(QSqlQuery& query, const QByteArray& json) {
    query.bindValue(0, QString::fromUtf8(json));
    if (!query.exec()) {
        Fail(query.lastError().text());
    }
}

void HistoryWriter::AddServers(const std::vector<const Sighting*>& sightings) {
    std::vector<quint32> added;
    for (const Sighting* sighting : sightings) {
        if (!serverIds_.contains(sighting->server.address)) {
            added.push_back(sighting->server.address);
        }
    }
    if (added.empty()) {
        return;
    }
    const auto listOf = [](const std::vector<quint32>& addresses) {
        QByteArray json = "[";
        for (const quint32 address : addresses) {
            if (json.size() > 1) {
                json += ',';
            }
            AppendNumber(json, address);
        }
        return json + ']';
    };
    // The new servers come back with their ids; one another program added meanwhile is left out
    // by the insert and found through the addresses' key.
    for (QSqlQuery* query : {&insertServers_, &findServers_}) {
        Run(*query, listOf(added));
        while (query->next()) {
            serverIds_.insert(static_cast<quint32>(query->value(0).toLongLong()),
                              query->value(1).toLongLong());
        }
        query->finish();
        std::erase_if(added, [this](quint32 address) { return serverIds_.contains(address); });
        if (added.empty()) {
            return;
        }
    }
    Fail(QStringLiteral("a server written was not found again"));
}

void HistoryWriter::AddNames(const std::vector<const Sighting*>& sightings,
                             const std::vector<QString>& keys) {
    // Each name not known yet, once: its key and its texts as a JSON array.
    std::vector<std::pair<QString, QByteArray>> added;
    QSet<QString> asked;
    for (std::size_t i = 0; i < sightings.size(); ++i) {
        if (nameIds_.contains(keys[i]) || asked.contains(keys[i])) {
            continue;
        }
        asked.insert(keys[i]);
        const ServerRecord& server = sightings[i]->server;
        QByteArray texts = "[";
        AppendJsonText(texts, server.name);
        texts += ',';
        AppendJsonText(texts, server.mode);
        texts += ',';
        AppendJsonText(texts, server.level);
        added.emplace_back(keys[i], texts + ']');
    }
    if (added.empty()) {
        return;
    }
    const auto listOf = [&added] {
        QByteArray json = "[";
        for (const auto& [key, texts] : added) {
            if (json.size() > 1) {
                json += ',';
            }
            json += texts;
        }
        return json + ']';
    };
    // The new names come back with their ids and texts.
    Run(insertNames_, listOf());
    while (insertNames_.next()) {
        ServerRecord texts;
        texts.name = insertNames_.value(1).toString();
        texts.mode = insertNames_.value(2).toString();
        texts.level = insertNames_.value(3).toString();
        nameIds_.insert(NameKey(texts), insertNames_.value(0).toLongLong());
    }
    insertNames_.finish();
    // The others (another program added them meanwhile) by the names' key, by their place in
    // the array.
    std::erase_if(added, [this](const auto& name) { return nameIds_.contains(name.first); });
    if (added.empty()) {
        return;
    }
    Run(findNames_, listOf());
    while (findNames_.next()) {
        const qint64 index = findNames_.value(0).toLongLong();
        if (index >= 0 && index < qint64(added.size())) {
            nameIds_.insert(added[std::size_t(index)].first, findNames_.value(1).toLongLong());
        }
    }
    findNames_.finish();
    for (const auto& [key, texts] : added) {
        if (!nameIds_.contains(key)) {
            Fail(QStringLiteral("a name written was not found again"));
        }
    }
}

void HistoryWriter::AppendChange(QByteArray& changes, qint64 server, const ServerChange& change) {
    changes += changes.size() > 1 ? ",[" : "[";
    AppendNumber(changes, server);
    changes += ',';
    AppendNumber(changes, change.pass);
    changes += ',';
    if (change.name) {
        AppendNumber(changes, *change.name);
    } else {
        changes += "null";
    }
    for (const int value : {change.players, change.maxPlayers, change.ping}) {
        changes += ',';
        AppendNumber(changes, value);
    }
    changes += ']';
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
    const qint64 day = FloorDiv(pass.time, kSecondsPerDay);
    upsertPassDay_.bindValue(0, day);
    upsertPassDay_.bindValue(1, players);
    if (!upsertPassDay_.exec()) {
        Fail(upsertPassDay_.lastError().text());
    }
    std::vector<QString> nameKeys;
    nameKeys.reserve(sightings.size());
    for (const Sighting* sighting : sightings) {
        nameKeys.push_back(NameKey(sighting->server));
    }
    AddServers(sightings);
    AddNames(sightings, nameKeys);
    QSet<qint64> seen;
    seen.reserve(qsizetype(sightings.size()));
    QByteArray servers = "[";
    QByteArray changes = "[";
    for (std::size_t i = 0; i < sightings.size(); ++i) {
        const ServerRecord& found = sightings[i]->server;
        const qint64 server = serverIds_.value(found.address);
        seen.insert(server);
        const ServerChange now{passId, nameIds_.value(nameKeys[i]), found.players, found.maxPlayers,
                               sightings[i]->pingMs};
        const auto last = seenLast_.find(server);
        if (last == seenLast_.end() || !last->SameState(now)) {
            AppendChange(changes, server, now);
            seenLast_.insert(server, now);
        }
        servers += servers.size() > 1 ? ",[" : "[";
        AppendNumber(servers, server);
        servers += ',';
        AppendNumber(servers, found.players);
        servers += ',';
        AppendNumber(servers, sightings[i]->pingMs);
        servers += ']';
    }
    servers += ']';
    if (!sightings.empty()) {
        const QString list = QString::fromLatin1(servers);
        upsertHour_.bindValue(0, hour);
        upsertHour_.bindValue(1, list);
        if (!upsertHour_.exec()) {
            Fail(upsertHour_.lastError().text());
        }
        upsertDay_.bindValue(0, day);
        upsertDay_.bindValue(1, list);
        if (!upsertDay_.exec()) {
            Fail(upsertDay_.lastError().text());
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
        AppendChange(changes, last.key(), ServerChange{passId, std::nullopt, 0, 0, 0});
        last = seenLast_.erase(last);
    }
    if (changes.size() > 1) {
        Run(insertChanges_, changes + ']');
    }
    // Only servers already known: an address that never answered has no state to keep.
    QSet<quint32> silent;
    QByteArray silentIds = "[";
    for (const quint32 address : pass.queried) {
        if (addresses.contains(address) || silent.contains(address)) {
            continue;
        }
        const auto known = serverIds_.constFind(address);
        if (known == serverIds_.cend()) {
            continue;
        }
        silent.insert(address);
        if (silentIds.size() > 1) {
            silentIds += ',';
        }
        AppendNumber(silentIds, *known);
    }
    if (!silent.isEmpty()) {
        markSilent_.bindValue(0, pass.time);
        markSilent_.bindValue(1, pass.time);
        markSilent_.bindValue(2, QString::fromLatin1(silentIds + ']'));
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
    return conversion_->Pending() || DailyFiguresPending(*connection_);
}

bool HistoryWriter::ConvertStep() {
    if (!conversion_) {
        conversion_.emplace(*connection_);
    }
    Begin();
    bool more = false;
    bool converted = false;
    try {
        // The sightings first: the days' figures add up the passes' players they give.
        converted = conversion_->Pending();
        more = converted ? conversion_->Step() || DailyFiguresPending(*connection_)
                         : FillDailyFiguresStep(*connection_);
    } catch (const HistoryError&) {
        conversion_.reset();
        Rollback();
        throw;
    }
    Commit();
    if (converted) {
        // The changes up to the boundary were written anew.
        ForgetServers();
    }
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
    try {
        TrimDailyFigures(*connection_, endHour);
    } catch (const HistoryError&) {
        Rollback();
        throw;
    }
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

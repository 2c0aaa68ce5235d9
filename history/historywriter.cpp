#include "history/historywriter.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>
#include <QVariant>

namespace {

constexpr qint64 kSecondsPerHour = 3600;

// The cache key of a name triple; the separator cannot occur in the texts' own characters as
// they are kept apart by their lengths.
QString NameKey(const Sighting& s) {
    return QStringLiteral("%1:%2:%3:").arg(s.name.size()).arg(s.mode.size()).arg(s.level.size()) +
           s.name + s.mode + s.level;
}

// A null QString binds as SQL NULL, which the name columns refuse: an empty text is "".
QString NotNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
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
}

HistoryWriter::~HistoryWriter() {
    // Statements first: the connection may only go once nothing uses it.
    for (QSqlQuery* query : {&insertPass_, &insertSighting_, &upsertHour_, &insertServer_,
                             &findServer_, &insertName_, &findName_}) {
        *query = QSqlQuery();
    }
}

void HistoryWriter::Fail(const QString& reason) {
    connection_->Database().rollback();
    // What the cache learnt in the failed transaction may not be in the database.
    serverIds_.clear();
    nameIds_.clear();
    throw HistoryError(
        connection_->ErrorMessage(QCoreApplication::translate("History", "cannot write"), reason));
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

qint64 HistoryWriter::NameId(const Sighting& sighting) {
    const QString key = NameKey(sighting);
    if (const auto found = nameIds_.constFind(key); found != nameIds_.cend()) {
        return *found;
    }
    for (QSqlQuery* query : {&insertName_, &findName_}) {
        query->bindValue(0, NotNull(sighting.name));
        query->bindValue(1, NotNull(sighting.mode));
        query->bindValue(2, NotNull(sighting.level));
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
    QSqlDatabase& db = connection_->Database();
    if (!db.transaction()) {
        Fail(db.lastError().text());
    }
    insertPass_.bindValue(0, pass.time);
    insertPass_.bindValue(1, pass.hostsQueried);
    if (!insertPass_.exec()) {
        Fail(insertPass_.lastError().text());
    }
    const qint64 passId = insertPass_.lastInsertId().toLongLong();
    const qint64 hour = pass.time / kSecondsPerHour;
    // A server counts once a pass, even if handed over twice.
    QSet<quint32> seen;
    seen.reserve(qsizetype(pass.sightings.size()));
    for (const Sighting& sighting : pass.sightings) {
        if (seen.contains(sighting.address)) {
            continue;
        }
        seen.insert(sighting.address);
        const qint64 server = ServerId(sighting.address);
        insertSighting_.bindValue(0, passId);
        insertSighting_.bindValue(1, server);
        insertSighting_.bindValue(2, NameId(sighting));
        insertSighting_.bindValue(3, sighting.players);
        insertSighting_.bindValue(4, sighting.maxPlayers);
        insertSighting_.bindValue(5, sighting.pingMs);
        if (!insertSighting_.exec()) {
            Fail(insertSighting_.lastError().text());
        }
        upsertHour_.bindValue(0, hour);
        upsertHour_.bindValue(1, server);
        upsertHour_.bindValue(2, sighting.players);
        upsertHour_.bindValue(3, sighting.players);
        if (!upsertHour_.exec()) {
            Fail(upsertHour_.lastError().text());
        }
    }
    if (!db.commit()) {
        Fail(db.lastError().text());
    }
    return passId;
}

int HistoryWriter::Prune(qint64 cutoffTime) {
    const qint64 hour = cutoffTime / kSecondsPerHour;
    QSqlDatabase& db = connection_->Database();
    if (!db.transaction()) {
        Fail(db.lastError().text());
    }
    int passes = 0;
    const auto run = [&](const char* sql, const qint64 value) {
        QSqlQuery statement(db);
        if (!statement.prepare(QString::fromLatin1(sql))) {
            Fail(statement.lastError().text());
        }
        statement.bindValue(0, value);
        if (!statement.exec()) {
            Fail(statement.lastError().text());
        }
        return statement.numRowsAffected();
    };
    const qint64 cutoff = hour * kSecondsPerHour;
    run("DELETE FROM sightings WHERE pass IN (SELECT id FROM passes WHERE time < ?)", cutoff);
    passes = run("DELETE FROM passes WHERE time < ?", cutoff);
    run("DELETE FROM hourly WHERE hour < ?", hour);
    run("DELETE FROM servers WHERE favourite = 0 AND id NOT IN (SELECT server FROM hourly "
        "WHERE hour >= ?)",
        hour);
    if (!db.commit()) {
        Fail(db.lastError().text());
    }
    serverIds_.clear();
    return passes;
}

void HistoryWriter::DropUnusedNames() {
    QSqlQuery query(connection_->Database());
    if (!query.exec(QStringLiteral(
            "DELETE FROM names WHERE id NOT IN (SELECT DISTINCT name FROM sightings)"))) {
        Fail(query.lastError().text());
    }
    nameIds_.clear();
}

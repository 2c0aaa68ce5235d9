/*
 * Stores query results in two SQLite tables over one named Qt connection, opened by the
 * constructor and removed by the destructor. WriteRound feeds both tables: the latest reply goes
 * to hosts, a running sum to hourly. SeenSince, DueForCheck and PlayersByHourOfWeek read them
 * back, and DueForCheck moves on only because WriteRound advances last_checked. PruneStep deletes
 * from both in small transactions. A failed statement ends in Fail, which throws ListStoreError;
 * the writing methods roll back before passing it on, so the connection is free for the next
 * transaction.
 */
#include "listd/liststore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// How long SQLite keeps retrying when another connection holds the lock, before the statement
// fails.
constexpr int kBusyTimeoutMs = 5000;
// Stored in the file as user_version at each open; a file with a higher number is refused. Raising
// it does not alter existing tables, since the layout statements skip what is already there.
constexpr int kSchemaVersion = 1;
// 1970-01-01 was a Thursday: hours since the epoch plus three days count from a Monday.
constexpr qint64 kEpochHourOfWeek = 3 * 24;

// Qt's connection names are shared by the whole process, and adding a name twice replaces the
// first connection, so each store takes a new number.
int connectionCount = 0;

// Run in this order at each open: an index needs its table first.
const char* const kLayout[] = {
    "CREATE TABLE IF NOT EXISTS hosts (address INTEGER NOT NULL, port INTEGER NOT NULL, "
    "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, last_checked INTEGER NOT NULL, "
    "name TEXT NOT NULL, mode TEXT NOT NULL, level TEXT NOT NULL, players INTEGER NOT NULL, "
    "max_players INTEGER NOT NULL, PRIMARY KEY (address, port)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS hosts_seen ON hosts (last_seen)",
    "CREATE INDEX IF NOT EXISTS hosts_checked ON hosts (last_checked)",
    "CREATE TABLE IF NOT EXISTS hourly (address INTEGER NOT NULL, port INTEGER NOT NULL, "
    "hour INTEGER NOT NULL, samples INTEGER NOT NULL, players_sum INTEGER NOT NULL, "
    "PRIMARY KEY (address, port, hour)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS hourly_hour ON hourly (hour)",
};

// A reply's text as a value for a NOT NULL column: a server with an empty name sends a null text.
QVariant Text(const QString& text) {
    return QVariant(text.isNull() ? QStringLiteral("") : text);
}

HostKey KeyOf(const QSqlQuery& query, int first) {
    return HostKey{static_cast<quint32>(query.value(first).toLongLong()),
                   static_cast<quint16>(query.value(first + 1).toInt())};
}

}  // namespace

ListStore::ListStore(const QString& path)
    : path_(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
      name_(QStringLiteral("zerv-listd-%1").arg(++connectionCount)) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    // Connect options take effect only when set before open().
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    // The destructor does not run when a constructor throws, so the handler below has to remove
    // the connection itself.
    try {
        if (!db_.open()) {
            Fail(QStringLiteral("cannot open"), db_.lastError().text());
        }
        // SQLite opens files lazily, so this first read is where a file that is no database shows
        // itself. A new file answers 0.
        QSqlQuery version(db_);
        if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
            Fail(QStringLiteral("not a database"), version.lastError().text());
        }
        const int found = version.value(0).toInt();
        // Ends the read, as the journal mode cannot change while a statement is still active.
        version.finish();
        if (found > kSchemaVersion) {
            Fail(QStringLiteral("cannot open"), QStringLiteral("made by a newer zerv-listd"));
        }
        QSqlQuery mode(db_);
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next()) {
            Fail(QStringLiteral("cannot open"), mode.lastError().text());
        }
        mode.finish();
        Execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Layout and version number are committed together, so a crash leaves either both or
        // neither. IMMEDIATE takes the write lock at once, so any waiting happens here and not
        // midway.
        Execute(QStringLiteral("BEGIN IMMEDIATE"));
        for (const char* statement : kLayout) {
            Execute(QString::fromLatin1(statement));
        }
        Execute(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        Execute(QStringLiteral("COMMIT"));
    } catch (const ListStoreError&) {
        db_.close();
        // Qt wants no QSqlDatabase copy left when a connection is removed, so the member is
        // emptied first. The local queries are already gone by the time the handler runs.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

ListStore::~ListStore() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// The three-argument arg() replaces all places in one pass, so a "%2" inside the path is not taken
// for a placeholder.
void ListStore::Fail(const QString& what, const QString& reason) const {
    throw ListStoreError(QStringLiteral("Host database %1: %2 (%3)").arg(path_, what, reason));
}

void ListStore::Execute(const QString& statement) {
    QSqlQuery query(db_);
    if (!query.exec(statement)) {
        Fail(QStringLiteral("cannot write"), query.lastError().text());
    }
}

// Tries an UPDATE for each reply and inserts only when no row matched, which keeps first_seen of a
// known host untouched. The statements are prepared once and run again for each entry.
std::vector<HostKey> ListStore::WriteRound(const RoundResult& round, int maxHosts,
                                           std::vector<HostKey>* notKept) {
    std::vector<HostKey> added;
    if (round.IsEmpty()) {
        return added;
    }
    // Counted once and then kept up to date by hand, which spares a COUNT(*) for each new host.
    int count = HostCount();
    // Stands outside the try block: if it fails, there is no transaction to roll back.
    Execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery update(db_);
        update.prepare(QStringLiteral(
            "UPDATE hosts SET last_seen = ?, last_checked = ?, name = ?, mode = ?, level = ?, "
            "players = ?, max_players = ? WHERE address = ? AND port = ?"));
        QSqlQuery insert(db_);
        insert.prepare(QStringLiteral(
            "INSERT INTO hosts (address, port, first_seen, last_seen, last_checked, name, mode, "
            "level, players, max_players) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The first reply of an hour inserts a row, later ones add to it: replies with 3 and 5
        // players leave samples 2 and players_sum 8, a mean of 4.
        QSqlQuery hour(db_);
        hour.prepare(QStringLiteral(
            "INSERT INTO hourly (address, port, hour, samples, players_sum) VALUES (?, ?, ?, 1, ?) "
            "ON CONFLICT (address, port, hour) DO UPDATE SET samples = samples + 1, "
            "players_sum = players_sum + excluded.players_sum"));
        for (const RoundResult::Reply& reply : round.Replies) {
            const ServerReply& content = reply.Content;
            const qint64 address = reply.Key.Address;
            const int port = reply.Key.Port;
            // Values are bound by position, so their order must follow the question marks: here
            // the key comes last, in the INSERT below it comes first.
            for (const QVariant& value :
                 {QVariant(reply.At), QVariant(reply.At), Text(content.ServerName),
                  Text(content.GameMode), Text(content.Level), QVariant(content.Players),
                  QVariant(content.MaxPlayers), QVariant(address), QVariant(port)}) {
                update.addBindValue(value);
            }
            if (!update.exec()) {
                Fail(QStringLiteral("cannot write"), update.lastError().text());
            }
            // SQLite counts matched rows even if their values stay the same, so 0 means that the
            // host is not stored.
            if (update.numRowsAffected() == 0) {
                if (count >= maxHosts) {
                    if (notKept != nullptr) {
                        notKept->push_back(reply.Key);
                    }
                    // Also skips the hourly row, so a host that was turned away leaves no hours
                    // behind. Known hosts are still updated when the store is full.
                    continue;
                }
                for (const QVariant& value :
                     {QVariant(address), QVariant(port), QVariant(reply.At), QVariant(reply.At),
                      QVariant(reply.At), Text(content.ServerName), Text(content.GameMode),
                      Text(content.Level), QVariant(content.Players),
                      QVariant(content.MaxPlayers)}) {
                    insert.addBindValue(value);
                }
                if (!insert.exec()) {
                    Fail(QStringLiteral("cannot write"), insert.lastError().text());
                }
                ++count;
                added.push_back(reply.Key);
            }
            // Whole hours since the epoch, rounded down: a reply at second 7250 falls in hour 2.
            for (const QVariant& value : {QVariant(address), QVariant(port),
                                          QVariant(reply.At / 3600), QVariant(content.Players)}) {
                hour.addBindValue(value);
            }
            if (!hour.exec()) {
                Fail(QStringLiteral("cannot write"), hour.lastError().text());
            }
        }
        QSqlQuery checked(db_);
        checked.prepare(
            QStringLiteral("UPDATE hosts SET last_checked = ? WHERE address = ? AND port = ?"));
        // For a host that is not stored the UPDATE matches nothing, so silence never creates a
        // row. last_seen stays as it was, so a silent host keeps ageing towards PruneStep's limit.
        for (const RoundResult::Silence& silence : round.Silences) {
            checked.addBindValue(silence.At);
            checked.addBindValue(static_cast<qint64>(silence.Key.Address));
            checked.addBindValue(static_cast<int>(silence.Key.Port));
            if (!checked.exec()) {
                Fail(QStringLiteral("cannot write"), checked.lastError().text());
            }
        }
        Execute(QStringLiteral("COMMIT"));
    } catch (const ListStoreError&) {
        // The result is ignored on purpose: the error that matters is the one being rethrown.
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return added;
}

// Address and port break ties, so equal data always comes out in the same order.
std::vector<StoredHost> ListStore::SeenSince(qint64 since) const {
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT address, port, first_seen, last_seen, last_checked, name, mode, level, players, "
        "max_players FROM hosts WHERE last_seen >= ? ORDER BY last_seen DESC, address, port"));
    query.addBindValue(since);
    if (!query.exec()) {
        Fail(QStringLiteral("cannot read"), query.lastError().text());
    }
    std::vector<StoredHost> hosts;
    while (query.next()) {
        // Columns are taken by their place in the SELECT, which follows the field order of
        // StoredHost.
        hosts.push_back(StoredHost{
            KeyOf(query, 0), query.value(2).toLongLong(), query.value(3).toLongLong(),
            query.value(4).toLongLong(), query.value(5).toString(), query.value(6).toString(),
            query.value(7).toString(), query.value(8).toInt(), query.value(9).toInt()});
    }
    return hosts;
}

// Reading does not mark the hosts: the same ones are returned again until WriteRound records a
// reply or a silence for them.
std::vector<HostKey> ListStore::DueForCheck(qint64 before, int limit) const {
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT address, port FROM hosts WHERE last_checked < ? "
                       "ORDER BY last_checked LIMIT ?"));
    query.addBindValue(before);
    query.addBindValue(limit);
    if (!query.exec()) {
        Fail(QStringLiteral("cannot read"), query.lastError().text());
    }
    std::vector<HostKey> keys;
    while (query.next()) {
        keys.push_back(KeyOf(query, 0));
    }
    return keys;
}

int ListStore::HostCount() const {
    QSqlQuery query(db_);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM hosts")) || !query.next()) {
        Fail(QStringLiteral("cannot read"), query.lastError().text());
    }
    return query.value(0).toInt();
}

bool ListStore::Contains(const HostKey& key) const {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT 1 FROM hosts WHERE address = ? AND port = ?"));
    query.addBindValue(static_cast<qint64>(key.Address));
    query.addBindValue(static_cast<int>(key.Port));
    if (!query.exec()) {
        Fail(QStringLiteral("cannot read"), query.lastError().text());
    }
    return query.next();
}

// Folds absolute hours onto a week and divides the summed players by the summed samples, so each
// reply weighs the same. Hour 0, a Thursday midnight, gives (0 + 72) % 168 = 72; hour 96, the
// following Monday, gives 0.
std::map<HostKey, HoursOfWeek> ListStore::PlayersByHourOfWeek(qint64 since) const {
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral(
            "SELECT address, port, (hour + %1) % 168, SUM(players_sum), SUM(samples) FROM hourly "
            "WHERE hour >= ? GROUP BY address, port, (hour + %1) % 168")
            .arg(kEpochHourOfWeek));
    // Rounded down, so the whole hour that contains `since` is counted.
    query.addBindValue(since / 3600);
    if (!query.exec()) {
        Fail(QStringLiteral("cannot read"), query.lastError().text());
    }
    std::map<HostKey, HoursOfWeek> hours;
    while (query.next()) {
        auto [entry, added] = hours.try_emplace(KeyOf(query, 0));
        if (added) {
            // A new array holds zeros, which would read as an empty server; -1 marks hours without
            // replies until a row fills them.
            entry->second.fill(-1.0);
        }
        const int hourOfWeek = query.value(2).toInt();
        const qint64 samples = query.value(4).toLongLong();
        // Keeps the index inside the array, as % gives a negative result for a negative hour, and
        // avoids dividing by zero.
        if (hourOfWeek >= 0 && hourOfWeek < 168 && samples > 0) {
            entry->second[static_cast<std::size_t>(hourOfWeek)] =
                static_cast<double>(query.value(3).toLongLong()) / static_cast<double>(samples);
        }
    }
    return hours;
}

// Forgets hosts first, then old hours, in one transaction. `limit` bounds the hosts and the old
// hour rows separately, but a forgotten host loses all its hours at once, so the result can exceed
// it: one host with 500 hours counts 501.
int ListStore::PruneStep(qint64 hoursBefore, qint64 forgetBefore, int limit) {
    Execute(QStringLiteral("BEGIN IMMEDIATE"));
    int deleted = 0;
    try {
        QSqlQuery forgotten(db_);
        forgotten.prepare(QStringLiteral(
            "SELECT address, port FROM hosts WHERE last_seen < ? ORDER BY last_seen LIMIT ?"));
        forgotten.addBindValue(forgetBefore);
        forgotten.addBindValue(limit);
        if (!forgotten.exec()) {
            Fail(QStringLiteral("cannot read"), forgotten.lastError().text());
        }
        // The keys are collected before deleting, because both DELETE statements need them and the
        // SELECT reads a table they change.
        std::vector<HostKey> keys;
        while (forgotten.next()) {
            keys.push_back(KeyOf(forgotten, 0));
        }
        for (const char* statement : {"DELETE FROM hosts WHERE address = ? AND port = ?",
                                      "DELETE FROM hourly WHERE address = ? AND port = ?"}) {
            QSqlQuery remove(db_);
            remove.prepare(QString::fromLatin1(statement));
            for (const HostKey& key : keys) {
                remove.addBindValue(static_cast<qint64>(key.Address));
                remove.addBindValue(static_cast<int>(key.Port));
                if (!remove.exec()) {
                    Fail(QStringLiteral("cannot write"), remove.lastError().text());
                }
                deleted += remove.numRowsAffected();
            }
        }
        // Plain SQLite has no LIMIT on DELETE, so a subquery picks the rows. It selects the full
        // key because a WITHOUT ROWID table has no rowid to name them by.
        QSqlQuery old(db_);
        old.prepare(QStringLiteral(
            "DELETE FROM hourly WHERE (address, port, hour) IN (SELECT address, port, hour FROM "
            "hourly WHERE hour < ? LIMIT ?)"));
        // The hour containing `hoursBefore` is kept: 7250 gives 2, which deletes hours 0 and 1.
        old.addBindValue(hoursBefore / 3600);
        old.addBindValue(limit);
        if (!old.exec()) {
            Fail(QStringLiteral("cannot write"), old.lastError().text());
        }
        deleted += old.numRowsAffected();
        Execute(QStringLiteral("COMMIT"));
    } catch (const ListStoreError&) {
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return deleted;
}

// Builds one large round and sends it through WriteRound, so seeded rows take the same path as
// real ones.
void ListStore::Seed(int count, qint64 now) {
    if (count <= 0 || HostCount() > 0) {
        return;
    }
    RoundResult round;
    for (int i = 0; i < count; ++i) {
        ServerReply reply;
        reply.ServerName = QStringLiteral("Seeded server %1").arg(i + 1);
        reply.GameMode = QStringLiteral("Dogfight");
        reply.Level = QStringLiteral("Canyon");
        // Runs from 0 to 8, which never exceeds MaxPlayers.
        reply.Players = i % 9;
        reply.MaxPlayers = 8;
        const HostKey key{(127U << 24) + (48U << 16) + static_cast<quint32>(i) + 1,
                          kGameServerPort};
        // One reply a day over the last weeks, at the hour the index gives.
        for (int day = 0; day < 28; day += 7) {
            // The step of 7 gives four replies for each host, 0, 7, 14 and 21 days back, all in
            // the same hour of the week; index 30 lies 30 hours before `now` on each of those
            // days.
            round.Replies.push_back({key, now - day * 86400 - (i % 168) * 3600, reply});
        }
        // Has to come last for its host: WriteRound sets last_seen to the At of each reply in
        // turn, not to the highest, so an older reply after it would make the host look long gone.
        round.Replies.push_back({key, now - i, reply});
    }
    // With `count` as the maximum, every seeded host fits into the empty store.
    WriteRound(round, count);
}

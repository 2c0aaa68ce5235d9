#include "history/historydatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace {

QAtomicInteger<quint64> connectionCount;

constexpr const char* kCreateChanges =
    "CREATE TABLE changes ("
    " server INTEGER NOT NULL, pass INTEGER NOT NULL, name INTEGER,"
    " players INTEGER NOT NULL, max INTEGER NOT NULL, ping INTEGER NOT NULL,"
    " PRIMARY KEY (server, pass)) WITHOUT ROWID";

constexpr const char* kCreateDaily =
    "CREATE TABLE daily ("
    " day INTEGER NOT NULL, server INTEGER NOT NULL, passes INTEGER NOT NULL,"
    " players INTEGER NOT NULL, peak INTEGER NOT NULL,"
    " PRIMARY KEY (day, server)) WITHOUT ROWID";
constexpr const char* kCreateDays =
    "CREATE TABLE days ("
    " day INTEGER PRIMARY KEY, passes INTEGER NOT NULL, peak INTEGER NOT NULL)";

// How long a statement waits for another writer (a favourite set from the command line while
// the program records) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

// The layout of a new file.
const char* const kSchema[] = {
    "CREATE TABLE passes ("
    " id INTEGER PRIMARY KEY, time INTEGER NOT NULL, hosts INTEGER NOT NULL,"
    " players INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX passes_time ON passes (time)",
    "CREATE TABLE servers ("
    " id INTEGER PRIMARY KEY, address INTEGER NOT NULL UNIQUE, favourite INTEGER NOT NULL "
    "DEFAULT 0, asked INTEGER, silent INTEGER, ping INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE names ("
    " id INTEGER PRIMARY KEY, name TEXT NOT NULL, mode TEXT NOT NULL, level TEXT NOT NULL,"
    " UNIQUE (name, mode, level))",
    kCreateChanges,
    "CREATE TABLE hourly ("
    " hour INTEGER NOT NULL, server INTEGER NOT NULL, passes INTEGER NOT NULL,"
    " players INTEGER NOT NULL, peak INTEGER NOT NULL,"
    " PRIMARY KEY (hour, server)) WITHOUT ROWID",
    "CREATE INDEX hourly_server ON hourly (server, hour)",
    kCreateDaily,
    kCreateDays,
};

// From version 1: each server's latest pass that asked its address and whether it answered. A
// version 1 file kept no pass's queried addresses, so a server counts as asked at its last
// sighting, and as answering then.
constexpr const char* kAskedAtLastSighting =
    "UPDATE servers SET asked = (SELECT p.time FROM passes p WHERE p.id = "
    "(SELECT max(s.pass) FROM sightings s WHERE s.server = servers.id))";
const char* const kFromVersion1[] = {
    "ALTER TABLE servers ADD COLUMN asked INTEGER",
    "ALTER TABLE servers ADD COLUMN silent INTEGER",
    kAskedAtLastSighting,
};

// From version 2, the part that is quick whatever the file's size: the new tables and columns,
// each server's latest ping, and each server's latest sighting as a change (and, when a later
// pass did not see it, that it was gone from the next pass on), from which the writer goes on at
// once and the readers know every server's latest state. The older sightings follow in steps
// (history/historyconversion.h).
const char* const kFromVersion2[] = {
    kCreateChanges,
    "ALTER TABLE passes ADD COLUMN players INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE servers ADD COLUMN ping INTEGER NOT NULL DEFAULT 0",
    "UPDATE servers SET ping = coalesce((SELECT s.ping FROM sightings s "
    "WHERE s.server = servers.id ORDER BY s.pass DESC LIMIT 1), 0)",
    "CREATE TABLE conversion (boundary INTEGER NOT NULL, server INTEGER NOT NULL,"
    " totals INTEGER NOT NULL)",
    "INSERT INTO conversion SELECT coalesce(max(id), 0), 0, 0 FROM passes",
    // Each server's latest sighting, and that the pass after it did not see it.
    "INSERT INTO changes (server, pass, name, players, max, ping) SELECT s.server, s.pass, s.name,"
    " s.players, s.max, s.ping FROM servers v JOIN sightings s ON s.server = v.id AND s.pass ="
    " (SELECT max(pass) FROM sightings WHERE server = v.id)",
    "INSERT INTO changes (server, pass, name, players, max, ping) SELECT c.server, c.pass + 1,"
    " NULL, 0, 0, 0 FROM changes c WHERE c.pass < (SELECT boundary FROM conversion)",
};

// From version 3: the daily figures' tables, empty, to be filled day by day from the newest day
// that holds an hour or a pass (history/dailyfigures.h). The writer adds each new pass to them at
// once: a day it has begun is filled again from its hours, whole.
const char* const kFromVersion3[] = {
    kCreateDaily,
    kCreateDays,
    "CREATE TABLE rollup (below INTEGER NOT NULL)",
    "INSERT INTO rollup SELECT max(coalesce((SELECT max(hour) / 24 FROM hourly), -1),"
    " coalesce((SELECT max(time) / 86400 FROM passes), -1)) + 1",
};

QString Tr(const char* text) {
    return QCoreApplication::translate("History", text);
}

// Why the file at `path` cannot be a history this build reads, from its first 100 bytes (the
// database header: its magic text, and the layout version at offset 60); empty when it may be.
// Only meaningful while no write-ahead log beside it holds a newer header.
QString HeaderProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    const QByteArray header = file.read(100);
    if (header.isEmpty()) {
        return Tr("it is not a Quellin history");
    }
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        return Tr("file is not a database");
    }
    const auto byte = [&header](int i) { return quint32(quint8(header[i])); };
    const quint32 version = byte(60) << 24 | byte(61) << 16 | byte(62) << 8 | byte(63);
    if (version == 0) {
        return Tr("it is not a Quellin history");
    }
    if (version > quint32(kHistorySchemaVersion)) {
        return Tr("made by a newer version of Quellin");
    }
    return {};
}

}  // namespace

void LoadHistoryDriver() {
    QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
}

HistoryConnection::HistoryConnection(const QString& path, HistoryAccess access)
    : path_(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
      name_(QStringLiteral("quellin-history-%1").arg(++connectionCount)) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    try {
        if (access == HistoryAccess::ReadOnly) {
            OpenReadOnly(path);
        } else {
            OpenReadWrite(path);
        }
    } catch (const HistoryError&) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

void HistoryConnection::OpenReadWrite(const QString& path) {
    db_.setDatabaseName(path);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db_.open()) {
        throw HistoryError(ErrorMessage(Tr("cannot open"), db_.lastError().text()));
    }
    const int found = ReadSchemaVersion();
    if (found == 0) {
        // Pages freed by deleting old passes go back to the system step by step; this can only
        // be chosen before the first table exists.
        Execute(*this, QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
    }
    // The write-ahead log lets readers go on while a pass is written; synced at checkpoints, a
    // crash may lose the last passes but never breaks the file.
    QSqlQuery mode(db_);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next()) {
        throw HistoryError(ErrorMessage(Tr("cannot open"), mode.lastError().text()));
    }
    mode.finish();
    Execute(*this, QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A pass of tens of thousands of new servers touches a few megabytes of pages: with room
    // for them (16 MB, taken only as used) they are not written out and read back before the
    // commit.
    Execute(*this, QStringLiteral("PRAGMA cache_size=-16384"));
    if (found < kHistorySchemaVersion) {
        UpdateLayout(found);
    }
    schemaVersion_ = kHistorySchemaVersion;
}

void HistoryConnection::OpenReadOnly(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists()) {
        throw HistoryFileMissing(ErrorMessage(Tr("cannot open"), Tr("there is no such file")));
    }
    if (!file.isFile()) {
        throw HistoryError(ErrorMessage(Tr("cannot open"), Tr("it is not a file")));
    }
    // A file that cannot be a history is refused before SQLite opens it, which would make the
    // log's files beside it.
    const QFileInfo log(path + QStringLiteral("-wal"));
    const bool logged = log.exists() && log.size() > 0;
    if (!logged) {
        if (const QString problem = HeaderProblem(path); !problem.isEmpty()) {
            throw HistoryError(ErrorMessage(Tr("cannot read"), problem));
        }
    }
    const QString readOnly = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1");
    db_.setDatabaseName(path);
    db_.setConnectOptions(readOnly.arg(kBusyTimeoutMs));
    if (!db_.open()) {
        throw HistoryError(ErrorMessage(Tr("cannot open"), db_.lastError().text()));
    }
    try {
        schemaVersion_ = ReadSchemaVersion();
    } catch (const HistoryError&) {
        // A write-ahead-log file needs its shared-memory file beside it, which a read-only
        // folder cannot hold. Without a log (no writer has it open, and none can in such a
        // folder) the file is complete as it stands: read it as unchanging.
        if (logged) {
            throw;
        }
        db_.close();
        db_.setConnectOptions(readOnly.arg(kBusyTimeoutMs) + QStringLiteral(";QSQLITE_OPEN_URI"));
        db_.setDatabaseName(
            QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) +
            QStringLiteral("?immutable=1"));
        if (!db_.open()) {
            throw HistoryError(ErrorMessage(Tr("cannot open"), db_.lastError().text()));
        }
        schemaVersion_ = ReadSchemaVersion();
    }
    if (schemaVersion_ == 0) {
        throw HistoryError(ErrorMessage(Tr("cannot read"), Tr("it is not a Quellin history")));
    }
}

int HistoryConnection::ReadSchemaVersion() {
    QSqlQuery version(db_);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        throw HistoryError(ErrorMessage(Tr("cannot read"), version.lastError().text()));
    }
    const int found = version.value(0).toInt();
    version.finish();
    if (found > kHistorySchemaVersion) {
        throw HistoryError(
            ErrorMessage(Tr("cannot read"), Tr("made by a newer version of Quellin")));
    }
    if (found == 0) {
        // A database of some other program is never taken over.
        QSqlQuery tables(db_);
        if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !tables.next()) {
            throw HistoryError(ErrorMessage(Tr("cannot read"), tables.lastError().text()));
        }
        if (tables.value(0).toInt() > 0) {
            throw HistoryError(ErrorMessage(Tr("cannot read"), Tr("it is not a Quellin history")));
        }
    }
    return found;
}

void HistoryConnection::UpdateLayout(int found) {
    // Immediate: another writer that opened the same old file waits here, then finds the layout
    // made.
    Execute(*this, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery version(db_);
        if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
            throw HistoryError(ErrorMessage(Tr("cannot read"), version.lastError().text()));
        }
        found = version.value(0).toInt();
        version.finish();
        if (found == 0) {
            for (const char* statement : kSchema) {
                Execute(*this, QString::fromLatin1(statement));
            }
        }
        if (found == 1) {
            for (const char* statement : kFromVersion1) {
                Execute(*this, QString::fromLatin1(statement));
            }
        }
        if (found == 1 || found == 2) {
            for (const char* statement : kFromVersion2) {
                Execute(*this, QString::fromLatin1(statement));
            }
        }
        if (found >= 1 && found <= 3) {
            for (const char* statement : kFromVersion3) {
                Execute(*this, QString::fromLatin1(statement));
            }
        }
        if (found < kHistorySchemaVersion) {
            Execute(*this, QStringLiteral("PRAGMA user_version=%1").arg(kHistorySchemaVersion));
        }
        Execute(*this, QStringLiteral("COMMIT"));
    } catch (const HistoryError&) {
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

HistoryConnection::~HistoryConnection() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QString HistoryConnection::ErrorMessage(const QString& what, const QString& reason) const {
    return Tr("History database %1: %2 (%3)").arg(path_, what, reason.trimmed());
}

void Execute(HistoryConnection& connection, const QString& sql) {
    QSqlQuery query(connection.Database());
    if (!query.exec(sql)) {
        throw HistoryError(connection.ErrorMessage(Tr("cannot write"), query.lastError().text()));
    }
}

QSqlQuery RunQuery(HistoryConnection& connection, const QString& sql,
                   std::initializer_list<QVariant> values, const char* what) {
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    int i = 0;
    for (const QVariant& value : values) {
        query.bindValue(i++, value);
    }
    ok = ok && query.exec();
    if (!ok) {
        throw HistoryError(connection.ErrorMessage(what != nullptr ? Tr(what) : Tr("cannot read"),
                                                   query.lastError().text()));
    }
    return query;
}

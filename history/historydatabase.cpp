#include "history/historydatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QAtomicInteger<quint64> connectionCount;

constexpr int kSchemaVersion = 1;
// How long a statement waits for another writer (a favourite set from the command line while
// the program records) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS passes ("
    " id INTEGER PRIMARY KEY, time INTEGER NOT NULL, hosts INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS passes_time ON passes (time)",
    "CREATE TABLE IF NOT EXISTS servers ("
    " id INTEGER PRIMARY KEY, address INTEGER NOT NULL UNIQUE, favourite INTEGER NOT NULL "
    "DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS names ("
    " id INTEGER PRIMARY KEY, name TEXT NOT NULL, mode TEXT NOT NULL, level TEXT NOT NULL,"
    " UNIQUE (name, mode, level))",
    "CREATE TABLE IF NOT EXISTS sightings ("
    " pass INTEGER NOT NULL, server INTEGER NOT NULL, name INTEGER NOT NULL,"
    " players INTEGER NOT NULL, max INTEGER NOT NULL, ping INTEGER NOT NULL,"
    " PRIMARY KEY (pass, server)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS sightings_server ON sightings (server, pass)",
    "CREATE TABLE IF NOT EXISTS hourly ("
    " hour INTEGER NOT NULL, server INTEGER NOT NULL, passes INTEGER NOT NULL,"
    " players INTEGER NOT NULL, peak INTEGER NOT NULL,"
    " PRIMARY KEY (hour, server)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS hourly_server ON hourly (server, hour)",
};

}  // namespace

void LoadHistoryDriver() {
    QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
}

HistoryConnection::HistoryConnection(const QString& path)
    : path_(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
      name_(QStringLiteral("quellin-history-%1").arg(++connectionCount)) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db_.open()) {
        throw HistoryError(ErrorMessage(QCoreApplication::translate("History", "cannot open"),
                                        db_.lastError().text()));
    }
    // The write-ahead log lets readers go on while a pass is written; synced at checkpoints, a
    // crash may lose the last passes but never breaks the file.
    QSqlQuery mode(db_);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next()) {
        throw HistoryError(ErrorMessage(QCoreApplication::translate("History", "cannot open"),
                                        mode.lastError().text()));
    }
    mode.finish();
    Execute(*this, QStringLiteral("PRAGMA synchronous=NORMAL"));
    QSqlQuery version(db_);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        throw HistoryError(ErrorMessage(QCoreApplication::translate("History", "cannot read"),
                                        version.lastError().text()));
    }
    const int found = version.value(0).toInt();
    version.finish();
    if (found > kSchemaVersion) {
        throw HistoryError(ErrorMessage(
            QCoreApplication::translate("History", "cannot read"),
            QCoreApplication::translate("History", "made by a newer version of Quellin")));
    }
    if (found < kSchemaVersion) {
        if (!db_.transaction()) {
            throw HistoryError(ErrorMessage(QCoreApplication::translate("History", "cannot write"),
                                            db_.lastError().text()));
        }
        for (const char* statement : kSchema) {
            Execute(*this, QString::fromLatin1(statement));
        }
        Execute(*this, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        if (!db_.commit()) {
            const QString reason = db_.lastError().text();
            db_.rollback();
            throw HistoryError(
                ErrorMessage(QCoreApplication::translate("History", "cannot write"), reason));
        }
    }
}

HistoryConnection::~HistoryConnection() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QString HistoryConnection::ErrorMessage(const QString& what, const QString& reason) const {
    return QCoreApplication::translate("History", "History database %1: %2 (%3)")
        .arg(path_, what, reason.trimmed());
}

void Execute(HistoryConnection& connection, const QString& sql) {
    QSqlQuery query(connection.Database());
    if (!query.exec(sql)) {
        throw HistoryError(connection.ErrorMessage(
            QCoreApplication::translate("History", "cannot write"), query.lastError().text()));
    }
}

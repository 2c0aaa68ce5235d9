// Readers only read: the history reader never creates a file, never sets up the journal or the
// layout, reads a copy no one may write, and refuses what is not a history it can read. The
// favourite marks are still written, on a connection of their own.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "history/historyreader.h"
#include "history/historywriter.h"
#include "tests/support/testfiles.h"

namespace {

constexpr qint64 kStart = 1'700'000'000;

void WriteHistory(const QString& path) {
    HistoryWriter writer(path);
    PassRecord pass;
    pass.time = kStart;
    pass.sightings = {Sighting{
        {1, QStringLiteral("A"), QStringLiteral("DM"), QStringLiteral("Canyon"), 2, 8}, 10}};
    pass.queried = {1, 2};
    writer.Record(pass);
}

// Runs `statements` on a plain SQLite connection to `path`.
bool RunSql(const QString& path, const QStringList& statements) {
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plain");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& sql : statements) {
            ok = ok && q.exec(sql);
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("plain");
    return ok;
}

// Every file of `folder` with a digest of its content.
QStringList Snapshot(const QString& folder) {
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder + u'/' + name);
        QByteArray digest;
        if (file.open(QIODevice::ReadOnly)) {
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        files << name + u' ' + QString::fromLatin1(digest);
    }
    return files;
}

bool MayWriteAnything(const QString& folder) {
    QFile probe(folder + QStringLiteral("/probe"));
    const bool wrote = probe.open(QIODevice::WriteOnly);
    probe.remove();
    return wrote;
}

}  // namespace

class TestHistoryReadOnly : public QObject {
    Q_OBJECT

private slots:
    void refusesWhatItCannotRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder") << "folder"
                                  << "it is not a file";
        QTest::newRow("not a database") << "garbage"
                                        << "h.sqlite: cannot read";
        QTest::newRow("an empty file") << "empty"
                                       << "it is not a Quellin history";
        QTest::newRow("another program's database") << "foreign"
                                                    << "it is not a Quellin history";
        QTest::newRow("made by a newer version") << "newer"
                                                 << "made by a newer version of Quellin";
    }

    // Refused with a message naming the file, and nothing in the folder is made or changed.
    void refusesWhatItCannotRead() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QStringLiteral("garbage")) {
            WriteFile(path, QByteArray(8192, 'x'));
        } else if (kind == QStringLiteral("empty")) {
            WriteFile(path, QByteArray());
        } else if (kind == QStringLiteral("foreign")) {
            QVERIFY(RunSql(path, {QStringLiteral("CREATE TABLE notes (text TEXT)")}));
        } else if (kind == QStringLiteral("newer")) {
            WriteHistory(path);
            QVERIFY(RunSql(path, {QStringLiteral("PRAGMA user_version=99")}));
        }
        const QStringList before = Snapshot(dir.path());
        try {
            HistoryReader reader(path);
            QFAIL("the reader opened it");
        } catch (const HistoryError& error) {
            QVERIFY2(error.Message().contains(message), qPrintable(error.Message()));
            QVERIFY2(error.Message().contains(QStringLiteral("h.sqlite")),
                     qPrintable(error.Message()));
        }
        QCOMPARE(Snapshot(dir.path()), before);
    }

    // A file that does not exist yet is not created: the history reads as empty, and the same
    // reader opens the file once a writer has made it.
    void aMissingFileReadsAsEmptyUntilWritten() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        HistoryReader reader(path);
        QVERIFY(!reader.HasFile());
        QCOMPARE(reader.PassCount(), 0);
        QCOMPARE(reader.LatestPassId(), 0);
        QVERIFY(reader.Servers(0, kStart).empty());
        QVERIFY(reader.PlayersOverTimeIn(kStart - 3600, kStart).total.empty());
        QVERIFY(!reader.FirstPassTime());
        QVERIFY(!reader.HasSeen(1));
        QVERIFY(reader.Favourites().empty());
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // A read-only connection says why.
        QVERIFY_THROWS_EXCEPTION(HistoryFileMissing,
                                 HistoryConnection(path, HistoryAccess::ReadOnly));
        QVERIFY(!QFile::exists(path));
    }

    void aMissingFileIsOpenedOnceWritten() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        HistoryReader reader(path);
        QCOMPARE(reader.PassCount(), 0);
        WriteHistory(path);
        QVERIFY(reader.HasFile());
        QCOMPARE(reader.PassCount(), 1);
        QVERIFY(reader.HasSeen(1));
    }

    // A history in a folder no one may write, without its write-ahead log: read as it stands.
    void readsACopyNoOneMayWrite() {
        const QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("copy"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/h.sqlite");
        WriteHistory(path);  // closed: the log is folded in and removed
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QFile::setPermissions(path, QFile::ReadOwner);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        if (MayWriteAnything(folder)) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("This user may write any file (root): nothing is read-only to it");
        }
        const QStringList before = Snapshot(folder);
        {
            HistoryReader reader(path);
            const std::vector<ServerSummary> servers = reader.Servers(0, kStart + 60);
            QCOMPARE(servers.size(), std::size_t(1));
            QCOMPARE(servers[0].server.name, QStringLiteral("A"));
            QCOMPARE(reader.PassCount(), 1);
            // The marks cannot be written here, and say so.
            QVERIFY_THROWS_EXCEPTION(HistoryError, reader.SetFavourite(1, true));
        }
        QCOMPARE(Snapshot(folder), before);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The reader sets nothing up: a history kept with a rollback journal stays so, its bytes
    // unchanged.
    void setsNothingUp() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        WriteHistory(path);
        QVERIFY(RunSql(path, {QStringLiteral("PRAGMA journal_mode=DELETE")}));
        const QStringList before = Snapshot(dir.path());
        {
            HistoryReader reader(path);
            QCOMPARE(reader.PassCount(), 1);
            QCOMPARE(reader.Servers(0, kStart).size(), std::size_t(1));
        }
        QCOMPARE(Snapshot(dir.path()), before);
    }

    // Favourite marks are written beside a reader that holds its read-only connection, and the
    // reader sees them.
    void favouritesAreWrittenBesideTheReader() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        WriteHistory(path);
        HistoryReader reader(path);
        reader.SetFavourite(1, true);
        reader.SetFavourite(7, true);
        QCOMPARE(reader.Favourites(), (std::vector<quint32>{1, 7}));
        QVERIFY(reader.Servers(0, kStart)[0].favourite);
        reader.SetFavourite(7, false);
        HistoryReader another(path);
        QCOMPARE(another.Favourites(), std::vector<quint32>{1});
    }
};

QTEST_GUILESS_MAIN(TestHistoryReadOnly)
#include "tst_historyreadonly.moc"

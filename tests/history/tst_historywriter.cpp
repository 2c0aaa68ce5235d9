// Writing the history: a killed writer leaves whole passes and a sound file, old passes go, and a
// database that cannot be used is reported once while scans go on.
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "history/historypaths.h"
#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "history/historywriter.h"
#include "scan/scanner.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

namespace {

constexpr qint64 kDay = 86400;

PassRecord Pass(qint64 time, std::initializer_list<quint32> addresses) {
    PassRecord pass;
    pass.time = time;
    pass.hostsQueried = int(addresses.size());
    for (const quint32 address : addresses) {
        pass.sightings.push_back(Sighting{address, QStringLiteral("S"), QStringLiteral("DM"),
                                          QStringLiteral("Canyon"), 2, 8, 10});
    }
    return pass;
}

// One value of `sql` on the database at `path`.
QVariant Scalar(const QString& path, const QString& sql) {
    HistoryConnection connection(path);
    QSqlQuery query(connection.Database());
    if (!query.exec(sql) || !query.next()) {
        return {};
    }
    return query.value(0);
}

}  // namespace

class TestHistoryWriter : public QObject {
    Q_OBJECT

private slots:
    // A writer killed at any moment leaves every committed pass whole and nothing of the pass it
    // was writing; the file passes SQLite's own check.
    void killedWriterLeavesWholePasses() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        QProcess child;
        child.start(QStringLiteral(HISTORY_WRITER_CHILD_PATH), {path});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Windows ends the child's lines with CR LF.
        const auto output = [&child] {
            return child.readAllStandardOutput().replace('\r', QByteArray());
        };
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += output()).contains("committed 30\n"), 30000);
        child.kill();  // SIGKILL (Windows: TerminateProcess): no clean-up of any kind
        QVERIFY(child.waitForFinished());
        out += output();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        const qint64 committed = lines.last().split(' ').last().toLongLong();

        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        const qint64 passes =
            Scalar(path, QStringLiteral("SELECT count(*) FROM passes")).toLongLong();
        QVERIFY2(passes == committed || passes == committed + 1,
                 qPrintable(QStringLiteral("%1 passes, %2 reported").arg(passes).arg(committed)));
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM sightings")).toLongLong(),
                 passes * 200);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT sum(passes) FROM hourly")).toLongLong(),
                 passes * 200);
    }

    // Passes older than the retention go with their sightings and hourly figures; a server
    // seen only in them goes too, unless it is a favourite.
    void retentionDeletesOldPasses() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        const qint64 now = 1'800'000'000;
        {
            { HistoryWriter writer(path); }
            HistoryReader reader(path);
            reader.SetFavourite(3, true);
        }
        qint64 clock = now - 100 * kDay;
        {
            RecorderOptions options;
            options.databasePath = path;
            options.retentionDays = 90;
            HistoryRecorder recorder(options);
            QSignalSpy recorded(&recorder, &HistoryRecorder::passRecorded);
            recorder.Record(Pass(now - 100 * kDay, {1, 2, 3}));
            recorder.Record(Pass(now - 91 * kDay, {1, 2}));
            recorder.Record(Pass(now - 89 * kDay, {1}));
            recorder.Record(Pass(now, {1}));
            QTRY_COMPARE(recorded.size(), 4);
        }
        Q_UNUSED(clock);
        HistoryReader reader(path);
        QCOMPARE(reader.PassCount(), 2);
        QCOMPARE(reader.SightingCount(), 2);
        const std::vector<ServerSummary> servers = reader.Servers(0, now);
        QCOMPARE(servers.size(), std::size_t(1));
        QCOMPARE(servers[0].address, quint32(1));
        QCOMPARE(servers[0].passesSeen, 2);
        QCOMPARE(servers[0].firstSeen, now - 89 * kDay);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM servers")).toInt(), 2);
        QCOMPARE(reader.Favourites(), std::vector<quint32>{3});
        QCOMPARE(Scalar(path, QStringLiteral("SELECT sum(passes) FROM hourly")).toInt(), 2);
    }

    // A file that is no database at all: every pass still ends and lists its server, and the
    // recorder says so once, not once a pass.
    void unusableDatabaseIsReportedOnceAndScansGoOn_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("read-only") << QStringLiteral("readonly");
        QTest::newRow("locked by another writer") << QStringLiteral("locked");
    }

    void unusableDatabaseIsReportedOnceAndScansGoOn() {
        QFETCH(QString, kind);
        const QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("h.sqlite"));
        std::unique_ptr<HistoryConnection> lockHolder;
        if (kind == QStringLiteral("locked")) {
            lockHolder = std::make_unique<HistoryConnection>(path);
            Execute(*lockHolder, QStringLiteral("BEGIN EXCLUSIVE"));
        } else if (kind == QStringLiteral("garbage")) {
            WriteFile(path, QByteArray(8192, 'x'));
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QStringLiteral("readonly")) {
            { HistoryWriter writer(path); }
            const QString folder = dir.filePath(QStringLiteral("ro"));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::rename(path, folder + QStringLiteral("/h.sqlite")));
            path = folder + QStringLiteral("/h.sqlite");
            QFile::setPermissions(path, QFile::ReadOwner);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            QFile probe(path);
            if (probe.open(QIODevice::ReadWrite)) {
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("This user may write any file (root): nothing is read-only to it");
            }
        }

        ServerEmulator server;
        server.SetContent(
            {QStringLiteral("Up"), QStringLiteral("DM"), QStringLiteral("Canyon"), 1, 8});
        QVERIFY2(server.Listen(QHostAddress(QStringLiteral("127.77.2.1"))),
                 qPrintable(server.ErrorText()));
        ScanTimings timings;
        timings.replyWindow = 300ms;
        timings.socketLinger = 100ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        RecorderOptions options;
        options.databasePath = path;
        HistoryRecorder recorder(scanner, options);
        QSignalSpy failed(&recorder, &HistoryRecorder::failed);
        QSignalSpy found(&scanner, &Scanner::serverFound);
        QSignalSpy finished(&scanner, &Scanner::passFinished);
        for (int pass = 1; pass <= 3; ++pass) {
            QTRY_VERIFY(!scanner.IsScanning());
            QVERIFY(scanner.RunScan(HostList({QStringLiteral("127.77.2.1")})));
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), pass, 10000);
            QCOMPARE(found.size(), pass);
        }
        // A locked database is given up after the writer's wait for the lock.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("h.sqlite")));
        recorder.Finish();
        QCOMPARE(failed.size(), 1);
        if (kind == QStringLiteral("readonly")) {
            QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // A pass that could send nothing is no pass that saw no one: it is not kept, the next one is.
    // (Port 0 is refused by the system for every send.)
    void aPassThatCannotSendIsNotKept() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        ScanTimings timings;
        timings.replyWindow = 200ms;
        timings.socketLinger = 50ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        GameProtocol unsendable = AirfixDogfighterProtocol();
        unsendable.port = 0;
        scanner.SetProtocol(unsendable);
        RecorderOptions options;
        options.databasePath = path;
        HistoryRecorder recorder(scanner, options);
        QSignalSpy socketFailed(&scanner, &Scanner::socketFailed);
        QSignalSpy finished(&scanner, &Scanner::passFinished);
        QVERIFY(scanner.RunScan(HostList({QStringLiteral("127.77.4.1")})));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(socketFailed.size(), 1);
        QTRY_VERIFY(!scanner.IsSocketOpen());
        scanner.SetProtocol(AirfixDogfighterProtocol());
        QVERIFY(scanner.RunScan(HostList({QStringLiteral("127.77.4.1")})));
        QTRY_COMPARE(finished.size(), 2);
        recorder.Finish();
        HistoryReader reader(path);
        QCOMPARE(reader.PassCount(), 1);
    }

    // A reader in the middle of a read (the server window, zerv-history) never keeps a pass
    // out: with a rollback journal the commit would wait for the reader and fail.
    void aReaderNeverBlocksTheWriter() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        HistoryWriter writer(path);
        writer.Record(Pass(1'800'000'000, {1, 2}));
        HistoryConnection reader(path);
        QVERIFY(reader.Database().transaction());
        QSqlQuery reading(reader.Database());
        QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM sightings")));
        QVERIFY(reading.next());
        QCOMPARE(reading.value(0).toInt(), 2);
        writer.Record(Pass(1'800'000'060, {1, 2, 3}));
        // The reader's snapshot stays as it was until its transaction ends.
        QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM sightings")));
        QVERIFY(reading.next());
        QCOMPARE(reading.value(0).toInt(), 2);
        reading.finish();
        QVERIFY(reader.Database().commit());
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM sightings")).toInt(), 5);
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }

    // The history lives in the per-user data folder, which only its owner may enter.
    void theDataFolderIsTheUsersOwn() {
        const QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        const QString path = HistoryDatabasePath();
#ifdef Q_OS_WIN
        QVERIFY(path.endsWith(QStringLiteral("/Quellin/history.sqlite")));
#else
        QCOMPARE(path, dir.path() + QStringLiteral("/Quellin/history.sqlite"));
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/Quellin")).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
#endif
        qunsetenv("XDG_DATA_HOME");
    }

    void recordingOffLeavesNoDatabase() {
        const TempConfigHome config;
        QVERIFY(QDir().mkpath(config.AppFolder()));
        WriteFile(config.AppFolder() + QStringLiteral("/qulnsettings.ini"),
                  "[settings]\r\nhistory=0\r\n");
        Scanner scanner;
        HistoryRecorder recorder(scanner);
        QVERIFY(!recorder.IsEnabled());
        recorder.Record(Pass(1'800'000'000, {1}));
        recorder.Finish();
        QCOMPARE(HistoryDatabasePath(),
                 config.Path() + QStringLiteral("/data/Quellin/history.sqlite"));
        QVERIFY(!QFile::exists(HistoryDatabasePath()));
    }
};

QTEST_GUILESS_MAIN(TestHistoryWriter)
#include "tst_historywriter.moc"

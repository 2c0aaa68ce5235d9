// The history's store gives the same answers as the layouts before it (a row for every
// sighting; changes without daily figures) on one generated history: written anew, brought over
// from a file of either layout (also when a pass arrives half-way, and when the program is killed
// half-way), and read from such a file by a reader alone; and its whole days read from the daily
// figures answer as their hours do. The older layouts' files and their answers (the same for
// both) are in fixtures/, made by those builds with make_history_fixture, and built into the
// test as resources.
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "history/historydatabase.h"
#include "history/historyreader.h"
#include "history/historywriter.h"
#include "tests/history/generatedhistory.h"
#include "tests/history/historyanswers.h"

namespace {

constexpr qint64 kNow = kGeneratedEnd + 60;

std::vector<quint32> Addresses() {
    std::vector<quint32> addresses;
    for (int i = 1; i <= kGeneratedServers; ++i) {
        addresses.push_back(GeneratedServer(i));
    }
    return addresses;
}

QJsonObject ExpectedAnswers() {
    QFile file(QStringLiteral(":/fixtures/history-answers.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A copy at `path`, writable, of the file of an older layout that `fixture` names: "v2" (a row
// for every sighting) or "v3" (changes, without daily figures).
bool CopyOldFile(const QString& path, const QString& fixture = QStringLiteral("v2")) {
    return QFile::copy(QStringLiteral(":/fixtures/history-%1.sqlite").arg(fixture), path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// The generated history written anew at `path`, with the fixtures' favourite.
void WriteGeneratedHistory(const QString& path) {
    {
        HistoryWriter writer(path);
        for (const PassRecord& pass : GeneratedHistory()) {
            writer.Record(pass);
        }
    }
    HistoryReader(path).SetFavourite(GeneratedServer(2), true);
}

// Runs `sql` on the database at `path`.
void Change(const QString& path, const QString& sql) {
    HistoryConnection connection(path);
    Execute(connection, sql);
}

// One value of `sql` on the database at `path`.
QVariant Scalar(const QString& path, const QString& sql) {
    HistoryConnection connection(path, HistoryAccess::ReadOnly);
    QSqlQuery query(connection.Database());
    if (!query.exec(sql) || !query.next()) {
        return {};
    }
    return query.value(0);
}

// Runs the writer child with `arguments` until it prints the line `line`, then kills it (kill
// -9 on Linux); false, with what it printed in `out`, when the line never comes.
bool KillChildAt(const QStringList& arguments, const QByteArray& line, QByteArray& out) {
    QProcess child;
    child.start(QStringLiteral(HISTORY_WRITER_CHILD_PATH), arguments);
    if (!child.waitForStarted()) {
        return false;
    }
    // Windows ends the child's lines with CR LF.
    while (!out.contains(line + '\n') && child.waitForReadyRead(30000)) {
        out += child.readAllStandardOutput().replace('\r', QByteArray());
    }
    child.kill();
    child.waitForFinished();
    return out.contains(line + '\n');
}

#define COMPARE_ANSWERS(path, expected)                                                  \
    do {                                                                                 \
        const QStringList differences =                                                  \
            AnswerDifferences(expected, HistoryAnswers(path, kNow, Addresses()));        \
        QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 20).join(u'\n'))); \
    } while (false)

}  // namespace

class TestHistoryCompare : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The hour-of-week map is in local time; the fixture's answers were taken in UTC.
        qputenv("TZ", "UTC");
        QVERIFY(!ExpectedAnswers().isEmpty());
        QVERIFY(ExpectedAnswers().value(QStringLiteral("sightings")).toInteger() > 10000);
    }

    void aNewStoreAnswersAsTheOldLayout() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        WriteGeneratedHistory(path);
        COMPARE_ANSWERS(path, ExpectedAnswers());
        const QStringList daily = DailyFigureDifferences(path);
        QVERIFY2(daily.isEmpty(), qPrintable(daily.mid(0, 20).join(u'\n')));
        // Changes only: far fewer rows than sightings.
        const qint64 changes =
            Scalar(path, QStringLiteral("SELECT count(*) FROM changes")).toLongLong();
        QVERIFY2(changes * 4 < ExpectedAnswers().value(QStringLiteral("sightings")).toInteger(),
                 qPrintable(QString::number(changes)));
    }

    void anOldFileIsBroughtOverInSteps() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(CopyOldFile(path));
        int steps = 0;
        {
            HistoryWriter writer(path);
            QVERIFY(writer.ConversionPending());
            while (writer.ConvertStep()) {
                ++steps;
            }
            QVERIFY(!writer.ConversionPending());
        }
        // The players of the passes, each server, the old table, then the daily figures.
        QVERIFY2(steps >= kGeneratedServers, qPrintable(QString::number(steps)));
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA user_version")).toInt(),
                 kHistorySchemaVersion);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                             "('sightings', 'conversion', 'rollup')"))
                     .toInt(),
                 0);
        const QStringList daily = DailyFigureDifferences(path);
        QVERIFY2(daily.isEmpty(), qPrintable(daily.mid(0, 20).join(u'\n')));
        COMPARE_ANSWERS(path, ExpectedAnswers());
    }

    void aReaderAloneReadsAnOldFileAsItWas_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("a row for every sighting") << QStringLiteral("v2");
        QTest::newRow("without daily figures") << QStringLiteral("v3");
    }

    void aReaderAloneReadsAnOldFileAsItWas() {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(CopyOldFile(path, fixture));
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QJsonObject expected = ExpectedAnswers();
        expected.remove(QStringLiteral("recorded passes"));
        const QStringList differences =
            AnswerDifferences(expected, HistoryAnswers(path, kNow, Addresses(), false));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 20).join(u'\n')));
        // The file itself is left as it was.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == before);
    }

    // A file without daily figures gets them a day a step, newest first, and then answers as
    // before.
    void aFileWithoutDailyFiguresGetsThemInSteps() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(CopyOldFile(path, QStringLiteral("v3")));
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 3);
        std::vector<qint64> filled;
        {
            HistoryWriter writer(path);
            QVERIFY(writer.ConversionPending());
            while (writer.ConvertStep()) {
                filled.push_back(
                    Scalar(path, QStringLiteral("SELECT below FROM rollup")).toLongLong());
            }
            QVERIFY(!writer.ConversionPending());
        }
        // The generated history's three days, one a step.
        const qint64 firstDay = kGeneratedStart / 86400;
        QCOMPARE(filled, (std::vector<qint64>{firstDay + 2, firstDay + 1, firstDay}));
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA user_version")).toInt(),
                 kHistorySchemaVersion);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                             "name = 'rollup'"))
                     .toInt(),
                 0);
        const QStringList daily = DailyFigureDifferences(path);
        QVERIFY2(daily.isEmpty(), qPrintable(daily.mid(0, 20).join(u'\n')));
        COMPARE_ANSWERS(path, ExpectedAnswers());
    }

    // Killed while the daily figures are filled, the file is sound and answers as before; the
    // next writer goes on from the day it reached.
    void killedWhileFillingDaysTheNextWriterFinishes() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(CopyOldFile(path, QStringLiteral("v3")));
        QByteArray out;
        QVERIFY2(KillChildAt({QStringLiteral("--convert"), path, QStringLiteral("1")},
                             "converted 1", out),
                 out.constData());
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        // The newest day is filled; the readers take the others from their hours.
        QCOMPARE(Scalar(path, QStringLiteral("SELECT below FROM rollup")).toLongLong(),
                 kGeneratedStart / 86400 + 2);
        COMPARE_ANSWERS(path, ExpectedAnswers());
        {
            HistoryWriter writer(path);
            QVERIFY(writer.ConversionPending());
            int steps = 0;
            while (writer.ConvertStep()) {
                ++steps;
            }
            QCOMPARE(steps, 2);
        }
        const QStringList daily = DailyFigureDifferences(path);
        QVERIFY2(daily.isEmpty(), qPrintable(daily.mid(0, 20).join(u'\n')));
        COMPARE_ANSWERS(path, ExpectedAnswers());
    }

    // Periods of whole-day steps and summaries read whole days from the daily figures: what
    // they answer is what the hours give, with every day filled, some or none; a daily figure
    // that is wrong shows.
    void wholeDaysAnswerAsTheirHours_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("agrees");
        QTest::newRow("every day filled") << QString() << true;
        QTest::newRow("the newest two days filled")
            << QStringLiteral(
                   "DELETE FROM daily WHERE day < %1; DELETE FROM days WHERE day < %1; "
                   "CREATE TABLE rollup (below INTEGER NOT NULL); "
                   "INSERT INTO rollup VALUES (%1)")
                   .arg(kGeneratedStart / 86400 + 1)
            << true;
        QTest::newRow("a wrong player count")
            << QStringLiteral(
                   "UPDATE daily SET players = players + 1 WHERE day = %1 AND "
                   "server = 1")
                   .arg(kGeneratedStart / 86400 + 1)
            << false;
        QTest::newRow("a wrong pass count")
            << QStringLiteral("UPDATE days SET passes = passes - 1 WHERE day = %1")
                   .arg(kGeneratedStart / 86400)
            << false;
    }

    void wholeDaysAnswerAsTheirHours() {
        QFETCH(QString, change);
        QFETCH(bool, agrees);
        QTemporaryDir dir;
        const QString hoursOnly = dir.filePath(QStringLiteral("hours.sqlite"));
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        WriteGeneratedHistory(hoursOnly);
        // Everything in the file itself before it is copied.
        Change(hoursOnly, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(QFile::copy(hoursOnly, path));
        // No day filled: the readers read every period from the hours.
        Change(hoursOnly, QStringLiteral("CREATE TABLE rollup (below INTEGER NOT NULL)"));
        Change(hoursOnly, QStringLiteral("INSERT INTO rollup VALUES (%1)").arg(kNow));
        for (const QString& statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
            Change(path, statement);
        }
        const auto answers = [](const QString& file) {
            QJsonObject all = HistoryAnswers(file, kNow, Addresses());
            all.insert(QStringLiteral("long"), LongPeriodAnswers(file, kNow, Addresses()));
            return all;
        };
        const QJsonObject expected = answers(hoursOnly);
        QVERIFY(expected.value(QStringLiteral("long"))
                    .toObject()
                    .value(QStringLiteral("400 days"))
                    .toObject()
                    .value(QStringLiteral("step"))
                    .toInteger() == 86400);
        const QStringList differences = AnswerDifferences(expected, answers(path));
        QVERIFY2(differences.isEmpty() == agrees, qPrintable(differences.mid(0, 20).join(u'\n')));
    }

    // A reader that read a copy of an old file reads the file again once Quellin records into
    // it: a window polling for new passes never keeps showing the copy.
    void aReaderOfACopyFollowsTheFileOnceItIsUpdated() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(CopyOldFile(path));
        HistoryReader reader(path);
        const qint64 before = reader.LatestPassId();
        QVERIFY(before > 0);
        {
            HistoryWriter writer(path);
            PassRecord pass;
            pass.time = kGeneratedEnd;
            writer.Record(pass);
        }
        QCOMPARE(reader.LatestPassId(), before + 1);
    }

    // Passes recorded while the steps go on land after the newest pass the file had, and the
    // servers' runs join up across it: the same as the same passes written anew.
    void passesRecordedMidwayJoinUp() {
        QTemporaryDir dir;
        const QString converted = dir.filePath(QStringLiteral("converted.sqlite"));
        const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
        QVERIFY(CopyOldFile(converted));
        std::vector<PassRecord> later;
        for (const PassRecord& pass : GeneratedHistory()) {
            if (pass.time >= kGeneratedEnd - 10 * kGeneratedEvery) {
                PassRecord next = pass;
                next.time += 10 * kGeneratedEvery;
                later.push_back(next);
            }
        }
        {
            HistoryWriter writer(converted);
            size_t next = 0;
            bool more = true;
            while (more || next < later.size()) {
                if (next < later.size()) {
                    writer.Record(later[next++]);
                }
                if (more) {
                    more = writer.ConvertStep();
                }
            }
        }
        {
            HistoryWriter writer(fresh);
            for (const PassRecord& pass : GeneratedHistory()) {
                writer.Record(pass);
            }
            for (const PassRecord& pass : later) {
                writer.Record(pass);
            }
        }
        HistoryReader(fresh).SetFavourite(GeneratedServer(2), true);
        const QJsonObject expected =
            HistoryAnswers(fresh, kNow + 10 * kGeneratedEvery, Addresses());
        const QStringList differences = AnswerDifferences(
            expected, HistoryAnswers(converted, kNow + 10 * kGeneratedEvery, Addresses()));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 20).join(u'\n')));
    }

    // Killed in the middle of the steps, the file is sound, and the next writer finishes them.
    void killedHalfWayTheNextWriterFinishes() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(CopyOldFile(path));
        QByteArray out;
        QVERIFY2(KillChildAt({QStringLiteral("--convert"), path}, "converted 3", out),
                 out.constData());
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        {
            HistoryWriter writer(path);
            QVERIFY(writer.ConversionPending());
            while (writer.ConvertStep()) {
            }
        }
        COMPARE_ANSWERS(path, ExpectedAnswers());
    }
};

QTEST_GUILESS_MAIN(TestHistoryCompare)
#include "tst_historycompare.moc"

// The history's store gives the same answers as the layout before it (a row for every sighting)
// on one generated history: written anew, brought over from a file of that layout (also when a
// pass arrives half-way, and when the program is killed half-way), and read from such a file by
// a reader alone. The answers of the older layout are in fixtures/, made by that build with
// make_history_fixture, and built into the test as resources.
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

// A copy of the older layout's file at `path`, writable.
bool CopyOldFile(const QString& path) {
    return QFile::copy(QStringLiteral(":/fixtures/history-v2.sqlite"), path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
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
        {
            HistoryWriter writer(path);
            for (const PassRecord& pass : GeneratedHistory()) {
                writer.Record(pass);
            }
        }
        HistoryReader(path).SetFavourite(GeneratedServer(2), true);
        COMPARE_ANSWERS(path, ExpectedAnswers());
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
        // The players of the passes, each server, then the old table.
        QVERIFY2(steps >= kGeneratedServers, qPrintable(QString::number(steps)));
        QCOMPARE(Scalar(path, QStringLiteral("PRAGMA user_version")).toInt(),
                 kHistorySchemaVersion);
        QCOMPARE(Scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                             "('sightings', 'conversion')"))
                     .toInt(),
                 0);
        COMPARE_ANSWERS(path, ExpectedAnswers());
    }

    void aReaderAloneReadsAnOldFileAsItWas() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(CopyOldFile(path));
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
        QProcess child;
        child.start(QStringLiteral(HISTORY_WRITER_CHILD_PATH), {QStringLiteral("--convert"), path});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // Windows ends the child's lines with CR LF.
        while (!out.contains("converted 3\n") && child.waitForReadyRead(30000)) {
            out += child.readAllStandardOutput().replace('\r', QByteArray());
        }
        QVERIFY2(out.contains("converted 3\n"), out.constData());
        child.kill();
        QVERIFY(child.waitForFinished());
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

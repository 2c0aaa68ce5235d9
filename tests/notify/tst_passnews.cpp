// The notifications read of a pass only the servers that can be news (ReadPassNews): on a
// generated history with a favourite, every pass gives the same events as when every server the
// pass saw is read, whatever the settings, while far fewer servers are read.
#include <QTemporaryDir>
#include <QTest>

#include "history/historydatabase.h"
#include "history/historyreader.h"
#include "history/historywriter.h"
#include "notify/notifyevents.h"
#include "notify/passservers.h"
#include "tests/history/generatedhistory.h"

namespace {

QStringList Texts(const std::vector<NotifyEvent>& events) {
    QStringList texts;
    for (const NotifyEvent& event : events) {
        texts << QStringLiteral("%1 %2 %3 %4")
                     .arg(event.server.address)
                     .arg(event.server.name)
                     .arg(event.server.players)
                     .arg(static_cast<int>(event.reason));
    }
    return texts;
}

}  // namespace

class TestPassNews : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("history.sqlite"));
        HistoryWriter writer(path_);
        for (const PassRecord& pass : GeneratedHistory()) {
            passes_ = writer.Record(pass);
        }
        HistoryReader(path_).SetFavourite(GeneratedServer(2), true);
    }

    void theSameEventsAsFromEveryServer_data() {
        QTest::addColumn<bool>("allServers");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("awayMinutes");
        QTest::addColumn<bool>("narrowed");  // far fewer servers read than the passes saw
        // The passes come every two minutes: a minute away makes every pass a return, so every
        // watched server with players is read.
        QTest::newRow("favourites, defaults") << false << 1 << 10 << true;
        QTest::newRow("favourites, a minute away") << false << 1 << 1 << true;
        QTest::newRow("all, one player") << true << 1 << 10 << true;
        QTest::newRow("all, three players, a day away") << true << 3 << 1440 << true;
        QTest::newRow("all, a minute away") << true << 1 << 1 << false;
    }

    void theSameEventsAsFromEveryServer() {
        QFETCH(bool, allServers);
        QFETCH(int, players);
        QFETCH(int, awayMinutes);
        QFETCH(bool, narrowed);
        NotifySettings settings;
        settings.enabled = true;
        settings.scope = allServers ? NotifyScope::All : NotifyScope::Favourites;
        settings.playersThreshold = players;
        settings.awayMinutes = awayMinutes;
        HistoryConnection connection(path_, HistoryAccess::ReadOnly);
        qint64 events = 0;
        qint64 everyServer = 0;
        qint64 newsServers = 0;
        for (qint64 id = 1; id <= passes_; ++id) {
            const RecordedPass all = ReadRecordedPass(connection, id);
            const RecordedPass news = ReadPassNews(connection, id, settings);
            QCOMPARE(news.time, all.time);
            const QStringList expected = Texts(DetectEvents(all.servers, all.time, settings));
            QCOMPARE(Texts(DetectEvents(news.servers, news.time, settings)), expected);
            events += expected.size();
            everyServer += qint64(all.servers.size());
            newsServers += qint64(news.servers.size());
        }
        QVERIFY2(events > 0, "the history must hold news for these settings");
        QVERIFY2(narrowed ? newsServers * 3 < everyServer : newsServers <= everyServer,
                 qPrintable(QStringLiteral("%1 of %2").arg(newsServers).arg(everyServer)));
    }

private:
    QTemporaryDir dir_;
    QString path_;
    qint64 passes_ = 0;
};

QTEST_GUILESS_MAIN(TestPassNews)
#include "tst_passnews.moc"

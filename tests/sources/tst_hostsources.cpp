// The host sources as one shape: a host file, User.ini and the online list each report the lines
// they found, or one failure, and nothing else.
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "scan/hostlist.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"
#include "tests/support/httptestserver.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"

using namespace std::chrono_literals;

// Drives one HostSources through its three inputs and checks its two outcomes, hostsFound with the
// lines or failed with a text and a SourceFailure. Before each test a fresh WebClient, HostSources
// and pair of signal spies are built on a new temporary folder. The file imports are checked
// straight after the call, while the online list needs the event loop, so its tests wait for a spy
// to fill. The online tests either point the client at a local HTTP server or let it read the host
// from a settings file.
class TestHostSources : public QObject {
    Q_OBJECT

private slots:
    // The order matters: HostSources is given a reference to the WebClient, and the spies must be
    // connected before a test starts an import, because a file import emits before it returns.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        web_ = std::make_unique<WebClient>(dir_->filePath(QStringLiteral("qulnsettings.ini")));
        // Keeps a stuck request down to seconds instead of holding up the whole run.
        web_->SetTimeouts({2000ms, 5000ms});
        sources_ = std::make_unique<HostSources>(*web_);
        found_ = std::make_unique<QSignalSpy>(sources_.get(), &HostSources::hostsFound);
        failed_ = std::make_unique<QSignalSpy>(sources_.get(), &HostSources::failed);
    }

    // Takes things down in the reverse order of init(), so that HostSources is gone before the
    // WebClient it was given.
    void cleanup() {
        failed_.reset();
        found_.reset();
        sources_.reset();
        web_.reset();
        dir_.reset();
    }

    // Each file source reports what its reader gives, in file order, blank lines included.
    void fileSourcesReportTheirLines_data() {
        QTest::addColumn<bool>("gameConfig");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        // CRLF and LF are mixed on purpose. The blank line stays as an empty entry, and the final
        // line end does not add a fourth one.
        QTest::newRow("host file") << false << QByteArray("a.example\r\n\r\n127.0.0.1\n")
                                   << QStringList{"a.example", "", "127.0.0.1"};
        // Two of the four lines carry a quoted address, and just the text between the quotes is
        // reported; the section header and the other line leave no blank entries.
        QTest::newRow("User.ini") << true
                                  << QByteArray(
                                         "[net]\r\nsets address \"b.example\"\r\n"
                                         "other line\r\nsets address \"10.0.0.7\"\r\n")
                                  << QStringList{"b.example", "10.0.0.7"};
        // An existing file of zero bytes is a success with an empty list, unlike a missing file,
        // which is a failure.
        QTest::newRow("empty host file") << false << QByteArray() << QStringList{};
    }

    void fileSourcesReportTheirLines() {
        QFETCH(bool, gameConfig);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        const QString path = dir_->filePath(QStringLiteral("source.txt"));
        WriteFile(path, content);
        if (gameConfig) {
            sources_->ImportGameConfig(path);
        } else {
            sources_->ImportHostFile(path);
        }
        // There is no wait here: the import must have emitted its signal by the time it returns.
        QCOMPARE(failed_->size(), 0);
        QCOMPARE(found_->size(), 1);
        QCOMPARE(found_->first().first().toStringList(), lines);
    }

    // A source that cannot be read, or that holds a line no host name could be, is one failure
    // and no hosts.
    void unusableSourcesFailWhole_data() {
        QTest::addColumn<bool>("gameConfig");
        QTest::addColumn<QByteArray>("content");  // null: no file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("missing host file") << false << QByteArray() << "Cannot open file";
        QTest::newRow("missing User.ini") << true << QByteArray() << "Cannot open file";
        // The limit is 255, so 256 characters are the shortest line refused. Lines count from 1,
        // and the good first line must not be reported either.
        QTest::newRow("host file with an overlong line")
            << false << "ok.example\r\n" + QByteArray(kMaxHostLineChars + 1, 'h') + "\r\n"
            << "Line 2 of the new hosts has 256 characters";
        QTest::newRow("User.ini with an overlong value")
            << true << "sets address \"" + QByteArray(kMaxHostLineChars + 1, 'h') + "\"\r\n"
            << "a host name has at most 255";
        // One line more than allowed, each of them valid by itself, so the count alone causes the
        // failure.
        QTest::newRow("host file with too many lines")
            << false << QByteArray("h\n").repeated(int(kMaxHostLines) + 1) << "too large";
    }

    void unusableSourcesFailWhole() {
        QFETCH(bool, gameConfig);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = dir_->filePath(QStringLiteral("source.txt"));
        // A null array means that no file is written, and as the folder is new for each test, the
        // path then does not exist. Testing isEmpty() instead would also skip a file that is meant
        // to be empty.
        if (!content.isNull()) {
            WriteFile(path, content);
        }
        if (gameConfig) {
            sources_->ImportGameConfig(path);
        } else {
            sources_->ImportHostFile(path);
        }
        QCOMPARE(found_->size(), 0);
        QCOMPARE(failed_->size(), 1);
        const QString text = failed_->first().first().toString();
        QVERIFY2(text.contains(message), qPrintable(text));
        QCOMPARE(failed_->first().at(1).value<SourceFailure>(), SourceFailure::Failed);
    }

    void onlineListReportsItsLines() {
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply(OkResponse("one.example\r\ntwo.example\r\n")));
        // Connected before the fetch, because the change to running happens inside
        // FetchOnlineList() itself.
        QSignalSpy running(sources_.get(), &HostSources::onlineListRunningChanged);
        web_->SetUpdateHost(server.HostAndPort());
        sources_->FetchOnlineList();
        QVERIFY(sources_->IsOnlineListRunning());
        // The wait runs the event loop, which the test server in this thread needs in order to
        // answer.
        QTRY_COMPARE(found_->size(), 1);
        QCOMPARE(found_->first().first().toStringList(),
                 (QStringList{"one.example", "two.example"}));
        QCOMPARE(failed_->size(), 0);
        // One change to true and one to false. As this is read right after the hosts arrived, the
        // running state must have ended by then.
        QCOMPARE(running.size(), 2);
        QCOMPARE(running.at(0).first().toBool(), true);
        QCOMPARE(running.at(1).first().toBool(), false);
        QCOMPARE(server.Requests().size(), 1);
        QVERIFY(server.Requests().first().startsWith("GET /list.txt HTTP/1.1\r\n"));
    }

    void onlineListFailureIsReported() {
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::CloseAtOnce());
        web_->SetUpdateHost(server.HostAndPort());
        sources_->FetchOnlineList();
        QTRY_COMPARE(failed_->size(), 1);
        QCOMPARE(found_->size(), 0);
        // A request that was made and failed is an error.
        QCOMPARE(failed_->first().at(1).value<SourceFailure>(), SourceFailure::Failed);
    }

    // Without an update host nothing is asked: the failure names the settings file and the line
    // to put there. The file is read at each request, so a host written into it afterwards is
    // used by the next one, without a new HostSources.
    void onlineListWithoutUpdateHostSaysWhatToSetThenUsesIt() {
        TempConfigHome config;
        const QString settingsPath = config.AppFolder() + "/qulnsettings.ini";
        web_->SetSettingsPath(settingsPath);
        // A value of blanks alone counts as no update host.
        WriteFile(settingsPath, "[settings]\r\nupdatehost=  \r\n");
        sources_->FetchOnlineList();
        QTRY_COMPARE(failed_->size(), 1);
        QVERIFY(!sources_->IsOnlineListRunning());
        const QString text = failed_->first().first().toString();
        QVERIFY2(text.contains(QDir::toNativeSeparators(settingsPath)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("updatehost=HOST[:PORT]")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("again")), qPrintable(text));
        // Nothing failed: nothing was asked.
        QCOMPARE(failed_->first().at(1).value<SourceFailure>(), SourceFailure::NotConfigured);

        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply(OkResponse("later.example\r\n")));
        WriteFile(settingsPath,
                  "[settings]\r\nupdatehost=" + server.HostAndPort().toLatin1() + "\r\n");
        sources_->FetchOnlineList();
        QTRY_COMPARE(found_->size(), 1);
        QCOMPARE(found_->first().first().toStringList(), QStringList{"later.example"});
        QCOMPARE(server.Requests().size(), 1);
        // The spy has counted since init(), so this is still the failure of the first fetch and
        // the second one added none.
        QCOMPARE(failed_->size(), 1);
    }

private:
    // Members are destroyed from the last to the first, so this order also lets the spies and
    // HostSources go before the client and the folder.
    std::unique_ptr<QTemporaryDir> dir_;  // fresh for each test
    std::unique_ptr<WebClient> web_;
    std::unique_ptr<HostSources> sources_;
    std::unique_ptr<QSignalSpy> found_;
    std::unique_ptr<QSignalSpy> failed_;
};

QTEST_MAIN(TestHostSources)
#include "tst_hostsources.moc"

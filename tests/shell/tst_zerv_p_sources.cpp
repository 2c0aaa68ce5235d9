// The main window's host sources: a host file, the game's User.ini, the online list, and the
// version check at start, against files in a temporary folder and an HTTP server on 127.0.0.1.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/zerv_p.h"
#include "sources/webclient.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testfiles.h"
#include "tests/support/windowtest.h"

using namespace std::chrono_literals;

class TestMainWindowSources : public WindowTest {
    Q_OBJECT

private:
    QTemporaryDir files_;

    static QPlainTextEdit& Memo(const TForm1& window) {
        return *window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    }

    static QPushButton& Button(const TForm1& window, const char* name) {
        return *window.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // The settings file names `host` as the update host.
    void UseUpdateHost(const QString& host, bool checkAtStart = true) {
        WriteFile(config_->AppFolder() + "/qulnsettings.ini",
                  "[settings]\r\nupdatehost=" + host.toLatin1() +
                      "\r\nautoupdate=" + (checkAtStart ? "1" : "0") + "\r\n");
    }

private slots:
    void loadingAHostFileAppendsEveryLine() {
        const QString path = files_.filePath(QStringLiteral("hosts.txt"));
        WriteFile(path, "one\r\n\r\n  \rtwo\nthree\0ignored\r\n");
        const auto window = MakeWindow();
        SetMemoLines(Memo(*window), {"first"});
        dialogAnswer_ = path;
        Button(*window, "Button2").click();
        QCOMPARE(MemoLines(Memo(*window)), (QStringList{"first", "one", "", "  ", "two", "three"}));
        QCOMPARE(dialogCalls_.size(), 1);
        QCOMPARE(dialogCalls_[0].title, QStringLiteral("Import IPs from a file"));
        QCOMPARE(dialogCalls_[0].filter, QStringLiteral("All files (*)"));
        QVERIFY(dialogCalls_[0].startFile.isEmpty());

        // The next import starts at the file chosen last time; cancelling changes nothing.
        dialogAnswer_.clear();
        Button(*window, "Button1").click();
        QCOMPARE(dialogCalls_[1].startFile, path);
        QCOMPARE(dialogCalls_[1].filter, QStringLiteral("Airfix Dogfighter User.ini (User.ini)"));
        QCOMPARE(MemoLines(Memo(*window)).size(), 6);
        QVERIFY(errors_.isEmpty());
    }

    void aMissingFileIsAnErrorAndTheListStays_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Load IPs from File") << "Button2";
        QTest::newRow("Get stored IPs") << "Button1";
    }

    void aMissingFileIsAnErrorAndTheListStays() {
        QFETCH(QString, button);
        const auto window = MakeWindow();
        SetMemoLines(Memo(*window), {"kept"});
        dialogAnswer_ = files_.filePath(QStringLiteral("typed-name.ini"));
        Button(*window, qPrintable(button)).click();
        QCOMPARE(MemoLines(Memo(*window)), QStringList{"kept"});
        QCOMPARE(errors_.size(), 1);
        QCOMPARE(errors_.first(),
                 QStringLiteral("Cannot open file \"%1\". No such file or directory.")
                     .arg(QDir::toNativeSeparators(dialogAnswer_)));
    }

    void storedAddressesComeFromTheGamesUserIni() {
        const QString path = files_.filePath(QStringLiteral("User.ini"));
        WriteFile(path,
                  "[Player]\r\nsets name \"Ace\"\r\nsets address \"192.0.2.10\"\r\n"
                  "Sets address \"capital.example\"\r\nsets address  \"two spaces\"\r\n"
                  "sets address \"\"\r\n");
        const auto window = MakeWindow();
        SetMemoLines(Memo(*window), {"first"});
        dialogAnswer_ = path;
        Button(*window, "Button1").click();
        QCOMPARE(MemoLines(Memo(*window)), (QStringList{"first", "192.0.2.10", "two spaces", ""}));
    }

    void theOnlineListIsAppendedLineByLine() {
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply(OkResponse("a.example\r\nb.example\nc.example")));
        UseUpdateHost(server.HostAndPort(), false);
        const auto window = MakeWindow();
        window->FormCreate();
        SetMemoLines(Memo(*window), {"last line without end"});
        Button(*window, "Button3").click();
        QVERIFY(!Button(*window, "Button3").isEnabled());
        QTRY_VERIFY(Button(*window, "Button3").isEnabled());
        QCOMPARE(MemoLines(Memo(*window)),
                 (QStringList{"last line without end", "a.example", "b.example", "c.example"}));
        QCOMPARE(server.Requests().size(), 1);
        QVERIFY(server.Requests().first().startsWith("GET /list.txt HTTP/1.1\r\n"));
        QVERIFY(errors_.isEmpty());
    }

    // After an import the focus is where it was: on the button pressed, never in the edit box
    // with its text selected, where the next key would overwrite it.
    void theFocusStaysOnTheImportButton_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Get IPs from Online-List") << "Button3";
        QTest::newRow("Load IPs from File") << "Button2";
        QTest::newRow("Get stored IPs") << "Button1";
    }

    void theFocusStaysOnTheImportButton() {
        QFETCH(QString, button);
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply(OkResponse("a.example\r\nb.example")));
        UseUpdateHost(server.HostAndPort(), false);
        const QString path = files_.filePath(QStringLiteral("User.ini"));
        WriteFile(path, "sets address \"a.example\"\r\nsets address \"b.example\"\r\n");
        dialogAnswer_ = path;
        const auto window = MakeShownWindow();
        window->FormCreate();
        SetMemoLines(Memo(*window), {"first"});
        QPushButton& pressed = Button(*window, qPrintable(button));
        pressed.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&pressed, Qt::Key_Space);
        QTRY_COMPARE(MemoLines(Memo(*window)).size(), 3);
        QTRY_VERIFY(pressed.isEnabled());
        QCOMPARE(QApplication::focusWidget(), &pressed);
        QVERIFY(!Find<QLineEdit>(*window, "Edit1")->hasSelectedText());
        QVERIFY(errors_.isEmpty());
    }

    void aFailedListRequestShowsTheErrorAndChangesNothing() {
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(
            HttpTestServer::Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        UseUpdateHost(server.HostAndPort(), false);
        const auto window = MakeWindow();
        window->FormCreate();
        SetMemoLines(Memo(*window), {"kept"});
        Button(*window, "Button3").click();
        QTRY_COMPARE(errors_.size(), 1);
        QCOMPARE(errors_.first(), QStringLiteral("HTTP/1.1 404 Not Found."));
        QCOMPARE(MemoLines(Memo(*window)), QStringList{"kept"});
        QVERIFY(Button(*window, "Button3").isEnabled());
    }

    void theVersionCheckAtStart_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("errors");
        const QStringList newer{"A new version is avaible. Visit the forum for more details."};
        QTest::newRow("same version") << QByteArray("103") << QStringList{} << QStringList{};
        QTest::newRow("newer") << QByteArray("104") << newer << QStringList{};
        QTest::newRow("newer in hex") << QByteArray("0x68") << newer << QStringList{};
        QTest::newRow("newer, saved by an editor")
            << QByteArray("104\r\n") << newer << QStringList{};
        QTest::newRow("not a number") << QByteArray("104\n1") << QStringList{}
                                      << QStringList{"'104\n1' is not a valid integer value."};
    }

    void theVersionCheckAtStart() {
        QFETCH(QByteArray, body);
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply(OkResponse(body)));
        UseUpdateHost(server.HostAndPort());
        const auto window = MakeWindow();
        window->FormCreate();
        QTRY_COMPARE(server.Requests().size(), 1);
        QVERIFY(server.Requests().first().startsWith("GET /update.php HTTP/1.1\r\n"));
        QTRY_VERIFY(!Web(*window).IsUpdateCheckRunning());
        QTEST(messages_, "messages");
        QTEST(errors_, "errors");
    }

    void anUnreachableUpdateHostGivesOneErrorAndTheWindowOpens() {
        QString host;
        {
            // The port of a server that has gone away refuses connections.
            const HttpTestServer server;
            host = server.HostAndPort();
        }
        UseUpdateHost(host);
        const auto window = MakeWindow();
        window->FormCreate();
        window->ShowAtStart();
        QVERIFY(window->isVisible());
        QTRY_COMPARE(errors_.size(), 1);
        QCOMPARE(errors_.first(), QStringLiteral("Socket Error # 10061\r\nConnection refused."));
    }

    // Without a configured update host the check at start asks nothing and shows no box.
    void withoutAnUpdateHostTheStartCheckIsSilent() {
        WriteFile(config_->AppFolder() + "/qulnsettings.ini", "[settings]\r\nautoupdate=1\r\n");
        const auto window = MakeWindow();
        window->FormCreate();
        QTRY_VERIFY(!Web(*window).IsUpdateCheckRunning());
        QTest::qWait(50);
        QCOMPARE(errors_, QStringList());
        QCOMPARE(messages_, QStringList());
    }

    // "Get IPs from Online-List" without an update host says what to set and where, in the
    // information box (nothing failed: nothing was asked); a host set in the settings file
    // afterwards is used by the next click, without a restart.
    void anUpdateHostSetAfterStartIsUsedByTheNextFetch() {
        const auto window = MakeWindow();
        window->FormCreate();
        SetMemoLines(Memo(*window), {"kept"});
        // The real box, as the player sees it: its icon and text, closed once seen.
        struct SeenBox {
            QMessageBox::Icon icon;
            QString text;
        };
        QList<SeenBox> boxes;
        QTimer boxWatch;
        boxWatch.setInterval(10);
        connect(&boxWatch, &QTimer::timeout, this, [&boxes] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.append({box->icon(), box->text()});
                box->done(0);
            }
        });
        boxWatch.start();
        Button(*window, "Button3").click();
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Information);
        QVERIFY(errors_.isEmpty());
        const QString text = boxes.first().text;
        const QString settingsPath =
            QDir::toNativeSeparators(config_->AppFolder() + "/qulnsettings.ini");
        QVERIFY2(text.contains(QStringLiteral("\"") + settingsPath + u'"'), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("[settings]")));
        QVERIFY(text.contains(QStringLiteral("updatehost=HOST[:PORT]")));
        QVERIFY2(!text.contains(QStringLiteral("start Quellin again")), qPrintable(text));
        QCOMPARE(MemoLines(Memo(*window)), QStringList{"kept"});

        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply(OkResponse("set.later.example\r\n")));
        UseUpdateHost(server.HostAndPort(), false);
        QTRY_VERIFY(Button(*window, "Button3").isEnabled());
        Button(*window, "Button3").click();
        QTRY_COMPARE(MemoLines(Memo(*window)), (QStringList{"kept", "set.later.example"}));
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(boxes.size(), 1);
        QVERIFY(errors_.isEmpty());
        QVERIFY(messages_.isEmpty());
    }

    // One click on "Get IPs from Online-List" is one request, also while Return keeps coming to
    // the button without ever being let go (the key went down on a box that closed on it, so
    // the window sees only its repeats, flagged or not) and the button is clicked again and
    // again while the list server is slow to answer.
    void oneActionIsOneRequest() {
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Silent());
        server.Enqueue(HttpTestServer::Reply(OkResponse("again.example\r\n")));
        UseUpdateHost(server.HostAndPort(), false);
        const auto window = MakeShownWindow();
        window->FormCreate();
        QPushButton& button = Button(*window, "Button3");
        button.setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), &button);
        const auto repeatReturn = [](bool flagged) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                            flagged);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            if (flagged) {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier,
                                  QStringLiteral("\r"), true);
                QApplication::sendEvent(QApplication::focusWidget(), &release);
            }
        };
        button.click();
        QTRY_COMPARE(server.Requests().size(), 1);
        // The request hangs until its time-out (0.9 s); the key repeats and the button is
        // clicked meanwhile.
        for (int i = 0; i < 500 && errors_.isEmpty(); ++i) {
            repeatReturn(i % 2 == 0);
            button.click();
            QTest::qWait(10);
        }
        QCOMPARE(errors_.size(), 1);
        // The request has ended and the button is back, with the focus: the key goes on
        // repeating.
        QTRY_VERIFY(button.isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), &button);
        for (int i = 0; i < 50; ++i) {
            repeatReturn(i % 2 == 0);
            QTest::qWait(5);
        }
        QTest::qWait(100);
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(MemoLines(Memo(*window)).count(QStringLiteral("again.example")), 0);
    }

    // A real failure of the online list keeps the error box, with its error icon.
    void aFailedListRequestIsAnErrorBox() {
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply("HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n"));
        UseUpdateHost(server.HostAndPort(), false);
        const auto window = MakeWindow();
        window->FormCreate();
        SetErrorBoxPresenter({});
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer boxWatch;
        boxWatch.setInterval(10);
        connect(&boxWatch, &QTimer::timeout, this, [&icon] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                icon = box->icon();
                box->done(0);
            }
        });
        boxWatch.start();
        Button(*window, "Button3").click();
        QTRY_COMPARE(icon, QMessageBox::Critical);
    }
};

QTEST_MAIN(TestMainWindowSources)
#include "tst_zerv_p_sources.moc"

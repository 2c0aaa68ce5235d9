// The main window under hostile input and failing disks: outside text stays plain text and
// short, the host list is never lost, and the window can always be closed. Game servers are
// emulated on 127.23.x.y; files go to a temporary configuration folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/displaytext.h"
#include "scan/hostlist.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/zerv_p.h"
#include "sources/hostsources.h"
#include "tests/support/testfiles.h"
#include "tests/support/windowtest.h"

using namespace std::chrono_literals;

namespace {

const QString kImage = QStringLiteral("<img src=/dev/zero>");
const QString kBold = QStringLiteral("<b>bold</b>");

}  // namespace

class TestMainWindowSafety : public WindowTest {
    Q_OBJECT

private:
    QTemporaryDir files_;

    static QPlainTextEdit& Memo(const TForm1& window) {
        return *window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    }

private slots:
    // The real boxes, not the test presenters: markup in a message is shown as it stands.
    void boxesShowMarkupAsPlainText_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("image") << QStringLiteral("HTTP/1.1 500 ") + kImage;
        QTest::newRow("bold and link")
            << kBold + QStringLiteral(" <a href='http://127.0.0.1/'>link</a>");
    }

    void boxesShowMarkupAsPlainText() {
        QFETCH(QString, message);
        SetErrorBoxPresenter({});
        SetSaveFailurePresenter({});
        for (int box = 0; box < 2; ++box) {
            Qt::TextFormat format = Qt::AutoText;
            QString shown;
            QTimer::singleShot(0, [&] {
                auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(open != nullptr);
                format = open->textFormat();
                shown = open->text();
                open->reject();
            });
            if (box == 0) {
                ShowErrorBox(nullptr, message);
            } else {
                AskAfterFailedSave(nullptr, message);
            }
            QCOMPARE(format, Qt::PlainText);
            QCOMPARE(shown, WithFullStop(message));
        }
    }

    void aHugeMessageIsCutShort() {
        const QString huge = QStringLiteral("'") + QString(15 * 1024 * 1024, u'9') +
                             QStringLiteral("' is not a valid integer value");
        const QString text = ErrorBoxText(huge);
        QVERIFY(text.size() <= kMaxBoxTextChars);
        QVERIFY(text.endsWith(QChar(u'\u2026')));
        QVERIFY(text.startsWith(QStringLiteral("'999")));
    }

    // A host line that looks like markup reaches the scan label as it stands.
    void theScanLabelShowsHostLinesLiterally_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("image") << kImage << kImage;
        QTest::newRow("bold") << kBold << kBold;
        QTest::newRow("control characters")
            << QStringLiteral("a\tb\x1b") << QStringLiteral("a\u2409b\u241B");
        QTest::newRow("huge line")
            << QString(100000, u'h') << QString(kMaxShownChars - 1, u'h') + QChar(u'\u2026');
    }

    void theScanLabelShowsHostLinesLiterally() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        const auto window = MakeWindow();
        // A silent address first keeps the pass open for its reply window; the line is handled
        // last, so the label ends on it.
        SetMemoLines(Memo(*window), {QStringLiteral("127.23.9.9"), line});
        auto& label = *Find<QLabel>(*window, "Label1");
        window->RunScan();
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QTRY_COMPARE_WITH_TIMEOUT(label.text(), shown, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!Engine(*window).IsScanning(), 5000);
    }

    // Names with markup and control characters: one row per server, read literally.
    void theTreeShowsServerTextsLiterallyOnOneRow() {
        Serve(QStringLiteral("127.23.1.1"), {QStringLiteral("<b>x</b>\nFAKE: 1.2.3.4"), kImage,
                                             QStringLiteral("L\x1b[2J"), 1, 2});
        const auto window = MakeWindow();
        SetMemoLines(Memo(*window), {QStringLiteral("127.23.1.1")});
        window->RunScan();
        QTRY_COMPARE_WITH_TIMEOUT(ServerRowCount(*window), 1, 5000);
        const QStringList texts = ServerRowTexts(*window, 0);
        QCOMPARE(texts[0], QStringLiteral("127.23.1.1: <b>x</b>\u240AFAKE: 1.2.3.4"));
        QCOMPARE(texts[1], QStringLiteral("Gamemode: ") + kImage);
        QCOMPARE(texts[2], QStringLiteral("Level: L\u241B[2J"));
        // The tooltip is escaped, so its markup is read as text.
        const QString tip = ServerRow(*window, 0).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;\u240AFAKE")), qPrintable(tip));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
        QVERIFY(tip.contains(QStringLiteral("Ping: ")));
    }

    // A saved list that exists but cannot be read is kept: told once at start, never written
    // over at close, even when the user changed the host box.
    void anUnreadableSavedListIsNotReplaced() {
        const QString path = config_->AppFolder() + "/savedips.ini";
        QByteArray tooLarge(kMaxSavedHostsBytes + 1, 'a');
        tooLarge.replace(0, 10, "mine.host\n");
        WriteFile(path, tooLarge);
        const auto window = MakeWindow();
        window->FormCreate();
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_.first().contains(QStringLiteral("will not be written over")),
                 qPrintable(errors_.first()));
        SetMemoLines(Memo(*window), {QStringLiteral("typed.host")});
        QVERIFY(window->close());
        QCOMPARE(errors_.size(), 1);
        QVERIFY(saveQuestions_.isEmpty());
        QCOMPARE(FileBytes(path), tooLarge);
    }

    // When a save at close fails, the user decides; the default keeps the data.
    void aFailedSaveAtCloseLetsTheUserChoose_data() {
        QTest::addColumn<QList<SaveFailureChoice>>("answers");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("questions");
        QTest::newRow("keep the window open")
            << QList<SaveFailureChoice>{SaveFailureChoice::KeepWindowOpen} << false << 1;
        QTest::newRow("close without saving")
            << QList<SaveFailureChoice>{SaveFailureChoice::CloseWithoutSaving} << true << 1;
        QTest::newRow("retry, then give up")
            << QList<SaveFailureChoice>{SaveFailureChoice::Retry, SaveFailureChoice::Retry,
                                        SaveFailureChoice::CloseWithoutSaving}
            << true << 3;
    }

    void aFailedSaveAtCloseLetsTheUserChoose() {
        QFETCH(QList<SaveFailureChoice>, answers);
        QFETCH(bool, closed);
        QFETCH(int, questions);
        const QString settingsPath = config_->AppFolder() + "/qulnsettings.ini";
        const QString hostsPath = config_->AppFolder() + "/savedips.ini";
        QVERIFY(QDir().mkpath(settingsPath));  // a folder in the way: the settings cannot be saved
        saveAnswers_ = answers;
        const auto window = MakeWindow();
        window->show();
        SetMemoLines(Memo(*window), {QStringLiteral("one")});
        QCOMPARE(window->close(), closed);
        QCOMPARE(window->isVisible(), !closed);
        QCOMPARE(saveQuestions_.size(), questions);
        QVERIFY2(saveQuestions_.first().contains(QStringLiteral("qulnsettings.ini")),
                 qPrintable(saveQuestions_.first()));
        // The host list is saved whatever happened to the settings.
        QCOMPARE(FileBytes(hostsPath), QByteArray("one\r\n"));
    }

    void retryingAfterTheCauseIsGoneSaves() {
        const QString hostsPath = config_->AppFolder() + "/savedips.ini";
        QVERIFY(QDir().mkpath(hostsPath));
        const auto window = MakeWindow();
        window->show();
        SetMemoLines(Memo(*window), {QStringLiteral("kept.host")});
        SetSaveFailurePresenter([&](const QString&) {
            QDir(hostsPath).removeRecursively();  // the user clears the way, then retries
            return SaveFailureChoice::Retry;
        });
        QVERIFY(window->close());
        QCOMPARE(FileBytes(hostsPath), QByteArray("kept.host\r\n"));
    }

    // Sources that would flood the host box are refused whole.
    void oversizedImportsAddNothing_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QString>("message");
        QTest::newRow("too many hosts") << int(kMaxHostLines) << 5 << "Quellin keeps at most";
        QTest::newRow("a line no host name is")
            << 3 << int(kMaxHostLineChars) + 1 << "a host name has at most";
    }

    void oversizedImportsAddNothing() {
        QFETCH(int, lines);
        QFETCH(int, lineLength);
        QFETCH(QString, message);
        QByteArray bytes;
        for (int i = 0; i < lines; ++i) {
            bytes += QByteArray(lineLength, 'h') + "\r\n";
        }
        dialogAnswer_ = files_.filePath(QStringLiteral("hosts.txt"));
        WriteFile(dialogAnswer_, bytes);
        const auto window = MakeWindow();
        const QStringList before = MemoLines(Memo(*window));
        Find<QPushButton>(*window, "Button2")->click();
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_.first().contains(message), qPrintable(errors_.first()));
        QCOMPARE(MemoLines(Memo(*window)), before);
    }
};

QTEST_MAIN(TestMainWindowSafety)
#include "tst_zerv_p_safety.moc"

// The main window with the keyboard, and what it shows around a pass: the focus survives a
// pass, Tab leaves the host box, the host box opens at its first line, the progress bar moves
// through the pass, boxes sit over the window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/zerv_p.h"
#include "tests/support/testfiles.h"
#include "tests/support/windowtest.h"

using namespace std::chrono_literals;

class TestMainWindowKeyboard : public WindowTest {
    Q_OBJECT

private:
    void InitEach() override {
        WriteFile(config_->AppFolder() + "/qulnsettings.ini", "[settings]\r\nautoupdate=0\r\n");
    }

private slots:
    void theWindowOpensWithTheFocusOnScan() {
        const auto window = MakeShownWindow();
        QCOMPARE(QApplication::focusWidget(), Find<QPushButton>(*window, "Button5"));
    }

    // Space starts a pass; during it and after it the focus is never on "Exit", so a second
    // Space scans again instead of ending the program.
    void spaceScansAgainAndNeverExits() {
        const auto window = MakeShownWindow();
        auto* scan = Find<QPushButton>(*window, "Button5");
        auto* exit = Find<QPushButton>(*window, "Button6");
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {QStringLiteral("127.24.9.9")});
        int passes = 0;
        connect(&Engine(*window), &Scanner::passStarted, this, [&] { ++passes; });
        for (int round = 1; round <= 2; ++round) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCOMPARE(passes, round);
            QVERIFY(!scan->isEnabled());
            QVERIFY(QApplication::focusWidget() != exit);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // pressed too soon
            QVERIFY(window->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 5000);
            QCOMPARE(QApplication::focusWidget(), scan);
        }
        QVERIFY(window->isVisible());
    }

    // Enter and keypad Enter press the focused button; Enter in Edit1 is "Add to list"; F5 is
    // "Scan for Games" wherever the focus is.
    void keysPressTheirCommand_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Enter on Scan") << "Button5" << int(Qt::Key_Return) << false << "pass";
        QTest::newRow("keypad Enter on Scan") << "Button5" << int(Qt::Key_Enter) << true << "pass";
        QTest::newRow("Enter on Add to list")
            << "Button4" << int(Qt::Key_Return) << false << "added";
        QTest::newRow("Enter in the edit box")
            << "Edit1" << int(Qt::Key_Return) << false << "added";
        QTest::newRow("keypad Enter in the edit box")
            << "Edit1" << int(Qt::Key_Enter) << true << "added";
        QTest::newRow("Enter on Load IPs from File")
            << "Button2" << int(Qt::Key_Return) << false << "dialog";
        QTest::newRow("keypad Enter on Get stored IPs")
            << "Button1" << int(Qt::Key_Enter) << true << "dialog";
        QTest::newRow("Enter on Exit") << "Button6" << int(Qt::Key_Return) << false << "closed";
        QTest::newRow("F5 on a check box") << "CheckBox1" << int(Qt::Key_F5) << false << "pass";
        QTest::newRow("F5 in the host box") << "Memo1" << int(Qt::Key_F5) << false << "pass";
        QTest::newRow("Enter on a check box")
            << "CheckBox2" << int(Qt::Key_Return) << false << "nothing";
    }

    void keysPressTheirCommand() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(QString, effect);
        const auto window = MakeShownWindow();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        SetMemoLines(*memo, {QStringLiteral("127.24.8.1")});
        int passes = 0;
        connect(&Engine(*window), &Scanner::passStarted, this, [&] { ++passes; });
        auto* target = Find<QWidget>(*window, qPrintable(focus));
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(passes, effect == QStringLiteral("pass") ? 1 : 0);
        QCOMPARE(MemoLines(*memo).size(), effect == QStringLiteral("added") ? 2 : 1);
        QCOMPARE(dialogCalls_.size(), effect == QStringLiteral("dialog") ? 1 : 0);
        QCOMPARE(window->isVisible(), effect != QStringLiteral("closed"));
        QTRY_VERIFY_WITH_TIMEOUT(!Engine(*window).IsScanning(), 5000);
    }

    // F5 does nothing while "Scan for Games" is disabled by a running pass.
    void f5WaitsForTheScanButton() {
        const auto window = MakeShownWindow();
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {QStringLiteral("127.24.8.2")});
        int passes = 0;
        connect(&Engine(*window), &Scanner::passStarted, this, [&] { ++passes; });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(passes, 1);
        QVERIFY(!Find<QPushButton>(*window, "Button5")->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(passes, 1);
        QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>(*window, "Button5")->isEnabled(), 5000);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(passes, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!Engine(*window).IsScanning(), 5000);
    }

    void tabLeavesTheHostBox_data() {
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("next");
        QTest::newRow("Tab") << false << "Button1";
        QTest::newRow("Shift+Tab") << true << "TreeView1";
    }

    void tabLeavesTheHostBox() {
        QFETCH(bool, backwards);
        QFETCH(QString, next);
        const auto window = MakeShownWindow();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        const QString before = memo->toPlainText();
        memo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(memo, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        QCOMPARE(memo->toPlainText(), before);
    }

    void theHostBoxOpensAtItsFirstLine() {
        QByteArray hosts;
        for (int i = 0; i < 200; ++i) {
            hosts += "host" + QByteArray::number(i) + ".invalid\r\n";
        }
        WriteFile(config_->AppFolder() + "/savedips.ini", hosts);
        const auto window = MakeShownWindow();
        window->FormCreate();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        QCOMPARE(memo->textCursor().position(), 0);
        QCOMPARE(memo->verticalScrollBar()->value(), 0);
    }

    // Hosts that never answer keep the pass open for its whole reply window: the bar is not full
    // from the start, moves on during the window, and starts over when the pass ends.
    void theProgressBarMovesThroughThePass() {
        const auto window = MakeShownWindow();
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"),
                     {QStringLiteral("127.24.9.1"), QStringLiteral("127.24.9.2"),
                      QStringLiteral("127.24.9.3"), QStringLiteral("127.24.9.4")});
        auto* bar = Find<QProgressBar>(*window, "ProgressBar1");
        QList<int> values;
        connect(bar, &QProgressBar::valueChanged, this, [&values](int value) { values << value; });
        window->RunScan();
        QCOMPARE(bar->maximum(), 4);
        QVERIFY(bar->value() < bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(!Engine(*window).IsScanning(), 5000);
        QCOMPARE(bar->value(), 0);
        // Values between empty and full were shown, rising, before the bar started over.
        values.removeAll(0);
        QVERIFY2(values.size() >= 2, qPrintable(QString::number(values.size())));
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY(values.first() < bar->maximum());
    }

    // A box appears over the window it speaks of, or in the middle of the screen while the
    // window is hidden in the tray.
    void boxesAreCentred_data() {
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("over the window") << true;
        QTest::newRow("window in the tray") << false;
    }

    void boxesAreCentred() {
        QFETCH(bool, windowShown);
        SetErrorBoxPresenter({});  // the real box
        const auto window = MakeShownWindow();
        window->move(40, 30);
        if (!windowShown) {
            window->hide();
        }
        QPoint boxCentre;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            boxCentre = box->frameGeometry().center();
            box->accept();
        });
        ShowErrorBox(window.get(), QStringLiteral("Socket Error # 10061\r\nConnection refused."));
        const QPoint expected =
            windowShown ? window->frameGeometry().center()
                        : QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY2((boxCentre - expected).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("box at %1,%2, expected %3,%4")
                                .arg(boxCentre.x())
                                .arg(boxCentre.y())
                                .arg(expected.x())
                                .arg(expected.y())));
    }
};

QTEST_MAIN(TestMainWindowKeyboard)
#include "tst_zerv_p_keyboard.moc"

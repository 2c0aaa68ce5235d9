// The main window: its controls, its commands, a scan pass shown in the tree, settings, autostart,
// the tray and closing. Settings and host files go to a temporary configuration folder; game
// servers are emulated on 127.21.x.y.
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <memory>

#include "app/stderrnote.h"
#include "core/ipv4.h"
#include "history/historypaths.h"
#include "history/historyreader.h"
#include "history/passrecord.h"
#include "shell/captionfit.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/zerv_dialog.h"
#include "shell/zerv_p.h"
#include "tests/support/fakeplayer.h"
#include "tests/support/testfiles.h"
#include "tests/support/windowtest.h"

using namespace std::chrono_literals;

// Most tests follow one path: serve emulated games, make a window, fill Memo1, run a pass and look
// at the controls. What the window plays, reports or asks is collected in played_, errors_ and
// saveQuestions_ instead of needing a person. Tests of start-up write their files first and then
// call FormCreate, which stands for the program's start. Timer and tray handlers are called
// directly, so no test waits a minute or needs a real tray icon.
class TestMainWindow : public WindowTest {
    Q_OBJECT

private:
    // Hides the base class's function of the same name, so tests that set other options have to
    // write WindowTest::MakeWindow. The lambda refers to the parameters and moves arguments out,
    // so it is good for one call, made before this function returns.
    std::unique_ptr<TForm1> MakeWindow(QStringList arguments = {QStringLiteral("zerv")},
                                       bool trayAvailable = true) {
        return WindowTest::MakeWindow([&](TForm1Options& options) {
            options.arguments = std::move(arguments);
            options.trayAvailable = trayAvailable;
        });
    }

private slots:
    // Geometry is relative to the parent. Button1 at (200, 80) in GroupBox2, itself at (8, 136),
    // is at (208, 216) in the window. Moving a group box therefore changes its own row and none of
    // its children's.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // Compared for buttons and check boxes alone; in the other rows false merely fills the
        // column. The same goes for the empty text of the tree, the memo and the progress bar.
        QTest::addColumn<bool>("checked");

        QTest::newRow("GroupBox1") << "GroupBox1"
                                   << "TForm1" << QRect(8, 8, 409, 129) << "Active Games" << false;
        QTest::newRow("TreeView1") << "TreeView1"
                                   << "GroupBox1" << QRect(8, 16, 393, 105) << "" << false;
        QTest::newRow("GroupBox2")
            << "GroupBox2"
            << "TForm1" << QRect(8, 136, 409, 113) << "Saved DNS/IPs" << false;
        QTest::newRow("Memo1") << "Memo1"
                               << "GroupBox2" << QRect(8, 16, 185, 89) << "" << false;
        QTest::newRow("Button1") << "Button1"
                                 << "GroupBox2" << QRect(200, 80, 97, 25) << "Get stored IPs"
                                 << false;
        QTest::newRow("Button2") << "Button2"
                                 << "GroupBox2" << QRect(304, 80, 99, 25) << "Load IPs from File"
                                 << false;
        QTest::newRow("Button3") << "Button3"
                                 << "GroupBox2" << QRect(200, 48, 201, 25)
                                 << "Get IPs from Online-List" << false;
        QTest::newRow("Edit1") << "Edit1"
                               << "GroupBox2" << QRect(208, 16, 121, 21) << "127.0.0.1" << false;
        QTest::newRow("Button4") << "Button4"
                                 << "GroupBox2" << QRect(336, 16, 65, 21) << "Add to list" << false;
        QTest::newRow("GroupBox3")
            << "GroupBox3"
            << "TForm1" << QRect(8, 256, 409, 81) << "Configuration" << false;
        QTest::newRow("CheckBox1")
            << "CheckBox1"
            << "GroupBox3" << QRect(8, 16, 137, 17) << "Rescan every minute" << true;
        QTest::newRow("CheckBox2")
            << "CheckBox2"
            << "GroupBox3" << QRect(8, 40, 185, 17) << "Check for updates after starting" << true;
        QTest::newRow("CheckBox3")
            << "CheckBox3"
            << "GroupBox3" << QRect(200, 16, 121, 17) << "Start with windows" << false;
        QTest::newRow("CheckBox4") << "CheckBox4"
                                   << "GroupBox3" << QRect(200, 40, 97, 17) << "Play sound" << true;
        QTest::newRow("Button5") << "Button5"
                                 << "TForm1" << QRect(16, 352, 97, 25) << "Scan for Games" << false;
        QTest::newRow("Button6") << "Button6"
                                 << "TForm1" << QRect(336, 352, 75, 25) << "Exit" << false;
        // Spans the full width of 422 and ends at 391 + 17 = 408, the bottom edge of the window.
        QTest::newRow("ProgressBar1") << "ProgressBar1"
                                      << "TForm1" << QRect(0, 391, 422, 17) << "" << false;
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        const auto window = MakeWindow();
        auto* control = window->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        // QTEST compares with the named column of the current row, so parent and checked are not
        // fetched above.
        QTEST(control->parentWidget()->objectName(), "parent");
        QCOMPARE(control->geometry(), geometry);
        // Push buttons and check boxes share the second branch through their base class. The tree,
        // the memo and the progress bar match no branch, so for them the parent and the geometry
        // are the whole check.
        if (auto* box = qobject_cast<QGroupBox*>(control)) {
            QCOMPARE(box->title(), text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QCOMPARE(button->text(), text);
            QTEST(button->isChecked(), "checked");
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(edit->text(), text);
        }
        // Every caption fits its control in the font the window uses.
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            // The size hint covers the indicator, the spacing and the caption, so a caption that
            // would be cut off makes it wider than the control. The message gives the parts, since
            // the result depends on the fonts of the computer.
            QVERIFY2(box->sizeHint().width() <= geometry.width(),
                     qPrintable(QStringLiteral("%1 needs %2 px (caption %3 px in %4, stretch %5)")
                                    .arg(name)
                                    .arg(box->sizeHint().width())
                                    .arg(box->fontMetrics().horizontalAdvance(box->text()))
                                    .arg(CaptionWidth(*box))
                                    .arg(box->font().stretch())));
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            // At least 4 pixels must stay free beside the caption: Button6, 75 wide, may have a
            // caption of up to 71.
            QVERIFY2(textWidth + 4 <= geometry.width(),
                     qPrintable(QStringLiteral("%1 needs %2 px").arg(name).arg(textWidth)));
        }
    }

    void windowIsFixedWithoutMaximise() {
        const auto window = MakeWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Game-Scanner"));
        QCOMPARE(window->size(), QSize(422, 408));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(window->font().pixelSize(), 11);
        const auto* label = Find<QLabel>(*window, "Label1");
        QCOMPARE(label->pos(), QPoint(168, 376));
        QVERIFY(label->text().isEmpty());
        const auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        // A first start offers localhost, then placeholders that never reach a stranger.
        const QStringList hosts = MemoLines(*memo);
        QCOMPARE(hosts.size(), 15);
        QCOMPARE(hosts.first(), QStringLiteral("localhost"));
        // The .invalid domain is reserved and never resolves. The first entry is left out because
        // it is localhost; the other 14 are checked.
        for (const QString& host : hosts.mid(1)) {
            QVERIFY2(host.endsWith(QStringLiteral(".invalid")), qPrintable(host));
        }
    }

    void tabOrderFollowsTheLayout() {
        const auto window = MakeWindow();
        const QStringList expected{"TreeView1", "Memo1",   "Button1",   "Button2",   "Button3",
                                   "Edit1",     "Button4", "CheckBox1", "CheckBox2", "CheckBox3",
                                   "CheckBox4", "Button5", "Button6"};
        QStringList order;
        // The focus chain is a ring of all the window's widgets, including labels, frames and
        // inner parts that Tab does not stop at. The walk goes round once from the tree and notes
        // the listed names, each the first time it is met. The test comes at the end of the loop
        // because the start is also the finish.
        QWidget* widget = Find<QWidget>(*window, "TreeView1");
        do {
            if (expected.contains(widget->objectName()) && !order.contains(widget->objectName())) {
                order << widget->objectName();
            }
            widget = widget->nextInFocusChain();
        } while (widget != Find<QWidget>(*window, "TreeView1"));
        QCOMPARE(order, expected);
    }

    // The button does no tidying: spaces, empty text and duplicates go in as typed. Blank lines
    // and duplicates are removed later, when a pass starts.
    void addToListAppendsTheEditTextUnchanged_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("address") << QStringList{"a"} << "127.0.0.1"
                                 << QStringList{"a", "127.0.0.1"};
        QTest::newRow("spaces kept") << QStringList{"a"} << "  h  " << QStringList{"a", "  h  "};
        QTest::newRow("empty text") << QStringList{"a", "b"} << "" << QStringList{"a", "b", ""};
        QTest::newRow("duplicate kept") << QStringList{"a"} << "a" << QStringList{"a", "a"};
    }

    void addToListAppendsTheEditTextUnchanged() {
        QFETCH(QStringList, before);
        QFETCH(QString, text);
        const auto window = MakeWindow();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        SetMemoLines(*memo, before);
        Find<QLineEdit>(*window, "Edit1")->setText(text);
        Find<QPushButton>(*window, "Button4")->click();
        QTEST(MemoLines(*memo), "after");
    }

    void aPassFillsTheTreeAndRestoresTheControls() {
        Serve(QStringLiteral("127.21.1.1"), QStringLiteral("Dogs"), 3, 8);
        Serve(QStringLiteral("127.21.1.2"), QStringLiteral("Cats"), 0, 16);
        const auto window = MakeWindow();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        auto* button = Find<QPushButton>(*window, "Button5");
        auto* progress = Find<QProgressBar>(*window, "ProgressBar1");
        SetMemoLines(*memo, {"127.21.1.1", "", "127.21.1.2", "127.21.1.1", "127.21.1.9"});
        // A first pass leaves a row in the tree.
        ScanFromButton(*window);
        QCOMPARE(ServerRowCount(*window), 2);

        // The checks before the wait see the window as the pass begins: controls locked, rows of
        // the last pass gone, the list already tidied and the progress bar set to the number of
        // hosts.
        button->click();
        QVERIFY(!button->isEnabled());
        QVERIFY(!memo->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Scanning"));
        QCOMPARE(ServerRowCount(*window), 0);
        QCOMPARE(MemoLines(*memo), (QStringList{"127.21.1.1", "127.21.1.2", "127.21.1.9"}));
        QCOMPARE(progress->maximum(), 3);

        // The button is enabled again when the pass is over, so it serves as the end signal for
        // the checks that follow.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);
        QVERIFY(memo->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Scan for Games"));
        QVERIFY(Find<QLabel>(*window, "Label1")->text().isEmpty());
        QCOMPARE(progress->value(), 0);

        QCOMPARE(ServerRowCount(*window), 2);
        // The cast is unchecked and relies on TreeView1 being a QTreeView, whose isExpanded is
        // needed below.
        auto& tree = static_cast<QTreeView&>(Tree(*window));
        QList<QStringList> nodes;
        for (int i = 0; i < ServerRowCount(*window); ++i) {
            const QModelIndex node = ServerRow(*window, i);
            QVERIFY(!tree.isExpanded(node));
            QVERIFY(node.flags() & Qt::ItemIsEditable);
            QVERIFY(node.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Ping: ")));
            nodes << ServerRowTexts(*window, i);
        }
        std::sort(nodes.begin(), nodes.end());
        QCOMPARE(nodes[0], (QStringList{"127.21.1.1: Dogs", "Gamemode: DM", "Level: Canyon",
                                        "Players: 3/8"}));
        QCOMPARE(nodes[1], (QStringList{"127.21.1.2: Cats", "Gamemode: DM", "Level: Canyon",
                                        "Players: 0/16"}));
    }

    // A pass that tidies the host list leaves the player's view of it alone: the line at the top
    // of the box, the horizontal scroll, and the cursor with its selection stay on their lines
    // (a cursor on a removed line goes to the start of the line that took its place). A list the
    // pass does not change is not rewritten at all.
    void aPassKeepsTheHostListInView_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("topLine");
        QTest::addColumn<int>("anchorLine");
        QTest::addColumn<int>("cursorLine");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cursorText");  // the line the cursor is on after the pass
        QTest::addColumn<int>("cursorColumn");
        QTest::addColumn<bool>("rewritten");

        // hosts[i] is 127.21.9.(i + 1); the rows below are this list with lines put in.
        QStringList hosts;
        for (int i = 1; i <= 40; ++i) {
            hosts << QStringLiteral("127.21.9.%1").arg(i);
        }
        QStringList blanks = hosts;
        blanks.insert(10, QString());
        blanks.insert(5, QStringLiteral("   "));
        QTest::newRow("blank lines above the view")
            << blanks << 20 << 24 << 25 << 6 << blanks[25] << 6 << true;
        QStringList duplicates = hosts;
        // Copies of hosts that come earlier in the list, so the copies go and the first ones stay.
        // The next insertion moves this one from 8 to 9.
        duplicates.insert(8, QStringLiteral("127.21.9.3"));
        duplicates.insert(2, QStringLiteral("127.21.9.1"));
        duplicates.insert(30, QString(300, u'w') + QStringLiteral(".example"));
        QTest::newRow("duplicates above the view, a long line in it")
            << duplicates << 25 << 30 << 30 << 200 << duplicates[30] << 200 << true;
        QStringList cursorOnBlank = hosts;
        cursorOnBlank.insert(30, QString());
        QTest::newRow("the cursor on a removed line")
            << cursorOnBlank << 28 << 30 << 30 << 0 << cursorOnBlank[31] << 0 << true;
        // Nothing to remove, so the document must not report a single change.
        QTest::newRow("a tidy list") << hosts << 20 << 22 << 22 << 5 << hosts[22] << 5 << false;
    }

    void aPassKeepsTheHostListInView() {
        QFETCH(QStringList, lines);
        QFETCH(int, topLine);
        QFETCH(int, anchorLine);
        QFETCH(int, cursorLine);
        QFETCH(int, column);
        QFETCH(QString, cursorText);
        QFETCH(int, cursorColumn);
        QFETCH(bool, rewritten);
        const auto window = WindowTest::MakeShownWindow();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        SetMemoLines(*memo, lines);
        QTextDocument& document = *memo->document();
        // Turns a line and a column into a position in the document. A block's length includes its
        // end mark, so length - 1 is the last column; on a blank line that is 0, whatever column
        // is asked for.
        const auto positionAt = [&document](int line, int at) {
            const QTextBlock block = document.findBlockByNumber(line);
            return block.position() + std::min(at, block.length() - 1);
        };
        QTextCursor cursor(&document);
        // The first call moves the cursor and its anchor together; the second, with KeepAnchor,
        // moves the cursor alone. That leaves a selection from the start of the anchor line to the
        // cursor.
        cursor.setPosition(positionAt(anchorLine, 0));
        cursor.setPosition(positionAt(cursorLine, column), QTextCursor::KeepAnchor);
        memo->setTextCursor(cursor);
        // Without wrapping, this scroll bar counts lines, so its value is the number of the line
        // at the top. The check below makes sure that the list is long enough to scroll that far.
        memo->verticalScrollBar()->setValue(topLine);
        memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->maximum() / 2);
        QCOMPARE(memo->verticalScrollBar()->value(), topLine);
        // Kept as text, because line numbers shift when the pass removes lines above.
        const QString topText = document.findBlockByNumber(topLine).text();
        const QString anchorText = lines[anchorLine];
        const int horizontal = memo->horizontalScrollBar()->value();
        // Set up after the list was filled, so that it hears the changes of the pass and not those
        // of the preparation.
        QSignalSpy changes(&document, &QTextDocument::contentsChanged);

        ScanFromButton(*window);
        // One comparison for both cases: a tidied list must have changed, a tidy one must not
        // have.
        QCOMPARE(changes.isEmpty(), !rewritten);
        QVERIFY(!MemoLines(*memo).contains(QString()));
        QCOMPARE(document.findBlockByNumber(memo->verticalScrollBar()->value()).text(), topText);
        QCOMPARE(memo->horizontalScrollBar()->value(), horizontal);
        const QTextCursor after = memo->textCursor();
        const QTextBlock cursorBlock = document.findBlock(after.position());
        QCOMPARE(cursorBlock.text(), cursorText);
        QCOMPARE(after.position() - cursorBlock.position(), cursorColumn);
        const QTextBlock anchorBlock = document.findBlock(after.anchor());
        // An anchor on a removed line follows the same rule as the cursor and goes to the line
        // that took its place; otherwise it stays with its own text. In both cases it is at column
        // 0, as the next check says.
        QCOMPARE(anchorBlock.text(), anchorText.trimmed().isEmpty() ? cursorText : anchorText);
        QCOMPARE(after.anchor(), anchorBlock.position());
    }

    // The window remembers addresses from pass to pass, so the number of sounds goes 1, 1, 2: two
    // servers at once, the same two again, then one more beside them. The popup is hidden by hand
    // in between, since it would otherwise still be visible from the first alert.
    void theFirstSightingAlertsOncePerAddress() {
        Serve(QStringLiteral("127.21.2.1"), QStringLiteral("A"), 1, 2);
        Serve(QStringLiteral("127.21.2.2"), QStringLiteral("B"), 1, 2);
        const auto window = MakeWindow();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        SetMemoLines(*memo, {"127.21.2.1", "127.21.2.2"});
        ScanFromButton(*window);
        // Two new servers in one pass: one chime.
        QCOMPARE(played_.size(), 1);
        QVERIFY(Popup(*window)->isVisible());

        // Known servers come back in a later pass: listed again, no alert.
        Popup(*window)->hide();
        ScanFromButton(*window);
        QCOMPARE(ServerRowCount(*window), 2);
        QCOMPARE(played_.size(), 1);
        QVERIFY(!Popup(*window)->isVisible());

        // A server new in a later pass alerts again.
        Serve(QStringLiteral("127.21.2.3"), QStringLiteral("C"), 1, 2);
        SetMemoLines(*memo, {"127.21.2.1", "127.21.2.2", "127.21.2.3"});
        ScanFromButton(*window);
        QCOMPARE(played_.size(), 2);
        QVERIFY(Popup(*window)->isVisible());
    }

    void withoutSoundThePopupStillShowsAndTheAddressIsRemembered() {
        Serve(QStringLiteral("127.21.3.1"), QStringLiteral("A"), 1, 2);
        const auto window = MakeWindow();
        Find<QCheckBox>(*window, "CheckBox4")->setChecked(false);
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {"127.21.3.1"});
        ScanFromButton(*window);
        QVERIFY(played_.isEmpty());
        QVERIFY(Popup(*window)->isVisible());
        Find<QCheckBox>(*window, "CheckBox4")->setChecked(true);
        // The address was noted while the sound was off. Switching the sound on does not make it
        // new, so the second pass stays silent.
        ScanFromButton(*window);
        QVERIFY(played_.isEmpty());
    }

    void aBrokenSoundShowsOneErrorAndThePassListsEveryServer() {
        for (int i = 1; i <= 3; ++i) {
            Serve(QStringLiteral("127.21.4.%1").arg(i), QStringLiteral("S%1").arg(i), 1, 2);
        }
        const auto window = WindowTest::MakeWindow([this](TForm1Options& options) {
            // Replaces the player of the base class with one that is given an error text. It
            // captures this because the player writes to played_.
            options.makePlayer = [this] {
                return std::make_unique<FakePlayer>(&played_,
                                                    QStringLiteral("Resource not found."));
            };
        });
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"),
                     {"127.21.4.1", "127.21.4.2", "127.21.4.3"});
        ScanFromButton(*window);
        // All three rows are there, so the failing sound did not cut the pass short.
        QCOMPARE(ServerRowCount(*window), 3);
        // Waits because the error may arrive after the pass has ended. Three new servers give one
        // box, not three.
        QTRY_COMPARE(errors_.size(), 1);
        QCOMPARE(errors_.first(), QStringLiteral("Resource not found."));
    }

    // A computer with no audio output is told once per user in the box, never at a start in
    // the tray; after that (and in the tray) one line on standard error per run. The settings
    // file keeps every other byte.
    void noAudioOutputIsToldOncePerUser_data() {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("box");
        QTest::addColumn<QByteArray>("settingsAfter");
        // The comment, the CRLF line ends and the foreign section are there to show that they
        // survive the writing.
        const QByteArray mine = "; mine\r\n[settings]\r\nautocheck=0\r\n[other]\r\nx=1\r\n";
        // The new key goes to the end of its own section, before [other], with the file's CRLF.
        // autocheck=0 is left as it was.
        QTest::newRow("first time, window shown")
            << false << mine << true
            << QByteArray(
                   "; mine\r\n[settings]\r\nautocheck=0\r\nnoaudionoticed=1\r\n"
                   "[other]\r\nx=1\r\n");
        // Nothing is written here, so the user can still be told at a later start with the window
        // shown.
        QTest::newRow("first time, started with hide") << true << mine << false << mine;
        const QByteArray noticed = "[settings]\nnoaudionoticed=1\n";
        QTest::newRow("told before") << false << noticed << false << noticed;
    }

    void noAudioOutputIsToldOncePerUser() {
        QFETCH(bool, hidden);
        QFETCH(QByteArray, settings);
        QFETCH(bool, box);
        QFETCH(QByteArray, settingsAfter);
        // A player on a computer that offers no audio output: every Play says so.
        class NoOutputPlayer final : public AlertPlayer {
        public:
            // The class needs no Q_OBJECT: it emits a signal that it inherits and declares none of
            // its own.
            void Play(const QString&) override { emit noAudioOutput(QStringLiteral("No output")); }
        };
        const QString settingsPath = config_->AppFolder() + "/qulnsettings.ini";
        WriteFile(settingsPath, settings);
        QStringList notes;
        SetStderrSink([&notes](const QString& line) { notes << line; });
        Serve(QStringLiteral("127.21.30.1"), QStringLiteral("A"), 1, 2);
        Serve(QStringLiteral("127.21.30.2"), QStringLiteral("B"), 1, 2);
        // Both runs use the same settings file, so the second one finds what the first has
        // written.
        for (int run = 0; run < 2; ++run) {
            const auto window = WindowTest::MakeWindow([hidden](TForm1Options& options) {
                options.arguments = hidden ? QStringList{"zerv", "hide"} : QStringList{"zerv"};
                options.makePlayer = [] { return std::make_unique<NoOutputPlayer>(); };
            });
            auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
            // Two passes, each with a new server: two alerts in this run.
            for (const char* host : {"127.21.30.1", "127.21.30.2"}) {
                SetMemoLines(*memo, {QString::fromLatin1(host)});
                ScanFromButton(*window);
                // Leaves time for a second box or note to turn up, so that the checks after the
                // loop can also prove that none did.
                QTest::qWait(50);
            }
            // In the first row, run 0 shows the box and writes no note, and run 1 writes the note
            // and shows no box. In the other two rows both runs write the note. Each run has two
            // alerts but a single message.
            const bool boxNow = box && run == 0;
            QCOMPARE(errors_, boxNow ? QStringList{"No output."} : QStringList());
            // The note carries the player's text as it is; the box adds the full stop.
            QCOMPARE(notes, boxNow ? QStringList() : QStringList{"No output"});
            errors_.clear();
            notes.clear();
            // The same content is expected after both runs: the key is written once, and later
            // starts leave the file alone.
            QCOMPARE(FileBytes(settingsPath), settingsAfter);
        }
        // Takes the sink out again, since its lambda refers to the local notes.
        SetStderrSink({});
    }

    // Another sound failure (a file that cannot be played) keeps its box at every run.
    void aSoundFileThatCannotBePlayedKeepsItsBox() {
        Serve(QStringLiteral("127.21.31.1"), QStringLiteral("A"), 1, 2);
        // A new window has no remembered addresses, so the same server alerts again in the second
        // run.
        for (int run = 0; run < 2; ++run) {
            const auto window = WindowTest::MakeWindow([this](TForm1Options& options) {
                options.makePlayer = [this] {
                    return std::make_unique<FakePlayer>(&played_, QStringLiteral("Broken file"));
                };
            });
            SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {"127.21.31.1"});
            ScanFromButton(*window);
            // A full stop is added to "Broken file", while the text "Resource not found." in the
            // earlier test, which already has one, is shown unchanged.
            QTRY_COMPARE(errors_, QStringList{"Broken file."});
            errors_.clear();
        }
    }

    void theRescanTimerScansOnlyWhenAskedTo() {
        const auto window = MakeWindow();
        // No server is emulated at this address, so it is there merely to give the pass a host.
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {"127.21.5.9"});
        Find<QCheckBox>(*window, "CheckBox1")->setChecked(false);
        // Calls the handler as the minute tick would. The check box is consulted at the tick: the
        // same call does nothing now and starts a pass once the box is checked.
        window->Timer2Timer();
        QVERIFY(!Engine(*window).IsScanning());
        Find<QCheckBox>(*window, "CheckBox1")->setChecked(true);
        window->Timer2Timer();
        QVERIFY(Engine(*window).IsScanning());
        const auto* timer = window->findChild<QTimer*>(QStringLiteral("Timer2"));
        QVERIFY(timer != nullptr);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 60000);
    }

    void settingsAreReadAtStartAndWrittenAtClose() {
        // Values that are not plain 0 or 1: 0x0 must be read as off, and yes must leave the sound
        // on. There is no autostart key, so CheckBox3 stays unchecked.
        WriteFile(config_->AppFolder() + "/qulnsettings.ini",
                  "; kept\r\n[settings]\r\nautocheck=0x0\r\nautoupdate=0\r\nplaysound=yes\r\n"
                  "updatehost=\r\n[other]\r\nx=1\r\n");
        const auto window = MakeWindow();
        window->FormCreate();
        QVERIFY(!Find<QCheckBox>(*window, "CheckBox1")->isChecked());
        QVERIFY(!Find<QCheckBox>(*window, "CheckBox2")->isChecked());
        QVERIFY(!Find<QCheckBox>(*window, "CheckBox3")->isChecked());
        QVERIFY(Find<QCheckBox>(*window, "CheckBox4")->isChecked());
        // Changed by hand so that the saved file shows the state of the controls and not merely
        // the values read at the start.
        Find<QCheckBox>(*window, "CheckBox1")->setChecked(true);
        QVERIFY(window->close());
        // The four check boxes are written as 0 or 1, so yes becomes 1. Keys keep their places,
        // the missing autostart goes to the end of its section, and the comment, the empty
        // updatehost and [other] are untouched.
        QCOMPARE(FileBytes(config_->AppFolder() + "/qulnsettings.ini"),
                 QByteArray("; kept\r\n[settings]\r\nautocheck=1\r\nautoupdate=0\r\nplaysound=1\r\n"
                            "updatehost=\r\nautostart=0\r\n[other]\r\nx=1\r\n"));
        QVERIFY(errors_.isEmpty());
    }

    void closingSavesTheHostListAndAFailedSaveKeepsTheWindowOpen() {
        const QString hostsPath = config_->AppFolder() + "/savedips.ini";
        const auto window = MakeWindow();
        window->show();
        // The blank line is on purpose: saving keeps it, as the bytes at the end show. Tidying
        // belongs to a pass.
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {"one", "", "two"});
        QVERIFY(QDir().mkpath(hostsPath));  // a folder in the way: the save fails
        QStringList& questions = saveQuestions_;
        // close() returns false when the window refuses to close. The failure has to reach the
        // user as a question, which the test finds in saveQuestions_.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(questions.size(), 1);
        // The start of the text is enough; what follows depends on the path.
        QVERIFY2(questions.first().startsWith(QStringLiteral("Cannot create file \"")),
                 qPrintable(questions.first()));

        // With the folder gone the same save works, so the Exit button closes the window and the
        // number of questions stays at 1.
        QVERIFY(QDir(hostsPath).removeRecursively());
        Find<QPushButton>(*window, "Button6")->click();
        QVERIFY(!window->isVisible());
        QCOMPARE(FileBytes(hostsPath), QByteArray("one\r\n\r\ntwo\r\n"));
        QCOMPARE(questions.size(), 1);
        QVERIFY(errors_.isEmpty());
    }

    void theHostListComesBackAtTheNextStart() {
        // Switches off the update check after starting, which this test does not need.
        WriteFile(config_->AppFolder() + "/qulnsettings.ini", "[settings]\r\nautoupdate=0\r\n");
        // Three kinds of line end in one file: CRLF, LF and none at the end. All are accepted, and
        // no empty fourth line appears.
        WriteFile(config_->AppFolder() + "/savedips.ini", "a\r\nb\nc");
        auto window = MakeWindow();
        window->FormCreate();
        QCOMPARE(MemoLines(*Find<QPlainTextEdit>(*window, "Memo1")), (QStringList{"a", "b", "c"}));
        QVERIFY(errors_.isEmpty());
    }

    void aStartUpErrorSkipsTheRemainingSteps() {
        // The host list cannot be read: the error is shown and the sound file is not prepared.
        QVERIFY(QDir().mkpath(config_->AppFolder() + "/savedips.ini"));
        const auto window = MakeWindow();
        window->FormCreate();
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_.first().startsWith(QStringLiteral("Cannot open file \"")),
                 qPrintable(errors_.first()));
        // The sound file is prepared after the host list is read, so its absence shows that the
        // start stopped there. After an autostart failure the file does exist, as a later test
        // checks.
        QVERIFY(!QFile::exists(config_->AppFolder() + "/zerv.mp3"));
        // The list of a first start is still in the box, not an empty one.
        QCOMPARE(MemoLines(*Find<QPlainTextEdit>(*window, "Memo1")).first(),
                 QStringLiteral("localhost"));
    }

    void startWithWindowsWritesAndRemovesTheEntry() {
        const QString entry = config_->Path() + "/autostart/quellin.desktop";
        // In place before the window is made, so that the start finds autostart switched on and
        // writes the entry by itself.
        WriteFile(config_->AppFolder() + "/qulnsettings.ini", "[settings]\r\nautostart=1\r\n");
        const auto window = MakeWindow();
        window->FormCreate();
        auto* box = Find<QCheckBox>(*window, "CheckBox3");
        QVERIFY(box->isChecked());
        // The entry must name the program that is running, which here is the test's own
        // executable.
        QVERIFY(FileBytes(entry).contains(
            QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()));
        // The leading space makes hide an argument of its own, the one that starts the program in
        // the tray.
        QVERIFY(FileBytes(entry).contains(" hide"));
        // The check box acts at once in both directions; the window need not be closed first.
        box->setChecked(false);
        QVERIFY(!QFile::exists(entry));
        box->setChecked(true);
        QVERIFY(QFile::exists(entry));
    }

    void anAutostartFailureIsShownAndTheStartGoesOn() {
        // A file where the autostart folder should be.
        WriteFile(config_->Path() + "/autostart", "in the way");
        // With a file in place of the folder the entry cannot be written, but autostart=1 makes
        // the start try.
        WriteFile(config_->AppFolder() + "/qulnsettings.ini",
                  "[settings]\r\nautostart=1\r\nautoupdate=0\r\n");
        WriteFile(config_->AppFolder() + "/savedips.ini", "kept\r\n");
        const auto window = MakeWindow();
        window->FormCreate();
        QCOMPARE(errors_, QStringList{"Failed to set data for 'Quellin'"});
        // The box keeps the user's wish although the entry could not be written.
        QVERIFY(Find<QCheckBox>(*window, "CheckBox3")->isChecked());
        // The host list and the sound file prove that the later steps ran. Here one error is shown
        // and the start goes on, unlike a host list that cannot be read.
        QCOMPARE(MemoLines(*Find<QPlainTextEdit>(*window, "Memo1")), QStringList{"kept"});
        QVERIFY(QFile::exists(config_->AppFolder() + "/zerv.mp3"));
    }

    void hideStartsInTheTray_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no argument") << QStringList{"zerv"} << true << true;
        QTest::newRow("hide") << QStringList{"zerv", "hide"} << true << false;
        // The argument is compared with its case, so "Hide" is not recognised and the window is
        // shown.
        QTest::newRow("Hide") << QStringList{"zerv", "Hide"} << true << true;
        // With no tray icon to click there would be no way to bring a hidden window back, so the
        // argument is overruled.
        QTest::newRow("hide without a tray") << QStringList{"zerv", "hide"} << false << true;
    }

    void hideStartsInTheTray() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, tray);
        const auto window = MakeWindow(arguments, tray);
        window->ShowAtStart();
        QTEST(window->isVisible(), "shown");
        // Done for all rows, so a double click on a window that is already visible must not hide
        // it.
        window->CoolTrayIcon1DblClick();
        QVERIFY(window->isVisible());
    }

    // The minute rescan keeps what the user did with the tree: servers they expanded or
    // selected are expanded or selected again when they answer again; the others come collapsed.
    void aRescanKeepsExpandedAndSelectedServers() {
        for (int i = 1; i <= 3; ++i) {
            Serve(QStringLiteral("127.21.6.%1").arg(i), QStringLiteral("S%1").arg(i));
        }
        const auto window = MakeWindow();
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"),
                     {"127.21.6.1", "127.21.6.2", "127.21.6.3"});
        ScanFromButton(*window);
        auto& tree = static_cast<QTreeView&>(Tree(*window));
        QCOMPARE(ServerRowCount(*window), 3);
        // One server is expanded, another selected and the third left alone, so that each state
        // can be told apart after the rescan.
        tree.expand(ServerRowOf(*window, QStringLiteral("127.21.6.1")));
        tree.selectionModel()->select(ServerRowOf(*window, QStringLiteral("127.21.6.2")),
                                      QItemSelectionModel::ClearAndSelect);

        // The pass empties the tree and fills it again, so indexes from before are no longer good.
        // The rows are looked up again by address below.
        window->Timer2Timer();
        QVERIFY(Engine(*window).IsScanning());
        QTRY_VERIFY_WITH_TIMEOUT(!Engine(*window).IsScanning(), 5000);
        QTRY_COMPARE(ServerRowCount(*window), 3);
        const QModelIndex one = ServerRowOf(*window, QStringLiteral("127.21.6.1"));
        const QModelIndex two = ServerRowOf(*window, QStringLiteral("127.21.6.2"));
        const QModelIndex three = ServerRowOf(*window, QStringLiteral("127.21.6.3"));
        QVERIFY(tree.isExpanded(one));
        QVERIFY(!tree.isExpanded(two));
        QVERIFY(!tree.isExpanded(three));
        // Exactly one index may be selected: a row that kept its selection by position, or an
        // extra one, would show here.
        QCOMPARE(tree.selectionModel()->selectedIndexes(), QModelIndexList{two});

        // Collapsed by the user: collapsed after the next pass too.
        tree.collapse(one);
        ScanFromButton(*window);
        QTRY_COMPARE(ServerRowCount(*window), 3);
        QVERIFY(!tree.isExpanded(ServerRowOf(*window, QStringLiteral("127.21.6.1"))));
    }

    // Keys typed into the host list are never lost to an automatic rescan: it waits until the
    // typing has stopped. A pass the user starts runs at once.
    void anAutomaticRescanWaitsUntilTypingStops() {
        // A pause of one second is long enough to look at the window before it ends and short
        // enough to wait for.
        const auto window = WindowTest::MakeWindow(
            [](TForm1Options& options) { options.session.typingPause = 1000ms; });
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        SetMemoLines(*memo, {"127.21.7.9"});
        // At the end of the text, so that Return opens a new line and does not split the existing
        // host.
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("127.21.7"));
        window->Timer2Timer();
        QVERIFY(!Engine(*window).IsScanning());
        QTest::qWait(300);
        QTest::keyClicks(memo, QStringLiteral(".8"));  // still typing
        // Half of the pause since the last key has passed: the rescan still waits, and the box
        // stays open for typing.
        QTest::qWait(500);
        QVERIFY(!Engine(*window).IsScanning());
        QVERIFY(memo->isEnabled());
        // The postponed rescan has to start by itself, without another tick. Three seconds leave
        // room for the rest of the pause.
        QTRY_VERIFY_WITH_TIMEOUT(Engine(*window).IsScanning(), 3000);
        // The address is whole, including the part typed after the tick. Begun at the tick, the
        // pass would have seen 127.21.7 as a host.
        QCOMPARE(MemoLines(*memo), (QStringList{"127.21.7.9", "127.21.7.8"}));
        // A running pass disables the box, so it must end before more keys can be typed.
        QTRY_VERIFY_WITH_TIMEOUT(!Engine(*window).IsScanning(), 5000);

        QTest::keyClicks(memo, QStringLiteral("x"));
        // The click comes right after a key, well within the pause, and still starts the pass at
        // once.
        Find<QPushButton>(*window, "Button5")->click();
        QVERIFY(Engine(*window).IsScanning());
    }

    // A host typed between two passes is scanned by the second: the list is read afresh once
    // the box changed.
    void aHostTypedBetweenPassesIsScanned() {
        Serve(QStringLiteral("127.21.8.1"), QStringLiteral("One"));
        Serve(QStringLiteral("127.21.8.2"), QStringLiteral("Two"));
        const auto window = MakeWindow();
        auto* memo = Find<QPlainTextEdit>(*window, "Memo1");
        SetMemoLines(*memo, {"127.21.8.1"});
        ScanFromButton(*window);
        QTRY_COMPARE(ServerRowCount(*window), 1);
        memo->moveCursor(QTextCursor::End);
        // Real key events, as from a player, and not a new list set by the test.
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("127.21.8.2"));
        ScanFromButton(*window);
        QTRY_COMPARE(ServerRowCount(*window), 2);
        // The number of rows alone would not tell which servers they are.
        QVERIFY(ServerRowOf(*window, QStringLiteral("127.21.8.2")).isValid());
    }

    // A window brought back from the tray is where it was when it went there, even when the
    // window manager would place it elsewhere.
    void theTrayBringsTheWindowBackWhereItWas() {
        const auto window = MakeWindow();
        window->show();
        window->move(123, 77);
        // Waits until the move has taken effect, since this is the position that the window must
        // remember.
        QTRY_COMPARE(window->pos(), QPoint(123, 77));
        window->showMinimized();
        QTRY_VERIFY(!window->isVisible());
        window->move(5, 5);  // what a window manager does with a window it maps anew
        // The window is at (5, 5) now, so it can return to (123, 77) only from a position noted
        // before it was hidden.
        window->CoolTrayIcon1DblClick();
        QVERIFY(window->isVisible());
        QTRY_COMPARE(window->pos(), QPoint(123, 77));
    }

    void minimisingHidesIntoTheTrayAndADoubleClickBringsItBack() {
        const auto window = MakeWindow();
        window->show();
        window->showMinimized();
        QTRY_VERIFY(!window->isVisible());
        window->CoolTrayIcon1DblClick();
        QVERIFY(window->isVisible());
        // A visible window may still be minimised, because show() alone keeps that state. Coming
        // back from the tray must clear it as well.
        QVERIFY(!window->isMinimized());
    }

    // Every pass of the window lands in the history, on the history's own thread, with the
    // servers that answered.
    void everyPassIsKeptInTheHistory() {
        Serve(QStringLiteral("127.21.9.1"), QStringLiteral("Kept"), 2, 8);
        const auto window = MakeWindow();
        // One host answers and one does not; the history should count one pass with one server.
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {"127.21.9.1", "127.21.9.2"});
        ScanFromButton(*window);
        // The recorder creates the file on its own thread: until its tables exist, the file is
        // no history yet, and the reader says so.
        const auto passes = [] {
            // The wait below calls this again and again, so an error while opening or reading
            // becomes -1, a count that no real history has. A new reader each time sees what has
            // been written by then.
            try {
                HistoryReader reader(HistoryDatabasePath());
                return reader.PassCount();
            } catch (const HistoryError&) {
                return qint64(-1);
            }
        };
        QTRY_COMPARE_WITH_TIMEOUT(passes(), qint64(1), 5000);
        HistoryReader reader(HistoryDatabasePath());
        // From the start of the epoch until now, so the pass is in range whatever its time.
        const std::vector<ServerSummary> servers =
            reader.Servers(0, QDateTime::currentSecsSinceEpoch());
        QCOMPARE(servers.size(), size_t(1));
        // The address is turned back into text for the comparison.
        QCOMPARE(IPv4Text(servers.front().server.address), QStringLiteral("127.21.9.1"));
        QCOMPARE(servers.front().server.name, QStringLiteral("Kept"));
        QCOMPARE(servers.front().server.players, 2);
        // The history is the test's own, beside its configuration folder.
        QVERIFY(HistoryDatabasePath().startsWith(QDir::fromNativeSeparators(config_->Path())));
    }

    // F2 opens the server window at the selected server: zerv-servers, started with the
    // server's address as an argument of its own.
    void f2OpensTheServerWindowAtTheSelectedServer() {
        // Holds a small script named zerv-servers and the file it writes; both are removed with
        // the folder when the test ends.
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("zerv-servers"));
        {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Writes each argument on its own line to a second file and then renames it. The test
            // waits for the final name, so it cannot read half of the output. $0 is the path of
            // the script, which puts the result beside it.
            file.write(
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.new\"\n"
                "mv \"$0.args.new\" \"$0.args\"\n");
            file.close();
            // The script must be closed and executable before it is started; a file still open for
            // writing cannot be run on Linux.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray oldPath = qgetenv("PATH");
        // The folder goes first, so that this script is found before an installed program of the
        // same name. The old path stays behind it because the script itself needs mv.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
        Serve(QStringLiteral("127.21.9.3"), QStringLiteral("Picked"));
        const auto window = MakeShownWindow();
        SetMemoLines(*Find<QPlainTextEdit>(*window, "Memo1"), {"127.21.9.3"});
        ScanFromButton(*window);
        auto& tree = static_cast<QTreeView&>(Tree(*window));
        tree.selectionModel()->select(ServerRowOf(*window, QStringLiteral("127.21.9.3")),
                                      QItemSelectionModel::ClearAndSelect);
        // The new-server popup took the focus at the first sighting; the player is back in the
        // main window.
        window->activateWindow();
        // A shortcut works in the active window, so F2 must not be pressed before the window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_F2);
        // The script runs as a process of its own, so its output takes a moment to appear.
        QTRY_VERIFY(QFile::exists(program + QStringLiteral(".args")));
        qputenv("PATH", oldPath);
        QFile args(program + QStringLiteral(".args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The selected server, and the window's frame, so that the server window opens beside it.
        const QRect frame = window->frameGeometry();
        // One argument per line shows that the address was passed by itself. The frame is a single
        // argument of x, y, width and height: a window at (100, 50) with a frame of 426 by 436
        // gives 100,50,426,436.
        QCOMPARE(args.readAll(), QStringLiteral("--server\n127.21.9.3\n--beside\n%1,%2,%3,%4\n")
                                     .arg(frame.x())
                                     .arg(frame.y())
                                     .arg(frame.width())
                                     .arg(frame.height())
                                     .toLatin1());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_zerv_p.moc"

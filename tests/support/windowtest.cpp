/*
 * Prepares and tears down the surroundings of each window test, and offers helpers to make a
 * window, serve games, scan and read the server tree. init() sets up the folder, the empty records
 * and the box presenters before any window exists; cleanup() undoes this in turn. Windows and
 * presenters write into the fixture's own lists through captured references, so a window must be
 * gone before the fixture is.
 */
#include "tests/support/windowtest.h"

#include <QPushButton>
#include <QTest>

#include "shell/newserveralert.h"
#include "sources/webclient.h"
#include "tests/support/fakeplayer.h"
#include "tests/support/fakeresolver.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

Scanner& Engine(const TForm1& window) {
    return *window.findChild<Scanner*>(QStringLiteral("ScanEngine"));
}

const WebClient& Web(const TForm1& window) {
    return *window.findChild<WebClient*>(QStringLiteral("WebClient"));
}

TForm2* Popup(const TForm1& window) {
    return window.findChild<NewServerAlert*>(QStringLiteral("NewServerAlert"))->Popup();
}

TForm1Options TestWindowOptions(QStringList& played) {
    TForm1Options options;
    options.arguments = QStringList{QStringLiteral("zerv")};
    // A new resolver has an empty table, so every look-up fails until the test adds names.
    options.session.resolver = std::make_shared<FakeResolver>();
    options.session.scanTimings.replyWindow = 300ms;
    options.session.scanTimings.socketLinger = 200ms;
    options.makePlayer = [&played] { return std::make_unique<FakePlayer>(&played); };
    options.trayAvailable = true;
    return options;
}

QAbstractItemView& Tree(const QWidget& window) {
    return *Find<QAbstractItemView>(window, "TreeView1");
}

int ServerRowCount(const QWidget& window) {
    return Tree(window).model()->rowCount();
}

QModelIndex ServerRow(const QWidget& window, int row) {
    return Tree(window).model()->index(row, 0);
}

QStringList ServerRowTexts(const QWidget& window, int row) {
    const QAbstractItemModel& model = *Tree(window).model();
    const QModelIndex server = model.index(row, 0);
    QStringList texts{server.data().toString()};
    for (int i = 0; i < model.rowCount(server); ++i) {
        texts << model.index(i, 0, server).data().toString();
    }
    return texts;
}

QModelIndex ServerRowOf(const QWidget& window, const QString& address) {
    const QAbstractItemModel& model = *Tree(window).model();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data().toString().startsWith(address + QStringLiteral(": "))) {
            return index;
        }
    }
    return {};
}

WindowTest::~WindowTest() = default;

void WindowTest::initTestCase() {
    QCoreApplication::setApplicationName(QStringLiteral("Quellin"));
}

void WindowTest::init() {
    config_ = std::make_unique<TempConfigHome>();
    played_.clear();
    errors_.clear();
    messages_.clear();
    saveQuestions_.clear();
    saveAnswers_.clear();
    dialogCalls_.clear();
    dialogAnswer_.clear();
    // A wrong caption fails the test and leaves the lambda at once, so that text is not recorded.
    SetErrorBoxPresenter([this](QWidget*, const QString& caption, const QString& text) {
        QCOMPARE(caption, QStringLiteral("Quellin"));
        errors_ << text;
    });
    SetMessageBoxPresenter([this](const QString& caption, const QString& text) {
        QCOMPARE(caption, QStringLiteral("Quellin"));
        messages_ << text;
    });
    SetSaveFailurePresenter([this](const QString& text) {
        saveQuestions_ << text;
        return saveAnswers_.isEmpty() ? SaveFailureChoice::KeepWindowOpen
                                      : saveAnswers_.takeFirst();
    });
    // Comes last, so a test program can already use the new folder and replace the presenters set
    // above.
    InitEach();
}

void WindowTest::cleanup() {
    servers_.clear();
    SetErrorBoxPresenter({});
    SetMessageBoxPresenter({});
    SetSaveFailurePresenter({});
    // Must happen before the next init(): assigning over a live object would build the new one
    // first, and the old one's destructor would then undo the new redirection.
    config_.reset();
}

std::unique_ptr<TForm1> WindowTest::MakeWindow(const std::function<void(TForm1Options&)>& adjust) {
    TForm1Options options = TestWindowOptions(played_);
    options.chooseFile = [this](QWidget*, const QString& title, const QString& filter,
                                const QString& startFile) {
        // dialogAnswer_ is read when the dialog is asked for, so a test can change it after the
        // window is made.
        dialogCalls_.append({title, filter, startFile});
        return dialogAnswer_;
    };
    options.session.httpTimeouts = HttpTimeouts{300ms, 900ms};
    if (adjust) {
        // Runs after the defaults are filled in, so `adjust` can override any of them.
        adjust(options);
    }
    return std::make_unique<TForm1>(std::move(options));
}

std::unique_ptr<TForm1> WindowTest::MakeShownWindow(
    const std::function<void(TForm1Options&)>& adjust) {
    auto window = MakeWindow(adjust);
    window->ShowAtStart();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) {
        qFatal("the window did not become active");
    }
    return window;
}

void WindowTest::Serve(const QString& address, const QString& name, quint8 players,
                       quint8 maxPlayers) {
    Serve(address, {name, QStringLiteral("DM"), QStringLiteral("Canyon"), players, maxPlayers});
}

void WindowTest::Serve(const QString& address, const ReplyContent& content) {
    auto server = std::make_unique<ServerEmulator>();
    server->SetContent(content);
    // On failure this returns before the server is stored, so the emulator is destroyed here and
    // the test is marked failed.
    QVERIFY2(server->Listen(QHostAddress(address)), qPrintable(server->ErrorText()));
    servers_.push_back(std::move(server));
}

void WindowTest::ScanFromButton(TForm1& window) {
    auto* button = Find<QPushButton>(window, "Button5");
    button->click();
    // Relies on click() having disabled the button before it returns, since a button still enabled
    // would pass on the first check. The wait runs the event loop, which lets the scan proceed.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);
}

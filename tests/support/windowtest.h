// Test fixture: the base of the main window's test programs. Each test function gets a fresh
// temporary configuration folder, boxes that record instead of blocking, a file dialog that
// answers what the test says, and emulated game servers on loopback that live until it ends.
#pragma once

#include <QAbstractItemView>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "scan/scanner.h"
#include "shell/errorbox.h"
#include "shell/zerv_p.h"
#include "tests/support/tempconfig.h"
#include "tools/emulator/serveremulator.h"

class TForm2;
class WebClient;

// The window's scan engine, web client and popup, found under their object names.
Scanner& Engine(const TForm1& window);
const WebClient& Web(const TForm1& window);
TForm2* Popup(const TForm1& window);

// The options every window test starts from: the command line "zerv", a resolver that answers
// without any name server, a tray, a short reply window, and a player that records every sound
// it is asked to play into `played` (which must outlive the window).
TForm1Options TestWindowOptions(QStringList& played);

// The control `name` of `window`; the test program stops when there is none.
template <typename T>
T* Find(const QWidget& window, const char* name) {
    auto* child = window.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
        qFatal("no control %s", name);
    }
    return child;
}

// The server tree TreeView1 and its rows: per server its text and its three details.
QAbstractItemView& Tree(const QWidget& window);
int ServerRowCount(const QWidget& window);
QStringList ServerRowTexts(const QWidget& window, int row);
QModelIndex ServerRow(const QWidget& window, int row);
// The row of the server at `address`, or an invalid index.
QModelIndex ServerRowOf(const QWidget& window, const QString& address);

class WindowTest : public QObject {
    Q_OBJECT

public:
    ~WindowTest() override;

protected:
    // A window made from TestWindowOptions, with the file dialog answering dialogAnswer_ and a
    // short HTTP time-out; `adjust` changes the options further.
    std::unique_ptr<TForm1> MakeWindow(const std::function<void(TForm1Options&)>& adjust = {});
    // The same, shown as at start and active (keyboard tests).
    std::unique_ptr<TForm1> MakeShownWindow(const std::function<void(TForm1Options&)>& adjust = {});
    // A game server at `address` (127.x.y.z) that answers until the test function ends.
    void Serve(const QString& address, const QString& name, quint8 players = 1,
               quint8 maxPlayers = 8);
    void Serve(const QString& address, const ReplyContent& content);
    // Runs one pass from "Scan for Games" and waits until the button is back.
    static void ScanFromButton(TForm1& window);

    std::unique_ptr<TempConfigHome> config_;
    QStringList played_;    // sounds played
    QStringList errors_;    // texts of error boxes
    QStringList messages_;  // texts of information boxes
    QStringList saveQuestions_;
    QList<SaveFailureChoice> saveAnswers_;  // answered in order; then KeepWindowOpen
    // What the file dialog was asked, and what it answers.
    struct DialogCall {
        QString title;
        QString filter;
        QString startFile;
    };
    QList<DialogCall> dialogCalls_;
    QString dialogAnswer_;

    // Runs at the end of every init, for a test program's own set-up.
    virtual void InitEach() {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

private:
    std::vector<std::unique_ptr<ServerEmulator>> servers_;
};

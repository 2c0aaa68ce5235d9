// window_bench: the real main window, offscreen, scanning emulated servers on loopback. Prints,
// for each case, the pass time in the window, the same pass through the bare scan engine (what
// zerv-query runs), the servers in the tree, and the longest stall of the window's event loop
// (a 1 ms heartbeat):
//   - 2 000 new servers with "Play sound" on and the real media player;
//   - 15 000 and 50 000 servers with the sound off;
//   - 3 servers while a peer floods the window's socket with small datagrams.
//
// Servers live in 127.60.0.0/16 (responder processes); the flood comes from 127.65.0.0/16.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "flooder.h"
#include "hostbox.h"
#include "responder.h"
#include "scanner.h"
#include "zerv_p.h"

namespace {

constexpr quint8 kFleetOctet = 60;
constexpr quint8 kFloodOctet = 65;

// The window's scan engine, found under its object name.
Scanner& Engine(const TForm1& window) {
    return *window.findChild<Scanner*>(QStringLiteral("ScanEngine"));
}

QByteArray BenchReply() {
    return BuildReply(
        {QStringLiteral("Bench"), QStringLiteral("DM"), QStringLiteral("Canyon"), 3, 8});
}

QStringList FleetLines(int count) {
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines.append(FleetAddress(kFleetOctet, i));
    }
    return lines;
}

// The longest gap between two ticks of a 1 ms timer while it runs.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longestMs_ = std::max(longestMs_, clock_.restart()); });
    }
    void Start() {
        longestMs_ = 0;
        clock_.start();
        timer_.start();
    }
    qint64 Stop() {
        timer_.stop();
        return std::max(longestMs_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestMs_ = 0;
};

// Runs `start` and the event loop until `done` holds (checked every millisecond) or `limitMs`
// passes. Returns the time taken.
qint64 RunUntil(const std::function<void()>& start, const std::function<bool()>& done,
                int limitMs) {
    QElapsedTimer clock;
    clock.start();
    start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return clock.elapsed();
}

// One pass of the bare engine over `lines`, as zerv-query runs it.
qint64 EnginePassMs(const QStringList& lines) {
    Scanner scanner;
    bool finished = false;
    QObject::connect(&scanner, &Scanner::passFinished, [&] { finished = true; });
    HostList hosts(lines);
    return RunUntil([&] { scanner.RunScan(hosts); }, [&] { return finished; }, 60000);
}

struct WindowPass {
    qint64 passMs = 0;
    int shown = 0;
    qint64 longestStallMs = 0;
};

WindowPass WindowPassOver(const QStringList& lines, bool sound) {
    TForm1Options options;
    options.arguments = QStringList{QStringLiteral("zerv")};
    options.trayAvailable = false;
    TForm1 window(std::move(options));
    window.FormCreate();  // prepares zerv.mp3 in the temporary configuration folder
    window.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(false);
    window.findChild<QCheckBox*>(QStringLiteral("CheckBox4"))->setChecked(sound);
    SetMemoLines(*window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), lines);
    window.show();
    QCoreApplication::processEvents();

    auto* button = window.findChild<QPushButton*>(QStringLiteral("Button5"));
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    bool finished = false;
    QObject::connect(&Engine(window), &Scanner::passFinished, [&] { finished = true; });
    Heartbeat heartbeat;
    heartbeat.Start();
    WindowPass pass;
    pass.passMs =
        RunUntil([&] { button->click(); }, [&] { return finished && button->isEnabled(); }, 60000);
    pass.longestStallMs = heartbeat.Stop();
    pass.shown = tree->topLevelItemCount();
    // Leave without a save prompt: the window's files live in the temporary folder anyway.
    Engine(window).CloseSocket();
    return pass;
}

bool FleetUp(const Responder& fleet) {
    if (!fleet.Running()) {
        std::fprintf(stderr, "window_bench: cannot start the servers: %s\n",
                     qPrintable(fleet.ErrorText()));
    }
    return fleet.Running();
}

void Print(const char* what, int servers, const WindowPass& pass, qint64 engineMs) {
    std::printf(
        "%-22s %6d servers: window pass %5lld ms (engine %5lld ms, ratio %.2f), "
        "shown %6d, longest stall %4lld ms\n",
        what, servers, static_cast<long long>(pass.passMs), static_cast<long long>(engineMs),
        engineMs > 0 ? double(pass.passMs) / double(engineMs) : 0.0, pass.shown,
        static_cast<long long>(pass.longestStallMs));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellin"));

    struct Case {
        const char* what;
        int servers;
        bool sound;
    };
    for (const Case& c : {Case{"sound on, all new", 2000, true}, Case{"sound off", 15000, false},
                          Case{"sound off", 50000, false}}) {
        const Responder fleet({kFleetOctet, c.servers, BenchReply()});
        if (!FleetUp(fleet)) {
            return 1;
        }
        const QStringList lines = FleetLines(c.servers);
        const qint64 engineMs = EnginePassMs(lines);
        Print(c.what, c.servers, WindowPassOver(lines, c.sound), engineMs);
    }

    // A flood of 10-byte datagrams from 100 addresses, started by the query to a fourth host
    // that runs no game server.
    const Responder fleet({kFleetOctet, 3, BenchReply()});
    FloodOptions flood;
    flood.trigger = FleetAddress(kFleetOctet, 3);
    flood.secondOctet = kFloodOctet;
    const Flooder flooder(flood);
    if (!FleetUp(fleet) || !flooder.Running()) {
        std::fprintf(stderr, "window_bench: cannot start the flood: %s\n",
                     qPrintable(flooder.ErrorText()));
        return 1;
    }
    Print("under a flood", 3, WindowPassOver(FleetLines(4), false), 0);
    return 0;
}

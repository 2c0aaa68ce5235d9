// window_bench: the real main window, offscreen, scanning emulated servers on loopback. Prints,
// for each case, the pass time in the window, the same pass through the bare scan engine (what
// zerv-query runs) and through the whole zerv-query program, the servers in the tree, the longest
// stall of the window's event loop (a 1 ms heartbeat), the same for a rescan over the full tree,
// and the growth of the process's resident memory per server shown:
//   - 2 000 new servers with "Play sound" on and the real media player;
//   - 15 000 and 50 000 servers with the sound off;
//   - 3 servers while a peer floods the window's socket with small datagrams.
//
// Servers live in 127.60.0.0/16 (responder processes); the flood comes from 127.65.0.0/16.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>

#include "bench/eventloop.h"
#include "bench/flooder.h"
#include "bench/responder.h"
#include "scan/scanner.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/zerv_p.h"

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

// One pass of the bare engine over `lines`, as zerv-query runs it.
qint64 EnginePassMs(const QStringList& lines) {
    Scanner scanner;
    bool finished = false;
    QObject::connect(&scanner, &Scanner::passFinished, [&] { finished = true; });
    HostList hosts(lines);
    return RunUntil([&] { scanner.RunScan(hosts); }, [&] { return finished; }, 60000);
}

// The whole zerv-query program over `lines` (written to a host file in `folder`), from its start
// until it has ended, its list thrown away; -1 when it could not run.
qint64 ZervQueryMs(const QStringList& lines, const QString& folder) {
    const QString path = folder + QStringLiteral("/query-hosts.txt");
    QFile file(path);
    const QByteArray bytes = lines.join(u'\n').toLatin1() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return -1;
    }
    file.close();
    QProcess query;
    query.setStandardOutputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    query.start(QStringLiteral(QUELLIN_ZERV_QUERY), {QStringLiteral("--hosts"), path});
    if (!query.waitForFinished(60000) || query.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return timer.elapsed();
}

struct WindowPass {
    qint64 passMs = 0;
    int shown = 0;
    qint64 longestStallMs = 0;
    qint64 rescanMs = 0;
    qint64 rescanStallMs = 0;
    double bytesPerServer = 0;
};

// The process's resident memory in bytes.
qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// One pass in the window over `lines`, of which `answering` run a server: timed until the pass
// is over and every answering server is in the tree (or 5 s after the pass ended).
WindowPass WindowPassOver(const QStringList& lines, int answering, bool sound) {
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
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("TreeView1"));
    const auto shown = [tree] { return tree->model()->rowCount(); };
    bool finished = false;
    QElapsedTimer sinceFinished;
    QObject::connect(&Engine(window), &Scanner::passFinished, [&] {
        finished = true;
        sinceFinished.start();
    });
    const auto over = [&] {
        return finished && button->isEnabled() &&
               (shown() >= answering || sinceFinished.elapsed() > 5000);
    };
    const qint64 residentBefore = ResidentBytes();
    Heartbeat heartbeat;
    heartbeat.Start();
    WindowPass pass;
    pass.passMs = RunUntil([&] { button->click(); }, over, 60000);
    pass.longestStallMs = heartbeat.Stop();
    pass.shown = shown();
    pass.bytesPerServer =
        pass.shown > 0 ? double(ResidentBytes() - residentBefore) / pass.shown : 0.0;
    // The rescan: the full tree gives way to the next pass's rows.
    finished = false;
    heartbeat.Start();
    pass.rescanMs = RunUntil([&] { button->click(); }, over, 60000);
    pass.rescanStallMs = heartbeat.Stop();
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

// Loads a host file of `lines` lines through "Load IPs from File" into a window whose host box
// is empty; prints the time until the box holds them and the longest stall.
void ImportCase(const QString& folder, int lines) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) {
        bytes += "host" + QByteArray::number(i) + ".example.invalid\r\n";
    }
    const QString path = folder + QStringLiteral("/hosts-%1.txt").arg(lines);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "window_bench: cannot write %s\n", qPrintable(path));
        return;
    }
    file.close();
    TForm1Options options;
    options.arguments = QStringList{QStringLiteral("zerv")};
    options.trayAvailable = false;
    options.chooseFile = [path](QWidget*, const QString&, const QString&, const QString&) {
        return QString(path);
    };
    TForm1 window(std::move(options));
    SetMemoLines(*window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), {});
    window.show();
    QCoreApplication::processEvents();
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    Heartbeat heartbeat;
    heartbeat.Start();
    const qint64 ms =
        RunUntil([&] { window.findChild<QPushButton*>(QStringLiteral("Button2"))->click(); },
                 [&] { return memo->blockCount() >= lines; }, 60000);
    const qint64 stall = heartbeat.Stop();
    std::printf(
        "%-22s %6d lines (%5.1f MB): in the host box after %5lld ms, longest stall "
        "%4lld ms\n",
        "host file import", lines, double(bytes.size()) / (1024.0 * 1024.0),
        static_cast<long long>(ms), static_cast<long long>(stall));
    std::fflush(stdout);
    window.hide();
}

double Ratio(qint64 part, qint64 whole) {
    return whole > 0 ? double(part) / double(whole) : 0.0;
}

void Print(const char* what, int servers, const WindowPass& pass, qint64 engineMs, qint64 queryMs) {
    std::printf(
        "%-22s %6d servers: window pass %5lld ms (engine %5lld ms, ratio %.2f; zerv-query %5lld "
        "ms, ratio %.2f), shown %6d, longest stall %4lld ms; rescan %5lld ms, longest stall "
        "%4lld ms; memory %.0f bytes per server\n",
        what, servers, static_cast<long long>(pass.passMs), static_cast<long long>(engineMs),
        Ratio(pass.passMs, engineMs), static_cast<long long>(queryMs), Ratio(pass.passMs, queryMs),
        pass.shown, static_cast<long long>(pass.longestStallMs),
        static_cast<long long>(pass.rescanMs), static_cast<long long>(pass.rescanStallMs),
        pass.bytesPerServer);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The window keeps a history of its passes: in the bench's own folder.
    qputenv("XDG_DATA_HOME", (config.path() + QStringLiteral("/data")).toUtf8());
    // No version check at start: without an update host it would open a box and wait.
    QDir().mkpath(config.filePath(QStringLiteral("Quellin")));
    QFile settings(config.filePath(QStringLiteral("Quellin/qulnsettings.ini")));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[settings]\r\nautoupdate=0\r\n") < 0) {
        std::fprintf(stderr, "window_bench: cannot write the settings file\n");
        return 1;
    }
    settings.close();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellin"));
    // A box the window opens (the sound that could not play, say) would wait for a click that
    // never comes: what it says is printed instead, and the pass goes on.
    SetErrorBoxPresenter([](QWidget*, const QString&, const QString& text) {
        std::fprintf(stderr, "window_bench: the window says: %s\n", qPrintable(text));
    });

    for (const int lines : {10000, 100000}) {
        ImportCase(config.path(), lines);
    }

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
        const qint64 queryMs = ZervQueryMs(lines, config.path());
        Print(c.what, c.servers, WindowPassOver(lines, c.servers, c.sound), engineMs, queryMs);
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
    Print("under a flood", 3, WindowPassOver(FleetLines(4), 3, false), 0, 0);
    return 0;
}

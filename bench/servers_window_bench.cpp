// The server window with 500 servers, offscreen: how long the window's thread is held.
//
// A history of 500 servers (one pass every 10 minutes over 7 days) is written first; then the
// real window opens on it while a timer on the window's thread notes the longest gap between its
// ticks (the longest stall), and passes keep arriving from another thread. Also printed: each
// step on its own (the worker's reads, the table's update in place, drawing both charts).
//
//     build/bench/servers_window_bench [SERVERS] [PASSES_DURING_RUN]
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPalette>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "history/historyreader.h"
#include "history/historywriter.h"
#include "servers/serverscharts.h"
#include "servers/servertablemodel.h"
#include "servers/serverwindow.h"
#include "tests/servers/demohistory.h"

namespace {

QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

double Ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The longest gap between ticks of a 1 ms timer on the calling thread's event loop.
class StallMeter : public QObject {
public:
    StallMeter() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            longest_ = std::max(longest_, clock_.nsecsElapsed());
            clock_.restart();
        });
        timer_.start(1);
        clock_.start();
    }
    double LongestMs() const { return static_cast<double>(longest_) / 1e6; }
    void Reset() {
        longest_ = 0;
        clock_.restart();
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int servers = args.size() > 1 ? args[1].toInt() : 500;
    const int livePasses = args.size() > 2 ? args[2].toInt() : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    QElapsedTimer timer;
    timer.start();
    WriteDemoHistory(path, servers, 7, 10, now - 600);
    Out() << "history: " << servers << " servers, 7 days, a pass every 10 minutes, written in "
          << Ms(timer) / 1000 << " s" << Qt::endl;

    // The worker's reads, on this thread, one at a time.
    {
        HistoryReader reader(path);
        timer.restart();
        const std::vector<ServerSummary> all = reader.Servers(0, now);
        Out() << "read: servers " << Ms(timer) << " ms (" << all.size() << ")";
        timer.restart();
        const PlayersOverTime week = reader.PlayersOverTimeIn(now - 7 * 86400, now);
        Out() << ", players 7 days " << Ms(timer) << " ms (" << week.total.size() << " points)";
        timer.restart();
        reader.HourOfWeek(now - 7 * 86400, now);
        Out() << ", hour of week " << Ms(timer) << " ms" << Qt::endl;

        // The window's thread: the table's update in place and drawing both charts.
        ServerTableModel model;
        model.Update(all);
        std::vector<ServerSummary> next = all;
        for (ServerSummary& s : next) {
            s.server.players = (s.server.players + 1) % 8;
            s.lastSeen += 600;
        }
        timer.restart();
        model.Update(next);
        Out() << "window thread: table update of " << next.size() << " changed rows " << Ms(timer)
              << " ms";
        QChart players;
        QChart hours;
        timer.restart();
        ShowPlayersOverTime(players, week, QStringLiteral("All servers"), app.palette());
        Out() << ", players chart " << Ms(timer) << " ms";
        timer.restart();
        ShowHourOfWeek(hours, reader.HourOfWeek(now - 7 * 86400, now), QStringLiteral("x"),
                       app.palette());
        Out() << ", hour-of-week chart " << Ms(timer) << " ms" << Qt::endl;
    }

    // What the machine itself costs: the longest stall of an idle event loop over 3 seconds.
    StallMeter meter;
    QTest::qWait(3000);
    Out() << "idle event loop: longest stall " << meter.LongestMs() << " ms" << Qt::endl;
    meter.Reset();

    // The real window, with passes arriving from another thread.
    ServerWindowOptions options;
    options.databasePath = path;
    options.pollMs = 500;
    ServerWindow window(options);
    QSignalSpy shown(&window, &ServerWindow::serversShown);
    QSignalSpy charts(&window, &ServerWindow::chartsShown);
    timer.restart();
    window.show();
    shown.wait(60000);
    Out() << "window: servers shown " << Ms(timer) << " ms after show";
    charts.wait(60000);
    Out() << ", charts " << Ms(timer) << " ms; longest stall " << meter.LongestMs() << " ms"
          << Qt::endl;
    timer.restart();
    const QPixmap picture = window.grab();
    Out() << "window: one full paint " << Ms(timer) << " ms (" << picture.width() << "x"
          << picture.height() << ")";
    for (const char* name : {"serverTable", "playersChart", "hoursChart"}) {
        QWidget* part = window.findChild<QWidget*>(QString::fromLatin1(name));
        timer.restart();
        part->grab();
        Out() << ", " << name << " " << Ms(timer) << " ms";
    }
    timer.restart();
    window.grab();
    Out() << ", full paint again " << Ms(timer) << " ms" << Qt::endl;
    {
        HistoryReader reader(path);
        const PlayersOverTime week = reader.PlayersOverTimeIn(now - 7 * 86400, now);
        const HourOfWeekMap map = reader.HourOfWeek(now - 7 * 86400, now);
        auto* pv = window.findChild<QChartView*>(QStringLiteral("playersChart"));
        auto* hv = window.findChild<QChartView*>(QStringLiteral("hoursChart"));
        timer.restart();
        ShowPlayersOverTime(*pv->chart(), week, QStringLiteral("All"), window.palette());
        const double build = Ms(timer);
        timer.restart();
        QCoreApplication::processEvents();
        Out() << "players chart anew: build " << build << " ms, events " << Ms(timer) << " ms";
        timer.restart();
        pv->grab();
        Out() << ", paint " << Ms(timer) << " ms";
        timer.restart();
        ShowHourOfWeek(*hv->chart(), map, QStringLiteral("x"), window.palette());
        const double build2 = Ms(timer);
        timer.restart();
        QCoreApplication::processEvents();
        Out() << "; grid anew: events " << Ms(timer) << " ms";
        timer.restart();
        hv->grab();
        Out() << "; grid anew: build " << build2 << " ms, paint " << Ms(timer) << " ms" << Qt::endl;
    }

    meter.Reset();
    shown.clear();
    std::atomic<bool> done = false;
    QThread* writer = QThread::create([&] {
        HistoryWriter history(path);
        for (int k = 0; k < livePasses; ++k) {
            PassRecord pass;
            pass.time = now + k;
            pass.hostsQueried = servers;
            for (int i = 0; i < servers; ++i) {
                Sighting s = DemoSighting(i % 250 + 1, QStringLiteral("Server %1").arg(i), k % 8);
                s.server.address += static_cast<quint32>(i / 250) << 8;
                pass.sightings.push_back(s);
            }
            history.Record(pass);
            QThread::msleep(1200);
        }
        done = true;
    });
    writer->start();
    timer.restart();
    while (!done || shown.count() < livePasses) {
        if (!shown.wait(10000)) {
            break;
        }
    }
    writer->wait();
    delete writer;
    Out() << "window: " << shown.count() << " of " << livePasses
          << " live passes shown, longest stall meanwhile " << meter.LongestMs() << " ms"
          << Qt::endl;
    return 0;
}

// The server window on the long history, offscreen, in a process of its own per case: the time
// from its start until the table and both charts are painted with the history's data, its
// thread's longest stall meanwhile (a 1 ms timer) and the process's peak memory (VmHWM).
//
// "Painted" is the window's own account (serversShown, chartsShown, as servers_window_bench
// waits for them) followed by a paint of the table and of each chart after it, and the event
// loop's next turn, when that paint is done.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "bench/eventloop.h"
#include "bench/scalebench.h"
#include "bench/scalemodel.h"
#include "core/ipv4.h"
#include "servers/serverwindow.h"
#include "servers/serverwindowsettings.h"

namespace {

constexpr double kPaintedTarget = 1.0;  // seconds after start
constexpr qint64 kStallTarget = 16;     // ms
constexpr double kMemoryTarget = 100;   // MB
constexpr int kWaitLimitMs = 60000;
constexpr int kAfterMs = 3000;  // watched on after the paint
constexpr int kIdleMs = 1000;   // an idle loop watched for the machine's own stalls

const QString kChildFlag = QStringLiteral("--window-process");

// The process's peak resident memory in MB, from /proc/self/status; -1 where there is none.
double PeakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// Notes when each watched widget is painted after its data has come.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QElapsedTimer& clock) : clock_(clock) {}

    void Watch(QWidget* widget) {
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        QWidget* painted = area != nullptr ? area->viewport() : widget;
        painted->installEventFilter(this);
        state_[painted] = {};
        owner_[widget] = painted;
    }
    // `widget`'s data is in: its next paint counts.
    void DataIn(QWidget* widget) { state_[owner_.at(widget)].dataIn = true; }
    bool AllPainted() const {
        for (const auto& [widget, state] : state_) {
            if (!state.painted) {
                return false;
            }
        }
        return true;
    }
    // When the last of them was painted, to the end of its paint (seconds on the clock).
    double PaintedAt() const { return paintedAt_; }
    // Calls `painted` once all are painted.
    void OnPainted(std::function<void()> painted) { painted_ = std::move(painted); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto found = state_.find(static_cast<QWidget*>(object));
            if (found != state_.end() && found->second.dataIn && !found->second.painted) {
                found->second.painted = true;
                // The paint runs once the filter returns; the loop's next turn comes after it.
                QTimer::singleShot(0, this, [this] {
                    if (AllPainted() && paintedAt_ == 0) {
                        paintedAt_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
                        if (painted_) {
                            painted_();
                        }
                    }
                });
            }
        }
        return false;
    }

private:
    struct State {
        bool dataIn = false;
        bool painted = false;
    };
    const QElapsedTimer& clock_;
    std::map<QWidget*, State> state_;
    std::map<QWidget*, QWidget*> owner_;
    double paintedAt_ = 0;
    std::function<void()> painted_;
};

// Calls `then` once, at the loop's turn after `widget`'s first paint.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            object->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(then_, {}));
        }
        return false;
    }

private:
    std::function<void()> then_;
};

// Every gap between ticks of a 1 ms timer longer than a limit: when it ended on `clock` and how
// long it was, so that a stall can be laid beside the window's steps.
class StallLog : public QObject {
public:
    StallLog(const QElapsedTimer& clock, qint64 limitMs)
        : clock_(clock), limitNs_(limitMs * 1000000) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (now - last_ > limitNs_) {
                stalls_.push_back({double(now) / 1e9, double(now - last_) / 1e6});
            }
            last_ = now;
        });
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    // The longest kShown of them, in the order they came.
    QString Text() const {
        constexpr std::size_t kShown = 6;
        std::vector<std::pair<double, double>> longest = stalls_;
        std::sort(longest.begin(), longest.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        longest.resize(std::min(longest.size(), kShown));
        std::sort(longest.begin(), longest.end());
        QStringList parts;
        for (const auto& [at, ms] : longest) {
            parts << QStringLiteral("%1 ms ending at %2").arg(ms, 0, 'f', 0).arg(Seconds(at));
        }
        if (stalls_.size() > longest.size()) {
            parts << QStringLiteral("%1 more").arg(stalls_.size() - longest.size());
        }
        return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
    }

private:
    const QElapsedTimer& clock_;
    const qint64 limitNs_;
    QTimer timer_;
    qint64 last_ = 0;
    std::vector<std::pair<double, double>> stalls_;
};

struct WindowCase {
    QString what;
    QString chartsOf;  // "all" or "selected"
    int periodDays;
};

}  // namespace

QStringList WindowChildArguments(const ScaleRun& run) {
    return {kChildFlag, run.path, QString::number(run.servers)};
}

bool IsWindowChild(const QStringList& arguments) {
    return arguments.size() > 1 && arguments.at(1) == kChildFlag;
}

// Arguments: the flag, history, servers, charts of ("all"/"selected"), period in days, and the
// parent's clock (ms since 1970) when it started this process.
int RunWindowChild(const QStringList& arguments) {
    const qint64 startedMs = arguments.value(6).toLongLong();
    QTemporaryDir folder;
    ServerWindowOptions options;
    options.databasePath = arguments.value(2);
    options.settingsPath = folder.filePath(QStringLiteral("qulnsettings.ini"));
    ServerWindowSettings remembered;
    remembered.chartsOfAll = arguments.value(4) == QStringLiteral("all");
    remembered.chartSeconds = arguments.value(5).toLongLong() * 86400;
    WriteServerWindowSettings(options.settingsPath, remembered);
    if (!remembered.chartsOfAll) {
        options.selectServer = ScaleModel::Address(0);
    }

    Heartbeat heartbeat;
    heartbeat.Start();
    QElapsedTimer clock;
    clock.start();
    const double sinceStart = static_cast<double>(QDateTime::currentMSecsSinceEpoch() - startedMs);
    PaintWatch watch(clock);
    StallLog stalls(clock, kStallTarget);
    ServerWindow window(options);
    QWidget* table = window.findChild<QWidget*>(QStringLiteral("serverTable"));
    QWidget* players = window.findChild<QWidget*>(QStringLiteral("playersChart"));
    QWidget* hours = window.findChild<QWidget*>(QStringLiteral("hoursChart"));
    if (table == nullptr || players == nullptr || hours == nullptr) {
        std::fprintf(stderr, "history_scale_bench: the window's table or charts are missing\n");
        return 1;
    }
    watch.Watch(table);
    watch.Watch(players);
    watch.Watch(hours);
    double tableAt = 0;
    double chartsAt = 0;
    QObject::connect(&window, &ServerWindow::serversShown, [&] {
        if (tableAt == 0) {
            tableAt = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            watch.DataIn(table);
        }
    });
    QObject::connect(&window, &ServerWindow::chartsShown, [&] {
        if (chartsAt == 0) {
            chartsAt = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            watch.DataIn(players);
            watch.DataIn(hours);
        }
    });
    QObject::connect(&window, &ServerWindow::historyFailed, [](const QString& message) {
        std::fprintf(stderr, "history_scale_bench: the window: %s\n", qPrintable(message));
    });
    // The stall from the first frame on: what the player sees once the window is there.
    Heartbeat shown;
    bool framed = false;
    FirstPaint firstFrame(&window, [&] {
        framed = true;
        shown.Start();
    });
    QEventLoop loop;
    watch.OnPainted([&] { loop.quit(); });
    QTimer::singleShot(kWaitLimitMs, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    const qint64 stall = heartbeat.Stop();
    stalls.Stop();
    const qint64 stallShown = framed ? shown.Stop() : -1;
    const double memory = PeakMemoryMb();
    const double painted = watch.PaintedAt();
    heartbeat.Start();
    QTimer::singleShot(kAfterMs, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 stallAfter = heartbeat.Stop();

    PrintFigure(QStringLiteral("window: table's data in"), Seconds(tableAt));
    PrintFigure(QStringLiteral("window: charts' data in"), Seconds(chartsAt));
    PrintFigure(QStringLiteral("window: table and both charts painted"),
                painted > 0 ? Seconds(painted) : QStringLiteral("never"),
                QStringLiteral("<= %1").arg(Seconds(kPaintedTarget)),
                painted > 0 && painted <= kPaintedTarget);
    PrintFigure(QStringLiteral("window: the same from the process's start"),
                painted > 0 ? Seconds(painted + sinceStart / 1000.0) : QStringLiteral("never"));
    PrintFigure(QStringLiteral("window: its thread's longest stall, first frame to painted"),
                framed ? QStringLiteral("%1 ms").arg(stallShown) : QStringLiteral("no frame"),
                QStringLiteral("<= %1 ms").arg(kStallTarget), framed && stallShown <= kStallTarget);
    PrintFigure(QStringLiteral("window: the same from before it was made"),
                QStringLiteral("%1 ms").arg(stall));
    PrintFigure(
        QStringLiteral("window: its longest stalls over %1 ms until painted").arg(kStallTarget),
        stalls.Text());
    PrintFigure(QStringLiteral("window: longest stall in the %1 s after").arg(kAfterMs / 1000),
                QStringLiteral("%1 ms").arg(stallAfter));
    PrintFigure(QStringLiteral("window: peak memory (VmHWM) when painted"),
                QStringLiteral("%1 MB").arg(memory, 0, 'f', 1),
                QStringLiteral("<= %1 MB").arg(kMemoryTarget),
                memory >= 0 && memory <= kMemoryTarget);
    PrintFigure(QStringLiteral("window: peak memory (VmHWM) at the end"),
                QStringLiteral("%1 MB").arg(PeakMemoryMb(), 0, 'f', 1));
    return painted > 0 ? 0 : 1;
}

void MeasureWindow(const ScaleRun& run) {
    // What the machine itself costs: an idle loop's longest stall.
    Heartbeat idle;
    idle.Start();
    QEventLoop loop;
    QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
    loop.exec();
    PrintFigure(
        QStringLiteral("this machine: an idle loop's longest stall in %1 s").arg(kIdleMs / 1000),
        QStringLiteral("%1 ms").arg(idle.Stop()));
    const std::vector<WindowCase> cases{
        {QStringLiteral("one server selected, 7 days"), QStringLiteral("selected"), 7},
        {QStringLiteral("all servers, 7 days"), QStringLiteral("all"), 7},
        {QStringLiteral("all servers, 30 days"), QStringLiteral("all"), 30},
    };
    for (const WindowCase& one : cases) {
        std::printf("  -- server window, charts of %s\n", qPrintable(one.what));
        std::fflush(stdout);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments = WindowChildArguments(run);
        arguments << one.chartsOf << QString::number(one.periodDays)
                  << QString::number(QDateTime::currentMSecsSinceEpoch());
        process.start(QCoreApplication::applicationFilePath(), arguments);
        if (!process.waitForFinished(kWaitLimitMs + kAfterMs + 30000) || process.exitCode() != 0) {
            std::fprintf(stderr, "history_scale_bench: the window's process failed\n");
        }
    }
}

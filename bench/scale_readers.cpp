// zerv-history over the long history: each reading run three times, its median and worst time.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/scalebench.h"
#include "bench/scalemodel.h"
#include "core/ipv4.h"

namespace {

// Odd, so that the middle element of the sorted times is the median.
constexpr int kRuns = 3;
// Both time targets are held against the median; the worst time is only printed.
constexpr double kReaderTarget = 0.3;  // seconds
constexpr double kChartTarget = 0.5;   // seconds
// In bytes. MeasureCharts prints this limit as fixed text, which has to be changed along with it.
constexpr qint64 kSvgTarget = 200 * 1024;

// Times are in seconds. `lines` comes from the last run, while `failed` stays set once one run has
// failed.
struct Timing {
    double median = 0;
    double worst = 0;
    qint64 lines = 0;
    bool failed = false;
};

// Runs zerv-history with `arguments` on `run`'s history kRuns times.
Timing TimeHistory(const ScaleRun& run, const QStringList& arguments) {
    std::vector<double> times;
    Timing timing;
    for (int i = 0; i < kRuns; ++i) {
        QProcess process;
        QElapsedTimer clock;
        // Started before the process, so the time includes launching the program.
        clock.start();
        process.start(QStringLiteral(QUELLIN_ZERV_HISTORY),
                      QStringList{QStringLiteral("--db"), run.path} + arguments);
        QByteArray out;
        // Waits in slices of 50 ms to empty the pipe in between. The slice does not round the time
        // up, as the wait returns once the process ends. It also returns false for a process that
        // is no longer running, hence the state check.
        while (!process.waitForFinished(50)) {
            out += process.readAllStandardOutput();  // a long answer must not fill the pipe
            if (process.state() == QProcess::NotRunning) {
                break;
            }
        }
        // Taken before the remaining output is read and counted, so that work is not part of the
        // time.
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        out += process.readAllStandardOutput();
        timing.lines = out.count('\n');
        // A failed run is reported but its time still counts towards the median, so callers must
        // look at `failed` as well.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            timing.failed = true;
            std::fprintf(stderr, "history_scale_bench: zerv-history %s: %s\n",
                         qPrintable(arguments.join(u' ')),
                         process.readAllStandardError().constData());
        }
    }
    std::sort(times.begin(), times.end());
    // For runs of 0.40, 0.21 and 0.25 s the sorted list gives times[1] = 0.25 as the median and
    // 0.40 as the worst.
    timing.median = times[times.size() / 2];
    timing.worst = times.back();
    return timing;
}

// An empty unit leaves the line count out; with the unit "lines" and 12 lines, ", 12 lines"
// follows the times.
QString Describe(const Timing& timing, const QString& unit) {
    return QStringLiteral("%1 (worst %2)%3%4")
        .arg(Seconds(timing.median), Seconds(timing.worst),
             unit.isEmpty() ? QString() : QStringLiteral(", %1 %2").arg(timing.lines).arg(unit),
             timing.failed ? QStringLiteral(" FAILED") : QString());
}

}  // namespace

void MeasureReaders(const ScaleRun& run) {
    const QString one = IPv4Text(ScaleModel::Address(0));
    struct Reading {
        QString what;
        QStringList arguments;
        // Whether the median is held against kReaderTarget; the other readings are printed without
        // a limit.
        bool targeted;
    };
    const std::vector<Reading> readings{
        {QStringLiteral("summary"), {}, true},
        {QStringLiteral("summary --json"), {QStringLiteral("--json")}, true},
        {QStringLiteral("summary --since 24h"),
         {QStringLiteral("--since"), QStringLiteral("24h")},
         true},
        {QStringLiteral("summary --since 7d"),
         {QStringLiteral("--since"), QStringLiteral("7d")},
         false},
        {QStringLiteral("--server %1 (all its sightings)").arg(one),
         {QStringLiteral("--server"), one},
         false},
        {QStringLiteral("--server %1 --since 7d").arg(one),
         {QStringLiteral("--server"), one, QStringLiteral("--since"), QStringLiteral("7d")},
         false},
    };
    for (const Reading& reading : readings) {
        const Timing timing = TimeHistory(run, reading.arguments);
        const QString what = QStringLiteral("zerv-history %1").arg(reading.what);
        // A failed reading misses its target however quick it was.
        if (reading.targeted) {
            PrintFigure(what, Describe(timing, QStringLiteral("lines")),
                        QStringLiteral("<= %1").arg(Seconds(kReaderTarget)),
                        !timing.failed && timing.median <= kReaderTarget);
        } else {
            PrintFigure(what, Describe(timing, QStringLiteral("lines")));
        }
    }
}

// Goes through two chart options, two formats and all servers or one: eight cases, each timed
// kRuns times. The files go into the run's folder, and repeated runs of a case use the same path.
void MeasureCharts(const ScaleRun& run) {
    const QString one = IPv4Text(ScaleModel::Address(0));
    for (const char* option : {"--plot", "--heatmap"}) {
        for (const char* kind : {"svg", "png"}) {
            for (const bool ofOne : {false, true}) {
                // `option + 2` skips the two dashes, so "--plot" as svg for one server gives
                // "plot-one.svg". The suffix is the only thing in the arguments that tells svg
                // from png.
                const QString file =
                    QStringLiteral("%1/%2%3.%4")
                        .arg(run.folder, QLatin1String(option + 2),
                             ofOne ? QStringLiteral("-one") : QString(), QLatin1String(kind));
                QStringList arguments{QLatin1String(option), file};
                if (ofOne) {
                    arguments << QStringLiteral("--server") << one;
                }
                const Timing timing = TimeHistory(run, arguments);
                const QString what =
                    QStringLiteral("zerv-history %1 %2%3 (whole history)")
                        .arg(QLatin1String(option), QLatin1String(kind),
                             ofOne ? QStringLiteral(" --server %1").arg(one) : QString());
                // No unit is passed, so the line count is left out: the result here is a file, not
                // printed lines.
                PrintFigure(what, Describe(timing, {}),
                            QStringLiteral("<= %1").arg(Seconds(kChartTarget)),
                            !timing.failed && timing.median <= kChartTarget);
                if (QLatin1String(kind) == QLatin1String("svg")) {
                    // Measured after the last run. QFileInfo gives size 0 for a file that does not
                    // exist, so the `bytes > 0` test makes a missing chart miss the target instead
                    // of passing as a small one.
                    const qint64 bytes = QFileInfo(file).size();
                    PrintFigure(QStringLiteral("  its SVG file"),
                                QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1),
                                QStringLiteral("< 200 KB"), bytes > 0 && bytes < kSvgTarget);
                }
            }
        }
    }
}

// history_scale_bench: what a long history costs, each figure beside its target. For each
// length of history asked for (default 90 and 365 days of 200 servers, one pass a minute) it
// prints:
//   - generate: the history made (once, then kept in the temporary folder as
//     quellin-history-scale-<servers>x<days>.sqlite and brought up to the present on later runs)
//     by a lifelike model of the servers (bench/scalemodel.h) through the history's own writer,
//     one PassRecord a pass: passes and sightings a second, and the time spent in Record;
//   - size: the file, in MB, bytes per server-day and bytes per sighting; after all lengths,
//     how it grew from the shortest to the longest (it must grow linearly, never faster);
//   - readers: zerv-history's summary, --json, --since 24h, --since 7d and --server (median and
//     worst of three runs);
//   - charts: zerv-history --plot and --heatmap as SVG and PNG, of all servers and of one, and
//     the SVG files' sizes;
//   - writer: into a copy of the history, the next usual pass, a pass of 50 000 servers (nearly
//     all new), the next pass of those 50 000, and a usual one again: the time in Record, and
//     the notification watcher's read of each newest pass (ReadPassNews, with the default
//     settings and with every server watched; ReadRecordedPass, every server) on a read-only
//     connection;
//   - window: the server window, offscreen, in a process of its own per case (charts of one
//     server, of all over 7 days, of all over 30 days): the time until its table and both
//     charts are painted, its thread's longest stall meanwhile and the process's peak memory.
//
//     build/bench/history_scale_bench [PARTS...] [--days 90,365] [--servers 200] [--fresh]
//
// PARTS are any of generate, size, readers, charts, writer, window (default: all of them);
// every part but size makes or continues the history first. --fresh makes the histories anew.
// Progress of a long making goes to stderr, with the rate of each simulated day.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

#include "bench/scalebench.h"
#include "bench/scalehistory.h"
#include "history/historydatabase.h"
#include "history/historyreader.h"

namespace {

constexpr double kSizeTarget90Mb = 80;
constexpr int kTargetDays = 90;
// Growth counts as linear when a server-day costs at most this much more in the longer history.
constexpr double kLinearSlack = 1.05;

const QStringList kParts{QStringLiteral("generate"), QStringLiteral("size"),
                         QStringLiteral("readers"),  QStringLiteral("charts"),
                         QStringLiteral("writer"),   QStringLiteral("window")};

struct Arguments {
    QStringList parts;
    std::vector<int> days{90, 365};
    int servers = 200;
    bool fresh = false;
};

std::optional<Arguments> Parse(const QStringList& list) {
    Arguments arguments;
    for (int i = 1; i < list.size(); ++i) {
        const QString& word = list.at(i);
        if (word == QStringLiteral("--fresh")) {
            arguments.fresh = true;
        } else if (word == QStringLiteral("--days") && i + 1 < list.size()) {
            arguments.days.clear();
            for (const QString& day : list.at(++i).split(u',')) {
                bool ok = false;
                const int value = day.toInt(&ok);
                if (!ok || value < 1 || value > 3660) {
                    return std::nullopt;
                }
                arguments.days.push_back(value);
            }
        } else if (word == QStringLiteral("--servers") && i + 1 < list.size()) {
            bool ok = false;
            arguments.servers = list.at(++i).toInt(&ok);
            if (!ok || arguments.servers < 1 || arguments.servers > 50000) {
                return std::nullopt;
            }
        } else if (kParts.contains(word)) {
            arguments.parts << word;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.parts.isEmpty()) {
        arguments.parts = kParts;
    }
    return arguments;
}

qint64 FileBytes(const QString& path) {
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

void Generate(const ScaleRun& run, const ScaleHistoryOptions& options, bool print) {
    // The rate of each simulated day, to see whether writing slows as the file grows.
    QElapsedTimer day;
    day.start();
    qint64 before = 0;
    const ScaleHistory made = EnsureScaleHistory(
        options, QDateTime::currentSecsSinceEpoch(), [&](qint64 done, qint64 all) {
            const double seconds = std::max(double(day.nsecsElapsed()) / 1e9, 1e-9);
            std::fprintf(stderr,
                         "history_scale_bench: %lld of %lld passes written, %.0f a second\n",
                         static_cast<long long>(done), static_cast<long long>(all),
                         double(done - before) / seconds);
            before = done;
            day.restart();
        });
    if (!print) {
        return;
    }
    if (made.conversionSteps > 0) {
        PrintFigure(QStringLiteral("generate: older layout brought up to date"),
                    QStringLiteral("%1 steps in %2")
                        .arg(made.conversionSteps)
                        .arg(Seconds(made.conversionSeconds)));
    }
    if (made.passesWritten == 0) {
        PrintFigure(QStringLiteral("generate: kept file up to date"), run.path);
        return;
    }
    const double seconds = std::max(made.seconds, 1e-9);
    PrintFigure(
        made.made ? QStringLiteral("generate: made") : QStringLiteral("generate: continued"),
        QStringLiteral("%1 passes, %2 sightings in %3")
            .arg(made.passesWritten)
            .arg(made.sightingsWritten)
            .arg(Seconds(made.seconds)));
    PrintFigure(QStringLiteral("generate: rate"),
                QStringLiteral("%1 passes/s, %2 sightings/s, %3 % of the time in Record")
                    .arg(double(made.passesWritten) / seconds, 0, 'f', 0)
                    .arg(double(made.sightingsWritten) / seconds, 0, 'f', 0)
                    .arg(100.0 * made.secondsInRecord / seconds, 0, 'f', 0));
}

// Bytes per server-day of each length measured, for the growth after them all.
std::map<int, double> perServerDay;

void Size(const ScaleRun& run) {
    HistoryReader reader(run.path);
    const qint64 passes = reader.PassCount();
    // The sightings as the readers see them (every pass that saw a server), whatever rows the
    // store keeps for them.
    qint64 sightings = 0;
    for (const ServerSummary& server : reader.Servers(0, QDateTime::currentSecsSinceEpoch())) {
        sightings += server.passesSeen;
    }
    const qint64 bytes = FileBytes(run.path);
    const double mb = double(bytes) / (1024.0 * 1024.0);
    PrintFigure(QStringLiteral("size: passes, sightings (as the summary counts them)"),
                QStringLiteral("%1 passes, %2 sightings (the store counts %3)")
                    .arg(passes)
                    .arg(sightings)
                    .arg(reader.SightingCount()));
    if (run.days == kTargetDays) {
        PrintFigure(QStringLiteral("size: file"),
                    QStringLiteral("%1 MB (%2 bytes)").arg(mb, 0, 'f', 1).arg(bytes),
                    QStringLiteral("<= %1 MB").arg(kSizeTarget90Mb), mb <= kSizeTarget90Mb);
    } else {
        PrintFigure(QStringLiteral("size: file"),
                    QStringLiteral("%1 MB (%2 bytes)").arg(mb, 0, 'f', 1).arg(bytes));
    }
    const double serverDay = double(bytes) / (double(run.servers) * run.days);
    perServerDay[run.days] = serverDay;
    PrintFigure(QStringLiteral("size: per server-day"),
                QStringLiteral("%1 bytes").arg(serverDay, 0, 'f', 0));
    PrintFigure(QStringLiteral("size: per sighting"),
                QStringLiteral("%1 bytes")
                    .arg(sightings ? double(bytes) / double(sightings) : 0.0, 0, 'f', 2));
}

void Growth() {
    if (perServerDay.size() < 2) {
        return;
    }
    const auto& [shortDays, shortCost] = *perServerDay.begin();
    const auto& [longDays, longCost] = *perServerDay.rbegin();
    std::printf("== growth from %d to %d days\n", shortDays, longDays);
    PrintFigure(QStringLiteral("size: grew"),
                QStringLiteral("%1 times for %2 times the days; a server-day %3 bytes then %4")
                    .arg(longCost * longDays / (shortCost * shortDays), 0, 'f', 2)
                    .arg(double(longDays) / shortDays, 0, 'f', 2)
                    .arg(shortCost, 0, 'f', 0)
                    .arg(longCost, 0, 'f', 0),
                QStringLiteral("linear: a server-day <= %1 x").arg(kLinearSlack),
                longCost <= shortCost * kLinearSlack);
}

}  // namespace

void PrintFigure(const QString& what, const QString& value, const QString& target,
                 std::optional<bool> met) {
    QString line = QStringLiteral("  %1  %2").arg(what, -64).arg(value);
    if (!target.isEmpty()) {
        line +=
            QStringLiteral("  (target %1: %2)")
                .arg(target, met.value_or(false) ? QStringLiteral("ok") : QStringLiteral("MISSED"));
    }
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString Seconds(double seconds) {
    if (seconds < 0.1) {
        return QStringLiteral("%1 ms").arg(seconds * 1000.0, 0, 'f', 1);
    }
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 3);
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Nothing of the player's own: settings and data in a folder of this run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellin"));
    LoadHistoryDriver();
    if (IsWindowChild(QCoreApplication::arguments())) {
        return RunWindowChild(QCoreApplication::arguments());
    }
    const std::optional<Arguments> arguments = Parse(QCoreApplication::arguments());
    if (!arguments) {
        std::fprintf(stderr,
                     "usage: history_scale_bench [generate|size|readers|charts|writer|window...] "
                     "[--days 90,365] [--servers 200] [--fresh]\n");
        return 2;
    }
    try {
        for (const int days : arguments->days) {
            ScaleHistoryOptions options;
            options.servers = arguments->servers;
            options.days = days;
            options.fresh = arguments->fresh;
            ScaleRun run;
            run.servers = options.servers;
            run.days = days;
            run.path = ScaleHistoryPath(options);
            run.folder = home.path();
            run.seed = options.seed;
            std::printf("== %d servers, %d days, one pass a minute: %s\n", run.servers, days,
                        qPrintable(QDir::toNativeSeparators(run.path)));
            std::fflush(stdout);
            const QStringList& parts = arguments->parts;
            const bool onlySize = parts == QStringList{QStringLiteral("size")};
            if (!onlySize || !QFileInfo::exists(run.path)) {
                Generate(run, options, parts.contains(QStringLiteral("generate")));
            }
            if (parts.contains(QStringLiteral("size"))) {
                Size(run);
            }
            if (parts.contains(QStringLiteral("readers"))) {
                MeasureReaders(run);
            }
            if (parts.contains(QStringLiteral("charts"))) {
                MeasureCharts(run);
            }
            if (parts.contains(QStringLiteral("writer"))) {
                MeasureWriter(run);
            }
            if (parts.contains(QStringLiteral("window"))) {
                MeasureWindow(run);
            }
        }
        Growth();
    } catch (const HistoryError& error) {
        std::fprintf(stderr, "history_scale_bench: %s\n", qPrintable(error.Message()));
        return 1;
    }
    return 0;
}

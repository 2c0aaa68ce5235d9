#include "bench/scalehistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <optional>

#include "bench/scalemodel.h"
#include "history/historydatabase.h"
#include "history/historyreader.h"
#include "history/historywriter.h"
#include "notify/passservers.h"

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kMinutesPerDay = 1440;

void RemoveDatabase(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

// The span of passes the file at `path` holds, or nothing when it holds none.
struct Span {
    qint64 first = 0;
    qint64 last = 0;
};

std::optional<Span> SpanOf(const QString& path) {
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    HistoryReader reader(path);
    const std::optional<qint64> first = reader.FirstPassTime();
    const qint64 latest = reader.LatestPassId();
    if (!first || latest == 0) {
        return std::nullopt;
    }
    HistoryConnection connection(path, HistoryAccess::ReadOnly);
    return Span{*first, ReadRecordedPass(connection, latest).time};
}

}  // namespace

QString ScaleHistoryPath(const ScaleHistoryOptions& options) {
    const QString folder = options.folder.isEmpty() ? QDir::tempPath() : options.folder;
    return QStringLiteral("%1/quellin-history-scale-%2x%3.sqlite")
        .arg(folder)
        .arg(options.servers)
        .arg(options.days);
}

ScaleHistory EnsureScaleHistory(const ScaleHistoryOptions& options, qint64 now,
                                const std::function<void(qint64, qint64)>& progress) {
    ScaleHistory made;
    made.path = ScaleHistoryPath(options);
    const qint64 lastMinute = now / 60;
    const qint64 firstMinute = lastMinute - options.days * kMinutesPerDay + 1;
    std::optional<Span> span = options.fresh ? std::nullopt : SpanOf(made.path);
    // A file that does not reach back to the start (its making was cut short) or ends before it
    // (kept for longer than its days) is made anew.
    if (span &&
        (span->first > firstMinute * 60 + kSecondsPerDay || span->last < firstMinute * 60)) {
        span.reset();
    }
    if (!span) {
        RemoveDatabase(made.path);
        made.made = true;
    }
    if (span) {
        // A kept file of an older layout is brought up to date first, in the steps the program's
        // recorder takes between passes.
        HistoryWriter writer(made.path);
        QElapsedTimer clock;
        clock.start();
        while (writer.ConvertStep()) {
            ++made.conversionSteps;
        }
        made.conversionSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    const qint64 from = span ? span->last / 60 + 1 : firstMinute;
    if (from > lastMinute) {
        return made;
    }
    ScaleModel model(options.servers, options.seed);
    HistoryWriter writer(made.path);
    QElapsedTimer total;
    total.start();
    QElapsedTimer one;
    qint64 inRecord = 0;
    const qint64 all = lastMinute - from + 1;
    for (qint64 minute = from; minute <= lastMinute; ++minute) {
        const PassRecord pass = model.PassAt(minute);
        one.start();
        writer.Record(pass);
        inRecord += one.nsecsElapsed();
        ++made.passesWritten;
        made.sightingsWritten += static_cast<qint64>(pass.sightings.size());
        if (progress && made.passesWritten % kMinutesPerDay == 0) {
            progress(made.passesWritten, all);
        }
    }
    if (!made.made) {
        // Kept at its days, as the recorder keeps the history at its retention.
        writer.Prune(firstMinute * 60);
        while (writer.ReclaimFreePages()) {
        }
    }
    made.seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
    made.secondsInRecord = static_cast<double>(inRecord) / 1e9;
    return made;
}

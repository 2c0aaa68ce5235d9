// The long history the scale benchmark reads: ScaleModel's passes written through the history's
// own writer (HistoryWriter::Record, one PassRecord a pass), made once and kept in the temporary
// folder as quellin-history-scale-<servers>x<days>.sqlite.
//
// A kept file is brought up to the present before it is used, since the readers measure
// relative to the clock: the passes missing since its newest one are written, and the passes
// older than its days pruned, as the program's recorder keeps a history.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

struct ScaleHistoryOptions {
    int servers = 200;
    int days = 90;
    quint64 seed = 20261218;
    bool fresh = false;  // made anew even when kept
    QString folder;      // the temporary folder when empty
};

struct ScaleHistory {
    QString path;
    qint64 passesWritten = 0;  // by this call (0: the kept file was up to date)
    qint64 sightingsWritten = 0;
    double seconds = 0;          // spent writing them
    double secondsInRecord = 0;  // of which in HistoryWriter::Record
    bool made = false;           // made anew rather than continued
    // A kept file of an older layout: the steps that brought it up to date, and their time
    qint64 conversionSteps = 0;
    double conversionSeconds = 0;
};

// The file's path for `options`.
QString ScaleHistoryPath(const ScaleHistoryOptions& options);

// Makes or continues the history up to the minute of `now` (seconds since 1970 UTC). `progress`
// is called about every simulated day with the passes written so far and of all. Throws
// HistoryError.
ScaleHistory EnsureScaleHistory(const ScaleHistoryOptions& options, qint64 now,
                                const std::function<void(qint64, qint64)>& progress = {});

// The parts of history_scale_bench, each measuring one reader or writer of a long history, and
// how they print a figure beside its target.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// One history file the parts measure.
struct ScaleRun {
    int servers = 0;
    int days = 0;
    QString path;    // the history
    QString folder;  // where the parts put their own files (charts, copies)
    quint64 seed = 0;
};

// "  <what>  <value>  (target <target>: ok|MISSED)", the target part only when given.
void PrintFigure(const QString& what, const QString& value, const QString& target = {},
                 std::optional<bool> met = std::nullopt);
// A time in seconds as "0.123 s", or below 0.1 s as "12.3 ms".
QString Seconds(double seconds);

// zerv-history's text, JSON and one-server readers.
void MeasureReaders(const ScaleRun& run);
// zerv-history's charts as SVG and PNG, and the SVG files' sizes.
void MeasureCharts(const ScaleRun& run);
// Big and usual passes recorded into a copy of the history, and the notifications' read of each.
void MeasureWriter(const ScaleRun& run);
// The server window on the history, in a process of its own (this program again, with the
// arguments that WindowChildArguments gives), so that its peak memory is the window's alone.
void MeasureWindow(const ScaleRun& run);

// The arguments that make this program the window's process, and that process's work.
QStringList WindowChildArguments(const ScaleRun& run);
bool IsWindowChild(const QStringList& arguments);
int RunWindowChild(const QStringList& arguments);

// The writer on a long history: into a copy of it, the next usual pass, then a pass of 50 000
// servers (nearly all new), then the next pass of the same 50 000 (every one with other
// players); after each, the newest pass read as the notification watcher reads it (with its
// default settings and with every server watched) and whole, on a read-only connection kept open.
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "bench/scalebench.h"
#include "bench/scalemodel.h"
#include "history/historydatabase.h"
#include "history/historyreader.h"
#include "history/historywriter.h"
#include "notify/notifysettings.h"
#include "notify/passservers.h"

namespace {

constexpr int kBigPass = 50000;
constexpr double kRecordTarget = 1.0;  // seconds, a 50 000-server pass
constexpr double kReadTarget = 0.050;  // seconds

// Reads the clock without stopping it, so a figure has to be taken before any work that should not
// count, such as printing.
double Elapsed(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// QFile::copy refuses to overwrite, so leftovers at the target are removed first; an old -wal
// beside a new main file would not belong to it. The -wal is copied because SQLite may still hold
// committed passes only there, and its absence counts as success. The -shm is left out, since
// SQLite rebuilds it from the -wal.
bool CopyDatabase(const QString& from, const QString& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(to + QLatin1String(suffix));
    }
    return QFile::copy(from, to) &&
           (!QFile::exists(from + QStringLiteral("-wal")) ||
            QFile::copy(from + QStringLiteral("-wal"), to + QStringLiteral("-wal")));
}

// `usual`'s servers and as many more (10.77.x.y beyond them) as make `count`, all queried.
PassRecord BigPass(const PassRecord& usual, int servers, int count, int round) {
    PassRecord pass = usual;
    pass.hostsQueried = count;
    // Starts just past the model's own servers, so the added addresses repeat none of theirs. With
    // 200 servers and a count of 50 000 it adds indexes 200 to 49 999.
    for (int i = servers; i < count; ++i) {
        Sighting seen;
        seen.server.address = ScaleModel::Address(i);
        seen.server.name = QStringLiteral("Scale server %1").arg(i);
        seen.server.mode = QStringLiteral("Dogfight");
        seen.server.level = QStringLiteral("Canyon");
        // `round` changes only players and ping, so rounds 0 and 1 differ for each added server
        // while its name, mode, level and slots stay. Server 200 has 200 % 9 = 2 players, then 3.
        // The count is at most 8, which is also the fewest slots a server gets here.
        seen.server.players = (i + round) % 9;
        seen.server.maxPlayers = 8 + i % 9;
        seen.pingMs = 20 + (i * 7 + round) % 41;
        pass.queried.push_back(seen.server.address);
        pass.sightings.push_back(seen);
    }
    return pass;
}

}  // namespace

void MeasureWriter(const ScaleRun& run) {
    const QString copy = run.folder + QStringLiteral("/writer-copy.sqlite");
    if (!CopyDatabase(run.path, copy)) {
        std::fprintf(stderr, "history_scale_bench: cannot copy %s\n", qPrintable(run.path));
        return;
    }
    try {
        qint64 last = 0;
        {
            // The scope closes this reader and connection before the writer opens the copy, so the
            // writer's opening is timed without them.
            HistoryReader reader(copy);
            HistoryConnection connection(copy, HistoryAccess::ReadOnly);
            last = ReadRecordedPass(connection, reader.LatestPassId()).time;
        }
        QElapsedTimer clock;
        clock.start();
        HistoryWriter writer(copy);
        PrintFigure(QStringLiteral("writer: open the history"), Seconds(Elapsed(clock)));
        clock.restart();
        HistoryConnection watcher(copy, HistoryAccess::ReadOnly);
        PrintFigure(QStringLiteral("notifications: open a read-only connection"),
                    Seconds(Elapsed(clock)));

        ScaleModel model(run.servers, run.seed);
        struct Step {
            QString what;
            PassRecord pass;
            bool big;
        };
        // PassAt takes minutes, not seconds, and needs them to rise, so the passes are made in the
        // order they are recorded, at minute + 1 to minute + 4. They are all made before the loop,
        // which keeps the model's work out of the timings.
        const qint64 minute = last / 60;
        PassRecord usual = model.PassAt(minute + 1);
        std::vector<Step> steps;
        steps.push_back(
            {QStringLiteral("the next pass of %1 servers").arg(run.servers), usual, false});
        steps.push_back({QStringLiteral("a pass of %1 servers, %2 of them new")
                             .arg(kBigPass)
                             .arg(kBigPass - run.servers),
                         BigPass(model.PassAt(minute + 2), run.servers, kBigPass, 0), true});
        steps.push_back({QStringLiteral("the next pass of the same %1 servers").arg(kBigPass),
                         BigPass(model.PassAt(minute + 3), run.servers, kBigPass, 1), true});
        steps.push_back({QStringLiteral("a pass of %1 servers again").arg(run.servers),
                         model.PassAt(minute + 4), false});
        for (const Step& step : steps) {
            clock.restart();
            // The id returned here selects the pass for all three reads below, which go through
            // the other connection.
            const qint64 id = writer.Record(step.pass);
            const double recorded = Elapsed(clock);
            if (step.big) {
                PrintFigure(QStringLiteral("writer: Record %1").arg(step.what), Seconds(recorded),
                            QStringLiteral("<= %1").arg(Seconds(kRecordTarget)),
                            recorded <= kRecordTarget);
            } else {
                PrintFigure(QStringLiteral("writer: Record %1").arg(step.what), Seconds(recorded));
            }
            // As the notification watcher reads it: with its default settings (favourites
            // only), with every server watched, and every server the pass saw.
            NotifySettings favourites;
            favourites.enabled = true;
            NotifySettings everyServer = favourites;
            everyServer.scope = NotifyScope::All;
            // An empty optional selects ReadRecordedPass; the other two entries go through
            // ReadPassNews. Only those two are held to kReadTarget, and strictly below it, while a
            // recording that takes exactly kRecordTarget still meets its target.
            const std::vector<std::pair<QString, std::optional<NotifySettings>>> reads{
                {QStringLiteral("favourites watched"), favourites},
                {QStringLiteral("all servers watched"), everyServer},
                {QStringLiteral("every server it saw"), std::nullopt}};
            for (const auto& [how, settings] : reads) {
                clock.restart();
                const RecordedPass read =
                    settings ? ReadPassNews(watcher, id, *settings) : ReadRecordedPass(watcher, id);
                const double reading = Elapsed(clock);
                const QString what =
                    QStringLiteral("notifications: read that pass, %1 (%2 servers)")
                        .arg(how)
                        .arg(read.servers.size());
                if (settings) {
                    PrintFigure(what, Seconds(reading),
                                QStringLiteral("< %1").arg(Seconds(kReadTarget)),
                                reading < kReadTarget);
                } else {
                    PrintFigure(what, Seconds(reading));
                }
            }
        }
    } catch (const HistoryError& error) {
        // An error ends the remaining steps and reads, but the removal below still runs. By then
        // the writer and connections, declared inside the try, are destroyed, so they no longer
        // hold the files being deleted.
        std::fprintf(stderr, "history_scale_bench: %s\n", qPrintable(error.Message()));
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(copy + QLatin1String(suffix));
    }
}

// history_bench: what keeping the history costs. Prints:
//   - record: a pass of 50 000 servers handed to a HistoryRecorder as a Scanner's pass value:
//     the time on the posting (window's) thread and on the writer thread, for a pass of new
//     servers and for the next pass of the same servers;
//   - window: the real main window, offscreen, scanning 50 000 emulated servers (127.78.0.0/16)
//     with the history off and on in the same run: pass time and longest stall of the window's
//     event loop (a 1 ms heartbeat);
//   - reader: a database of 90 days of one pass a minute with 50 servers (made once, kept in
//     the temporary folder as quellin-history-bench.sqlite), its size and bytes per sighting,
//     and the time zerv-history takes for its summary and both charts.
//   - prune: a copy of the reader's database cut from 90 days to 30 as the recorder does it
//     (steps of their own transactions, then the freed pages given back in steps): steps, the
//     longest step (what another writer may wait at most), totals and the file's size.
// Arguments pick the parts (default: all); "--fresh" makes the reader's database anew.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "bench/eventloop.h"
#include "bench/responder.h"
#include "core/ipv4.h"
#include "history/historydatabase.h"
#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "history/historywriter.h"
#include "scan/scanner.h"
#include "shell/hostbox.h"
#include "shell/zerv_p.h"

namespace {

// Second octet of the emulated addresses. RecordCase merely builds addresses with it, while
// WindowCase has a Responder serve them.
constexpr quint8 kFleetOctet = 78;
constexpr int kBigPass = 50000;

// No scan runs here: the passes are built by hand and sent out through the scanner's own signal,
// so the figures hold the recorder's cost without any network time.
void RecordCase(const QString& folder) {
    const QString path = folder + QStringLiteral("/record.sqlite");
    QFile::remove(path);
    Scanner scanner;
    RecorderOptions options;
    options.databasePath = path;
    HistoryRecorder recorder(scanner, options);
    // -1 stands for "not reported yet", as 0 ms is a possible result. If no report comes, the wait
    // below ends after 120 seconds and -1 is printed.
    qint64 writeMs = -1;
    QObject::connect(&recorder, &HistoryRecorder::passRecorded,
                     [&](qint64, qint64 ms) { writeMs = ms; });
    QObject::connect(&recorder, &HistoryRecorder::failed, [](const QString& message) {
        std::fprintf(stderr, "history_bench: %s\n", qPrintable(message));
    });
    // Both rounds build the same addresses and names, so the second one finds the servers of the
    // first already stored. The difference between the two lines is what new servers cost.
    for (const char* what : {"new servers", "known servers"}) {
        ServerReply reply;
        reply.GameMode = QStringLiteral("DM");
        reply.Level = QStringLiteral("Canyon");
        reply.MaxPlayers = 8;
        ScanPass pass;
        pass.beganUtc = QDateTime::currentSecsSinceEpoch();
        pass.hostsQueried = kBigPass;
        for (int i = 0; i < kBigPass; ++i) {
            reply.Address = FleetAddress(kFleetOctet, i);
            reply.IPv4 = ParseIPv4(reply.Address).value_or(0);
            reply.ServerName = QStringLiteral("Bench server %1").arg(i);
            reply.Players = i % 9;
            pass.queried.push_back(reply.IPv4);
            pass.replies.push_back(PassReply{RecordOf(reply), 12});
        }
        // Without this the first round's time would still stand here and end the second round's
        // wait at once.
        writeMs = -1;
        QElapsedTimer posting;
        posting.start();
        // Slots connected directly run inside the emit, so the clock around it takes in the
        // recorder's work on this thread; the writer thread reports its own time through
        // passRecorded.
        emit scanner.passCompleted(pass);
        const qint64 postingMs = posting.elapsed();
        RunUntil([] {}, [&] { return writeMs >= 0; }, 120000);
        // Milliseconds times 1000 over the number of servers gives microseconds a server: 100 ms
        // for 50000 servers is 2.00 us.
        std::printf(
            "record %-14s %6d servers: posting thread %4lld ms in all (%.2f us a server), "
            "writer thread %5lld ms\n",
            what, kBigPass, static_cast<long long>(postingMs),
            1000.0 * double(postingMs) / kBigPass, static_cast<long long>(writeMs));
        std::fflush(stdout);
    }
}

// What one scan in the window gave. passMs stays 0 until the tree counts as full, and writeMs
// stays -1 when the history is off or no write was reported.
struct WindowPass {
    qint64 passMs = 0;
    int shown = 0;
    qint64 longestStallMs = 0;
    qint64 writeMs = -1;
};

// Builds a new window for one scan and drives it as a user would, through its memo and button. An
// empty `history` means no recorder. The result is complete when the tree is filled and, with a
// recorder, the pass is written as well; after 120 seconds it is returned as it stands.
WindowPass WindowPassOver(const QStringList& lines, const QString& history) {
    TForm1Options options;
    options.arguments = QStringList{QStringLiteral("zerv")};
    options.trayAvailable = false;
    TForm1 window(std::move(options));
    window.FormCreate();
    window.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(false);
    window.findChild<QCheckBox*>(QStringLiteral("CheckBox4"))->setChecked(false);
    SetMemoLines(*window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), lines);
    window.show();
    // Lets the work of first showing the window pass before the clocks start, so that it is not
    // counted as part of the scan.
    QCoreApplication::processEvents();
    Scanner& engine = *window.findChild<Scanner*>(QStringLiteral("ScanEngine"));
    WindowPass pass;
    // Declared after the window, so it is destroyed before it, while the Scanner it was given
    // still exists.
    std::unique_ptr<HistoryRecorder> recorder;
    if (!history.isEmpty()) {
        RecorderOptions recorderOptions;
        recorderOptions.databasePath = history;
        recorder = std::make_unique<HistoryRecorder>(engine, recorderOptions);
        QObject::connect(recorder.get(), &HistoryRecorder::passRecorded,
                         [&](qint64, qint64 ms) { pass.writeMs = ms; });
    }
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Button5"));
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    bool finished = false;
    QElapsedTimer sinceFinished;
    QObject::connect(&engine, &Scanner::passFinished, [&] {
        finished = true;
        sinceFinished.start();
    });
    Heartbeat heartbeat;
    // Started before the click, so that time spent inside the click's own handler counts as a
    // stall too.
    heartbeat.Start();
    // The pass is timed until the tree is full; the stall is watched on until the pass is in the
    // database as well.
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { button->click(); },
             [&] {
                 // The tree may still be filling when the scan ends. If lost replies keep it short
                 // of the full number, the wait is given up 5 seconds after the end, and passMs
                 // then includes those seconds. sinceFinished is read only once `finished` is set,
                 // as it has not been started before.
                 const bool shown =
                     finished && button->isEnabled() &&
                     (tree->topLevelItemCount() >= lines.size() || sinceFinished.elapsed() > 5000);
                 // This check runs again and again while the recorder is still writing; the test
                 // for 0 keeps the first time at which the tree was full.
                 if (shown && pass.passMs == 0) {
                     pass.passMs = clock.elapsed();
                 }
                 return shown && (!recorder || pass.writeMs >= 0);
             },
             120000);
    pass.longestStallMs = heartbeat.Stop();
    pass.shown = tree->topLevelItemCount();
    engine.CloseSocket();
    return pass;
}

void WindowCase(const QString& folder) {
    // One set of servers answers all six scans, so the runs with and without history face the same
    // conditions.
    const Responder fleet({kFleetOctet, kBigPass,
                           BuildReply({QStringLiteral("Bench"), QStringLiteral("DM"),
                                       QStringLiteral("Canyon"), 3, 8})});
    if (!fleet.Running()) {
        std::fprintf(stderr, "history_bench: cannot start the servers: %s\n",
                     qPrintable(fleet.ErrorText()));
        return;
    }
    QStringList lines;
    for (int i = 0; i < kBigPass; ++i) {
        lines << FleetAddress(kFleetOctet, i);
    }
    const QString path = folder + QStringLiteral("/window.sqlite");
    QFile::remove(path);
    // Off and on take turns, so that a slow change in the machine's speed touches both alike. The
    // database is removed once, before the loop: the first "on" run meets new servers, the later
    // two add to what is there.
    for (const bool on : {false, true, false, true, false, true}) {
        const WindowPass pass = WindowPassOver(lines, on ? path : QString());
        std::printf(
            "window history %-3s %6d servers: pass %5lld ms, shown %6d, longest stall %4lld ms%s\n",
            on ? "on" : "off", kBigPass, static_cast<long long>(pass.passMs), pass.shown,
            static_cast<long long>(pass.longestStallMs),
            on ? qPrintable(QStringLiteral(", writer thread %1 ms").arg(pass.writeMs)) : "");
        std::fflush(stdout);
    }
}

// 90 days of one pass a minute with 50 servers, written straight into the tables (one
// transaction a day), as HistoryWriter would have written them.
void Generate(const QString& path, qint64 end) {
    constexpr int kDays = 90;
    constexpr int kServers = 50;
    QFile::remove(path);
    // SQLite would take side files left by an earlier database of this name as belonging to the
    // new one.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    HistoryConnection connection(path);
    QSqlDatabase& db = connection.Database();
    QSqlQuery server(db), name(db), pass(db), sighting(db), hour(db);
    // The statements are prepared once and run many times. Values are bound by position, so the
    // addBindValue calls have to keep the order of the question marks.
    server.prepare(QStringLiteral("INSERT INTO servers (id, address) VALUES (?, ?)"));
    name.prepare(QStringLiteral("INSERT INTO names (id, name, mode, level) VALUES (?, ?, ?, ?)"));
    pass.prepare(QStringLiteral("INSERT INTO passes (id, time, hosts) VALUES (?, ?, ?)"));
    // This insert and the next name no columns, so their values must follow the column order of
    // the tables themselves; a change to the tables has to be repeated here.
    sighting.prepare(QStringLiteral("INSERT INTO sightings VALUES (?, ?, ?, ?, ?, ?)"));
    hour.prepare(QStringLiteral("INSERT INTO hourly VALUES (?, ?, ?, ?, ?)"));
    // The fixed seed gives the same sequence of draws each time the database is generated, which
    // keeps its size and the timings comparable.
    QRandomGenerator random(42);
    db.transaction();
    for (int s = 1; s <= kServers; ++s) {
        server.addBindValue(s);
        server.addBindValue(qint64(0x0A000000) + s);
        server.exec();
        for (int v = 0; v < 9; ++v) {  // a new name every ten days
            // Ten ids are set aside for a server and nine are used: server 3 has the names 30 to
            // 38, which cannot meet those of server 4.
            name.addBindValue(s * 10 + v);
            name.addBindValue(QStringLiteral("Server %1 season %2").arg(s).arg(v));
            name.addBindValue(QStringLiteral("DM"));
            name.addBindValue(QStringLiteral("Canyon"));
            name.exec();
        }
    }
    db.commit();
    // Rounds down to a whole minute, so that the passes fall on full minutes.
    const qint64 start = (end - kDays * 86400) / 60 * 60;
    qint64 passId = 0;
    for (int day = 0; day < kDays; ++day) {
        db.transaction();
        std::map<std::pair<qint64, int>, std::array<int, 3>> hourly;
        for (int minute = 0; minute < 1440; ++minute) {
            const qint64 time = start + (qint64(day) * 1440 + minute) * 60;
            pass.addBindValue(++passId);
            pass.addBindValue(time);
            pass.addBindValue(60);
            pass.exec();
            // A daily wave between 0 and 1, counted in UTC: 0.5 at midnight, about 1 at 06:00 and
            // about 0 at 18:00.
            const double evening = 0.5 + 0.5 * std::sin((double(time % 86400) / 86400.0) * 6.283);
            for (int s = 1; s <= kServers; ++s) {
                if (random.bounded(20) == 0) {
                    continue;  // one pass in twenty misses a server
                }
                // The draw of 0 to 8 is scaled by the wave and by a fixed share of one to five
                // fifths for the server. A draw of 8 at wave 0.5 on server 2 gives 8 * 0.5 * 3 / 5
                // = 2.4, stored as 2. The result cannot pass the 8 places bound below.
                const int players = int(random.bounded(9) * evening * (s % 5 + 1) / 5.0);
                sighting.addBindValue(passId);
                sighting.addBindValue(s);
                // Must match the ids made above: on day 25 server 3 uses name 32, and the last
                // day, 89, gives the ninth name.
                sighting.addBindValue(s * 10 + day / 10);
                sighting.addBindValue(players);
                sighting.addBindValue(8);
                sighting.addBindValue(int(random.bounded(150)));
                sighting.exec();
                // A new entry starts as three zeros and collects the sightings, the sum of players
                // and the highest number of players: sightings with 3, 0 and 5 players make 3, 8
                // and 5.
                auto& h = hourly[{time / 3600, s}];
                ++h[0];
                h[1] += players;
                h[2] = std::max(h[2], players);
            }
        }
        for (const auto& [key, h] : hourly) {
            hour.addBindValue(key.first);
            hour.addBindValue(key.second);
            hour.addBindValue(h[0]);
            hour.addBindValue(h[1]);
            hour.addBindValue(h[2]);
            hour.exec();
        }
        db.commit();
    }
    // Moves what is still in the write-ahead log into the main file. ReaderCase measures that file
    // alone and PruneCase copies it alone.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Runs the program to its end and returns the wall time, process start included. A run with a
// failing exit code is reported on standard error, but its time is returned all the same.
qint64 TimeHistory(const QString& program, const QStringList& arguments, QByteArray* out) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForFinished(120000);
    const qint64 ms = clock.elapsed();
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "history_bench: zerv-history %s: %s\n",
                     qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
    }
    if (out != nullptr) {
        *out = process.readAllStandardOutput();
    }
    return ms;
}

// The database lies outside the run's own folder so that later runs can use it again, as
// generating it takes long compared with reading it.
void ReaderCase(const QString& folder, bool fresh) {
    const QString path = QDir::tempPath() + QStringLiteral("/quellin-history-bench.sqlite");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (fresh || !QFile::exists(path)) {
        QElapsedTimer clock;
        clock.start();
        Generate(path, now);
        std::printf("reader: database generated in %lld s\n",
                    static_cast<long long>(clock.elapsed() / 1000));
    }
    qint64 sightings = 0;
    qint64 passes = 0;
    {
        // The inner block destroys this reader before the timed programs open the same file.
        HistoryReader reader(path);
        sightings = reader.SightingCount();
        passes = reader.PassCount();
    }
    const qint64 bytes = QFileInfo(path).size();
    std::printf("reader: %lld passes, %lld sightings, %.1f MB, %.1f bytes a sighting\n",
                static_cast<long long>(passes), static_cast<long long>(sightings),
                double(bytes) / (1024.0 * 1024.0),
                sightings ? double(bytes) / double(sightings) : 0.0);
    // Found from the benchmark's own folder, so the two must keep their places next to each other
    // in the build tree.
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/zerv-history");
    struct Run {
        const char* what;
        QStringList arguments;
    };
    // The charts go to the run's temporary folder and disappear with it.
    const std::vector<Run> runs{
        {"summary", {}},
        {"summary --json", {"--json"}},
        {"summary --since 24h", {"--since", "24h"}},
        {"summary --since 7d", {"--since", "7d"}},
        {"one server --since 7d", {"--server", "10.0.0.7", "--since", "7d"}},
        {"--plot 90 days svg", {"--plot", folder + "/plot.svg"}},
        {"--plot 90 days png", {"--plot", folder + "/plot.png"}},
        {"--plot 24h svg", {"--plot", folder + "/plot24.svg", "--since", "24h"}},
        {"--plot 7d png", {"--plot", folder + "/plot7.png", "--since", "7d"}},
        {"--heatmap 90 days svg", {"--heatmap", folder + "/heat.svg"}},
        {"--heatmap 90 days png", {"--heatmap", folder + "/heat.png"}},
    };
    for (const Run& run : runs) {
        QByteArray out;
        const qint64 ms = TimeHistory(program, QStringList{"--db", path} + run.arguments, &out);
        std::printf("reader: zerv-history %-24s %5lld ms (%lld lines)\n", run.what,
                    static_cast<long long>(ms), static_cast<long long>(out.count('\n')));
        std::fflush(stdout);
    }
}

// Works on a copy, so that the generated 90 days stay whole for later runs. Passes are deleted
// first and the freed pages given back afterwards, with separate timings, because deleting rows in
// SQLite does not by itself make the file smaller.
void PruneCase(const QString& folder, bool fresh) {
    const QString source = QDir::tempPath() + QStringLiteral("/quellin-history-bench.sqlite");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (fresh || !QFile::exists(source)) {
        Generate(source, now);
    }
    const QString path = folder + QStringLiteral("/prune.sqlite");
    QFile::remove(path);
    QFile::copy(source, path);
    const qint64 before = QFileInfo(path).size();
    try {
        HistoryWriter writer(path);
        const qint64 end = now;
        QElapsedTimer total;
        total.start();
        int steps = 0;
        int passes = 0;
        qint64 longest = 0;
        // The step that reports `done` is counted too: if the third call reports it, `steps` ends
        // at 3.
        for (PruneProgress step; !step.done; ++steps) {
            QElapsedTimer one;
            one.start();
            step = writer.PruneStep(end - 30 * 86400);
            passes += step.passes;
            longest = std::max(longest, one.elapsed());
        }
        std::printf("prune: 90 -> 30 days: %d passes in %d steps, %lld ms, longest step %lld ms\n",
                    passes, steps, static_cast<long long>(total.elapsed()),
                    static_cast<long long>(longest));
        total.restart();
        // Pages can be given back in steps only in SQLite's incremental mode. Switching an
        // existing file needs a full VACUUM, which already rebuilds it without free pages, so
        // little is left for the loop below.
        const bool switched = !writer.UsesIncrementalVacuum();
        if (switched) {
            writer.SwitchToIncrementalVacuum();
            std::printf("prune: switched to incremental vacuum (VACUUM) in %lld ms\n",
                        static_cast<long long>(total.elapsed()));
            // Keeps the time of the switch out of the total for giving pages back.
            total.restart();
        }
        steps = 0;
        longest = 0;
        for (bool more = true; more; ++steps) {
            QElapsedTimer one;
            one.start();
            more = writer.ReclaimFreePages();
            longest = std::max(longest, one.elapsed());
        }
        std::printf("prune: pages given back in %d steps, %lld ms, longest step %lld ms\n", steps,
                    static_cast<long long>(total.elapsed()), static_cast<long long>(longest));
    } catch (const HistoryError& error) {
        std::fprintf(stderr, "history_bench: %s\n", qPrintable(error.Message()));
        return;
    }
    // The writer was destroyed at the end of the try block, so the size is read after its work on
    // the file is over.
    std::printf("prune: file %.1f MB before, %.1f MB after\n", double(before) / (1024.0 * 1024.0),
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt picks its platform when the QApplication is made, so this has to come first. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir folder;
    // Qt derives its settings and data folders from these two variables on Linux, so the windows
    // look in the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    QDir().mkpath(folder.filePath(QStringLiteral("Quellin")));
    QFile settings(folder.filePath(QStringLiteral("Quellin/qulnsettings.ini")));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[settings]\r\nautoupdate=0\r\n") < 0) {
        std::fprintf(stderr, "history_bench: cannot write the settings file\n");
        return 1;
    }
    // Closing writes out the buffered text, which has to be on disk before a window is created.
    settings.close();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellin"));
    QStringList parts = QCoreApplication::arguments().mid(1);
    // Taken out of the list before the test for an empty one, so that "--fresh" alone still runs
    // the four parts.
    const bool fresh = parts.removeAll(QStringLiteral("--fresh")) > 0;
    if (parts.isEmpty()) {
        parts = QStringList{"record", "window", "reader", "prune"};
    }
    if (parts.contains(QStringLiteral("record"))) {
        RecordCase(folder.path());
    }
    if (parts.contains(QStringLiteral("window"))) {
        WindowCase(folder.path());
    }
    if (parts.contains(QStringLiteral("reader"))) {
        ReaderCase(folder.path(), fresh);
    }
    if (parts.contains(QStringLiteral("prune"))) {
        // When the reader part ran as well, it has just generated the shared database, and making
        // it a second time would merely cost time.
        PruneCase(folder.path(), fresh && !parts.contains(QStringLiteral("reader")));
    }
    return 0;
}

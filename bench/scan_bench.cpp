// scan_bench: how a scan pass behaves with many hosts. Prints, for each host count, the pass's
// wall time, replies shown against servers answering, the longest stall of the event loop (a
// 1 ms heartbeat) and the process's peak memory; then a pass whose list has names that take
// seconds to fail.
//
// Every server is emulated on loopback (127.50.0.0/16) by one responder process.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <cstdio>

#include "responder.h"
#include "scanner.h"

using namespace std::chrono_literals;

namespace {

constexpr quint8 kBenchOctet = 50;

QString BenchAddress(int index) {
    // 127.50.0.1 onwards, skipping .0 and .255 in the last field.
    return QStringLiteral("127.%1.%2.%3").arg(kBenchOctet).arg(index / 254).arg(index % 254 + 1);
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Answers each name after its delay: addresses for the good ones, nothing for the dead ones.
class DelayedResolver final : public HostResolver {
public:
    void Add(const QString& name, const QString& address, int delayMs) {
        entries_.insert(name, {address, delayMs});
    }
    void Lookup(const QString& name, QObject* context, Done done) override {
        const auto entry = entries_.value(name);
        QTimer::singleShot(entry.second, Qt::PreciseTimer, context,
                           [done = std::move(done), entry] {
                               done(entry.first.isEmpty()
                                        ? std::nullopt
                                        : std::optional<QHostAddress>(QHostAddress(entry.first)));
                           });
    }

private:
    QHash<QString, std::pair<QString, int>> entries_;
};

struct PassFigures {
    qint64 wallMs = 0;
    int shown = 0;
    qint64 longestStallMs = 0;
};

PassFigures RunPass(Scanner& scanner, HostList hosts) {
    PassFigures figures;
    QEventLoop loop;
    const auto found =
        QObject::connect(&scanner, &Scanner::serverFound, [&figures] { ++figures.shown; });
    const auto done = QObject::connect(&scanner, &Scanner::passFinished, &loop, &QEventLoop::quit);

    QElapsedTimer sinceBeat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, sinceBeat.restart());
    });

    QElapsedTimer wall;
    wall.start();
    sinceBeat.start();
    heartbeat.start();
    scanner.RunScan(hosts);
    loop.exec();
    figures.wallMs = wall.elapsed();
    figures.longestStallMs = std::max(figures.longestStallMs, sinceBeat.elapsed());
    QObject::disconnect(found);
    QObject::disconnect(done);
    scanner.CloseSocket();
    return figures;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const Responder responder(kBenchOctet,
                              BuildReply({QStringLiteral("Bench"), QStringLiteral("DM"),
                                          QStringLiteral("Canyon"), 3, 8}));
    if (!responder.Running()) {
        std::fprintf(
            stderr,
            "scan_bench: cannot start the responder on UDP port 19400 (is a game server or "
            "zerv-emulator running on this machine?)\n");
        return 1;
    }

    std::printf("%8s %10s %16s %16s %14s\n", "hosts", "pass ms", "shown/answering",
                "longest stall ms", "peak RSS MB");
    Scanner scanner;
    for (const int count : {15, 1000, 10000}) {
        QStringList lines;
        for (int i = 0; i < count; ++i) {
            lines << BenchAddress(i);
        }
        const PassFigures figures = RunPass(scanner, HostList(lines));
        std::printf("%8d %10lld %9d/%-6d %16lld %14.1f\n", count,
                    static_cast<long long>(figures.wallMs), figures.shown, count,
                    static_cast<long long>(figures.longestStallMs), PeakRssKb() / 1024.0);
    }

    // 15 names, 5 of which take 3 s to fail: the dead names cost their time once, side by side.
    auto resolver = std::make_shared<DelayedResolver>();
    QStringList names;
    for (int i = 0; i < 15; ++i) {
        const QString name = QStringLiteral("host%1.bench").arg(i);
        const bool dead = i % 3 == 0;
        resolver->Add(name, dead ? QString() : BenchAddress(20000 + i), dead ? 3000 : 20);
        names << name;
    }
    Scanner withDeadNames(resolver, std::make_shared<SteadyClock>(), ScanTimings{});
    const PassFigures slow = RunPass(withDeadNames, HostList(names));
    std::printf(
        "\n15 names, 5 failing after 3000 ms: pass %lld ms, %d/10 shown, longest stall "
        "%lld ms\n",
        static_cast<long long>(slow.wallMs), slow.shown,
        static_cast<long long>(slow.longestStallMs));
    return 0;
}

// scan_bench: how a scan pass behaves with many hosts. Prints, for each host count, the pass's
// wall time, replies shown against servers answering, the longest stall of the event loop (a
// 1 ms heartbeat) and the process's peak memory; then the servers found when queries and
// replies get lost; then a pass under a flood of junk datagrams; then a pass whose list has
// names that take seconds to fail.
//
// Every server is emulated on loopback (127.50.0.0/16 and next to it), each address on a socket
// of its own, by responder processes; the flood comes from 127.55.0.0/16.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "bench/flooder.h"
#include "bench/responder.h"
#include "scan/scanner.h"

using namespace std::chrono_literals;

namespace {

constexpr quint8 kBenchOctet = 50;
constexpr quint8 kLossOctet = 52;
constexpr quint8 kFloodOctet = 55;

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray BenchReply() {
    return BuildReply(
        {QStringLiteral("Bench"), QStringLiteral("DM"), QStringLiteral("Canyon"), 3, 8});
}

bool Started(const QString& what, bool running, const QString& error) {
    if (!running) {
        std::fprintf(stderr, "scan_bench: cannot start the %s: %s\n", qPrintable(what),
                     qPrintable(error));
    }
    return running;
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
    QStringList shownAddresses;
    qint64 longestStallMs = 0;
};

PassFigures RunPass(Scanner& scanner, const HostList& hosts) {
    PassFigures figures;
    QEventLoop loop;
    const auto found =
        QObject::connect(&scanner, &Scanner::serverFound, [&figures](const ServerReply& reply) {
            ++figures.shown;
            figures.shownAddresses << reply.Address;
        });
    const auto done = QObject::connect(&scanner, &Scanner::passFinished, &loop, &QEventLoop::quit);

    QElapsedTimer sinceBeat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, sinceBeat.restart());
    });
    // A pass that never ends is a finding too: the bench gives up after 20 s.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);

    QElapsedTimer wall;
    wall.start();
    sinceBeat.start();
    heartbeat.start();
    giveUp.start(20s);
    scanner.RunScan(hosts);
    loop.exec();
    figures.wallMs = wall.elapsed();
    figures.longestStallMs = std::max(figures.longestStallMs, sinceBeat.elapsed());
    QObject::disconnect(found);
    QObject::disconnect(done);
    scanner.CloseSocket();
    return figures;
}

QStringList FleetLines(quint8 octet, int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << FleetAddress(octet, i);
    }
    return lines;
}

bool SizeCases() {
    const Responder fleet({kBenchOctet, 10000, BenchReply()});
    if (!Started(QStringLiteral("responder"), fleet.Running(), fleet.ErrorText())) {
        return false;
    }
    std::printf("%8s %10s %16s %16s %14s\n", "hosts", "pass ms", "shown/answering",
                "longest stall ms", "peak RSS MB");
    Scanner scanner;
    for (const int count : {15, 1000, 10000}) {
        const PassFigures figures = RunPass(scanner, HostList(FleetLines(kBenchOctet, count)));
        std::printf("%8d %10lld %9d/%-6d %16lld %14.1f\n", count,
                    static_cast<long long>(figures.wallMs), figures.shown, count,
                    static_cast<long long>(figures.longestStallMs),
                    static_cast<double>(PeakRssKb()) / 1024.0);
    }
    return true;
}

// 1 000 servers whose queries and replies are each lost with probability P.
bool LossCases() {
    constexpr int kCount = 1000;
    std::printf("\n%8s %10s %10s %16s\n", "loss", "found/N", "pass ms", "longest stall ms");
    for (const double loss : {0.0, 0.10, 0.30}) {
        const Responder fleet({kLossOctet, kCount, BenchReply(), loss});
        if (!Started(QStringLiteral("lossy responder"), fleet.Running(), fleet.ErrorText())) {
            return false;
        }
        Scanner scanner;
        const PassFigures figures = RunPass(scanner, HostList(FleetLines(kLossOctet, kCount)));
        std::printf("%7.0f%% %5d/%-4d %10lld %16lld\n", loss * 100, figures.shown, kCount,
                    static_cast<long long>(figures.wallMs),
                    static_cast<long long>(figures.longestStallMs));
    }
    return true;
}

// Three hosts: one honest server, one that floods the asker with 10-byte datagrams from 100
// other addresses once queried, one silent; the pass must still end on time.
bool FloodCase() {
    const QString honest = FleetAddress(kBenchOctet, 0);
    const QString trigger = QStringLiteral("127.%1.0.1").arg(kFloodOctet);
    const QString silent = QStringLiteral("127.%1.0.2").arg(kFloodOctet);
    const Responder fleet({kBenchOctet, 1, BenchReply()});
    FloodOptions options;
    options.trigger = trigger;
    options.secondOctet = kFloodOctet;
    const Flooder flooder(options);
    if (!Started(QStringLiteral("responder"), fleet.Running(), fleet.ErrorText()) ||
        !Started(QStringLiteral("flooder"), flooder.Running(), flooder.ErrorText())) {
        return false;
    }
    Scanner scanner;
    const PassFigures figures = RunPass(scanner, HostList({trigger, silent, honest}));
    std::printf(
        "\nflood of 10-byte datagrams from %d addresses, 3 hosts: pass %lld ms, honest server "
        "%s, longest stall %lld ms\n",
        options.sources, static_cast<long long>(figures.wallMs),
        figures.shownAddresses.contains(honest) ? "shown" : "NOT shown",
        static_cast<long long>(figures.longestStallMs));
    return true;
}

void DeadNamesCase() {
    // 15 names, 5 of which take 3 s to fail: the dead names cost their time once, side by side.
    const Responder fleet({kBenchOctet, 10, BenchReply()});
    auto resolver = std::make_shared<DelayedResolver>();
    QStringList names;
    int good = 0;
    for (int i = 0; i < 15; ++i) {
        const QString name = QStringLiteral("host%1.bench").arg(i);
        const bool dead = i % 3 == 0;
        resolver->Add(name, dead ? QString() : FleetAddress(kBenchOctet, good++), dead ? 3000 : 20);
        names << name;
    }
    Scanner withDeadNames(resolver, std::make_shared<SteadyClock>(), ScanTimings{});
    const PassFigures slow = RunPass(withDeadNames, HostList(names));
    std::printf(
        "\n15 names, 5 failing after 3000 ms: pass %lld ms, %d/10 shown, longest stall "
        "%lld ms\n",
        static_cast<long long>(slow.wallMs), slow.shown,
        static_cast<long long>(slow.longestStallMs));
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (!SizeCases() || !LossCases()) {
        return 1;
    }
    DeadNamesCase();
    return FloodCase() ? 0 : 1;
}

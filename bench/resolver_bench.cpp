// resolver_bench: how long the bounded resolver takes for many names at once. Prints, for name
// servers that never answer and for one that answers every name, the time until the last
// look-up ended, and how long ending the resolver takes with every look-up still out.
//
// The name servers are stand-ins on 127.0.0.1 in this process; nothing leaves the machine.
//
// `resolver_bench --silent-on PORT` is only a silent name server on 127.0.0.1:PORT until it is
// ended (bench/exit_dead_dns.sh puts it behind the resolv.conf of a namespace).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "scan/aresresolver.h"
#include "tests/support/standinnameserver.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 3000ms;

QString NameOf(int k) {
    return QStringLiteral("host%1.bench").arg(k);
}

// Looks `names` names up at once; returns the milliseconds until the last answer and counts
// the addresses found.
qint64 TimeLookUps(AresResolver& resolver, int names, int& found) {
    QObject context;
    QEventLoop loop;
    int answered = 0;
    found = 0;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < names; ++k) {
        resolver.Lookup(NameOf(k), &context, [&](const std::optional<QHostAddress>& address) {
            found += address ? 1 : 0;
            if (++answered == names) {
                loop.quit();
            }
        });
    }
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    loop.exec();
    return answered == names ? clock.elapsed() : -1;
}

void SilentServers(int names, int servers) {
    std::vector<std::unique_ptr<StandInNameServer>> silent;
    QStringList addresses;
    for (int k = 0; k < servers; ++k) {
        silent.push_back(std::make_unique<StandInNameServer>());
        addresses.append(silent.back()->Address());
    }
    AresResolver resolver({addresses.join(u','), kDeadline});
    int found = 0;
    const qint64 ms = TimeLookUps(resolver, names, found);
    std::printf(
        "%5d names, %d silent name server(s): last look-up ended after %6lld ms, %d found\n", names,
        servers, static_cast<long long>(ms), found);
}

void AnsweringServer(int names) {
    StandInNameServer server;
    for (int k = 0; k < names; ++k) {
        server.Answer(NameOf(k), {QHostAddress(0x7f000000u | quint32(k + 1))});
    }
    AresResolver resolver({server.Address(), kDeadline});
    int found = 0;
    const qint64 ms = TimeLookUps(resolver, names, found);
    std::printf(
        "%5d names, an answering name server:  last look-up ended after %6lld ms, %d found\n",
        names, static_cast<long long>(ms), found);
}

void EndWithLookUpsOut(int names) {
    StandInNameServer silent;
    auto resolver =
        std::make_unique<AresResolver>(AresResolverSettings{silent.Address(), kDeadline});
    QObject context;
    for (int k = 0; k < names; ++k) {
        resolver->Lookup(NameOf(k), &context, [](const std::optional<QHostAddress>&) {});
    }
    QEventLoop loop;
    QTimer::singleShot(200ms, &loop, &QEventLoop::quit);
    loop.exec();  // the queries are out
    QElapsedTimer clock;
    clock.start();
    resolver.reset();
    std::printf("%5d look-ups out: ending the resolver took %lld us\n", names,
                static_cast<long long>(clock.nsecsElapsed() / 1000));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--silent-on")) {
        StandInNameServer silent(arguments[2].toUShort());
        if (!silent.IsListening()) {
            std::fprintf(stderr, "resolver_bench: cannot listen on 127.0.0.1:%s\n",
                         qPrintable(arguments[2]));
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    std::printf("deadline per look-up: %lld ms\n", static_cast<long long>(kDeadline.count()));
    SilentServers(200, 1);
    SilentServers(2000, 1);
    SilentServers(200, 3);
    AnsweringServer(200);
    AnsweringServer(2000);
    EndWithLookUpsOut(2000);
    return 0;
}

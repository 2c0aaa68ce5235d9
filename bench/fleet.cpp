// bench_fleet: a loopback fleet of game servers for timing scan tools from outside.
//
//   bench_fleet COUNT [--octet N] [--loss P] [--quake3]
//
// Serves COUNT servers at 127.N.0.1 onwards (N is 50 unless given), one socket per address on
// the game port, answering this game's query and, with --quake3, the Quake III "getstatus"
// query. Each query and each reply is lost with probability P (0 unless given). Prints "ready"
// once every address is bound, and serves until SIGTERM or SIGINT.
#include <signal.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/responder.h"
#include "scan/query.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: bench_fleet COUNT [--octet N] [--loss P] [--quake3]\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        return Usage();
    }
    FleetOptions options;
    options.count = std::atoi(argv[1]);
    options.reply =
        BuildReply({QStringLiteral("Bench"), QStringLiteral("DM"), QStringLiteral("Canyon"), 3, 8});
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quake3") == 0) {
            options.answerQuake3 = true;
        } else if (std::strcmp(argv[i], "--octet") == 0 && i + 1 < argc) {
            const int octet = std::atoi(argv[++i]);
            if (octet < 1 || octet > 254) {
                return Usage();
            }
            options.secondOctet = static_cast<quint8>(octet);
        } else if (std::strcmp(argv[i], "--loss") == 0 && i + 1 < argc) {
            options.lossRate = std::atof(argv[++i]);
        } else {
            return Usage();
        }
    }

    // The signals that end the fleet are taken here, so the servers are stopped in order.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);

    const Responder fleet(options);
    if (!fleet.Running()) {
        std::fprintf(stderr, "bench_fleet: cannot serve: %s\n", qPrintable(fleet.ErrorText()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&endSignals, &signal);
    return 0;
}

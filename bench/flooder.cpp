/*
 * Runs a flooding host in a forked child process. The constructor checks the options, forks and
 * then blocks on a pipe until the child has reported how its binding went or has ended. The child
 * stays in Serve, waiting for a query and answering it with a burst from its source sockets, until
 * the destructor ends and reaps it.
 */
#include "bench/flooder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QHostAddress>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "scan/query.h"

namespace {

qint64 NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Bind(int fd, quint32 ipv4, quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

struct FloodPlan {
    quint32 trigger;
    quint8 secondOctet;
    int sources;
    int datagramBytes;
    int maxMs;
    int maxDatagrams;
};

// Binds, reports "ok" (or why not) on `statusFd`, then floods each new asker once.
[[noreturn]] void Serve(const FloodPlan& plan, int statusFd) {
    std::string status = "ok";
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    if (!Bind(listener, plan.trigger, kGameServerPort)) {
        status = std::string("trigger: ") + std::strerror(errno);
    }
    std::vector<int> sources;
    for (int i = 0; i < plan.sources && status == "ok"; ++i) {
        // Non-blocking, so that a full send buffer loses a datagram instead of holding the flood
        // beyond its time limit.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const quint32 ipv4 = (127u << 24) | (quint32{plan.secondOctet} << 16) |
                             (quint32(1 + i / 254) << 8) | quint32(i % 254 + 1);
        if (!Bind(fd, ipv4, 0)) {
            status = std::string("source: ") + std::strerror(errno);
        }
        sources.push_back(fd);
    }
    [[maybe_unused]] const ssize_t written = write(statusFd, status.data(), status.size());
    // Gives the constructor the end of file that its read loop waits for.
    close(statusFd);
    if (status != "ok") {
        _exit(1);
    }

    const std::string datagram(size_t(plan.datagramBytes), 'F');
    sockaddr_in lastAsker{};
    char buffer[512];
    for (;;) {
        sockaddr_in asker{};
        socklen_t askerSize = sizeof asker;
        const ssize_t size = recvfrom(listener, buffer, sizeof buffer, 0,
                                      reinterpret_cast<sockaddr*>(&asker), &askerSize);
        // Each asker (address and port: one scan pass) is flooded once.
        if (size < 0 || !IsQuery(QByteArrayView(buffer, size)) ||
            (asker.sin_addr.s_addr == lastAsker.sin_addr.s_addr &&
             asker.sin_port == lastAsker.sin_port)) {
            continue;
        }
        lastAsker = asker;
        const qint64 end = NowMs() + plan.maxMs;
        for (int sent = 0; sent < plan.maxDatagrams; ++sent) {
            // Reading the clock once in 1024 datagrams keeps the check cheap; a flood may
            // therefore run on for up to 1023 datagrams after its time is over.
            if (sent % 1024 == 0 && NowMs() >= end) {
                break;
            }
            sendto(sources[size_t(sent) % sources.size()], datagram.data(), datagram.size(), 0,
                   reinterpret_cast<sockaddr*>(&asker), askerSize);
        }
    }
}

}  // namespace

Flooder::Flooder(const FloodOptions& options) {
    bool isIpv4 = false;
    const quint32 trigger = QHostAddress(options.trigger).toIPv4Address(&isIpv4);
    // At most 2540 sources, which keeps the third octet of their addresses between 1 and 10.
    if (!isIpv4 || (trigger >> 24) != 127 || options.sources <= 0 || options.sources > 254 * 10) {
        error_ = QStringLiteral("flood options out of range");
        return;
    }
    const FloodPlan plan{trigger,       options.secondOctet, options.sources, options.datagramBytes,
                         options.maxMs, options.maxDatagrams};
    int status[2];
    if (pipe(status) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ == 0) {
        close(status[0]);
        // A forked child inherits the signal mask and handlers; a blocked or caught SIGTERM would
        // keep the destructor waiting.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended between fork and prctl, in which case the death signal would
        // not come. The number taken before the fork shows it.
        if (getppid() != parent) {
            _exit(0);
        }
        Serve(plan, status[1]);
    }
    // While this process held a write end itself, read would not report the end of file.
    close(status[1]);
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    while (child_ > 0 &&
           ((got = read(status[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))) {
        text.append(chunk, size_t(std::max<ssize_t>(got, 0)));
    }
    close(status[0]);
    if (child_ < 0) {
        error_ = QStringLiteral("cannot start the flood process");
    } else if (text != "ok") {
        error_ = text.empty() ? QStringLiteral("the flood process ended at start")
                              : QString::fromStdString(text);
    }
}

Flooder::~Flooder() {
    if (child_ > 0) {
        kill(child_, SIGTERM);
        waitpid(child_, nullptr, 0);
    }
}

/*
 * Forks processes that answer UDP queries on many loopback addresses, and ends them again. The
 * constructor splits the fleet into index ranges and, range by range, forks a child and reads a
 * pipe until that child has bound its sockets or told why it could not. The text "ok" lets the
 * next range start; anything else ends up in error_, and Stop then ends the children already
 * started. Once bound, a child stays in Serve until a signal ends it.
 */
#include "bench/responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "scan/query.h"

namespace {

// Addresses served by one process: well under the usual limit of open files.
constexpr int kAddressesPerProcess = 8000;

// The Quake III queries a general game-query tool sends ("getinfo", or "getstatus" for rules and
// players) and the answers of a server with no players.
constexpr char kQuake3InfoQuery[] = "\xff\xff\xff\xffgetinfo";
constexpr char kQuake3StatusQuery[] = "\xff\xff\xff\xffgetstatus";
constexpr char kQuake3InfoReply[] =
    "\xff\xff\xff\xffinfoResponse\n"
    "\\hostname\\Bench\\mapname\\Canyon\\clients\\0\\sv_maxclients\\8\\gametype\\0";
constexpr char kQuake3StatusReply[] =
    "\xff\xff\xff\xffstatusResponse\n"
    "\\sv_hostname\\Bench\\mapname\\Canyon\\sv_maxclients\\8\\g_gametype\\0\n";

// N counts the literal's terminating zero, so N - 1 bytes are compared, and only once the size
// check has passed.
template <size_t N>
bool StartsWith(const char* data, ssize_t size, const char (&prefix)[N]) {
    return size >= ssize_t(N - 1) && std::memcmp(data, prefix, N - 1) == 0;
}

quint32 FleetIpv4(quint8 secondOctet, int index) {
    return (127u << 24) | (quint32{secondOctet} << 16) | (quint32(index / 254) << 8) |
           quint32(index % 254 + 1);
}

// A small fast generator for the loss decisions; quality hardly matters here.
class Dice {
public:
    // The shifts and XORs in Roll would leave a zero state at zero for good, so the lowest bit is
    // set.
    explicit Dice(quint64 seed) : state_(seed | 1) {}
    // True with probability `rate`.
    bool Roll(double rate) {
        if (rate <= 0.0) {
            return false;
        }
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        // The top 53 bits times 2^-53 give a value from 0 up to, but not including, 1.
        return double(state_ >> 11) * 0x1.0p-53 < rate;
    }

private:
    quint64 state_;
};

// What a child needs, in plain memory: nothing of Qt is touched after the fork.
struct ChildPlan {
    quint8 secondOctet;
    int first;
    int last;  // one past
    std::string reply;
    double lossRate;
    bool answerQuake3;
};

void Report(int statusFd, const std::string& text) {
    [[maybe_unused]] const ssize_t written = write(statusFd, text.data(), text.size());
    close(statusFd);
}

// Binds one socket per address, reports "ok" (or why not) on `statusFd`, then answers forever.
[[noreturn]] void Serve(const ChildPlan& plan, int statusFd) {
    // Each address takes a descriptor, so the soft limit is raised to the hard one. If that is too
    // low, socket() fails below and the parent gets the error.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const int poller = epoll_create1(0);
    std::vector<int> sockets;
    for (int index = plan.first; index < plan.last; ++index) {
        // Non-blocking, because the answering loop reads until recvfrom fails; a blocking socket
        // would hold up all the other addresses there.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kGameServerPort);
        address.sin_addr.s_addr = htonl(FleetIpv4(plan.secondOctet, index));
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            char where[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address.sin_addr, where, sizeof where);
            Report(statusFd, std::string(where) + ": " + std::strerror(errno));
            _exit(1);
        }
        epoll_event event{};
        event.events = EPOLLIN;
        // The event carries the socket's index in `sockets`, so this must come before the
        // push_back.
        event.data.u32 = static_cast<quint32>(sockets.size());
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
        sockets.push_back(fd);
    }
    Report(statusFd, "ok");

    Dice dice(0x9e3779b97f4a7c15ull ^ quint64(plan.first));
    const std::string infoReply(kQuake3InfoReply, sizeof kQuake3InfoReply - 1);
    const std::string statusReply(kQuake3StatusReply, sizeof kQuake3StatusReply - 1);
    epoll_event events[256];
    char buffer[512];
    for (;;) {
        const int ready = epoll_wait(poller, events, 256, -1);
        for (int e = 0; e < ready; ++e) {
            const int fd = sockets[events[e].data.u32];
            for (;;) {
                sockaddr_in from{};
                socklen_t fromSize = sizeof from;
                const ssize_t size = recvfrom(fd, buffer, sizeof buffer, 0,
                                              reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (size < 0) {
                    break;
                }
                const std::string* answer = nullptr;
                if (IsQuery(QByteArrayView(buffer, size))) {
                    answer = &plan.reply;
                } else if (plan.answerQuake3 && StartsWith(buffer, size, kQuake3InfoQuery)) {
                    answer = &infoReply;
                } else if (plan.answerQuake3 && StartsWith(buffer, size, kQuake3StatusQuery)) {
                    answer = &statusReply;
                }
                // The query may be lost on its way in, the reply on its way out.
                if (answer == nullptr || dice.Roll(plan.lossRate) || dice.Roll(plan.lossRate)) {
                    // With a lossRate of 0.1, a recognised query is answered with probability 0.9
                    // * 0.9 = 0.81. Either way the socket is read on until it is empty.
                    continue;
                }
                sendto(fd, answer->data(), answer->size(), 0, reinterpret_cast<sockaddr*>(&from),
                       fromSize);
            }
        }
    }
}

}  // namespace

QString FleetAddress(quint8 secondOctet, int index) {
    return QStringLiteral("127.%1.%2.%3").arg(secondOctet).arg(index / 254).arg(index % 254 + 1);
}

Responder::Responder(const FleetOptions& options) {
    // The third field has 256 values and the last one 254, which makes 65024 addresses; a higher
    // index would carry into the second octet.
    if (options.count <= 0 || options.count > 254 * 256) {
        error_ = QStringLiteral("fleet size %1 out of range").arg(options.count);
        return;
    }
    const pid_t parent = getpid();
    for (int first = 0; first < options.count && error_.isEmpty(); first += kAddressesPerProcess) {
        const ChildPlan plan{options.secondOctet,
                             first,
                             std::min(options.count, first + kAddressesPerProcess),
                             options.reply.toStdString(),
                             options.lossRate,
                             options.answerQuake3};
        int status[2];
        if (pipe(status) != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(status[0]);
            // The caller may hold SIGTERM back for itself; the servers end by it.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGTERM, SIG_DFL);
            // Linux sends this signal when the thread that forked ends, so the fleet lives no
            // longer than the thread that constructed it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent ended before the prctl call, its death signal will not come, so the
            // child checks for that and leaves.
            if (getppid() != parent) {
                _exit(0);
            }
            Serve(plan, status[1]);
        }
        // The parent's own copy of the write end must be closed, or the read loop below would not
        // see the end of file after the child's report.
        close(status[1]);
        if (child < 0) {
            close(status[0]);
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        // Noted before the report is read, so that Stop also reaps a child that failed to bind.
        children_.push_back(child);
        std::string text;
        char chunk[256];
        ssize_t got = 0;
        while ((got = read(status[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
            text.append(chunk, std::max<ssize_t>(got, 0));
        }
        close(status[0]);
        if (text != "ok") {
            error_ = text.empty() ? QStringLiteral("a responder process ended at start")
                                  : QString::fromStdString(text);
        }
    }
    if (!error_.isEmpty()) {
        Stop();
    }
}

Responder::~Responder() {
    Stop();
}

// Signals all children before waiting for the first, so that they end side by side. Clearing the
// list makes a second call do nothing, as when the destructor follows a failed start.
void Responder::Stop() {
    for (const pid_t child : children_) {
        kill(child, SIGTERM);
    }
    for (const pid_t child : children_) {
        waitpid(child, nullptr, 0);
    }
    children_.clear();
}

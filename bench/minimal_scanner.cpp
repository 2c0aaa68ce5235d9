// minimal_scanner: the plainest scanner there is, as a yardstick for zerv-query. No Qt, one
// socket, one system call per datagram: one sendto per address, one recvfrom per reply.
//
//   minimal_scanner HOSTS_FILE [WAIT_MS]
//
// Reads IPv4 addresses from HOSTS_FILE, one a line, sends the game's query to each on port
// 19400, and prints one line per address that answers (address, name), each address once and
// only addresses it queried. The replies waiting are read after every 32 queries as well, so
// none is lost to a full socket buffer. Ends when every address answered or WAIT_MS (default 1000)
// after the last query. Never sends anything but the query, never to an address outside the file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kQuery[] = "\x02\x00\x00\x20\x00\x00\x00\x00\x00";
constexpr size_t kQuerySize = 9;
constexpr uint16_t kPort = 19400;
constexpr size_t kMaxReply = 166;
constexpr int kNameOffset = 61;
constexpr int kNameWidth = 32;

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Scan {
    int fd = -1;
    std::unordered_map<uint32_t, bool> answered;  // queried address -> shown
    size_t shown = 0;

    // Reads one datagram if one waits; false when none did.
    bool ReadOne() {
        char buffer[kMaxReply + 1];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0) {
            return false;
        }
        if (size == 0 || size_t(size) > kMaxReply) {
            return true;
        }
        const auto target = answered.find(ntohl(from.sin_addr.s_addr));
        if (target == answered.end() || target->second) {
            return true;
        }
        target->second = true;
        ++shown;
        char name[kNameWidth + 1] = {};
        if (size > kNameOffset) {
            std::memcpy(name, buffer + kNameOffset,
                        std::min<size_t>(kNameWidth, size_t(size) - kNameOffset));
        }
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        std::printf("%s\t%s\n", address, name);
        return true;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: minimal_scanner HOSTS_FILE [WAIT_MS]\n");
        return 2;
    }
    const int64_t waitMs = argc > 2 ? std::atoll(argv[2]) : 1000;
    FILE* file = std::fopen(argv[1], "r");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<uint32_t> hosts;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        in_addr address{};
        if (inet_pton(AF_INET, line, &address) == 1) {
            hosts.push_back(ntohl(address.s_addr));
        }
    }
    std::fclose(file);

    Scan scan;
    scan.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int receiveBuffer = 4 * 1024 * 1024;
    setsockopt(scan.fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    scan.answered.reserve(hosts.size());
    for (const uint32_t host : hosts) {
        scan.answered.emplace(host, false);
    }
    size_t sent = 0;
    for (const uint32_t host : hosts) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kPort);
        to.sin_addr.s_addr = htonl(host);
        sendto(scan.fd, kQuery, kQuerySize, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // Every 32 queries the replies that came meanwhile are read, so the socket never fills.
        if (++sent % 32 == 0) {
            while (scan.ReadOne()) {
            }
        }
    }
    const int64_t end = NowMs() + waitMs;
    while (scan.shown < scan.answered.size()) {
        const int64_t left = end - NowMs();
        if (left <= 0) {
            break;
        }
        pollfd waiting{scan.fd, POLLIN, 0};
        if (poll(&waiting, 1, int(left)) > 0) {
            while (scan.ReadOne()) {
            }
        }
    }
    close(scan.fd);
    return scan.shown > 0 ? 0 : 1;
}

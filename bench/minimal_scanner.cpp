// minimal_scanner: the plainest scanner there is, as a yardstick for zerv-query. No Qt, one
// socket, one system call per datagram: one sendto per address, one recvfrom per reply.
//
//   minimal_scanner [--batched] HOSTS_FILE [WAIT_MS]
//
// Reads IPv4 addresses from HOSTS_FILE, one a line, sends the game's query to each on port
// 19400, and prints one line per address that answers (address, name), each address once and
// only addresses it queried. The replies waiting are read after every 32 queries as well, so
// none is lost to a full socket buffer. Ends when every address answered or WAIT_MS (default 1000)
// after the last query. Never sends anything but the query, never to an address outside the file.
//
// With --batched the same scan moves up to 32 datagrams per system call (sendmmsg, recvmmsg):
// the most that batching alone can win on this machine, with no other work in the way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
constexpr size_t kBatch = 32;

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Scan {
    int fd = -1;
    std::unordered_map<uint32_t, bool> answered;  // queried address -> shown
    size_t shown = 0;

    bool batched = false;

    // Shows the reply `buffer` of `size` bytes from `from` if it answers an address queried and
    // not yet shown.
    void Take(const char* buffer, size_t size, const sockaddr_in& from) {
        if (size == 0 || size > kMaxReply) {
            return;
        }
        const auto target = answered.find(ntohl(from.sin_addr.s_addr));
        if (target == answered.end() || target->second) {
            return;
        }
        target->second = true;
        ++shown;
        char name[kNameWidth + 1] = {};
        if (size > size_t(kNameOffset)) {
            std::memcpy(name, buffer + kNameOffset,
                        std::min<size_t>(kNameWidth, size - kNameOffset));
        }
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        std::printf("%s\t%s\n", address, name);
    }

    // Reads what waits (one datagram, or one batch with --batched); false when nothing did.
    bool ReadSome() { return batched ? ReadBatch() : ReadOne(); }

    bool ReadOne() {
        char buffer[kMaxReply + 1];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0) {
            return false;
        }
        Take(buffer, size_t(size), from);
        return true;
    }

    bool ReadBatch() {
        std::array<std::array<char, kMaxReply + 1>, kBatch> buffers;
        std::array<sockaddr_in, kBatch> sources{};
        std::array<iovec, kBatch> slices{};
        std::array<mmsghdr, kBatch> headers{};
        for (size_t i = 0; i < kBatch; ++i) {
            slices[i] = {buffers[i].data(), buffers[i].size()};
            headers[i].msg_hdr.msg_name = &sources[i];
            headers[i].msg_hdr.msg_namelen = sizeof sources[i];
            headers[i].msg_hdr.msg_iov = &slices[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = recvmmsg(fd, headers.data(), kBatch, MSG_DONTWAIT, nullptr);
        for (int i = 0; i < got; ++i) {
            Take(buffers[i].data(), headers[i].msg_len, sources[i]);
        }
        return got > 0;
    }

    // Sends the query to `hosts`, one sendto each, or up to kBatch in one sendmmsg.
    void Send(const uint32_t* hosts, size_t count) {
        std::array<sockaddr_in, kBatch> targets{};
        std::array<iovec, kBatch> slices{};
        std::array<mmsghdr, kBatch> headers{};
        for (size_t i = 0; i < count; ++i) {
            targets[i].sin_family = AF_INET;
            targets[i].sin_port = htons(kPort);
            targets[i].sin_addr.s_addr = htonl(hosts[i]);
            if (!batched) {
                sendto(fd, kQuery, kQuerySize, 0, reinterpret_cast<sockaddr*>(&targets[i]),
                       sizeof targets[i]);
                continue;
            }
            slices[i] = {const_cast<char*>(kQuery), kQuerySize};
            headers[i].msg_hdr.msg_name = &targets[i];
            headers[i].msg_hdr.msg_namelen = sizeof targets[i];
            headers[i].msg_hdr.msg_iov = &slices[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        if (batched) {
            sendmmsg(fd, headers.data(), unsigned(count), 0);
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    Scan scan;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--batched") == 0) {
        scan.batched = true;
        first = 2;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: minimal_scanner [--batched] HOSTS_FILE [WAIT_MS]\n");
        return 2;
    }
    const int64_t waitMs = argc > first + 1 ? std::atoll(argv[first + 1]) : 1000;
    FILE* file = std::fopen(argv[first], "r");
    if (file == nullptr) {
        std::perror(argv[first]);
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

    scan.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int receiveBuffer = 4 * 1024 * 1024;
    setsockopt(scan.fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    scan.answered.reserve(hosts.size());
    for (const uint32_t host : hosts) {
        scan.answered.emplace(host, false);
    }
    // Every kBatch queries the replies that came meanwhile are read, so the socket never fills.
    for (size_t sent = 0; sent < hosts.size(); sent += kBatch) {
        scan.Send(hosts.data() + sent, std::min(kBatch, hosts.size() - sent));
        while (scan.ReadSome()) {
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
            while (scan.ReadSome()) {
            }
        }
    }
    close(scan.fd);
    return scan.shown > 0 ? 0 : 1;
}

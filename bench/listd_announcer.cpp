// listd_announcer PORT RATE SECONDS: POST /announce to zerv-listd on 127.0.0.1:PORT at RATE
// requests a second for SECONDS, each from one of 1 000 loopback sources (127.46.x.y, bound
// before connecting) announcing a host of its own on 127.47.0.0/16 (where nothing answers).
// Prints the count of each status and the requests that failed. Plain sockets, four threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each thread waits for its answer before taking the next request, so at most this many are in
// flight.
constexpr int kThreads = 4;
constexpr int kSources = 1000;

// One request; the status, or 0 when it failed.
int Announce(int port, unsigned index) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    // Bounds the wait in read: after five silent seconds it returns -1 and the request counts as
    // failed.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const unsigned source = index % kSources;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // 250 sources share each third octet and the last runs from 1 to 250: index 1999 gives source
    // 999, which is 127.46.3.250. The port stays 0, so the kernel picks a free one.
    from.sin_addr.s_addr =
        htonl((127U << 24) | (46U << 16) | ((source / 250) << 8) | (source % 250 + 1));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const unsigned host = index % 60000;
        const std::string body =
            "host=127.47." + std::to_string(host / 250) + "." + std::to_string(host % 250 + 1);
        const std::string request =
            "POST /announce HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            std::array<char, 512> answer{};
            const ssize_t got = ::read(fd, answer.data(), answer.size() - 1);
            // "HTTP/1.1 200" is 12 characters, so a shorter answer leaves the status at 0. The
            // read spares the last byte of the zeroed array, which keeps the text terminated for
            // atoi.
            if (got > 12 && std::strncmp(answer.data(), "HTTP/1.1 ", 9) == 0) {
                status = std::atoi(answer.data() + 9);
            }
        }
    }
    ::close(fd);
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: listd_announcer PORT RATE SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int rate = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    std::mutex mutex;
    std::map<int, long> counts;
    // Shared by all threads: the atomic increment hands each index to exactly one of them.
    std::atomic<unsigned> next{0};
    const unsigned total = static_cast<unsigned>(rate) * static_cast<unsigned>(seconds);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::map<int, long> mine;
            // A thread running late finds its time already past and sends at once, so delays are
            // caught up rather than added to the schedule. At 200 a second, index 50 is due after
            // 250 ms.
            for (unsigned index = next++; index < total; index = next++) {
                // Paced: request `index` goes at index / rate seconds after the start.
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(1000000LL * index / rate));
                ++mine[Announce(port, index)];
            }
            // Each thread merges its own tally once, at its end, so the lock never delays a
            // request.
            const std::lock_guard lock(mutex);
            for (const auto& [status, count] : mine) {
                counts[status] += count;
            }
        });
    }
    // After the joins no thread touches counts, so it is read below without the lock.
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("announcements: %u in %.1f s (%.0f/s)\n", total, elapsed, total / elapsed);
    for (const auto& [status, count] : counts) {
        std::printf("  %s: %ld\n", status == 0 ? "failed" : std::to_string(status).c_str(), count);
    }
    return 0;
}

// window_watch: how a program's window answers while it works, measured from outside, the way a
// player feels it. Every few milliseconds it sends the window a _NET_WM_PING, which the program
// answers from its GUI thread, and times the answer; between pings it reads one rectangle of the
// window's pixels from the X server. It tells when the rectangle first changed, when it came back
// to how it looked at the start (and stayed so for two seconds), and how long the longest ping
// waited.
//
//   window_watch WINDOW X Y WIDTH HEIGHT [TIMEOUT_S]
//
// Prints "ready" once it has the rectangle's first look; then, at the end, one line
//   changed_ns=<realtime> restored_ns=<realtime> pings=<n> longest_ms=<ms> p99_ms=<ms>
//   longest_at_ns=<realtime when the longest ping was sent> pass_longest_ms=<ms: the longest of
//   the pings sent before it looked as at the start again>
// Exit status 0 when the rectangle changed and came back, 1 on a time-out, 2 on bad usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Nanoseconds = long long;

Nanoseconds Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return Nanoseconds(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

// The rectangle's pixels as bytes, or nothing when the window cannot be read.
std::vector<char> Pixels(Display* display, Window window, int x, int y, unsigned w, unsigned h) {
    const Image image(XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap));
    if (!image) {
        return {};
    }
    return {image->data, image->data + std::ptrdiff_t(image->bytes_per_line) * image->height};
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: window_watch WINDOW X Y WIDTH HEIGHT [TIMEOUT_S]\n");
        return 2;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const auto width = unsigned(std::atoi(argv[4]));
    const auto height = unsigned(std::atoi(argv[5]));
    const Nanoseconds timeout = (argc > 6 ? std::atoll(argv[6]) : 120) * 1000000000LL;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_watch: no display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    // Answers to a ping go to the root window, to those who listen there for structure events
    // (Qt's mask; a window manager listens with substructure redirection).
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);

    const std::vector<char> idle = Pixels(display, target, x, y, width, height);
    if (idle.empty()) {
        std::fprintf(stderr, "window_watch: cannot read window 0x%lx\n", target);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<double> waits;
    double longestWait = 0;
    double longestInPass = 0;   // of the pings sent before the window looked as at the start
    Nanoseconds longestAt = 0;  // when the longest ping was sent (CLOCK_REALTIME)
    Nanoseconds changed = 0;
    Nanoseconds restored = 0;
    Nanoseconds restoredMonotonic = 0;
    const Nanoseconds start = Now(CLOCK_MONOTONIC);
    Nanoseconds lastLook = 0;
    unsigned long token = 1;
    // After the rectangle is back, keep pinging a while: the window may still be busy.
    constexpr Nanoseconds kAfter = 2000000000LL;
    while (true) {
        const Nanoseconds sent = Now(CLOCK_MONOTONIC);
        const Nanoseconds sentRealtime = Now(CLOCK_REALTIME);
        if (sent - start > timeout || (restored != 0 && sent - restoredMonotonic > kAfter)) {
            break;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = long(++token);
        event.xclient.data.l[2] = long(target);
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);

        bool answered = false;
        while (!answered && Now(CLOCK_MONOTONIC) - start <= timeout) {
            while (XPending(display) > 0) {
                XEvent reply{};
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && Atom(reply.xclient.data.l[0]) == ping &&
                    static_cast<unsigned long>(reply.xclient.data.l[1]) == token) {
                    answered = true;
                }
            }
            const Nanoseconds now = Now(CLOCK_MONOTONIC);
            if (now - lastLook >= 10000000LL) {
                lastLook = now;
                const bool same = Pixels(display, target, x, y, width, height) == idle;
                if (!same) {
                    // Changed (again): a look of the start seen on the way, such as a button
                    // released before its work began, is not the end.
                    if (changed == 0) {
                        changed = Now(CLOCK_REALTIME);
                    }
                    restored = 0;
                } else if (changed != 0 && restored == 0) {
                    restored = Now(CLOCK_REALTIME);
                    restoredMonotonic = now;
                }
            }
            if (!answered) {
                pollfd fd{ConnectionNumber(display), POLLIN, 0};
                poll(&fd, 1, 1);
            }
        }
        if (!answered) {
            break;
        }
        waits.push_back(double(Now(CLOCK_MONOTONIC) - sent) / 1e6);
        if (restored == 0 || sent < restoredMonotonic) {
            longestInPass = std::max(longestInPass, waits.back());
        }
        if (waits.back() > longestWait) {
            longestWait = waits.back();
            longestAt = sentRealtime;
        }
        const timespec pause{0, 5000000};
        nanosleep(&pause, nullptr);
    }

    std::sort(waits.begin(), waits.end());
    const double longest = waits.empty() ? 0.0 : waits.back();
    const double p99 = waits.empty() ? 0.0 : waits[std::size_t(double(waits.size() - 1) * 0.99)];
    std::printf(
        "changed_ns=%lld restored_ns=%lld pings=%zu longest_ms=%.1f p99_ms=%.1f "
        "longest_at_ns=%lld pass_longest_ms=%.1f\n",
        changed, restored, waits.size(), longest, p99, longestAt, longestInPass);
    XCloseDisplay(display);
    return changed != 0 && restored != 0 ? 0 : 1;
}

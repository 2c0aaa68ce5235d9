/*
 * Carries a signal out of the asynchronous handler through a socket pair: the handler writes the
 * signal's number as one byte, the notifier wakes the event loop, and OnSignalled reads the byte
 * and emits the Qt signal. The handler finds the pair through the file-wide writeEnd, which the
 * constructor sets and the destructor withdraws.
 */
#include "app/terminationsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#endif

#ifdef Q_OS_UNIX

namespace {

constexpr std::array<int, 2> kCaught{SIGTERM, SIGHUP};

// The write end for the handler; -1 while no object catches.
volatile sig_atomic_t writeEnd = -1;

// Only async-signal-safe calls: one write of one byte.
void OnSignal(int signalNumber) {
    // write() may change errno, and the interrupted code may be just about to read its own value.
    const int savedErrno = errno;
    const char number = static_cast<char>(signalNumber);
    if (writeEnd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(int(writeEnd), &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe_) != 0) {
        qWarning("Quellin cannot catch the requests to end: %s", qPrintable(qt_error_string()));
        return;
    }
    // A handler never waits: when the pipe is full, a request is already waiting anyway.
    ::fcntl(pipe_[1], F_SETFL, ::fcntl(pipe_[1], F_GETFL) | O_NONBLOCK);
    // Set before the handlers are installed, as a signal that found -1 here would be dropped.
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::OnSignalled);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kCaught) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    // The default actions come back first, so that no later signal runs the handler on a
    // descriptor that is about to be closed.
    for (const int signalNumber : kCaught) {
        std::signal(signalNumber, SIG_DFL);
    }
    writeEnd = -1;
    delete notifier_;
    for (const int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TerminationSignals::OnSignalled() {
    char number = 0;
    if (::read(pipe_[0], &number, 1) == 1) {
        emit terminationRequested(number);
    }
}

#else

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::OnSignalled() {}

#endif

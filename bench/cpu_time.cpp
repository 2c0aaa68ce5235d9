// bench_cpu_time: runs one program and says what it cost: its wall time and the CPU time of its
// own process (user and system, from wait4), nothing of any other process on the machine.
//
//   bench_cpu_time REPORT_FILE PROGRAM [ARGS...]
//
// The program keeps this launcher's standard input, output and error. When it has ended,
// REPORT_FILE gets one line: "WALL_S USER_MS SYS_MS EXIT" (seconds, milliseconds with microsecond
// digits, and the program's exit status, or 128 + the signal that ended it). The launcher exits
// with the program's status; 127 when the program could not be started.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

double SecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double Milliseconds(const timeval& time) {
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_cpu_time REPORT_FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const double start = SecondsNow();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_cpu_time: fork");
        return 127;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "bench_cpu_time: %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench_cpu_time: wait4");
            return 127;
        }
    }
    const double wall = SecondsNow() - start;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        std::perror(argv[1]);
        return 127;
    }
    std::fprintf(report, "%.4f %.3f %.3f %d\n", wall, Milliseconds(usage.ru_utime),
                 Milliseconds(usage.ru_stime), exitStatus);
    std::fclose(report);
    return exitStatus;
}

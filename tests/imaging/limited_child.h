#pragma once

// Runs a piece of work in a child process under an address-space limit
// (RLIMIT_AS) and a CPU-time limit (RLIMIT_CPU), so that a hostile file that
// would cost gigabytes or loop for minutes fails its test instead of taking
// the machine. The child sends one line of text back through a pipe.

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace pictavor::testing {

struct ChildOutcome {
    bool finished = false;      // the child ran the work to its end and exited 0
    int signal = 0;             // the signal that ended it (SIGXCPU: CPU limit), else 0
    std::string report;         // what the work returned
    long peakKiB = 0;           // peak resident memory of the child
    long addressGrowthKiB = 0;  // growth of the peak address space during the work
    double cpuSeconds = 0;      // user + system time of the child
};

// Address-space limits do not work with sanitizers, which reserve terabytes
// of shadow memory up front.
inline bool AddressSpaceLimitsWork() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// The peak size of this process's address space (VmPeak), in KiB.
inline long PeakAddressSpaceKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmPeak: %ld kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

inline ChildOutcome RunInLimitedChild(std::uint64_t addressSpaceBytes, int cpuSecondsLimit,
                                      const std::function<std::string()>& work) {
    ChildOutcome outcome;
    int fds[2];
    if (::pipe(fds) != 0) {
        outcome.report = "pipe failed";
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const rlimit memory{addressSpaceBytes, addressSpaceBytes};
        ::setrlimit(RLIMIT_AS, &memory);
        const rlimit cpu{static_cast<rlim_t>(cpuSecondsLimit),
                         static_cast<rlim_t>(cpuSecondsLimit) + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        std::string report;
        const long addressBefore = PeakAddressSpaceKiB();
        try {
            report = work();
        } catch (...) {
            report = "exception";
        }
        // The growth goes first, on a line of its own: memory a decoder
        // reserved (even untouched, even freed again) counts.
        report = std::to_string(PeakAddressSpaceKiB() - addressBefore) + "\n" + report;
        const char* p = report.data();
        std::size_t left = report.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        outcome.report = "fork failed";
        return outcome;
    }
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        outcome.report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (const std::size_t newline = outcome.report.find('\n'); newline != std::string::npos) {
        outcome.addressGrowthKiB = std::stol(outcome.report.substr(0, newline));
        outcome.report.erase(0, newline + 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peakKiB = usage.ru_maxrss;
    outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return outcome;
}

}  // namespace pictavor::testing

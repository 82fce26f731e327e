// Tests that start processes: a ChildProcess is a process that the test
// forked and owns until it is reaped.  It is signalled only while it is
// this object's and not yet reaped (a reaped number may already belong to
// another process), and whatever way the test leaves, the destructor kills
// and reaps it.  A fork that fails throws: no object, nothing to signal.
//
// A Subreaper makes the test process the parent of the orphans of its
// descendants while it lives (a grandchild whose parent died comes back to
// the test, which can then wait for it); ChildProcess::adopt takes such a
// process when it is the test's own child.

#ifndef TEST_SUPPORT_CHILD_PROCESS_H
#define TEST_SUPPORT_CHILD_PROCESS_H

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

// The state letter of /proc/PID/stat ('S' sleeping, 'R' running, 'Z' ended
// and not yet reaped...), '?' when there is no such process.
inline char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Polls DONE, each millisecond, until it holds or SECONDS have passed; its
// last value.  A test waits so on a state (a file made, a line flushed, a
// process ended), never for a set time.
inline bool waitUntil(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class ChildProcess {
public:
    // Owns no process.
    ChildProcess() = default;

    // Forks; the new process runs BODY and ends with _exit of its value
    // (125 when BODY throws).  Throws std::system_error when fork fails.
    explicit ChildProcess(const std::function<int()>& body) {
        std::fflush(nullptr);  // nothing buffered is written twice
        const pid_t pid = ::fork();
        if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
        if (pid == 0) {
            int code = 125;
            try {
                code = body();
            } catch (...) {
            }
            ::_exit(code);
        }
        pid_ = pid;
    }

    // PID when it is a child of this process that has not been reaped (an
    // orphan handed to a Subreaper, say); no object when it is not.
    static std::optional<ChildProcess> adopt(pid_t pid) {
        if (pid <= 0) return std::nullopt;
        int wstatus = 0;
        pid_t w;
        while ((w = ::waitpid(pid, &wstatus, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (w < 0) return std::nullopt;
        ChildProcess c;
        if (w == pid) {
            c.status_ = wstatus;
        } else {
            c.pid_ = pid;
        }
        return c;
    }

    ~ChildProcess() { stop(); }

    ChildProcess(ChildProcess&& o) noexcept
        : pid_(std::exchange(o.pid_, -1)), status_(std::exchange(o.status_, -1)) {}
    ChildProcess& operator=(ChildProcess&& o) noexcept {
        if (this != &o) {
            stop();
            pid_ = std::exchange(o.pid_, -1);
            status_ = std::exchange(o.status_, -1);
        }
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The process number while the process is owned and not reaped; -1
    // otherwise.
    pid_t pid() const { return pid_; }

    // True when the process no longer runs: it has ended (and is left to be
    // reaped by wait), or this object owns no process.
    bool ended() const {
        if (pid_ <= 0) return true;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
               info.si_pid != 0;
    }

    // Sends SIG while the process is owned and not reaped; false otherwise
    // or when kill fails.
    bool signal(int sig) const { return pid_ > 0 && ::kill(pid_, sig) == 0; }

    // Waits for the process to end, at most SECONDS (for ever when below
    // 0), and returns its wait status.  -1 when it did not end in time (it
    // is then killed and reaped) or when this object owns no process.  A
    // process reaped before returns its status again.
    int wait(int seconds = -1) {
        if (pid_ <= 0) return status_;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            int wstatus = 0;
            const pid_t w = ::waitpid(pid_, &wstatus, seconds < 0 ? 0 : WNOHANG);
            if (w == pid_) {
                pid_ = -1;
                status_ = wstatus;
                return wstatus;
            }
            if (w < 0 && errno != EINTR) {
                // Not a child of this process (any more): nothing to signal.
                pid_ = -1;
                return -1;
            }
            if (w == 0 && std::chrono::steady_clock::now() > deadline) {
                stop();
                return -1;
            }
            if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Kills the process and reaps it, while it is owned and not reaped.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int wstatus = 0;
        while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// While it lives, the orphans of this process's descendants become its
// children (PR_SET_CHILD_SUBREAPER); the setting it found is restored.
class Subreaper {
public:
    Subreaper() {
        if (::prctl(PR_GET_CHILD_SUBREAPER, &old_) != 0 || ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
            throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
    }
    ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, old_); }
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;

private:
    int old_ = 0;
};

#endif

// Tests that must meet a moment of a program's run that the program passes
// without waiting (a few milliseconds between two of its outputs, the gap
// between two of its children): a TracedProgram is a program started as
// startProgram starts it, and traced (ptrace) by the test, which lets it go
// one system call at a time and looks at its state while it stands still.
// The moment is then met on every run, however busy the machine.  Whatever
// way the test leaves, the program is killed and reaped (also when the test
// process itself ends: the trace kills it then).

#ifndef TEST_SUPPORT_TRACED_PROGRAM_H
#define TEST_SUPPORT_TRACED_PROGRAM_H

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/program_run.h"

class TracedProgram {
public:
    // Starts PROGRAM as startProgram does, stopped at its start (the
    // program loaded, nothing of it run).
    TracedProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& output, const std::string& error)
        : run_(startProgram(program, args, dir, output, error, 0,
                            [] { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; })) {
        const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
        const int st = nextStop();
        traced_ = st != -1 && WIFSTOPPED(st) && WSTOPSIG(st) == SIGTRAP &&
                  ::ptrace(PTRACE_SETOPTIONS, run_.pid(), nullptr, reinterpret_cast<void*>(options)) == 0;
    }

    // True when the system does not let the test trace its child.
    bool refused() const { return !traced_; }

    pid_t pid() const { return run_.pid(); }

    // Lets the program go on, one system call at a time, until HERE holds
    // at the entry or the exit of one of its system calls, and holds it
    // there; false when the program ended first.  HERE is given the number
    // of the call entered, -1 at an exit; argument() gives the arguments of
    // the call entered.  Signals for the program are passed on.
    bool holdWhen(const std::function<bool(long call)>& here) {
        if (!traced_) return false;
        long pass = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, run_.pid(), nullptr, reinterpret_cast<void*>(pass)) != 0)
                return false;
            const int st = nextStop();
            if (st == -1) return false;
            pass = 0;
            if (WSTOPSIG(st) == (SIGTRAP | 0x80)) {
                info_ = {};
                const long call = ::ptrace(PTRACE_GET_SYSCALL_INFO, run_.pid(), sizeof info_, &info_) > 0 &&
                                          info_.op == PTRACE_SYSCALL_INFO_ENTRY
                                      ? static_cast<long>(info_.entry.nr)
                                      : -1;
                if (here(call)) return true;
            } else if (st >> 16 == 0 && WSTOPSIG(st) != SIGTRAP) {
                pass = WSTOPSIG(st);
            }
        }
    }

    // Argument K (0 to 5) of the system call entered where the program is
    // held.
    unsigned long long argument(int k) const { return info_.entry.args[k]; }

    // Sends SIG (none when 0) and lets the program go on, no longer traced:
    // the signal reaches it as it would have untraced.
    void release(int sig = 0) {
        if (sig != 0) run_.signal(sig);
        if (traced_) ::ptrace(PTRACE_DETACH, run_.pid(), nullptr, nullptr);
        traced_ = false;
    }

    // Waits for the end, at most SECONDS, as ChildProcess::wait does.
    int wait(int seconds) { return run_.wait(seconds); }

private:
    // The wait status of the next stop of the program, or -1 when it ended
    // instead (then reaped by its owner, which keeps the status).
    int nextStop() {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(run_.pid()), &info, WEXITED | WSTOPPED | WNOWAIT) != 0)
            if (errno != EINTR) return -1;
        if (info.si_code != CLD_TRAPPED && info.si_code != CLD_STOPPED) {
            run_.wait(60);
            return -1;
        }
        int st = 0;
        while (::waitpid(run_.pid(), &st, 0) < 0)
            if (errno != EINTR) return -1;
        return st;
    }

    ChildProcess run_;
    bool traced_ = false;
    __ptrace_syscall_info info_{};   // of the latest stop at a system call
};

#endif

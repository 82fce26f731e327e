// Tests that must meet a moment of a program's run that the program passes
// without waiting (a few milliseconds between two of its outputs, the gap
// between two of its children): a TracedProgram is a program started as
// startProgram starts it, and traced (ptrace) by the test, which lets it go
// one system call at a time and looks at its state while it stands still.
// The moment is then met on every run, however busy the machine.  Whatever
// way the test leaves, the program is killed and reaped (also when the test
// process itself ends: the trace kills it then).
//
// A test may pass over its case only when the system does not let it trace
// (refused()); a program that does not start, or is not stopped at its
// start, throws, and a program that does not reach the moment in time is
// killed: the test fails either way, and never waits for ever.  Where the
// trace is refused, the program is still loaded, to tell whether it
// starts, but a system call filter ends it at its first call, before it
// can act on anything: a wrong path fails the test there too.

#ifndef TEST_SUPPORT_TRACED_PROGRAM_H
#define TEST_SUPPORT_TRACED_PROGRAM_H

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/program_run.h"
#include "test_support/system_call_filter.h"

class TracedProgram {
public:
    // Starts PROGRAM as startProgram does, stopped at its start (the
    // program loaded, nothing of it run).  Throws std::runtime_error, the
    // program killed, when it does not start (a wrong path, a program that
    // cannot be loaded), is not stopped at its start or cannot be traced
    // for another reason than a refusal; refused() tells the one case where
    // the system does not let the test trace it.  A SETUP runs in the new
    // process before the trace is asked for, as in startProgram; when it
    // returns false the program does not start.
    TracedProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& output, const std::string& error,
                  const std::function<bool()>& setup = {}) {
        // The new process tells here what kept it from being traced, and,
        // where the trace is refused, what kept the program from being
        // loaded (the pipe closes unwritten when the program is loaded).
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        const int toldFd = told[1];
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        try {
            run_ = startProgram(program, args, dir, output, error, 0, [toldFd, &setup, &argv] {
                if (setup && !setup()) return false;
                if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) return true;
                const int refusal = errno;
                tell(toldFd, Step::Trace, refusal);
                if (!refusesTracing(refusal)) return false;
                // Untraced, the program is loaded only to tell whether it
                // starts, and ended before any of it runs.  From here on
                // only direct system calls, which no library adds to.
                if (!endAtFirstCall(toldFd)) {
                    tell(toldFd, Step::Filter, errno);
                    return false;
                }
                ::syscall(SYS_execve, argv[0], argv.data(), environ);
                tell(toldFd, Step::Load, errno);
                return false;
            });
        } catch (...) {
            ::close(told[0]);
            ::close(told[1]);
            throw;
        }
        ::close(told[1]);
        const int st = nextStop(std::chrono::steady_clock::now() + std::chrono::seconds(60));
        int failed[3] = {0, 0, 0};   // the error of each step, 0 when it did not fail
        for (int record[2]; st == -1 && ::read(told[0], record, sizeof record) == sizeof record;)
            if (record[0] >= 0 && record[0] < 3) failed[record[0]] = record[1];
        ::close(told[0]);
        if (const int e = failed[static_cast<int>(Step::Trace)]; e != 0) {
            const std::string why = "PTRACE_TRACEME: " + std::string(std::strerror(e));
            if (!refusesTracing(e)) throw std::runtime_error(program + " could not be traced: " + why);
            if (const int l = failed[static_cast<int>(Step::Load)]; l != 0)
                throw std::runtime_error(program + " did not start (execve: " + std::strerror(l) + ")");
            refusal_ = why;
            startChecked_ = failed[static_cast<int>(Step::Filter)] == 0;
            return;
        }
        if (st < 0 || !WIFSTOPPED(st) || WSTOPSIG(st) != SIGTRAP) {
            const std::string what =
                st == kLate ? "was not stopped at its start within a minute"
                : st < 0    ? "did not start (" + startText(run_.wait()) + ")"
                            : "was not stopped at its start (" + statusText(st) + ")";
            run_.stop();
            throw std::runtime_error(program + " " + what);
        }
        const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
        if (::ptrace(PTRACE_SETOPTIONS, run_.pid(), nullptr, reinterpret_cast<void*>(options)) != 0) {
            const int e = errno;
            const std::string why = "PTRACE_SETOPTIONS: " + std::string(std::strerror(e));
            if (refusesTracing(e)) {
                refusal_ = why;
                return;
            }
            run_.stop();
            throw std::runtime_error(program + " could not be traced: " + why);
        }
        traced_ = true;
    }

    // True when the system does not let the test trace its child (its
    // request to be traced, or the options of the trace, refused with
    // EPERM or EACCES); the only reason for a test to pass over its case.
    // refusal() says which.
    bool refused() const { return !refusal_.empty(); }
    const std::string& refusal() const { return refusal_; }

    // False only when the trace was refused and whether the program starts
    // could not be told (no system call filter could be set here).
    bool startChecked() const { return startChecked_; }

    pid_t pid() const { return run_.pid(); }

    // Lets the program go on, one system call at a time, until HERE holds
    // at the entry or the exit of one of its system calls, and holds it
    // there; false when the program ended first, or when it did not get
    // there within SECONDS (on a steady clock; it is then killed), missed()
    // telling which.  HERE is given the number of the call entered, -1 at
    // an exit; argument() gives the arguments of the call entered.  Signals
    // for the program are passed on.
    bool holdWhen(const std::function<bool(long call)>& here, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        missed_ = "it is not traced";
        if (!traced_) return false;
        long pass = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, run_.pid(), nullptr, reinterpret_cast<void*>(pass)) != 0)
                return missedBecause("PTRACE_SYSCALL: " + std::string(std::strerror(errno)));
            const int st = nextStop(deadline);
            if (st == kLate) {
                run_.stop();
                return missedBecause("it did not get there within " + std::to_string(seconds) +
                                     " s and was killed");
            }
            if (st < 0) return missedBecause("it ended first (" + statusText(run_.wait()) + ")");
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

    // Why the latest holdWhen returned false.
    const std::string& missed() const { return missed_; }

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
    static constexpr int kLate = -2;

    // The errors by which the system refuses a trace; any other is a
    // failure of the test.
    static bool refusesTracing(int e) { return e == EPERM || e == EACCES; }

    // The steps of a start that the new process tells of when they fail.
    enum class Step { Trace, Filter, Load };

    // Writes STEP and its ERROR on FD, by a direct system call.
    static void tell(int fd, Step step, int error) {
        const int record[2] = {static_cast<int>(step), error};
        ::syscall(SYS_write, fd, record, sizeof record);
    }

    // Makes the calling process end (as by SIGSYS, without a core file) at
    // its first system call other than execve and a write on TOLD: a
    // program it loads is ended before any of it runs.  False when the
    // filter cannot be set.
    static bool endAtFirstCall(int told) {
#ifdef SECCOMP_RET_KILL_PROCESS
        constexpr unsigned kill = SECCOMP_RET_KILL_PROCESS;
#else
        constexpr unsigned kill = SECCOMP_RET_KILL;
#endif
        const sock_filter rules[] = {
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 4, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 2),
            // The descriptor's low word (both machines are little-endian).
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(told), 1, 0),
            BPF_STMT(BPF_RET | BPF_K, kill),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const rlimit noCore{0, 0};
        return ::setrlimit(RLIMIT_CORE, &noCore) == 0 &&
               filterSystemCalls(rules, sizeof rules / sizeof rules[0], kill);
    }

    static std::string statusText(int st) {
        if (st != -1 && WIFEXITED(st)) return "exit status " + std::to_string(WEXITSTATUS(st));
        if (st != -1 && WIFSIGNALED(st)) return "killed by signal " + std::to_string(WTERMSIG(st));
        if (st != -1 && WIFSTOPPED(st)) return "stopped by signal " + std::to_string(WSTOPSIG(st));
        return "no status";
    }

    // The status of a process that ended before its program was loaded.
    static std::string startText(int st) {
        const bool unloaded = st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 127;
        return statusText(st) + (unloaded ? ": no program could be loaded from that path" : "");
    }

    bool missedBecause(std::string why) {
        missed_ = std::move(why);
        traced_ = false;
        return false;
    }

    // The wait status of the next stop of the program; -1 when it ended
    // instead (then reaped by its owner, which keeps the status), kLate
    // when DEADLINE passed first (it is left as it is).  SIGCHLD, which a
    // stop or an end sends, is awaited blocked, and looked for at least
    // every 10 ms (in case it goes elsewhere).
    int nextStop(std::chrono::steady_clock::time_point deadline) {
        sigset_t child, before;
        ::sigemptyset(&child);
        ::sigaddset(&child, SIGCHLD);
        ::pthread_sigmask(SIG_BLOCK, &child, &before);
        siginfo_t info{};
        int got;
        for (;;) {
            if (std::chrono::steady_clock::now() > deadline) {
                got = kLate;
                break;
            }
            info = {};
            got = ::waitid(P_PID, static_cast<id_t>(run_.pid()), &info,
                           WEXITED | WSTOPPED | WNOWAIT | WNOHANG);
            if (got != 0 && errno == EINTR) continue;
            if (got != 0 || info.si_pid != 0) break;
            const auto left = deadline - std::chrono::steady_clock::now();
            const auto nap = std::clamp<std::chrono::steady_clock::duration>(
                left, std::chrono::steady_clock::duration::zero(), std::chrono::milliseconds(10));
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(nap).count();
            const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            ::sigtimedwait(&child, nullptr, &ts);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (got == kLate) return kLate;
        if (got != 0) return -1;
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
    bool startChecked_ = true;
    std::string refusal_;   // why the system does not let the test trace
    std::string missed_;    // why the latest holdWhen did not hold
    __ptrace_syscall_info info_{};   // of the latest stop at a system call
};

#endif

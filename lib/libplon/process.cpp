#include "libplon/process.h"

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "libplon/holds_nul.h"

extern char** environ;

namespace plon {

namespace {

Status failure(int status, int error, std::string_view name) {
    Status st;
    st.status = status;
    st.error = error;
    st.text = std::strerror(error);
    st.name = std::string(name);
    return st;
}

// A file-operation failure: the status is the system error number.
Status file_failure(int error, std::string_view name) {
    return failure(error, error, name);
}

// Keeps the first failure of a series of operations.
void note(Status& first, const Status& st) {
    if (first.ok() && !st.ok()) first = st;
}

}  // namespace

std::string glob_pattern(std::string_view word) {
    std::string pattern;
    pattern.reserve(word.size() + 8);
    for (char c : word) {
        if (c == '[' || c == ']' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

Status match_files(std::string_view word, std::vector<std::string>& names) {
    names.clear();
    if (holds_nul(word)) return file_failure(EINVAL, word);

    // No GLOB_NOSORT: glob sorts the matches with the C library's
    // collation, the order of `ls`.  Unreadable directories are passed
    // over, as the shell does.
    glob_t g{};
    const int rc = glob(glob_pattern(word).c_str(), 0, nullptr, &g);
    Status st;
    if (rc == 0) {
        names.reserve(g.gl_pathc);
        for (std::size_t i = 0; i < g.gl_pathc; ++i) names.emplace_back(g.gl_pathv[i]);
    } else if (rc == GLOB_NOMATCH) {
        st = file_failure(ENOENT, word);
    } else if (rc == GLOB_NOSPACE) {
        st = file_failure(ENOMEM, word);
    } else {
        st = file_failure(errno != 0 ? errno : EIO, word);
    }
    globfree(&g);
    return st;
}

Status list_names(std::string_view word, std::vector<std::string>& names) {
    std::vector<std::string> matches;
    Status st = match_files(word, matches);
    names.insert(names.end(), std::make_move_iterator(matches.begin()),
                 std::make_move_iterator(matches.end()));
    return st;
}

Status remove_file(std::string_view name) {
    if (holds_nul(name)) return file_failure(EINVAL, name);
    const std::string path(name);
    if (unlink(path.c_str()) != 0) return file_failure(errno, name);
    return Status{};
}

Status remove_matching(std::string_view word) {
    std::vector<std::string> names;
    Status st = match_files(word, names);
    for (const std::string& name : names) note(st, remove_file(name));
    return st;
}

Status chmod_matching(std::string_view word, mode_t mode) {
    std::vector<std::string> names;
    Status st = match_files(word, names);
    for (const std::string& name : names) {
        if (chmod(name.c_str(), mode) != 0) note(st, file_failure(errno, name));
    }
    return st;
}

void flush_all_output() {
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

namespace {

bool ignored(const struct sigaction& sa) {
    return (sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_IGN;
}

// SIGCHLD at its default action while a program runs: a caller that
// inherited it ignored (a launcher can pass that through exec) would have
// its children reaped by the system, leaving nothing to wait for.  The
// caller's own action is given back when the program has ended.
class ChildSignalDefault {
public:
    ChildSignalDefault() {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGCHLD, &dfl, &old_);
    }
    ~ChildSignalDefault() { sigaction(SIGCHLD, &old_, nullptr); }
    ChildSignalDefault(const ChildSignalDefault&) = delete;
    ChildSignalDefault& operator=(const ChildSignalDefault&) = delete;

private:
    struct sigaction old_ {};
};

// The status of a program that ended with the wait status WSTATUS.
Status ended(int wstatus, const std::string& program) {
    Status st;
    if (WIFEXITED(wstatus)) {
        st.status = WEXITSTATUS(wstatus);
        if (st.status != 0) st.name = program;
    } else if (WIFSIGNALED(wstatus)) {
        const int sig = WTERMSIG(wstatus);
        st.status = 128 + sig;
        const char* text = strsignal(sig);
        st.text = text != nullptr ? text : "";
        st.name = program;
    }
    return st;
}

// As system() does: while the program runs, the terminal's interrupt and
// quit signals stop the program, not this process, and SIGCHLD is held.
// The program starts with the caller's signal mask and with the default
// actions for the two signals unless the caller ignores them.
Status run_like_system(const std::string& program, std::vector<char*>& argv) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old_int {}, old_quit {};
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    sigset_t hold, old_mask;
    sigemptyset(&hold);
    sigaddset(&hold, SIGCHLD);
    sigprocmask(SIG_BLOCK, &hold, &old_mask);

    sigset_t reset;
    sigemptyset(&reset);
    if (!ignored(old_int)) sigaddset(&reset, SIGINT);
    if (!ignored(old_quit)) sigaddset(&reset, SIGQUIT);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &reset);
    posix_spawnattr_setsigmask(&attr, &old_mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    Status st;
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        st = failure(127, rc, program);
    } else {
        int wstatus = 0;
        pid_t w;
        do {
            w = waitpid(pid, &wstatus, 0);
        } while (w < 0 && errno == EINTR);
        st = w < 0 ? failure(-1, errno, program) : ended(wstatus, program);
    }

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return st;
}

// The signal that the system sends the program when the caller dies:
// SIGTERM, unless the program would start with SIGTERM ignored or blocked
// (inherited from the caller: an exec keeps both), where SIGTERM would not
// end it; then SIGKILL.  MASK is the signal mask the program starts with.
int death_signal(const sigset_t& mask) {
    struct sigaction term {};
    sigaction(SIGTERM, nullptr, &term);
    return ignored(term) || sigismember(&mask, SIGTERM) == 1 ? SIGKILL : SIGTERM;
}

// The program ends with the caller.  The signals to pass on and SIGCHLD
// are held from before the program starts until it has ended, and taken
// one by one with sigtimedwait: each termination signal is sent on to the
// program, and the first one is reported.  The program's parent-death
// signal covers a caller that dies without passing anything on.
Status run_ending_with_caller(const std::string& program, std::vector<char*>& argv) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGCHLD);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal that the caller ignores (nohup, a background job) stays
        // ignored: held, it would be queued and passed on.
        struct sigaction sa {};
        sigaction(sig, nullptr, &sa);
        if (!ignored(sa)) sigaddset(&held, sig);
    }
    sigset_t old_mask;
    sigprocmask(SIG_BLOCK, &held, &old_mask);

    // The child reports a failed exec through a pipe that the exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int e = errno;
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        return failure(127, e, program);
    }
    const pid_t caller = getpid();
    const int on_death = death_signal(old_mask);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to the exec.
        close(report[0]);
        if (prctl(PR_SET_PDEATHSIG, on_death) != 0 || getppid() != caller) _exit(127);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        execvp(argv[0], argv.data());
        const int e = errno;
        ssize_t n;
        do {
            n = write(report[1], &e, sizeof e);
        } while (n < 0 && errno == EINTR);
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        const int e = errno;
        close(report[0]);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        return failure(127, e, program);
    }
    int exec_error = 0;
    ssize_t n;
    do {
        n = read(report[0], &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n != static_cast<ssize_t>(sizeof exec_error)) exec_error = 0;

    int passed = 0;
    Status st;
    for (;;) {
        int wstatus = 0;
        const pid_t w = waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) {
            st = exec_error != 0 ? failure(127, exec_error, program) : ended(wstatus, program);
            break;
        }
        if (w < 0 && errno != EINTR) {
            st = failure(-1, errno, program);
            break;
        }
        // SIGCHLD wakes the wait when the program ends (its action is the
        // default while the program runs); the time limit is a safety net
        // for a SIGCHLD that does not come.
        const struct timespec limit = {1, 0};
        const int sig = sigtimedwait(&held, nullptr, &limit);
        if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) {
            kill(pid, sig);
            if (passed == 0) passed = sig;
        }
    }
    st.signal = passed;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return st;
}

}  // namespace

Status run_program(const std::vector<std::string>& args, Signals signals) {
    if (args.empty() || args[0].empty()) return failure(127, ENOENT, "");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) {
        if (holds_nul(a)) return failure(127, EINVAL, args[0]);
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    flush_all_output();
    const ChildSignalDefault child_signal;
    return signals == Signals::EndWithCaller ? run_ending_with_caller(args[0], argv)
                                             : run_like_system(args[0], argv);
}

void end_by_signal(int sig) {
    flush_all_output();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
}

}  // namespace plon

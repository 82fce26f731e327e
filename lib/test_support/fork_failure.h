// Tests of what starts processes, when a process cannot be started:
// whileForkFails runs ATTEMPT in a process of its own in which fork fails
// (EAGAIN), and reports whether ATTEMPT succeeded and whether any signal
// went astray meanwhile.
//
// The process runs under a user id of its own that may have no more
// processes than it has (RLIMIT_NPROC 0; root is exempt from that limit,
// so the test needs root to give root's rights up).  Beside it runs a
// bystander of the same user id, in its process group but not its child:
// a signal to every process the user may signal (kill(-1, ...)), to the
// process group (kill(0, ...)) or to a process number that is not the
// caller's own child reaches the bystander, or the process itself, and is
// reported.  Whether the bystander lives is asked, not timed: it answers a
// byte on a pipe, and a killed one closes the pipe.  It ends when the
// process ends; nothing is signalled to end it.

#ifndef TEST_SUPPORT_FORK_FAILURE_H
#define TEST_SUPPORT_FORK_FAILURE_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "test_support/child_process.h"
#include "test_support/work_dir.h"

// Whether whileForkFails can run here (root's rights are needed).
inline bool forkCanBeMadeToFail() { return ::geteuid() == 0; }

// "" when ATTEMPT returned true while fork failed and no signal went
// astray; otherwise what went wrong.  ATTEMPT may throw (a failure too).
// The process's working folder and $TMPDIR are a new folder of its own.
// ATTEMPT gets the bystander's process number.
inline std::string whileForkFails(const std::function<bool(pid_t bystander)>& attempt) {
    TempDir folder("fork_failure");
    if (::chmod(folder.path().c_str(), 0777) != 0) return "cannot open the scratch folder";
    enum Code { Passed, Failed, ForkWorked, BystanderGone, Setup };
    ChildProcess probe([&] {
        // The scratch folder is entered before root's rights are given up
        // (the folders above it may be closed to others).
        if (::chdir(folder.path().c_str()) != 0 || ::setenv("TMPDIR", ".", 1) != 0) return Setup;
        if (::setpgid(0, 0) != 0) return Setup;
        ::signal(SIGPIPE, SIG_IGN);  // a bystander gone is told by EPIPE
        const uid_t user = 2000000000u + static_cast<uid_t>(::getpid());
        // The bystander, a grandchild whose parent ends at once, answers
        // every byte on PING with one on PONG; its first word on PONG is
        // its process number, once it runs under the user id.  It ends
        // when PING closes, that is when this process ends.
        int ping[2], pong[2];
        if (::pipe(ping) != 0 || ::pipe(pong) != 0) return Setup;
        {
            ChildProcess parent([&] {
                const pid_t pid = ::fork();
                if (pid < 0) return 1;
                if (pid == 0) {
                    ::close(ping[1]);
                    ::close(pong[0]);
                    if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(1);
                    const pid_t self = ::getpid();
                    if (::write(pong[1], &self, sizeof self) != sizeof self) ::_exit(1);
                    char c;
                    while (::read(ping[0], &c, 1) == 1 && ::write(pong[1], &c, 1) == 1) {
                    }
                    ::_exit(0);
                }
                return 0;
            });
            if (parent.wait() != 0) return Setup;
        }
        ::close(ping[0]);
        ::close(pong[1]);
        pid_t bystander = -1;
        if (::read(pong[0], &bystander, sizeof bystander) != sizeof bystander) return Setup;
        // Whether the bystander still answers (a killed one closes PONG).
        const auto answers = [&] {
            char c = 'x';
            return ::write(ping[1], &c, 1) == 1 && ::read(pong[0], &c, 1) == 1;
        };

        const rlimit none{0, 0};
        if (::setgid(user) != 0 || ::setuid(user) != 0 || ::setrlimit(RLIMIT_NPROC, &none) != 0)
            return Setup;
        const pid_t extra = ::fork();
        if (extra == 0) ::_exit(0);
        if (extra > 0) {
            ::waitpid(extra, nullptr, 0);
            return ForkWorked;
        }
        if (!answers()) return Setup;

        bool ok = false;
        try {
            ok = attempt(bystander);
        } catch (...) {
        }
        // A stray signal is the graver fault: it is told first.
        if (!answers()) return BystanderGone;
        return ok ? Passed : Failed;
    });
    const int status = probe.wait(60);
    if (status == -1) return "the process did not end";
    if (WIFSIGNALED(status))
        return "the process was ended by signal " + std::to_string(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
    case Passed: return "";
    case Failed: return "the attempt failed";
    case ForkWorked: return "fork did not fail";
    case BystanderGone: return "the bystander was signalled";
    case Setup: return "the process could not be set up";
    default: return "the process ended with status " + std::to_string(WEXITSTATUS(status));
    }
}

#endif

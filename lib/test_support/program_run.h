// End-to-end tests of the programs: runProgram starts a built program with
// an argument vector in a given working folder, standard input from
// /dev/null, and returns its exit status with what it wrote on standard
// output and standard error.  A run that does not end within a minute is
// killed and reported with status -1.  A FILELIMIT above 0 caps the size of
// the files the program writes (bytes): writes beyond it fail as on a full
// device.  A STANDARDOUTPUT path other than "" takes standard output in
// place of the capture (for example /dev/full, which takes no byte).
//
// startProgram starts a program the same way without waiting for it (to
// signal it, or to run several at once), with standard output and error
// going to the files OUTPUT and ERROR, and returns it as a ChildProcess,
// which the caller waits for (or which kills it when the test leaves).
// The files opened for the program (the null device and the two
// captures) reach it as its descriptors 0, 1 and 2 alone.
// Both start the program with the default actions for SIGTERM, SIGINT and
// SIGHUP, whatever the test run ignores (a background job ignores SIGINT).
// A SETUP given to startProgram runs in the new process last before the
// program is loaded (to set a signal or a limit as a launcher would); when
// it returns false the program is not started (status 126).

#ifndef TEST_SUPPORT_PROGRAM_RUN_H
#define TEST_SUPPORT_PROGRAM_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/work_dir.h"

struct ProgramRun {
    int status = -1;   // exit status; -1 when the program did not exit
    std::string out;   // standard output
    std::string err;   // standard error
};

inline std::string programRunRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline ChildProcess startProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& dir, const std::string& output,
                                 const std::string& error, rlim_t fileLimit = 0,
                                 const std::function<bool()>& setup = {}) {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    return ChildProcess([&] {
        // Opened close-on-exec, so that the program inherits them only as
        // 0, 1 and 2.  Each is opened at the lowest free number, so none of
        // them is replaced before it is copied to its own number.
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || err < 0) return 126;
        const int opened[] = {in, out, err};
        for (int target = 0; target < 3; ++target) {
            const int fd = opened[target];
            // One already at its number (this process had it closed) keeps
            // close-on-exec through dup2, which then does nothing: the flag
            // is cleared by hand.
            if (fd == target ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(fd, target) < 0) return 126;
        }
        // A number of 2 or below is now one of the standard descriptors.
        for (int fd : opened)
            if (fd > 2) ::close(fd);
        if (::chdir(dir.c_str()) != 0) return 126;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
        if (fileLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{fileLimit, fileLimit};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 126;
        }
        if (setup && !setup()) return 126;
        ::execv(argv[0], argv.data());
        return 127;
    });
}

// A SETUP for startProgram: standard output becomes a pipe whose reader
// has gone (a screen piped to a program that has ended), with SIGPIPE at
// its default action.
inline bool screenWithoutReader() {
    int screen[2];
    if (::pipe(screen) != 0) return false;
    ::close(screen[0]);
    const bool moved = ::dup2(screen[1], 1) == 1;
    ::close(screen[1]);
    return moved && ::signal(SIGPIPE, SIG_DFL) != SIG_ERR;
}

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir, rlim_t fileLimit = 0,
                             const std::string& standardOutput = "") {
    const TempDir capture("program_run");
    const std::string outp = capture.file("stdout"), errp = capture.file("stderr");

    ProgramRun r;
    try {
        ChildProcess run = startProgram(program, args, dir,
                                        standardOutput.empty() ? outp : standardOutput, errp,
                                        fileLimit);
        const int wstatus = run.wait(60);
        if (wstatus != -1 && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    } catch (const std::system_error& e) {
        r.err = std::string(e.what()) + "\n";  // not started
        return r;
    }
    r.out = programRunRead(outp);
    r.err = programRunRead(errp);
    return r;
}

// Two runs of PROGRAM with the arguments ARGS: one started with the
// standard descriptors CLOSED (of 0, 1 and 2) closed, in DIR, as a launcher
// without a terminal may leave them, and the run it is to match, in
// REFERENCEDIR, with every descriptor open: its standard output on
// /dev/full when the other run has none, its standard error on /dev/null
// when the other run has none.  What a closed stream would have shown is
// "", so the two runs compare whole.
struct ClosedRuns {
    ProgramRun reference;
    ProgramRun closed;
};

inline ClosedRuns runWithClosedDescriptors(const std::string& program, const std::vector<std::string>& args,
                                           const std::string& referenceDir, const std::string& dir,
                                           const std::vector<int>& closed) {
    const auto isClosed = [&](int fd) {
        for (int c : closed)
            if (c == fd) return true;
        return false;
    };
    const TempDir capture("closed_runs");
    const auto run = [&](const std::string& in, const std::string& out, const std::string& err,
                         const std::function<bool()>& setup) {
        ProgramRun r;
        ChildProcess child = startProgram(program, args, in, out, err, 0, setup);
        const int wstatus = child.wait(120);
        if (wstatus != -1 && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        if (out != "/dev/full") r.out = programRunRead(out);
        r.err = programRunRead(err);
        return r;
    };
    ClosedRuns runs;
    runs.reference = run(referenceDir, isClosed(1) ? "/dev/full" : capture.file("ref_out"),
                         isClosed(2) ? "/dev/null" : capture.file("ref_err"), {});
    runs.closed = run(dir, capture.file("out"), capture.file("err"), [&] {
        for (int fd : closed) ::close(fd);
        return true;
    });
    return runs;
}

#endif

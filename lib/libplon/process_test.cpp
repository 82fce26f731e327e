#include "libplon/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/fork_failure.h"
#include "test_support/work_dir.h"

namespace fs = std::filesystem;
using plon::Status;

namespace {

// Names that a shell would split, expand, run or take as options, and the
// decoys that a shell pattern would match instead.
const std::vector<std::string> kNames = {
    "it's.sav",          "say \"hi\".sav", "$HOME.sav",       "`touch pwned`.sav",
    "a;touch pwned;.sav", "two  words.sav", "line\nbreak.sav", "-rf.sav",
    "[ab].sav",          "a.sav",          "b.sav",           "back\\slash.sav",
    "keep.dat",          "x.savx",         ".hidden.sav",     "sub[1]/m.sav",
    "sub1/m.sav",
};

// Every name matching "*.sav", in byte order (the order of `ls` without a
// locale).
const std::vector<std::string> kAllSav = {
    "$HOME.sav", "-rf.sav", "[ab].sav", "`touch pwned`.sav", "a.sav",
    "a;touch pwned;.sav", "b.sav", "back\\slash.sav", "it's.sav",
    "line\nbreak.sav", "say \"hi\".sav", "two  words.sav",
};

class PlonProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<WorkDir>("plon");
        fs::create_directory("sub[1]");
        fs::create_directory("sub1");
        for (const std::string& n : kNames) std::ofstream(n) << "x\n";
    }
    void TearDown() override {
        dir_.reset();
    }

    // The regular files below the directory, by relative path.
    static std::set<std::string> files() {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator("."))
            if (e.is_regular_file()) out.insert(e.path().lexically_relative(".").string());
        return out;
    }

    // Standard output of F, which may start programs, as written to a file.
    static std::string capture(const std::function<void()>& f) {
        std::fflush(stdout);
        const int saved = dup(1);
        const int fd = open("captured.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
        f();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::string out = readFile("captured.out");
        unlink("captured.out");
        return out;
    }

    std::unique_ptr<WorkDir> dir_;
};

// ------------------------------------------------------------ patterns

struct MatchCase {
    std::string word;
    std::vector<std::string> matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.word); }

class PlonMatch : public PlonProcess, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(PlonMatch, ListsAndDeletesExactlyTheMatches) {
    const MatchCase& c = GetParam();
    std::vector<std::string> names;
    const Status st = plon::match_files(c.word, names);
    EXPECT_TRUE(st.ok()) << st.text;
    EXPECT_EQ(names, c.matches);

    std::set<std::string> expected = files();
    for (const std::string& m : c.matches) expected.erase(m);
    const Status rm = plon::remove_matching(c.word);
    EXPECT_TRUE(rm.ok()) << rm.text << " " << rm.name;
    EXPECT_EQ(files(), expected);
    EXPECT_FALSE(fs::exists("pwned"));
}

INSTANTIATE_TEST_SUITE_P(
    Words, PlonMatch,
    ::testing::Values(
        MatchCase{"*.sav", kAllSav},
        MatchCase{"[ab].sav", {"[ab].sav"}},  // "[" is literal
        MatchCase{"?.sav", {"a.sav", "b.sav"}},
        MatchCase{"-rf.sav", {"-rf.sav"}},
        MatchCase{"it's.sav", {"it's.sav"}},
        MatchCase{"say \"hi\".sav", {"say \"hi\".sav"}},
        MatchCase{"$HOME.sav", {"$HOME.sav"}},
        MatchCase{"`touch pwned`.sav", {"`touch pwned`.sav"}},
        MatchCase{"*;*", {"a;touch pwned;.sav"}},
        MatchCase{"two  words.sav", {"two  words.sav"}},
        MatchCase{"line\n*", {"line\nbreak.sav"}},
        MatchCase{"back\\slash.sav", {"back\\slash.sav"}},
        MatchCase{"back\\s*", {"back\\slash.sav"}},
        MatchCase{"sub[1]/*.sav", {"sub[1]/m.sav"}},
        MatchCase{"*.dat", {"keep.dat"}}));

TEST_F(PlonProcess, NoMatchIsAFailureAndChangesNothing) {
    const std::set<std::string> before = files();
    for (const char* word : {"*.pdb", "[ab]", "sub?/x*", ""}) {
        std::vector<std::string> names{"stale"};
        Status st = plon::match_files(word, names);
        EXPECT_EQ(st.status, ENOENT) << word;
        EXPECT_EQ(st.text, "No such file or directory");
        EXPECT_EQ(st.name, word);
        EXPECT_TRUE(names.empty());

        st = plon::remove_matching(word);
        EXPECT_EQ(st.status, ENOENT) << word;
        st = plon::chmod_matching(word, 0600);
        EXPECT_EQ(st.status, ENOENT) << word;
    }
    EXPECT_EQ(files(), before);
}

TEST_F(PlonProcess, RemoveFileTakesTheNameLiterally) {
    std::set<std::string> expected = files();
    EXPECT_TRUE(plon::remove_file("-rf.sav").ok());
    expected.erase("-rf.sav");
    EXPECT_EQ(files(), expected);

    Status st = plon::remove_file("*.sav");
    EXPECT_EQ(st.status, ENOENT);
    EXPECT_EQ(st.text, "No such file or directory");
    st = plon::remove_file(std::string("a.sav\0.x", 8));
    EXPECT_EQ(st.status, EINVAL);
    st = plon::remove_file("sub1");
    EXPECT_EQ(st.status, EISDIR);
    EXPECT_EQ(st.text, "Is a directory");
    EXPECT_EQ(files(), expected);

    // A pattern that also matches directories deletes the files and reports
    // the first directory.
    st = plon::remove_matching("s*");
    EXPECT_EQ(st.status, EISDIR);
    EXPECT_EQ(st.name, "sub1");
    expected.erase("say \"hi\".sav");
    EXPECT_EQ(files(), expected);
}

TEST_F(PlonProcess, ChmodMatchingChangesOnlyTheMatches) {
    const auto mode = [](const char* n) {
        struct stat sb {};
        stat(n, &sb);
        return sb.st_mode & 07777;
    };
    chmod("-rf.sav", 0644);
    EXPECT_TRUE(plon::chmod_matching("?.sav", 0600).ok());
    EXPECT_EQ(mode("a.sav"), 0600u);
    EXPECT_EQ(mode("b.sav"), 0600u);
    EXPECT_EQ(mode("-rf.sav"), 0644u);
}

// ------------------------------------------------------------ programs

using plon::Signals;

const Signals kBothWays[] = {Signals::LikeSystem, Signals::EndWithCaller};

std::string signalsName(const ::testing::TestParamInfo<Signals>& info) {
    return info.param == Signals::LikeSystem ? "LikeSystem" : "EndWithCaller";
}

}  // namespace

namespace plon {
void PrintTo(Signals s, std::ostream* os) { *os << (s == Signals::LikeSystem ? "LikeSystem" : "EndWithCaller"); }
}  // namespace plon

namespace {

struct ExitCase {
    std::string how;
    int status;
    Signals signals;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.how << (c.signals == Signals::LikeSystem ? " like system()" : " ending with caller");
}

class PlonExit : public PlonProcess, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(PlonExit, ReturnsTheExitStatus) {
    Status st;
    capture([&] { st = plon::run_program({PLON_TEST_CHILD, GetParam().how}, GetParam().signals); });
    EXPECT_EQ(st.status, GetParam().status);
    EXPECT_EQ(st.ok(), GetParam().status == 0);
    // The program's own signal is not one that reached the caller.
    EXPECT_EQ(st.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PlonExit,
    ::testing::Values(ExitCase{"0", 0, Signals::LikeSystem}, ExitCase{"3", 3, Signals::LikeSystem},
                      ExitCase{"signal", 128 + SIGTERM, Signals::LikeSystem},
                      ExitCase{"0", 0, Signals::EndWithCaller},
                      ExitCase{"3", 3, Signals::EndWithCaller},
                      ExitCase{"signal", 128 + SIGTERM, Signals::EndWithCaller}));

class PlonRun : public PlonProcess, public ::testing::WithParamInterface<Signals> {};

INSTANTIATE_TEST_SUITE_P(BothWays, PlonRun, ::testing::ValuesIn(kBothWays), signalsName);

TEST_P(PlonRun, ArgumentsPassUnchangedAfterEarlierOutput) {
    const std::vector<std::string> args = {
        "a b", "it's", "\"q\"", "$HOME", "`touch pwned`", "; touch pwned", "-rf",
        "line\nend", "*", "[ab].sav", ""};
    std::vector<std::string> argv = {PLON_TEST_CHILD, "0"};
    argv.insert(argv.end(), args.begin(), args.end());

    Status st;
    const std::string out = capture([&] {
        std::fputs("parent-before", stdout);  // still in the stdio buffer
        st = plon::run_program(argv, GetParam());
    });
    EXPECT_TRUE(st.ok()) << st.text;
    std::string expected = "parent-before";
    expected += "child:";
    for (const std::string& a : args) expected.append(a.c_str(), a.size() + 1);
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(fs::exists("pwned"));
}

void countChildSignal(int) {}
void countChildSignalWithInfo(int, siginfo_t*, void*) {}

// A caller that inherited SIGCHLD ignored still learns how the program
// ended, without a wait of its own; and whatever its action for SIGCHLD
// was (ignored, a handler of its own with its flags), it has that action
// again afterwards.
TEST_P(PlonRun, CallersChildSignalActionStillGivesTheStatusAndComesBack) {
    struct Case {
        const char* label;
        void (*handler)(int);
        void (*action)(int, siginfo_t*, void*);
        int flags;
    };
    const Case cases[] = {
        {"ignored", SIG_IGN, nullptr, 0},
        {"handler", countChildSignal, nullptr, SA_RESTART | SA_NOCLDSTOP},
        {"handler with information", nullptr, countChildSignalWithInfo, SA_SIGINFO | SA_NOCLDWAIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        struct sigaction own {}, old {}, after {};
        if (c.action != nullptr)
            own.sa_sigaction = c.action;
        else
            own.sa_handler = c.handler;
        own.sa_flags = c.flags;
        sigemptyset(&own.sa_mask);
        sigaddset(&own.sa_mask, SIGUSR1);
        ASSERT_EQ(sigaction(SIGCHLD, &own, &old), 0);
        Status st;
        capture([&] { st = plon::run_program({PLON_TEST_CHILD, "3"}, GetParam()); });
        sigaction(SIGCHLD, &old, &after);
        EXPECT_EQ(st.status, 3) << st.text;
        EXPECT_EQ(st.error, 0) << st.text;
        if (c.action != nullptr)
            EXPECT_EQ(after.sa_sigaction, c.action);
        else
            EXPECT_EQ(after.sa_handler, c.handler);
        EXPECT_EQ(after.sa_flags & (SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP | SA_NOCLDWAIT), c.flags);
        EXPECT_EQ(sigismember(&after.sa_mask, SIGUSR1), 1);
    }
}

TEST_P(PlonRun, BareProgramNameIsSearchedAlongPath) {
    Status st;
    const std::string out = capture(
        [&] { st = plon::run_program({"printf", "%s|", "a b", "$HOME", "*"}, GetParam()); });
    EXPECT_TRUE(st.ok()) << st.text;
    EXPECT_EQ(out, "a b|$HOME|*|");
}

TEST_P(PlonRun, ProgramThatCannotStartIsAFailure) {
    struct Case {
        std::vector<std::string> argv;
        int error;
        const char* text;
    };
    const Case cases[] = {
        {{"plon-no-such-program"}, ENOENT, "No such file or directory"},
        {{"./missing-program", "x"}, ENOENT, "No such file or directory"},
        {{"./a.sav"}, EACCES, "Permission denied"},  // not executable
        {{}, ENOENT, "No such file or directory"},
    };
    for (const Case& c : cases) {
        const Status st = plon::run_program(c.argv, GetParam());
        EXPECT_EQ(st.status, 127);
        EXPECT_EQ(st.error, c.error);
        EXPECT_EQ(st.text, c.text);
    }
}

// ------------------------------------------------ signals to the caller


// A caller in a process of its own: it starts the test child that waits
// for a signal, with Signals::EndWithCaller, and reports what run_program
// returned.  The test sends signals to the caller and looks at both.  While
// a Caller lives, the orphans of its process come back to the test process
// (a Subreaper), so that a program that outlives the caller is the test's
// to wait for, and is killed when the test leaves.
class Caller {
public:
    // IGNORED: a signal that the caller ignores from its start; BLOCKED: one
    // that it holds blocked.
    explicit Caller(int ignored = 0, int blocked = 0) {
        int out[2];
        // Only the caller holds them: the program gets its standard output.
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        Descriptor outRead(out[0]), outWrite(out[1]);
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        Descriptor reportWrite(report[1]);
        report_ = Descriptor(report[0]);
        caller_ = ChildProcess([&] {
            // A test run from a background job has interrupts ignored.
            for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
            sigset_t mask;
            sigemptyset(&mask);
            if (blocked != 0) sigaddset(&mask, blocked);
            if (sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) return 3;
            if (dup2(out[1], 1) != 1) return 3;
            const Status st = plon::run_program({PLON_TEST_CHILD, "wait"}, Signals::EndWithCaller);
            const int r[2] = {st.status, st.signal};
            if (write(report[1], r, sizeof r) != static_cast<ssize_t>(sizeof r)) return 3;
            return 0;
        });
        outWrite.close();
        reportWrite.close();
        // The child's first line: it runs.
        std::string line;
        char c;
        while (read(outRead.fd(), &c, 1) == 1 && c != '\n') line += c;
        if (line.rfind("child:", 0) == 0)
            child_ = static_cast<pid_t>(std::strtol(line.c_str() + 6, nullptr, 10));
    }
    // The caller is killed and reaped first; the program, when it outlived
    // the caller, is then the test's own child, and is killed and reaped.
    ~Caller() {
        caller_.stop();
        std::optional<ChildProcess> left = ChildProcess::adopt(child_);
    }

    // Sends SIG to the caller while it runs.
    bool signal(int sig) const { return caller_.signal(sig); }
    // The program's process number as it reported it.
    pid_t child() const { return child_; }

    // Waits for the caller to end (20 seconds at most, far beyond what it
    // needs) and returns its wait status (-1 when it had to be killed); the
    // status and signal that run_program reported, when it returned, in
    // STATUS and SIGNAL.
    int end(int& status, int& signal) {
        const int wstatus = caller_.wait(20);
        int r[2] = {-1, -1};
        if (wstatus == -1 || !WIFEXITED(wstatus) ||
            read(report_.fd(), r, sizeof r) != static_cast<ssize_t>(sizeof r))
            r[0] = r[1] = -1;
        status = r[0];
        signal = r[1];
        return wstatus;
    }

private:
    // A file descriptor closed when it ends.
    class Descriptor {
    public:
        explicit Descriptor(int fd = -1) : fd_(fd) {}
        Descriptor(Descriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
        Descriptor& operator=(Descriptor&& o) noexcept {
            std::swap(fd_, o.fd_);
            return *this;
        }
        ~Descriptor() { close(); }
        int fd() const { return fd_; }
        void close() {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }

    private:
        int fd_;
    };

    Subreaper subreaper_;
    Descriptor report_;
    ChildProcess caller_;
    pid_t child_ = -1;
};

// A caller that cannot be started is no process: nothing is signalled.
TEST(PlonCaller, WhoseForkFailsSignalsNothing) {
    if (!forkCanBeMadeToFail()) GTEST_SKIP() << "needs root to run under a user id of its own";
    EXPECT_EQ(whileForkFails([](pid_t) {
                  try {
                      Caller caller;
                  } catch (const std::system_error& e) {
                      return e.code().value() == EAGAIN;
                  }
                  return false;
              }),
              "");
}

class PlonSignal : public PlonProcess, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Passed, PlonSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// The signal reaches the program, which ends by it; the caller has waited
// for that and reports the signal.
TEST_P(PlonSignal, SignalToTheCallerEndsTheProgramFirst) {
    Caller caller;
    ASSERT_GT(caller.child(), 0);
    ASSERT_TRUE(caller.signal(GetParam()));
    int status = 0, signal = 0;
    const int wstatus = caller.end(status, signal);
    ASSERT_TRUE(WIFEXITED(wstatus)) << wstatus;
    EXPECT_EQ(status, 128 + GetParam());
    EXPECT_EQ(signal, GetParam());
    // Reaped by the caller: it did not come back to this process.
    EXPECT_FALSE(ChildProcess::adopt(caller.child()).has_value());
}

// A signal that the caller ignores stays ignored: it is not passed on.
TEST_F(PlonProcess, IgnoredSignalIsNotPassedOn) {
    Caller caller(SIGHUP);
    ASSERT_GT(caller.child(), 0);
    ASSERT_TRUE(caller.signal(SIGHUP));
    ASSERT_TRUE(caller.signal(SIGTERM));
    int status = 0, signal = 0;
    caller.end(status, signal);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(signal, SIGTERM);
}

// A caller killed outright takes the program with it: SIGTERM ends it,
// unless the program started with SIGTERM ignored or blocked as its
// caller had it (a launcher's choice, which an exec keeps); SIGKILL then.
struct KilledCallerCase {
    const char* label;
    int ignored;
    int blocked;
    int ending;   // the signal that ends the program
};

void PrintTo(const KilledCallerCase& c, std::ostream* os) { *os << c.label; }

class PlonKilledCaller : public PlonProcess, public ::testing::WithParamInterface<KilledCallerCase> {};

TEST_P(PlonKilledCaller, TakesTheProgramWithIt) {
    const KilledCallerCase& c = GetParam();
    Caller caller(c.ignored, c.blocked);
    ASSERT_GT(caller.child(), 0);
    ASSERT_TRUE(caller.signal(SIGKILL));
    int status = 0, signal = 0;
    caller.end(status, signal);
    // The orphaned program is this process's child now.
    std::optional<ChildProcess> program = ChildProcess::adopt(caller.child());
    ASSERT_TRUE(program.has_value());
    const int wstatus = program->wait(20);
    EXPECT_TRUE(wstatus != -1 && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.ending) << wstatus;
}

INSTANTIATE_TEST_SUITE_P(
    Callers, PlonKilledCaller,
    ::testing::Values(KilledCallerCase{"TermDefault", 0, 0, SIGTERM},
                      KilledCallerCase{"TermIgnored", SIGTERM, 0, SIGKILL},
                      KilledCallerCase{"TermBlocked", 0, SIGTERM, SIGKILL},
                      KilledCallerCase{"HangupIgnored", SIGHUP, 0, SIGTERM}),
    [](const ::testing::TestParamInfo<KilledCallerCase>& info) { return std::string(info.param.label); });

}  // namespace

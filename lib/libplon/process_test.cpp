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
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/program_run.h"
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
// returned.  The test sends signals to the caller and looks at both.
class Caller {
public:
    // IGNORED: a signal that the caller ignores from its start.
    explicit Caller(int ignored = 0) {
        std::fflush(nullptr);  // nothing buffered is written twice
        int out[2], report[2];
        // Only the caller holds them: the program gets its standard output.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(out[0]);
            close(report[0]);
            // A test run from a background job has interrupts ignored.
            for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
            dup2(out[1], 1);
            const Status st = plon::run_program({PLON_TEST_CHILD, "wait"}, Signals::EndWithCaller);
            const int r[2] = {st.status, st.signal};
            if (write(report[1], r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(3);
            _exit(0);
        }
        close(out[1]);
        close(report[1]);
        report_ = report[0];
        // The child's first line: it runs.
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.rfind("child:", 0) == 0) child_ = static_cast<pid_t>(std::stol(line.substr(6)));
    }
    ~Caller() {
        if (!ended_) {
            // The child is the caller's until the caller reaps it.
            if (child_ > 0) kill(child_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(report_);
    }

    pid_t pid() const { return pid_; }
    pid_t child() const { return child_; }

    // Waits for the caller to end (20 seconds at most, far beyond what it
    // needs) and returns its wait status (waitForProgram); the status and
    // signal that run_program reported, when it returned, in STATUS and
    // SIGNAL.
    int end(int& status, int& signal) {
        const int wstatus = waitForProgram(pid_, 20);
        ended_ = true;
        int r[2] = {-1, -1};
        if (wstatus == -1 || !WIFEXITED(wstatus) ||
            read(report_, r, sizeof r) != static_cast<ssize_t>(sizeof r))
            r[0] = r[1] = -1;
        status = r[0];
        signal = r[1];
        return wstatus;
    }

private:
    pid_t pid_ = -1;
    pid_t child_ = -1;
    int report_ = -1;
    bool ended_ = false;
};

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
    kill(caller.pid(), GetParam());
    int status = 0, signal = 0;
    const int wstatus = caller.end(status, signal);
    ASSERT_TRUE(WIFEXITED(wstatus)) << wstatus;
    EXPECT_EQ(status, 128 + GetParam());
    EXPECT_EQ(signal, GetParam());
    // Reaped by the caller: no such process any more.
    EXPECT_NE(kill(caller.child(), 0), 0);
}

// A signal that the caller ignores stays ignored: it is not passed on.
TEST_F(PlonProcess, IgnoredSignalIsNotPassedOn) {
    Caller caller(SIGHUP);
    ASSERT_GT(caller.child(), 0);
    kill(caller.pid(), SIGHUP);
    kill(caller.pid(), SIGTERM);
    int status = 0, signal = 0;
    caller.end(status, signal);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(signal, SIGTERM);
}

// A caller killed outright takes the program with it (SIGTERM).
TEST_F(PlonProcess, ProgramEndsWhenTheCallerIsKilled) {
    // Orphans of this process come back to it, so that the program's end
    // can be waited for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Caller caller;
    ASSERT_GT(caller.child(), 0);
    kill(caller.pid(), SIGKILL);
    int status = 0, signal = 0;
    caller.end(status, signal);
    const int wstatus = waitForProgram(caller.child(), 20);
    EXPECT_TRUE(wstatus != -1 && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM) << wstatus;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace

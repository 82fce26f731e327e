// The tests' process helpers: a child is waited for, signalled and killed
// only while it is the test's own and not yet reaped, and a fork that fails
// leaves nothing to signal.

#include "test_support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "test_support/fork_failure.h"
#include "test_support/program_run.h"

namespace {

TEST(ChildProcess, WaitGivesTheExitStatusAndForgetsTheProcess) {
    ChildProcess c([] { return 7; });
    ASSERT_GT(c.pid(), 0);
    const int status = c.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(c.pid(), -1);
    EXPECT_FALSE(c.signal(0));
    EXPECT_EQ(c.wait(), status);
}

TEST(ChildProcess, SignalReachesItsOwnProcess) {
    ChildProcess c([] {
        for (;;) ::pause();
        return 0;
    });
    ASSERT_TRUE(c.signal(SIGTERM));
    const int status = c.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// A process that does not end within the bound is killed and reaped.
TEST(ChildProcess, WaitBeyondItsBoundKillsAndReaps) {
    ChildProcess c([] {
        for (;;) ::pause();
        return 0;
    });
    const pid_t pid = c.pid();
    EXPECT_EQ(c.wait(1), -1);
    EXPECT_EQ(c.pid(), -1);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Whatever way a test leaves, its process is killed and reaped.
TEST(ChildProcess, EndingObjectKillsAndReaps) {
    pid_t pid = -1;
    {
        ChildProcess c([] {
            for (;;) ::pause();
            return 0;
        });
        pid = c.pid();
        ASSERT_GT(pid, 0);
    }
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A process reaped behind the object's back (its number may then belong to
// another process) is no longer its own: neither signalled nor waited for.
TEST(ChildProcess, ProcessReapedElsewhereIsForgotten) {
    ChildProcess c([] { return 0; });
    const pid_t pid = c.pid();
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_EQ(c.wait(5), -1);
    EXPECT_EQ(c.pid(), -1);
    EXPECT_FALSE(c.signal(0));
}

// Only a child of this process is adopted; an ended one is reaped at once.
TEST(ChildProcess, AdoptTakesOnlyOwnChildren) {
    EXPECT_FALSE(ChildProcess::adopt(::getppid()).has_value());
    EXPECT_FALSE(ChildProcess::adopt(0).has_value());
    EXPECT_FALSE(ChildProcess::adopt(-1).has_value());
    ChildProcess c([] { return 4; });
    const pid_t pid = c.pid();
    const int status = c.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
    // Reaped by that wait: the process is no longer a child to wait for,
    // and a second wait gives the status kept from the first.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(c.wait(), status);
    EXPECT_FALSE(ChildProcess::adopt(pid).has_value());
}

// ------------------------------------------------------ startProgram

// The descriptor numbers above 2 that this process holds open without
// close-on-exec: those that any program it starts inherits.
std::set<int> inheritedDescriptors() {
    std::vector<int> numbers;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(e.path().filename().string());
        if (fd > 2) numbers.push_back(fd);
    }
    // The listing's own descriptor is closed by now (fcntl fails on it).
    std::set<int> inherited;
    for (int fd : numbers) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) inherited.insert(fd);
    }
    return inherited;
}

// A started program holds the null device and the two capture files as its
// standard input, output and error only: none of the descriptors by which
// startProgram opened them is left open in it under a number above 2.  The
// program (ls listing its own descriptors) holds some of its own, and the
// test process may pass on some of its own (those are passed over).
TEST(StartProgram, ProgramHoldsTheFilesItWasGivenOnlyAsItsStandardDescriptors) {
    const TempDir capture("start_program_fds");
    const std::set<int> inherited = inheritedDescriptors();
    ChildProcess run = startProgram("/bin/ls", {"-n", "/proc/self/fd"}, capture.path(),
                                    capture.file("out"), capture.file("err"));
    const int status = run.wait(60);
    const std::string out = programRunRead(capture.file("out"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << "\n" << programRunRead(capture.file("err"));
    const std::set<std::string> given = {
        "/dev/null", std::filesystem::canonical(capture.file("out")).string(),
        std::filesystem::canonical(capture.file("err")).string()};
    // The lines "... <number> -> <file>".
    std::istringstream lines(out);
    std::set<int> open;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const int fd = std::stoi(line.substr(line.rfind(' ', arrow - 1) + 1));
        const std::string file = line.substr(arrow + 4);
        open.insert(fd);
        if (fd > 2 && inherited.count(fd) == 0) {
            EXPECT_EQ(given.count(file), 0u) << "descriptor " << fd << " -> " << file << "\n" << out;
        }
    }
    for (int standard : {0, 1, 2}) EXPECT_EQ(open.count(standard), 1u) << standard << "\n" << out;
}

// ------------------------------------------------------ fork that fails

struct ForkCase {
    const char* name;
    std::function<bool(pid_t bystander)> attempt;
};
void PrintTo(const ForkCase& c, std::ostream* os) { *os << c.name; }

class WhenForkFails : public ::testing::TestWithParam<ForkCase> {};

TEST_P(WhenForkFails, NothingIsSignalled) {
    if (!forkCanBeMadeToFail()) GTEST_SKIP() << "needs root to run under a user id of its own";
    EXPECT_EQ(whileForkFails(GetParam().attempt), "");
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, WhenForkFails,
    ::testing::Values(
        ForkCase{"ChildProcess",
                 [](pid_t) {
                     try {
                         ChildProcess c([] { return 0; });
                     } catch (const std::system_error& e) {
                         return e.code().value() == EAGAIN;
                     }
                     return false;
                 }},
        ForkCase{"startProgram",
                 [](pid_t) {
                     try {
                         ChildProcess run = startProgram("/bin/true", {}, ".", "out", "err");
                     } catch (const std::system_error&) {
                         return true;
                     }
                     return false;
                 }},
        ForkCase{"runProgram",
                 [](pid_t) {
                     const ProgramRun r = runProgram("/bin/true", {}, ".");
                     return r.status == -1 && r.err.find("fork") != std::string::npos;
                 }},
        // No process of its own: nothing is signalled, whatever is asked.
        ForkCase{"NoProcess",
                 [](pid_t bystander) {
                     ChildProcess none;
                     const bool quiet = !none.signal(SIGKILL) && none.wait(1) == -1;
                     none.stop();
                     return quiet && !ChildProcess::adopt(bystander).has_value();
                 }}),
    [](const ::testing::TestParamInfo<ForkCase>& info) { return std::string(info.param.name); });

}  // namespace

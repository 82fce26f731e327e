// The tests' process helpers: a child is waited for, signalled and killed
// only while it is the test's own and not yet reaped, and a fork that fails
// leaves nothing to signal.

#include "test_support/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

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
    ASSERT_EQ(c.wait(), c.wait());  // reaped
    EXPECT_FALSE(ChildProcess::adopt(pid).has_value());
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

// The traced-program helper: a test passes over its case only when the
// system does not let it trace; a program that does not start fails it,
// and a program that does not reach the moment the test waits for is
// killed at the deadline and fails it, whether it is blocked, busy without
// system calls or busy with them.

#include "test_support/traced_program.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/work_dir.h"

namespace {

using Words = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ------------------------------------------------ programs that do not start

struct NotStarted {
    const char* name;
    std::string program;   // "@" the capture folder
};
void PrintTo(const NotStarted& c, std::ostream* os) { *os << c.name; }

class ProgramThatDoesNotStart : public ::testing::TestWithParam<NotStarted> {};

// Not a refusal to trace: the test fails, with the program named and the
// status its process ended with.
TEST_P(ProgramThatDoesNotStart, FailsTheTest) {
    const TempDir capture("traced_not_started");
    writeFile(capture.file("text"), "no program\n");
    ASSERT_EQ(::chmod(capture.file("text").c_str(), 0755), 0);
    std::string program = GetParam().program;
    if (program[0] == '@') program = capture.path() + program.substr(1);
    try {
        TracedProgram run(program, {}, capture.path(), capture.file("out"), capture.file("err"));
        ADD_FAILURE() << "started; refused: " << run.refused() << " " << run.refusal();
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_TRUE(contains(what, program + " did not start (exit status 127")) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, ProgramThatDoesNotStart,
    ::testing::Values(NotStarted{"wrong_path", "@/no_such_program"},
                      NotStarted{"folder", "@"},
                      NotStarted{"text_file", "@/text"}),
    [](const ::testing::TestParamInfo<NotStarted>& info) { return std::string(info.param.name); });

// ------------------------------------------------ moments never reached

struct Miss {
    const char* name;
    Words command;
    int seconds;          // given to holdWhen
    const char* missed;   // begins missed()
    bool killed;          // by the deadline
};
void PrintTo(const Miss& c, std::ostream* os) { *os << c.name; }

class MomentNeverReached : public ::testing::TestWithParam<Miss> {};

TEST_P(MomentNeverReached, FailsWithoutWaitingForEver) {
    const Miss& c = GetParam();
    const TempDir capture("traced_miss");
    TracedProgram run(c.command[0], Words(c.command.begin() + 1, c.command.end()), capture.path(),
                      capture.file("out"), capture.file("err"));
    if (run.refused()) GTEST_SKIP() << "this system does not let a test trace its child: " << run.refusal();
    const pid_t pid = run.pid();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(run.holdWhen([](long) { return false; }, c.seconds));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.missed().rfind(c.missed, 0), 0u) << run.missed();
    if (c.killed) {
        EXPECT_GE(took, std::chrono::seconds(c.seconds));
    }
    EXPECT_LT(took, std::chrono::seconds(c.seconds + 30));
    // Ended and reaped either way: nothing left to wait for.
    EXPECT_EQ(run.pid(), -1);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, MomentNeverReached,
    ::testing::Values(
        Miss{"ended_first", {"/bin/sh", "-c", "exit 3"}, 60, "it ended first (exit status 3)", false},
        Miss{"blocked_in_a_call", {"/bin/sleep", "1000"}, 1, "it did not get there within 1 s", true},
        Miss{"busy_without_calls", {"/bin/sh", "-c", "while :; do :; done"}, 1,
             "it did not get there within 1 s", true},
        Miss{"busy_with_calls", {"/bin/sh", "-c", "while :; do echo > /dev/null; done"}, 1,
             "it did not get there within 1 s", true}),
    [](const ::testing::TestParamInfo<Miss>& info) { return std::string(info.param.name); });

// The moment reached: the program is held in the call, its arguments are
// seen, and it ends as it would have untraced once let go.
TEST(TracedProgram, HoldsAtTheCallAndLetsGo) {
    const TempDir capture("traced_held");
    TracedProgram run("/bin/sh", {"-c", "exit 3"}, capture.path(), capture.file("out"), capture.file("err"));
    if (run.refused()) GTEST_SKIP() << "this system does not let a test trace its child: " << run.refusal();
    ASSERT_TRUE(run.holdWhen([](long call) { return call == SYS_exit_group; })) << run.missed();
    EXPECT_EQ(run.argument(0), 3u);
    EXPECT_EQ(processState(run.pid()), 't');
    run.release();
    const int status = run.wait(60);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// ------------------------------------------------ refusal to trace

// Makes every later ptrace of this process and its children fail with
// EPERM, as a system that does not let a test trace does; false when the
// filter cannot be set.
bool refuseTracing() {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The one case a test passes over: the program's request to be traced is
// refused.  Run in a process of its own, which the filter then binds.
TEST(TracedProgram, RefusalToTraceIsToldApart) {
    const TempDir capture("traced_refused");
    enum { kRefused, kNoFilter, kNotRefused, kThrew };
    ChildProcess probe([&] {
        if (!refuseTracing()) return static_cast<int>(kNoFilter);
        try {
            TracedProgram run("/bin/true", {}, capture.path(), capture.file("out"), capture.file("err"));
            return static_cast<int>(run.refused() && contains(run.refusal(), "PTRACE_TRACEME") &&
                                            !run.holdWhen([](long) { return true; })
                                        ? kRefused
                                        : kNotRefused);
        } catch (const std::exception&) {
            return static_cast<int>(kThrew);
        }
    });
    const int status = probe.wait(60);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "no system call filter can be set here";
    EXPECT_EQ(WEXITSTATUS(status), kRefused);
}

}  // namespace

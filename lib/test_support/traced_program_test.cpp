// The traced-program helper: a test passes over its case only when the
// system does not let it trace (EPERM, EACCES); a program that does not
// start fails it, there too, and so does any other failure of the trace;
// a program that does not reach the moment the test waits for is
// killed at the deadline and fails it, whether it is blocked, busy without
// system calls or busy with them.

#include "test_support/traced_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "test_support/files.h"
#include "test_support/system_call_filter.h"
#include "test_support/work_dir.h"

namespace {

using Words = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ------------------------------------------------ what a start comes to

constexpr long kEveryRequest = -1;

// Makes every later ptrace of this process and its children with REQUEST
// (each one when kEveryRequest) fail with ERROR, as a system that does not
// let a test trace does; false when the filter cannot be set.
bool failTracing(int error, long request = kEveryRequest) {
    const unsigned fail = SECCOMP_RET_ERRNO | static_cast<unsigned>(error);
    const sock_filter everyRequest[] = {
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The request's low word (both machines are little-endian).
    const sock_filter oneRequest[] = {
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(request), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return request == kEveryRequest
               ? filterSystemCalls(everyRequest, sizeof everyRequest / sizeof everyRequest[0],
                                   SECCOMP_RET_ALLOW)
               : filterSystemCalls(oneRequest, sizeof oneRequest / sizeof oneRequest[0], SECCOMP_RET_ALLOW);
}

// What a TracedProgram of PROGRAM comes to: "threw: " and the error,
// "refused: " and the refusal ("refused unchecked: " when whether the
// program starts could not be told), or "traced".
std::string outcomeOf(const std::string& program, const TempDir& capture) {
    try {
        TracedProgram run(program, {}, capture.path(), capture.file("out"), capture.file("err"));
        if (!run.refused()) return "traced";
        return (run.startChecked() ? "refused: " : "refused unchecked: ") + run.refusal();
    } catch (const std::runtime_error& e) {
        return std::string("threw: ") + e.what();
    }
}

// The same in a process of its own, whose ptrace calls REQUEST fail with
// ERROR; "" when no system call filter can be set here.
std::string outcomeWhereTracingFails(const std::string& program, const TempDir& capture, int error,
                                     long request = kEveryRequest) {
    const std::string told = capture.file("outcome");
    ChildProcess probe([&] {
        if (!failTracing(error, request)) return 1;
        writeFile(told, outcomeOf(program, capture));
        return 0;
    });
    const int status = probe.wait(60);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? readFile(told) : "";
}

bool refusedUnchecked(const std::string& outcome) { return outcome.rfind("refused unchecked: ", 0) == 0; }

// ------------------------------------------------ programs that do not start

struct NotStarted {
    const char* name;
    std::string program;   // "@" the capture folder
};
void PrintTo(const NotStarted& c, std::ostream* os) { *os << c.name; }

enum class Tracing { Allowed, Refused };
void PrintTo(Tracing t, std::ostream* os) { *os << (t == Tracing::Refused ? "tracing refused" : "tracing allowed"); }

class ProgramThatDoesNotStart : public ::testing::TestWithParam<std::tuple<NotStarted, Tracing>> {};

// Not a refusal to trace, even where the system refuses it: the test
// fails, with the program named and why it did not start.
TEST_P(ProgramThatDoesNotStart, FailsTheTest) {
    const auto& [c, tracing] = GetParam();
    const TempDir capture("traced_not_started");
    writeFile(capture.file("text"), "no program\n");
    ASSERT_EQ(::chmod(capture.file("text").c_str(), 0755), 0);
    std::string program = c.program;
    if (program[0] == '@') program = capture.path() + program.substr(1);
    const std::string outcome = tracing == Tracing::Refused ? outcomeWhereTracingFails(program, capture, EPERM)
                                                            : outcomeOf(program, capture);
    if (outcome.empty()) GTEST_SKIP() << "no system call filter can be set here";
    if (refusedUnchecked(outcome)) GTEST_SKIP() << "no program start can be told here: " << outcome;
    EXPECT_EQ(outcome.rfind("threw: " + program + " did not start (", 0), 0u) << outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, ProgramThatDoesNotStart,
    ::testing::Combine(::testing::Values(NotStarted{"wrong_path", "@/no_such_program"},
                                         NotStarted{"folder", "@"},
                                         NotStarted{"text_file", "@/text"}),
                       ::testing::Values(Tracing::Allowed, Tracing::Refused)),
    [](const ::testing::TestParamInfo<std::tuple<NotStarted, Tracing>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Tracing::Refused ? "_where_tracing_is_refused" : "");
    });

// ------------------------------------------------ options of the trace

struct OptionsFailure {
    const char* name;
    int error;             // of PTRACE_SETOPTIONS
    const char* outcome;   // as outcomeOf tells it
};
void PrintTo(const OptionsFailure& c, std::ostream* os) { *os << c.name; }

class TraceOptionsFail : public ::testing::TestWithParam<OptionsFailure> {};

// Only EPERM and EACCES are the system's refusal; any other error (a
// program that ended meanwhile) fails the test with its reason.
TEST_P(TraceOptionsFail, RefusedOnlyByTheSystem) {
    const OptionsFailure& c = GetParam();
    const TempDir capture("traced_options");
    const std::string outcome = outcomeWhereTracingFails("/bin/true", capture, c.error, PTRACE_SETOPTIONS);
    if (outcome.empty()) GTEST_SKIP() << "no system call filter can be set here";
    if (contains(outcome, "PTRACE_TRACEME"))
        GTEST_SKIP() << "this system does not let a test trace its child: " << outcome;
    EXPECT_EQ(outcome, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, TraceOptionsFail,
    ::testing::Values(
        OptionsFailure{"not_permitted", EPERM, "refused: PTRACE_SETOPTIONS: Operation not permitted"},
        OptionsFailure{"access_denied", EACCES, "refused: PTRACE_SETOPTIONS: Permission denied"},
        OptionsFailure{"program_gone", ESRCH,
                       "threw: /bin/true could not be traced: PTRACE_SETOPTIONS: No such process"}),
    [](const ::testing::TestParamInfo<OptionsFailure>& info) { return std::string(info.param.name); });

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

// The one case a test passes over: the program's request to be traced is
// refused.  Run in a process of its own, which the filter then binds.
TEST(TracedProgram, RefusalToTraceIsToldApart) {
    const TempDir capture("traced_refused");
    enum { kRefused, kNoFilter, kNotRefused, kThrew };
    ChildProcess probe([&] {
        if (!failTracing(EPERM)) return static_cast<int>(kNoFilter);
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

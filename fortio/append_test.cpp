// Units opened for appending by several processes at once: every write
// statement lands whole at the end of the file, nothing is cut or
// overwritten, and an output that would hold the open for ever is refused.

#include "fortio/fortio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <map>
#include <string>
#include <vector>

#include "lib/test_support/child_process.h"
#include "lib/test_support/files.h"
#include "lib/test_support/lock_failure.h"
#include "lib/test_support/work_dir.h"

namespace {

constexpr int kUnit = 77;

// Makes NAME an empty file whose lock another open of it holds, as a process
// stopped while it appends would; the descriptor of that open (the test
// closes it to let the lock go), -1 when it cannot be made.
int heldFile(const std::string& name) {
    std::ofstream(name) << "";
    const int other = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (other >= 0 && flock(other, LOCK_EX) != 0) {
        close(other);
        return -1;
    }
    return other;
}

TEST(FortioAppending, WritesAfterWhatTheFileHoldsAndCreatesAMissingFile) {
    TempDir dir;
    const std::string name = dir.file("s.txt");
    {
        std::ofstream(name) << "earlier run\n";
    }
    fortio::Units u;
    u.openAppending(kUnit, name);
    u.print(kUnit, "(A)", " one");
    u.printList(kUnit, "two", 2);
    u.close(kUnit);
    EXPECT_EQ(readFile(name), "earlier run\n one\n two 2\n");

    const std::string fresh = dir.file("new.txt");
    u.openAppending(kUnit, fresh);
    u.writeText(kUnit, "a\nb\n");
    u.close(kUnit);
    EXPECT_EQ(readFile(fresh), "a\nb\n");
}

// Runs that overlap in time: the records of each run stand together in the
// file, in the order in which the runs end, so that a run's last record is
// never parted from its first.
TEST(FortioAppending, RecordsOfOneRunStandTogether) {
    TempDir dir;
    const std::string name = dir.file("s.txt");
    fortio::Units first, second;
    first.openAppending(kUnit, name);
    second.openAppending(kUnit, name);
    first.print(kUnit, "(A)", " Batch: a");
    second.print(kUnit, "(A)", " Batch: b");
    first.print(kUnit, "(A)", " result a");
    second.print(kUnit, "(A)", " result b");
    EXPECT_EQ(readFile(name), "");  // nothing before the end of a run
    second.close(kUnit);
    first.close(kUnit);
    EXPECT_EQ(readFile(name), " Batch: b\n result b\n Batch: a\n result a\n");
}

// Processes that append at once: each statement of two records stays whole
// and in one piece, and no record is lost.
TEST(FortioAppending, StatementsOfProcessesAppendingAtOnceStayWhole) {
    TempDir dir;
    const std::string name = dir.file("summary.txt");
    constexpr int kProcesses = 4;
    constexpr int kStatements = 300;
    const std::string pad(200, '.');
    std::vector<ChildProcess> writers;
    for (int p = 0; p < kProcesses; ++p) {
        writers.emplace_back([&] {
            int status = 0;
            try {
                fortio::Units u;
                u.openAppending(kUnit, name);
                for (int k = 0; k < kStatements; ++k)
                    u.print(kUnit, "(A,I1,A,I3,A/A,I1,A,I3)", " p", p, " first ", k, pad, " p", p,
                            " second", k);
                u.close(kUnit);
            } catch (...) {
                status = 1;
            }
            return status;
        });
    }
    for (ChildProcess& writer : writers) {
        const int wstatus = writer.wait();
        EXPECT_TRUE(wstatus != -1 && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    }
    const std::vector<std::string> l = textLines(readFile(name));
    ASSERT_EQ(l.size(), static_cast<std::size_t>(2 * kProcesses * kStatements));
    std::map<int, int> next;  // the next statement of each process
    for (std::size_t k = 0; k < l.size(); k += 2) {
        ASSERT_EQ(l[k].size(), 3u + 7 + 3 + pad.size()) << k;
        const int p = l[k][2] - '0';
        const std::string number = l[k].substr(10, 3);
        EXPECT_EQ(l[k], " p" + std::to_string(p) + " first " + number + pad) << k;
        EXPECT_EQ(l[k + 1], " p" + std::to_string(p) + " second" + number) << k;
        EXPECT_EQ(std::stoi(number), next[p]++) << k;
    }
    for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(next[p], kStatements);
}

// A FIFO without a reader would hold a plain write-only open for ever; a
// directory cannot take records.  Both are refused with the system's text.
TEST(FortioAppending, OutputsThatCannotTakeRecordsAreRefused) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fortio::Units u;
    const auto error = [&](const std::string& name) {
        try {
            u.openAppending(kUnit, name);
        } catch (const fortio::Error& e) {
            return std::string(e.what());
        }
        return std::string("(opened)");
    };
    EXPECT_EQ(error(fifo), "cannot open file '" + fifo + "' (unit 77): No such device or address");
    EXPECT_EQ(error(dir.path()), "cannot open file '" + dir.path() + "' (unit 77): Is a directory");
    EXPECT_FALSE(u.isOpen(kUnit));
}

// A FLUSH sends what the unit holds so far as one piece, which then stands
// whole in the file whatever becomes of the process; the next flush or the
// close sends what came after, never again what went.
TEST(FortioAppending, FlushSendsTheRecordsSoFarInOnePiece) {
    TempDir dir;
    const std::string name = dir.file("s.txt");
    fortio::Units first, second;
    first.openAppending(kUnit, name);
    second.openAppending(kUnit, name);
    first.print(kUnit, "(A)", " header a");
    first.print(kUnit, "(A)", " model 1 a");
    second.print(kUnit, "(A)", " header b");
    first.flush(kUnit);
    EXPECT_EQ(readFile(name), " header a\n model 1 a\n");
    second.print(kUnit, "(A)", " model 1 b");
    second.flush(kUnit);
    first.print(kUnit, "(A)", " model 2 a");
    first.flush(kUnit);
    first.flush(kUnit);
    first.close(kUnit);
    second.close(kUnit);
    EXPECT_EQ(readFile(name),
              " header a\n model 1 a\n header b\n model 1 b\n model 2 a\n");
}

// Records that the file cannot take whole (a full device, here a file-size
// limit that lets only part of them go) leave no cut record behind: what
// went is taken back, the flush says why, and later records go whole.  So
// also when another process holds the file's lock too long and the records
// go without it.
class FortioAppendCut : public ::testing::TestWithParam<bool> {};

TEST_P(FortioAppendCut, RecordsThatDoNotGoWholeAreTakenBack) {
    const bool lockHeld = GetParam();
    TempDir dir;
    const std::string name = dir.file("s.txt");
    std::ofstream(name) << "";
    const int other = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    if (lockHeld) {
        ASSERT_EQ(flock(other, LOCK_EX), 0);
    }
    fortio::Units u;
    u.openAppending(kUnit, name);
    u.print(kUnit, "(A)", " first");
    u.flush(kUnit);
    EXPECT_EQ(u.appendedWithoutLock(kUnit), lockHeld ? EWOULDBLOCK : 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    const rlimit tight{12, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    u.print(kUnit, "(A)", " second, too long");
    bool failed = false;
    try {
        u.flush(kUnit);
    } catch (const fortio::Error& e) {
        failed = true;
        u.reported(e);   // told, as the program tells it: the close does not tell it again
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    EXPECT_EQ(readFile(name), " first\n");
    u.print(kUnit, "(A)", " third");
    u.close(kUnit);
    close(other);
    EXPECT_EQ(readFile(name), " first\n third\n");
}

INSTANTIATE_TEST_SUITE_P(Lock, FortioAppendCut, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "HeldByAnother" : "Free";
                         });

// A lock of the file held by another process (stopped while it appends)
// holds the unit a few seconds at most; its records then go without it,
// and the unit says so once.
TEST(FortioAppending, ALockHeldTooLongIsNotWaitedForWithoutEnd) {
    TempDir dir;
    const std::string name = dir.file("s.txt");
    const int other = heldFile(name);
    ASSERT_GE(other, 0);
    fortio::Units u;
    u.openAppending(kUnit, name);
    u.print(kUnit, "(A)", " one");
    u.flush(kUnit);
    EXPECT_EQ(u.appendedWithoutLock(kUnit), EWOULDBLOCK);
    EXPECT_EQ(u.appendedWithoutLock(kUnit), 0);
    u.print(kUnit, "(A)", " two");
    u.close(kUnit);
    close(other);
    EXPECT_EQ(readFile(name), " one\n two\n");
}

// A unit that has to wait for the lock of its file first lets the screen
// go: a user who sends standard output to a file (fully buffered) sees the
// line that tells why the run pauses while it pauses.  Seen, the lock is
// let go, and the records go with it.  So at a flush and at the close.
class FortioAppendWait : public ::testing::TestWithParam<bool> {};

TEST_P(FortioAppendWait, TheScreenIsFlushedBeforeTheLockIsWaitedFor) {
    const bool atClose = GetParam();
    TempDir dir;
    const std::string name = dir.file("s.txt");
    const std::string screen = dir.file("screen.txt");
    const int other = heldFile(name);
    ASSERT_GE(other, 0);
    ChildProcess run([&] {
        close(other);   // the lock stays the test's alone
        if (std::freopen(screen.c_str(), "w", stdout) == nullptr) return 2;
        fortio::Units u;
        u.openAppending(kUnit, name);
        u.print(6, "(A)", " waiting for the summary");
        u.print(kUnit, "(A)", " one");
        if (atClose) {
            u.close(kUnit);
            return 0;
        }
        u.flush(kUnit);
        return u.appendedWithoutLock(kUnit) == 0 ? 0 : 3;
    });
    // The line is there while the records still wait (the file is read
    // first: a line that came only after the records is never taken).
    bool early = false;
    waitUntil([&] {
        const bool waiting = readFile(name).empty();
        early = waiting && readFile(screen).find(" waiting for the summary\n") != std::string::npos;
        return early || run.ended();
    });
    close(other);
    const int status = run.wait(60);
    EXPECT_TRUE(early) << "the line was not seen while the unit waited for the lock";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the records went without the lock";
    EXPECT_EQ(readFile(name), " one\n");
}

INSTANTIATE_TEST_SUITE_P(Lock, FortioAppendWait, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "AtTheClose" : "AtAFlush";
                         });

// The screen flushed before the wait may be a pipe whose reader has gone:
// the flush fails (the program tells it at its end), and SIGPIPE does not
// end the process before the records it waits to append have gone.
TEST(FortioAppending, AScreenWithoutReaderLosesNoRecords) {
    TempDir dir;
    const std::string name = dir.file("s.txt");
    const int other = heldFile(name);
    ASSERT_GE(other, 0);
    int screen[2];
    ASSERT_EQ(pipe(screen), 0);
    close(screen[0]);
    ChildProcess run([&] {
        close(other);
        if (signal(SIGPIPE, SIG_DFL) == SIG_ERR || dup2(screen[1], 1) != 1) return 2;
        close(screen[1]);
        fortio::Units u;
        u.openAppending(kUnit, name);
        u.print(6, "(A)", " waiting for the summary");
        u.print(kUnit, "(A)", " one");
        u.flush(kUnit);
        return std::ferror(stdout) != 0 ? 0 : 3;
    });
    close(screen[1]);
    // The lock is held throughout: the records go without it at the end of
    // the wait.
    const int status = run.wait(60);
    close(other);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed flush was not kept for the end";
    EXPECT_EQ(readFile(name), " one\n");
}

// Elsewhere a screen whose reader has gone ends the process by SIGPIPE at
// its default action: at a step's flush of new files, after they have taken
// their records; at the open that would cut an earlier file, before it is
// cut.
struct DeadScreenCase {
    const char* label;
    bool replace;   // the open of an earlier file in place of a step's flush
};

void PrintTo(const DeadScreenCase& c, std::ostream* os) { *os << c.label; }

class FortioDeadScreen : public ::testing::TestWithParam<DeadScreenCase> {};

TEST_P(FortioDeadScreen, EndsTheProcessWithTheFilesWhole) {
    TempDir dir;
    const std::string name = dir.file("out.txt");
    if (GetParam().replace) writeFile(name, "earlier\n");
    int screen[2];
    ASSERT_EQ(pipe(screen), 0);
    close(screen[0]);
    ChildProcess run([&] {
        if (signal(SIGPIPE, SIG_DFL) == SIG_ERR || dup2(screen[1], 1) != 1) return 2;
        close(screen[1]);
        fortio::Units u;
        if (GetParam().replace) {
            u.print(6, "(A)", " the case");
            u.open(kUnit, name, fortio::Status::Replace);
        } else {
            u.open(kUnit, name, fortio::Status::Replace);
            u.print(kUnit, "(A)", " one");
            u.print(6, "(A)", " a step");
            u.flushWritten();
        }
        return 0;
    });
    close(screen[1]);
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(readFile(name), GetParam().replace ? "earlier\n" : " one\n");
}

INSTANTIATE_TEST_SUITE_P(Screen, FortioDeadScreen,
                         ::testing::Values(DeadScreenCase{"AtAStepsFlush", false},
                                           DeadScreenCase{"BeforeAnEarlierFileIsCut", true}),
                         [](const ::testing::TestParamInfo<DeadScreenCase>& i) {
                             return std::string(i.param.label);
                         });

// A screen whose reader leaves after the run has cut an earlier file no
// longer ends the run: its writes fail (told at the program's end) and the
// file gets all its records.  Before any earlier file is cut (a new output
// only), the run still ends by SIGPIPE.
struct ReaderLeavesCase {
    const char* label;
    bool earlier;   // the output replaces a file that holds something
};

void PrintTo(const ReaderLeavesCase& c, std::ostream* os) { *os << c.label; }

class FortioReaderLeaves : public ::testing::TestWithParam<ReaderLeavesCase> {};

TEST_P(FortioReaderLeaves, AfterAnEarlierFileIsCutTheRunGoesOn) {
    TempDir dir;
    const std::string name = dir.file("out.txt");
    if (GetParam().earlier) writeFile(name, "earlier\n");
    ChildProcess run([&] {
        int screen[2];
        if (pipe(screen) != 0 || signal(SIGPIPE, SIG_DFL) == SIG_ERR || dup2(screen[1], 1) != 1) return 2;
        close(screen[1]);
        fortio::Units u;
        u.print(6, "(A)", " the case");
        u.open(kUnit, name, fortio::Status::Replace);
        close(screen[0]);   // the reader leaves
        for (int k = 0; k < 2000; ++k) {
            u.print(6, "(A)", " a line of the screen");
            u.print(kUnit, "(I5)", k);
        }
        u.flushWritten();
        u.close(kUnit);
        return std::ferror(stdout) != 0 ? 0 : 3;
    });
    const int status = run.wait(60);
    ASSERT_NE(status, -1);
    if (!GetParam().earlier) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGPIPE);
        return;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed screen was not kept for the end";
    std::string expected;
    for (int k = 0; k < 2000; ++k) {
        const std::string n = std::to_string(k);
        expected += std::string(5 - n.size(), ' ') + n + "\n";
    }
    EXPECT_EQ(readFile(name), expected);
}

INSTANTIATE_TEST_SUITE_P(Screen, FortioReaderLeaves,
                         ::testing::Values(ReaderLeavesCase{"AfterAnEarlierFileIsCut", true},
                                           ReaderLeavesCase{"WithOnlyNewFiles", false}),
                         [](const ::testing::TestParamInfo<ReaderLeavesCase>& i) {
                             return std::string(i.param.label);
                         });

// A screen on a full device fails its writes: the lines are dropped, the
// stream keeps its error for the program's end, and the run is not stopped.
TEST(FortioScreen, AFullDeviceDropsTheScreenWithoutStoppingTheRun) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string name = dir.file("out.txt");
    ChildProcess run([&] {
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0 || dup2(full, 1) != 1) return 2;
        fortio::Units u;
        u.open(kUnit, name, fortio::Status::Replace);
        for (int k = 0; k < 2000; ++k) {
            u.print(6, "(A)", " a line of the screen");
        }
        u.print(kUnit, "(A)", " done");
        u.close(kUnit);
        return std::ferror(stdout) != 0 ? 0 : 3;
    });
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "125: a screen write threw; 3: the failure was not kept";
    EXPECT_EQ(readFile(name), " done\n");
}

// A file system without locks: the records go without the lock, and the
// unit gives the lock's own error as the reason (not a lock held too long),
// once.
TEST(FortioAppending, ALockThatFailsIsToldWithItsOwnReason) {
    if (!locksCanBeMadeToFail()) GTEST_SKIP() << "locks cannot be made to fail here";
    TempDir dir;
    const std::string name = dir.file("s.txt");
    ChildProcess run([&] {
        if (!failLocks()) return 2;
        fortio::Units u;
        u.openAppending(kUnit, name);
        u.print(kUnit, "(A)", " one");
        u.flush(kUnit);
        if (u.appendedWithoutLock(kUnit) != ENOLCK) return 3;
        if (u.appendedWithoutLock(kUnit) != 0) return 4;
        u.print(kUnit, "(A)", " two");
        u.flush(kUnit);
        if (u.appendedWithoutLock(kUnit) != 0) return 5;
        u.close(kUnit);
        return 0;
    });
    const int status = run.wait(60);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(name), " one\n two\n");
}

// An existing file is appended to through a link (the user's choice); a
// missing one is made at the name itself, never through a link, not even
// one that another process makes at the same time.
TEST(FortioAppending, NoFileIsMadeThroughALink) {
    TempDir dir;
    TempDir elsewhere;
    const std::string name = dir.file("s.txt");
    const std::string target = elsewhere.file("t.txt");
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    fortio::Units u;
    try {
        u.openAppending(kUnit, name);
        ADD_FAILURE() << "opened through a dangling link";
    } catch (const fortio::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot open file '" + name +
                      "' (unit 77): it is a symbolic link that leads to no file, and no file is "
                      "made through a link");
    }
    EXPECT_FALSE(u.isOpen(kUnit));
    EXPECT_FALSE(pathExists(target));

    std::ofstream(target) << "mine\n";
    u.openAppending(kUnit, name);
    u.print(kUnit, "(A)", " added");
    u.close(kUnit);
    EXPECT_EQ(readFile(target), "mine\n added\n");
}

}  // namespace

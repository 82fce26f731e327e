#include "libplon/shell_runner.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support/files.h"
#include "test_support/printed.h"
#include "test_support/work_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libtresk/channels.h"

namespace fs = std::filesystem;

namespace {

class ShellRunner : public ::testing::Test {
protected:
    WorkDir dir_{"shell"};
};

struct StatusCase {
    std::string command;
    int status;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << "[" << c.command << "]"; }

class ShellStatus : public ShellRunner, public ::testing::WithParamInterface<StatusCase> {};

// A command that ran and failed returns its exit status: the shell gives
// no system error number for it, and 0 would report it as success.
TEST_P(ShellStatus, ExitStatusOfTheCommand) {
    int status = -99;
    EXPECT_EQ(printed([&] { status = S_SYSTEM(GetParam().command); }), "");
    EXPECT_EQ(status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellStatus,
    ::testing::Values(StatusCase{"true", 0},
                      StatusCase{"true        ", 0},
                      StatusCase{"", 0},
                      StatusCase{"false", 1},
                      StatusCase{"exit 3", 3},
                      StatusCase{"ls no-such-file.pdb 2>/dev/null", 2},
                      StatusCase{"no-such-program-here 2>/dev/null", 127},
                      StatusCase{"kill -KILL $$", 128 + 9}));

// The limit is on the command without its trailing blanks.
TEST_F(ShellRunner, CommandOfExactly1024CharactersRuns) {
    const std::string head = "printf %s ";
    const std::string tail = " > out.txt";
    const std::string word(1024 - head.size() - tail.size(), 'x');
    const std::string command = head + word + tail;
    ASSERT_EQ(command.size(), 1024u);
    EXPECT_EQ(printed([&] { EXPECT_EQ(S_SYSTEM(command + std::string(500, ' ')), 0); }), "");
    EXPECT_EQ(readFile("out.txt"), word);
}

TEST_F(ShellRunner, CommandOf1025CharactersIsRefused) {
    const std::string head = "printf %s ";
    const std::string tail = " > out.txt";
    const std::string command = head + std::string(1025 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(command.size(), 1025u);
    int status = 0;
    EXPECT_EQ(printed([&] { status = S_SYSTEM(command); }),
              " S_SYSTEM -E- Command line is longer than 1024 characters!\n");
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(fs::exists("out.txt"));
}

// Output written before the command comes before the command's own, on
// standard output and in every open file.
TEST_F(ShellRunner, OutputIsFlushedBeforeTheCommand) {
    CHANNELS().open(40, "log.txt", fortio::Status::Replace);
    CHANNELS().printList(40, "written first");
    std::string out = printed([] {
        std::fputs("before\n", stdout);
        EXPECT_EQ(S_SYSTEM("echo child; cat log.txt > copy.txt"), 0);
        std::fputs("after\n", stdout);
    });
    CHANNELS().close(40);
    EXPECT_EQ(out, "before\nchild\nafter\n");
    EXPECT_EQ(readFile("copy.txt"), " written first\n");
}

// ------------------------------------------------------------------ S_RUNQQ

TEST_F(ShellRunner, RunqqLimitCountsProgramAndArguments) {
    // A program name of 10 characters and arguments of 1013: with the blank
    // between them the command has 1024 characters and runs; one more
    // argument character and it is refused.
    fs::create_symlink("/bin/true", "true_prg");
    const std::string program = "./true_prg";
    ASSERT_EQ(program.size(), 10u);
    EXPECT_EQ(printed([&] { EXPECT_EQ(S_RUNQQ(program, std::string(1013, 'x') + "   "), 0); }),
              "");
    int status = 0;
    EXPECT_EQ(printed([&] { status = S_RUNQQ(program, std::string(1014, 'x')); }),
              " S_RUNQQ --E- Command line is longer than 1024 characters!\n");
    EXPECT_EQ(status, -1);
}

TEST_F(ShellRunner, RunqqPassesWordsLiterally) {
    // Each blank-separated word is one argument; no shell reads them.
    std::string out =
        printed([] { EXPECT_EQ(S_RUNQQ("printf", "%s| $HOME `touch${IFS}pwned` a;b *"), 0); });
    EXPECT_EQ(out, "$HOME|`touch${IFS}pwned`|a;b|*|");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ShellRunner, RunqqFailures) {
    int status = 0;
    EXPECT_EQ(printed([&] { status = S_RUNQQ("false", ""); }), "");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed([&] { status = S_RUNQQ("./no-such-program", "a b"); }),
              " No such file or directory\n");
    EXPECT_EQ(status, ENOENT);
}

}  // namespace

#include "libplon/pause.h"

#include <gtest/gtest.h>

#include "test_support/printed.h"
#include "test_support/standard_input.h"

#include <cstdio>
#include <string>

#include "libtresk/stop.h"

namespace {

const char kResume[] = " To resume execution, type go.  Other input will terminate the job.\n";

// Runs PAUSE with standard input (channel 5) reading INPUT.  Returns what
// it printed; STATUS is -1 when it returned, else the stop's exit status.
class Pause : public ::testing::Test {
protected:
    template <class F>
    std::string run(const std::string& input, F pause, int& status) {
        stdin_.feed(input);
        status = -1;
        return printed([&] {
            try {
                pause();
            } catch (const Stop& s) {
                status = s.status;
            }
        });
    }

    StandardInput stdin_;
};

struct AnswerCase {
    std::string input;
    int status;   // -1: the program goes on
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << "[";
    for (char ch : c.input) *os << (ch == '\n' ? '|' : ch);
    *os << "]";
}

class PauseAnswer : public Pause, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PauseAnswer, GoesOnOrStops) {
    int status = 0;
    const std::string out = run(GetParam().input, [] { PAUSE("bad xa input in splint"); }, status);
    EXPECT_EQ(out, std::string(" PAUSE bad xa input in splint\n") + kResume);
    EXPECT_EQ(status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PauseAnswer,
    ::testing::Values(AnswerCase{"go\n", -1},
                      AnswerCase{"gone\n", -1},          // only two characters count
                      AnswerCase{"  go  \n", -1},
                      AnswerCase{"\n   \ngo\n", -1},     // empty lines are passed over
                      AnswerCase{"'go'\n", -1},
                      AnswerCase{"go,stop\n", -1},
                      AnswerCase{"go", -1},              // no line end
                      AnswerCase{"'  '\n", -1},          // blanks
                      AnswerCase{", x\n", -1},           // an empty item leaves blanks
                      AnswerCase{"/\n", -1},
                      AnswerCase{"GO\n", 1},
                      AnswerCase{"Go\n", 1},
                      AnswerCase{"no\n", 1},
                      AnswerCase{"stop\n", 1},
                      AnswerCase{"g\n", 1},
                      AnswerCase{"\n\nx go\n", 1}));

TEST_F(Pause, WithoutMessage) {
    int status = 0;
    const std::string out = run("go\n", [] { PAUSE(); }, status);
    EXPECT_EQ(out, std::string(" PAUSE\n") + kResume);
    EXPECT_EQ(status, -1);
}

TEST_F(Pause, MessageWithoutTrailingBlanks) {
    int status = 0;
    const std::string out = run("go\n", [] { PAUSE("two equal abscissae      "); }, status);
    EXPECT_EQ(out, std::string(" PAUSE two equal abscissae\n") + kResume);
}

// The end of standard input is an input failure (exit status 2 in main),
// also after blank lines; it does not pass for an answer.
TEST_F(Pause, EndOfInputIsAnInputFailure) {
    int status = 0;
    EXPECT_THROW(run("", [] { PAUSE("x"); }, status), fortio::EndOfFile);
    CHANNELS().close(5);
    EXPECT_THROW(run("\n   \n", [] { PAUSE("x"); }, status), fortio::EndOfFile);
}

}  // namespace

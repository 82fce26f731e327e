#include "libtresk/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace std::string_literals;

namespace {

std::string linesOf(const std::string& msg) {
    ::testing::internal::CaptureStdout();
    I05MES(msg);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

struct MessageCase {
    std::string msg;
    std::string line;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    std::string head;
    for (const char ch : c.msg.substr(0, 12)) head += (ch >= 32 && ch < 127) ? ch : '~';
    *os << c.msg.size() << " characters [" << head << "]";
}

class I05mes : public ::testing::TestWithParam<MessageCase> {};

TEST_P(I05mes, OneBlankThenTheTrimmedText) {
    EXPECT_EQ(linesOf(GetParam().msg), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, I05mes,
    ::testing::Values(
        MessageCase{"X02RMDC --E- Wrong action code." + std::string(49, ' '),
                    " X02RMDC --E- Wrong action code.\n"},
        MessageCase{std::string(80, ' '), "\n"},
        MessageCase{"", "\n"},
        MessageCase{"abc\t\0\r"s, " abc\n"},
        MessageCase{"a\tb", " a\tb\n"},
        MessageCase{" lead", "  lead\n"},
        // a text of 300 characters: its first 255 after the blank
        MessageCase{std::string(250, 'x') + "abcdefghij" + std::string(40, 'y'),
                    " " + std::string(250, 'x') + "abcde\n"},
        // the cut happens before the trailing blanks are dropped
        MessageCase{std::string(254, 'x') + "  z", " " + std::string(254, 'x') + "\n"}));

TEST(I05mes, InterleavesWithOtherStdioOutput) {
    ::testing::internal::CaptureStdout();
    std::fputs("before\n", stdout);
    I05MES("middle");
    std::fputs("after\n", stdout);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "before\n middle\nafter\n");
}

}  // namespace

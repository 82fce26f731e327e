#include "libtresk/shown_names.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

struct ShownCase {
    const char* what;   // the row's name
    std::string name;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.what; }

class ShownName : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownName, EscapesWhatATerminalWouldActOn) {
    EXPECT_EQ(shownName(GetParam().name), GetParam().shown);
}

const ShownCase kShownCases[] = {
    // C1 control characters in UTF-8: each of their bytes.
    {"csi", "a\xc2\x9b" "31mb", "a\\xc2\\x9b31mb"},
    {"osc", "\xc2\x9d" "0;t\xc2\x9c", "\\xc2\\x9d0;t\\xc2\\x9c"},
    {"first_C1", "\xc2\x80", "\\xc2\\x80"},
    {"last_C1_then_the_first_character_after_it_kept", "\xc2\x9f\xc2\xa0",
     "\\xc2\\x9f\xc2\xa0"},
    // Raw bytes 0x80 to 0x9F, which begin no character.
    {"raw_csi", "x\x9b" "2J", "x\\x9b2J"},
    {"raw_bytes_80_and_9f", "\x80\x9f", "\\x80\\x9f"},
    // Bytes that are no well-formed UTF-8.
    {"lone_continuation", "a\xbf", "a\\xbf"},
    {"lead_without_continuation", "\xc3z", "\\xc3z"},
    {"truncated_three_bytes", "\xe2\x82", "\\xe2\\x82"},
    {"truncated_four_bytes_then_text", "\xf0\x9f\x98-", "\\xf0\\x9f\\x98-"},
    {"overlong_two_bytes", "\xc0\xaf", "\\xc0\\xaf"},
    {"overlong_C1_two_bytes", "\xc1\x9b", "\\xc1\\x9b"},
    {"overlong_three_bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"overlong_four_bytes", "\xf0\x82\x82\xac", "\\xf0\\x82\\x82\\xac"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"last_surrogate", "\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
    {"above_U_10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"lead_f5", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
    {"byte_ff", "\xff", "\\xff"},
    // Printable characters are kept beside the bytes that are escaped,
    // up to the edges of what is well formed.
    {"two_bytes", "caf\xc3\xa9\x9b.pdb", "caf\xc3\xa9\\x9b.pdb"},
    {"three_bytes", "\xe2\x82\xac\xe2\x82", "\xe2\x82\xac\\xe2\\x82"},
    {"last_before_surrogates", "\xed\x9f\xbf\xed\xa0\x80", "\xed\x9f\xbf\\xed\\xa0\\x80"},
    {"four_bytes", "\xf0\x9f\x98\x80\xc2\x9b", "\xf0\x9f\x98\x80\\xc2\\x9b"},
    {"last_code_point", "\xf4\x8f\xbf\xbf\xf4\x90\x80\x80",
     "\xf4\x8f\xbf\xbf\\xf4\\x90\\x80\\x80"},
};

INSTANTIATE_TEST_SUITE_P(Bytes, ShownName, ::testing::ValuesIn(kShownCases),
                         [](const ::testing::TestParamInfo<ShownCase>& i) { return std::string(i.param.what); });

}  // namespace

/*
 * Tests the fixed-length text routines case by case, mostly as value-parameterised suites. Each
 * suite has a case struct, a PrintTo that gives gtest a readable label, a fixture class and one
 * table instantiation. Texts holding NUL, tabs and other control blanks are built with the s
 * suffix and displayed through show, so failure messages show every character. Routines that
 * change S get a copy of the case text and are checked on the whole result, blank tail included,
 * and on N.
 */
#include "libtresk/string_utilities.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Printable form of a text for test names and failure messages.
std::string show(const std::string& s) {
    // Writes the six control blanks by their escapes and any other byte outside printable ASCII as
    // \x and two hex digits. It quotes the whole so leading and trailing blanks are visible.
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '\0': out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
                static const char hex[] = "0123456789abcdef";
                const unsigned char u = static_cast<unsigned char>(c);
                out += "\\x";
                // The high nibble of the unsigned byte, then the low one.
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    return "\"" + out + "\"";
}

// ------------------------------------------------------------ blank set

TEST(BlankSet, ExactlyNulTabLfVtFfCrAndSpace) {
    // All 256 byte values, including those that are negative as char, so ISBLANK's conversion to
    // unsigned char is exercised.
    for (int c = 0; c < 256; ++c) {
        const bool blank = c == 0 || (c >= 9 && c <= 13) || c == 32;
        EXPECT_EQ(ISBLANK(static_cast<char>(c)), blank ? 1 : 0) << "character " << c;
    }
}

struct TrimCase {
    std::string s;
    int len;
};

// Without this overload gtest would print the case as raw bytes.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << show(c.s); }

class TrimLen : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimLen, IgnoresTrailingBlanksOfTheWholeSet) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(TRIMLEN(c.s), c.len) << show(c.s);
    EXPECT_EQ(LENSTR(c.s), c.len) << show(c.s);
}

// The s suffix keeps an embedded NUL in the string; built from a plain literal, the std::string
// would stop at it. "\ta" and "\0a" show that leading blanks count toward the length.
INSTANTIATE_TEST_SUITE_P(
    Table, TrimLen,
    ::testing::Values(TrimCase{"abc\t", 3}, TrimCase{"abc\0"s, 3}, TrimCase{"abc\r", 3},
                      TrimCase{"abc \n\v\f", 3}, TrimCase{"     ", 0},
                      TrimCase{"\0\t \r"s, 0}, TrimCase{"", 0}, TrimCase{"a b  ", 3},
                      TrimCase{"\ta", 2}, TrimCase{"\0a"s, 2}, TrimCase{"abc", 3}));

TEST(Blkfill, WritesSpacesOverTheDeclaredLength) {
    // Five characters including a NUL; BLKFILL keeps the size and overwrites every one.
    std::string s = "a\tb\0c"s;
    BLKFILL(s);
    EXPECT_EQ(s, "     ");
}

// ---------------------------------------------------------- bounds, tests

struct BoundCase {
    std::string s;
    int first, last;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << show(c.s); }

class Strbnd : public ::testing::TestWithParam<BoundCase> {};

TEST_P(Strbnd, FirstAndLastNonBlank) {
    const BoundCase& c = GetParam();
    // -7 makes an output that was never written visible.
    int first = -7, last = -7;
    STRBND(c.s, first, last);
    EXPECT_EQ(first, c.first) << show(c.s);
    EXPECT_EQ(last, c.last) << show(c.s);
}

// "\t a\0" has its only non-blank character at position 3, so FIRST = LAST = 3.
INSTANTIATE_TEST_SUITE_P(
    Table, Strbnd,
    ::testing::Values(BoundCase{" ", 0, 0}, BoundCase{"  ab ", 3, 4}, BoundCase{"", 0, 0},
                      BoundCase{"abc", 1, 3}, BoundCase{"\t a\0"s, 3, 3},
                      BoundCase{"\r\n", 0, 0}));

struct PairCase {
    std::string a, b;
    int mode;
    int expected;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << show(c.a) << " " << show(c.b) << " CASE=" << c.mode;
}

class Streq : public ::testing::TestWithParam<PairCase> {};

TEST_P(Streq, ComparesTrimmedTexts) {
    const PairCase& c = GetParam();
    EXPECT_EQ(STREQ(c.a, c.b, c.mode), c.expected) << show(c.a) << " " << show(c.b);
}

// Trailing blanks of either text are dropped and leading ones are not. "a[c" against "A{C" with
// CASE 1 gives 0, since only letters are folded.
INSTANTIATE_TEST_SUITE_P(
    Table, Streq,
    ::testing::Values(PairCase{"abc", "ABC  ", 1, 1}, PairCase{"abc", "ABC  ", 0, 0},
                      PairCase{"abc", "ABC", -1, 1}, PairCase{"abc", "ABC", 2, 1},
                      PairCase{"  ", "", 0, 1}, PairCase{"\t", "    ", 0, 1},
                      PairCase{"abc", "abcd", 1, 0}, PairCase{"abc\t", "abc", 0, 1},
                      PairCase{" abc", "abc", 0, 0}, PairCase{"a-c", "A-C", 1, 1},
                      PairCase{"a[c", "A{C", 1, 0}));

class Startsw : public ::testing::TestWithParam<PairCase> {};

TEST_P(Startsw, PrefixWithoutTrailingBlanks) {
    const PairCase& c = GetParam();
    EXPECT_EQ(STARTSW(c.a, c.b, c.mode), c.expected) << show(c.a) << " " << show(c.b);
}

// A blank PREFIX matches only a blank S. "ab c" is a prefix of "ab cd" because its inner blank is
// compared like any other character.
INSTANTIATE_TEST_SUITE_P(
    Table, Startsw,
    ::testing::Values(PairCase{"", "", 0, 1}, PairCase{"  ", "   ", 0, 1},
                      PairCase{"abc", " ", 0, 0}, PairCase{"abcdef", "ABC", 1, 1},
                      PairCase{"abcdef", "ABC", 0, 0}, PairCase{"ab", "abc", 0, 0},
                      PairCase{"abc", "abc   ", 0, 1}, PairCase{"/help", "/h", 0, 1},
                      PairCase{"ab cd", "ab c", 0, 1}, PairCase{" abc", "abc", 0, 0}));

// ------------------------------------------------------------- set tests

class Chinset : public ::testing::TestWithParam<PairCase> {};

TEST_P(Chinset, FirstCharacterAgainstTheSet) {
    const PairCase& c = GetParam();
    EXPECT_EQ(CHINSET(c.a, c.b, c.mode), c.expected) << show(c.a) << " " << show(c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Chinset,
    ::testing::Values(PairCase{"", "abc", 0, 0}, PairCase{"a", "   ", 0, 0},
                      PairCase{"a", "xa", 0, 1}, PairCase{"xyz", "x", 0, 1},
                      PairCase{"yx", "x", 0, 0},
                      // a blank inside the set is a member, a trailing one is not
                      PairCase{" ", "a b", 0, 1}, PairCase{" ", "ab  ", 0, 0},
                      PairCase{"A", "abc", 1, 1}, PairCase{"A", "abc", 0, 0}));

class Anyinset : public ::testing::TestWithParam<PairCase> {};

TEST_P(Anyinset, AnyCharacterUpToTheLastNonBlank) {
    const PairCase& c = GetParam();
    EXPECT_EQ(ANYINSET(c.a, c.b, c.mode), c.expected) << show(c.a) << " " << show(c.b);
}

// With SET " x", the inner blank of "a b" is a member. The trailing blanks of "ab  " lie past its
// trimmed length and are never tested.
INSTANTIATE_TEST_SUITE_P(
    Table, Anyinset,
    ::testing::Values(PairCase{"", "a", 0, 0}, PairCase{"abc", "   ", 0, 0},
                      PairCase{"a b", " x", 0, 1}, PairCase{"ab  ", " x", 0, 0},
                      PairCase{"hello", "xyzO", 1, 1}, PairCase{"hello", "xyzO", 0, 0},
                      PairCase{"abc", "c", 0, 1}));

class Firstin : public ::testing::TestWithParam<PairCase> {};

TEST_P(Firstin, FirstNonBlankExactCase) {
    const PairCase& c = GetParam();
    EXPECT_EQ(FIRSTIN(c.a, c.b), c.expected) << show(c.a) << " " << show(c.b);
}

// Only the first non-blank character counts, and in " b a" that is 'b'.
INSTANTIATE_TEST_SUITE_P(Table, Firstin,
                         ::testing::Values(PairCase{"  abc", "a", 0, 1},
                                           PairCase{"  abc", "A", 0, 0},
                                           PairCase{"   ", "a", 0, 0},
                                           PairCase{" b a", "a", 0, 0},
                                           PairCase{"\t/x", "/\\", 0, 1}));

struct ScanCase {
    std::string set, s;
    int i1, i2, mode;
    int expected;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << show(c.set) << " " << show(c.s) << " " << c.i1 << "," << c.i2 << " CASE=" << c.mode;
}

class Scanset : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanset, FirstHitInTheRangeInScanOrder) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(SCANSET(c.set, c.s, c.i1, c.i2, c.mode), c.expected)
        << show(c.set) << " " << show(c.s) << " " << c.i1 << ".." << c.i2;
}

// Most cases scan "xxaxbx  ", trimmed length 6, with 'a' at 3 and 'b' at 5. Forward scans find 3,
// backward scans find 5, and the range 4..4 holds only 'x'.
INSTANTIATE_TEST_SUITE_P(
    Table, Scanset,
    ::testing::Values(ScanCase{"ab", "xxaxbx  ", 0, 0, 0, 3},
                      // -1, -1: backwards from the last non-blank to 1
                      ScanCase{"ab", "xxaxbx  ", -1, -1, 0, 5},
                      ScanCase{"ab", "xxaxbx  ", 4, 0, 0, 5},
                      ScanCase{"ab", "xxaxbx  ", 10, 1, 0, 5},
                      ScanCase{"ab", "xxaxbx  ", 6, 4, 0, 5},
                      ScanCase{"ab", "xxaxbx  ", 1, 8, 0, 3},
                      ScanCase{"ab", "xxaxbx  ", 4, 4, 0, 0},
                      ScanCase{"  ", "xxaxbx", 0, 0, 0, 0}, ScanCase{"a", "   ", 0, 0, 0, 0},
                      ScanCase{"a", "xxAx", 0, 0, 1, 3}, ScanCase{"a", "xxAx", 0, 0, 0, 0},
                      ScanCase{"!", "abc ! note", 0, 0, 1, 5}));

struct EndCase {
    std::string s;
    char side;
    int mode;
    char c;
    int pos;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << show(c.s) << " SIDE=" << c.side << " CASE=" << c.mode;
}

class Endchr : public ::testing::TestWithParam<EndCase> {};

TEST_P(Endchr, FirstOrLastNonBlankConverted) {
    const EndCase& c = GetParam();
    char ch = '?';
    int pos = -7;
    ENDCHR(ch, c.s, c.side, pos, c.mode);
    EXPECT_EQ(ch, c.c) << show(c.s);
    EXPECT_EQ(pos, c.pos) << show(c.s);
}

// SIDE 'X' falls back to the first character, and mode 2 swaps 'B' to 'b'.
INSTANTIATE_TEST_SUITE_P(Table, Endchr,
                         ::testing::Values(EndCase{"  aBc ", 'L', 0, 'a', 3},
                                           EndCase{"  aBc ", 'R', 1, 'C', 5},
                                           EndCase{"  aBc ", 'r', -1, 'c', 5},
                                           EndCase{"   ", 'L', 0, ' ', 0},
                                           EndCase{"\t\0"s, 'R', 0, ' ', 0},
                                           EndCase{" xy", 'X', 0, 'x', 2},
                                           EndCase{"Bq", 'l', 2, 'b', 1}));

// ------------------------------------------------------ case conversion

struct CaseCase {
    std::string s;
    int mode;
    std::string expected;
};

void PrintTo(const CaseCase& c, std::ostream* os) { *os << show(c.s) << " MODE=" << c.mode; }

class Chcase : public ::testing::TestWithParam<CaseCase> {};

TEST_P(Chcase, ConvertsAsciiLettersOnly) {
    const CaseCase& c = GetParam();
    std::string s = c.s;
    CHCASE(s, c.mode);
    EXPECT_EQ(s, c.expected);
}

// Mode 5 acts as no change, and the byte \xe9 is kept because it is not an ASCII letter.
INSTANTIATE_TEST_SUITE_P(
    Table, Chcase,
    ::testing::Values(CaseCase{"aBc1_z ", 1, "ABC1_Z "}, CaseCase{"aBc1@Z", -1, "abc1@z"},
                      CaseCase{"aBc[", 2, "AbC["}, CaseCase{"aBc", 5, "aBc"},
                      CaseCase{"aBc", 0, "aBc"}, CaseCase{"\xe9" "a", 1, "\xe9" "A"}));

struct UpcaseCase {
    std::string in, out, expected;
};

void PrintTo(const UpcaseCase& c, std::ostream* os) { *os << show(c.in) << " into " << show(c.out); }

class Upcase : public ::testing::TestWithParam<UpcaseCase> {};

TEST_P(Upcase, LeavesQuotedTextAlone) {
    const UpcaseCase& c = GetParam();
    std::string out = c.out;
    UPCASE(c.in, out);
    EXPECT_EQ(out, c.expected);
}

// OUT keeps its own size: a shorter OUT takes a prefix and a longer one keeps its tail. In
// "a'b'c'd" the third quote is unmatched, so d stays lower case.
INSTANTIATE_TEST_SUITE_P(
    Table, Upcase,
    ::testing::Values(UpcaseCase{"abc 'de' f", "..........", "ABC 'de' F"},
                      UpcaseCase{"abcdef", "xyz", "ABC"},          // OUT shorter
                      UpcaseCase{"ab", "wxyz", "AByz"},            // OUT longer
                      UpcaseCase{"a'b", "...", "A'b"},             // unmatched quote
                      UpcaseCase{"a'b'c'd", ".......", "A'b'C'd"},
                      UpcaseCase{"a\"b\"c", ".....", "A\"B\"C"}));  // double quotes do not count

// ---------------------------------------------------- squeezing, packing

TEST(Sqzblk, RemovesEveryBlankOfTheSet) {
    // Ten characters: four non-blanks among spaces, a tab, a NUL and a CR.
    std::string s = " a\tb c \0d\r"s;
    int n = -1;
    SQZBLK(s, n);
    EXPECT_EQ(s, "abcd      ");
    EXPECT_EQ(n, 4);

    std::string blank = "\t  ";
    SQZBLK(blank, n);
    EXPECT_EQ(blank, "   ");
    EXPECT_EQ(n, 0);
}

struct PackCase {
    std::string s;
    int i1, i2, mode, casemode;
    std::string expected;
    int n;
};

void PrintTo(const PackCase& c, std::ostream* os) {
    *os << show(c.s) << " I1=" << c.i1 << " I2=" << c.i2 << " MODE=" << c.mode
        << " CASE=" << c.casemode;
}

class Strpack : public ::testing::TestWithParam<PackCase> {};

TEST_P(Strpack, CompactsTheRange) {
    const PackCase& c = GetParam();
    std::string s = c.s;
    int n = -99;
    STRPACK(s, c.i1, c.i2, c.mode, c.casemode, n);
    EXPECT_EQ(s, c.expected) << show(s);
    EXPECT_EQ(n, c.n);
    // STRPACK must never change the declared length.
    EXPECT_EQ(s.size(), c.s.size());
}

// "  a   b" with I1 = I2 = -1 packs positions 3..7. MODE 1 keeps one space of the run of three,
// and MODE 7 removes them like MODE 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Strpack,
    ::testing::Values(
        // the three blank modes on the whole non-blank range
        PackCase{"  a   b", -1, -1, 1, 0, "a b    ", 3},
        PackCase{"  a   b", -1, -1, 2, 0, "ab     ", 2},
        PackCase{"  a   b", -1, -1, 0, 0, "a   b  ", 5},
        PackCase{"  a   b", -1, -1, 7, 0, "ab     ", 2},
        // bad ranges leave S alone
        PackCase{"abc", 4, 0, 0, 0, "abc", -3},
        PackCase{"abcdef", 4, 2, 0, 0, "abcdef", -6},
        PackCase{"", 1, 0, 0, 0, "", 0},
        // one-character texts
        PackCase{"x", -1, -1, 0, 0, "x", 1},
        PackCase{" ", -1, 0, 0, 0, " ", 0},
        PackCase{" ", 0, 0, 0, 0, " ", 1},
        PackCase{"a", 0, 0, 0, 1, "a", 1},
        // blank text with a first-non-blank start
        PackCase{"   ", -1, 0, 0, 0, "   ", 0},
        // explicit ranges; the rest of S is discarded
        PackCase{"abcdef", 3, 4, 0, 0, "cd    ", 2},
        PackCase{"abcdef", 2, 99, 0, 0, "bcdef ", 5},
        // the whole text with MODE 0 and CASE 0 is left as it is
        PackCase{"a\tb", 0, 0, 0, 0, "a\tb", 3},
        // other blanks are read as spaces
        PackCase{"a\tb", 1, 0, 0, 1, "A B", 3},
        // MODE 1 drops one trailing space, keeps one leading one
        PackCase{"a  b  ", 1, 0, 1, 0, "a b   ", 3},
        PackCase{"  a", 1, 0, 1, 0, " a ", 2},
        PackCase{"  AB  C", -1, -1, 2, -1, "abc    ", 3}));

TEST(Ljust, RemovesLeadingBlanks) {
    // The trailing tab lies past the packed range and becomes a space; N = 4 for "ab c".
    std::string s = "  ab c\t";
    int n = -1;
    LJUST(s, n);
    EXPECT_EQ(s, "ab c   ");
    EXPECT_EQ(n, 4);

    std::string blank = "    ";
    LJUST(blank, n);
    // A blank text stays blank, with N = 0.
    EXPECT_EQ(blank, "    ");
    EXPECT_EQ(n, 0);
}

struct RmCase {
    std::string s, set;
    int mode;
    std::string expected;
    int n;
};

void PrintTo(const RmCase& c, std::ostream* os) {
    *os << show(c.s) << " SET=" << show(c.set) << " MODE=" << c.mode;
}

class Rmchars : public ::testing::TestWithParam<RmCase> {};

TEST_P(Rmchars, RemovesByMode) {
    const RmCase& c = GetParam();
    std::string s = c.s;
    int n = -99;
    RMCHARS(s, c.set, c.mode, n);
    EXPECT_EQ(s, c.expected) << show(s);
    EXPECT_EQ(n, c.n);
}

// MODE 9 asks for more removals than there are dots and stops once none are left. "a.b" with -2
// has neither end in SET, so nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Table, Rmchars,
    ::testing::Values(RmCase{"1.00..", ".", -4, "1.00  ", 4},  // only the trailing run
                      RmCase{"a.b.c.", ".", 0, "ab.c. ", 5},
                      RmCase{"a.b.c.", ".", 2, "abc.  ", 4},
                      RmCase{"a.b.c.", ".", 9, "abc   ", 3},
                      RmCase{"a.b.c.", ".", -1, "abc   ", 3},
                      RmCase{"a.b.c.", ".", -9, "abc   ", 3},
                      RmCase{".a.b.", ".", -2, "a.b  ", 3},
                      RmCase{"a.b", ".", -2, "a.b", 3},
                      RmCase{"..ab..", ".", -3, "ab..  ", 4},
                      RmCase{"xAbx", "a", -5, "xbx ", 3},
                      RmCase{"xabAx", "A", -6, "xabx ", 4},
                      RmCase{"aAbB", "a", -1, "bB  ", 2},  // without regard to case
                      RmCase{"   ", ".", -1, "   ", 0},
                      RmCase{".", ".", 0, " ", 0},
                      RmCase{"...", ".", -1, "   ", 0},
                      RmCase{"...", ".", -4, "   ", 0},
                      RmCase{"ab", "xyz", -1, "ab", 2},
                      RmCase{"a.  ", ".", -4, "a   ", 1}));

}  // namespace

/*
 * Tests the word-splitting routines of word_grammar.h through gtest tables, comparing both the
 * words returned and the exact message lines that printed() hands back for each call. The scan
 * helper drives R02GEL with NW = -1, passing the same scan state by reference on every call as a
 * caller must, and records each word's text, status and the delimiter before it. The wrapper tests
 * set up a SaveTTW array instead, with element 1 set to 1 for a new line. The command-line tests
 * use CommandLine, whose arrays of 32 elements of 255 blanks act as the fixed-length texts
 * R02TWKV1 expects.
 */
#include "libtresk/word_grammar.h"

#include <gtest/gtest.h>

#include "test_support/files.h"
#include "test_support/printed.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Strips trailing blanks only, since the routines blank-pad WORD; an all-blank or empty text gives
// "" (npos), and "ab  " gives "ab".
std::string trim(const std::string& s) {
    const auto e = s.find_last_not_of(' ');
    return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// vortan's command-line grammar: blank and "=" separate, quotes bound.
const std::string kDelims = " =";
// Two pairs, '' and "": in each pair an odd position opens and the next character closes, and
// since opener and closer are the same character, neither quote nests.
const std::string kBounds = "''\"\"";
// A list counts only up to its last non-blank character, so this all-blank list holds no linkers;
// it is printed as an empty "linkers:" line.
const std::string kNoLinkers = "  ";

// One word of a scan: its text, status and the delimiter before it.
struct Word {
    std::string text;
    int ierr;
    char dch;
    // All three fields must match, so a changed status or DCH fails a table row even when the text
    // is right.
    bool operator==(const Word& o) const {
        return text == o.text && ierr == o.ierr && dch == o.dch;
    }
};

// Lets gtest show a Word in failure messages.
std::ostream& operator<<(std::ostream& os, const Word& w) {
    return os << "{\"" << w.text << "\", " << w.ierr << ", '" << w.dch << "'}";
}

// Every word of LINE by successive calls with NW = -1, up to the first
// negative status (included, with an empty text).
std::vector<Word> scan(const std::string& line, const std::string& delims,
                       const std::string& bounds, const std::string& linkers, int join = 0,
                       std::size_t wordLen = 64, std::size_t stackLen = 32) {
    std::vector<Word> out;
    // The size of WORD is the length limit R02GEL cuts at; scan checks below that the size never
    // changes.
    std::string word(wordLen, ' ');
    // The size of STACK is the deepest nesting allowed; the deep-nesting test passes 2 here.
    std::string stack(stackLen, ' ');
    // STATE 1 tells R02GEL a new line begins; the other values are the scan state it keeps between
    // calls.
    int nch = 0, nfound = 0, wstart = 0, pos = 0, state = 1, depth = 0, ierr = 0;
    char ch = ' ', dch = ' ';
    // The guard ends the loop after 100 calls if no status ever ends it.
    for (int guard = 0; guard < 100; ++guard) {
        R02GEL(line, -1, delims, bounds, linkers, join, word, nch, nfound, wstart, pos, ch, dch,
               state, depth, stack, ierr);
        EXPECT_EQ(word.size(), wordLen);
        EXPECT_LE(nch, static_cast<int>(wordLen));
        // A negative status ends the scan; it is recorded with empty text and a blank DCH, as
        // every table row expects.
        if (ierr < 0) {
            out.push_back({"", ierr, ' '});
            break;
        }
        // The padding past NCH must be blank: the trimmed word equals its first NCH characters.
        EXPECT_EQ(trim(word), word.substr(0, static_cast<std::size_t>(nch)));
        out.push_back({word.substr(0, static_cast<std::size_t>(nch)), ierr, dch});
        // Status 1 or 3 means the line is used up, and one more call must then give -1; for "a,"
        // that records "a" 0, "" 1, "" -1.
        if (ierr == 1 || ierr == 3) {
            R02GEL(line, -1, delims, bounds, linkers, join, word, nch, nfound, wstart, pos, ch,
                   dch, state, depth, stack, ierr);
            out.push_back({"", ierr, ' '});
            break;
        }
    }
    return out;
}

struct GelCase {
    std::string name;
    std::string line, delims, bounds, linkers;
    int join;
    std::vector<Word> words;
    // The exact text the scan prints, "" when it prints nothing.
    std::string printed;
};

void PrintTo(const GelCase& c, std::ostream* os) { *os << c.name; }

class R02gel : public ::testing::TestWithParam<GelCase> {};

TEST_P(R02gel, WordsInTurn) {
    const GelCase& c = GetParam();
    std::vector<Word> words;
    EXPECT_EQ(printed([&] { words = scan(c.line, c.delims, c.bounds, c.linkers, c.join); }),
              c.printed);
    EXPECT_EQ(words, c.words);
}

// In "/fb=5" the "=" is a non-blank delimiter, so "5" carries DCH '='; blanks around it add no
// empty word; the quoted word keeps its quotes and inner blank; ',' in both DELIMS and BOUNDS
// gives -4 with the lists echoed.
INSTANTIATE_TEST_SUITE_P(
    Table, R02gel,
    ::testing::Values(
        GelCase{"VortanCommandLine",
                "/lm 20 /fb=5 \"a b.pdb\"", kDelims, kBounds, kNoLinkers, 0,
                {{"/lm", 0, ' '}, {"20", 0, ' '}, {"/fb", 0, ' '}, {"5", 0, '='},
                 {"\"a b.pdb\"", 1, ' '}, {"", -1, ' '}},
                ""},
        GelCase{"BlanksAroundEquals", "/fb = 5  x", kDelims, kBounds, kNoLinkers, 0,
                {{"/fb", 0, ' '}, {"5", 0, '='}, {"x", 1, ' '}, {"", -1, ' '}}, ""},
        GelCase{"EmptyWordBetweenCommas", "a,,b", ",", "", "", 0,
                {{"a", 0, ' '}, {"", 0, ','}, {"b", 1, ','}, {"", -1, ' '}}, ""},
        GelCase{"TrailingComma", "a,", ",", "", "", 0,
                {{"a", 0, ' '}, {"", 1, ','}, {"", -1, ' '}}, ""},
        GelCase{"LeadingComma", ",a", ",", "", "", 0,
                {{"", 0, ' '}, {"a", 1, ','}, {"", -1, ' '}}, ""},
        GelCase{"NoDelimitersBlankSeparates", "ab\tcd", "", "", "", 0,
                {{"ab", 0, ' '}, {"cd", 1, ' '}, {"", -1, ' '}}, ""},
        GelCase{"BlankLine", "    ", kDelims, kBounds, kNoLinkers, 0, {{"", -1, ' '}}, ""},
        GelCase{"NestedBrackets", "(a (b c)) d", " ", "()", "", 0,
                {{"(a (b c))", 0, ' '}, {"d", 1, ' '}, {"", -1, ' '}}, ""},
        GelCase{"QuoteAfterWordStartsAWord", "ab\"c d\"", " ", kBounds, "", 0,
                {{"ab", 0, ' '}, {"\"c d\"", 1, ' '}, {"", -1, ' '}}, ""},
        GelCase{"QuoteAfterWordJoined", "ab\"c d\" e", " ", kBounds, "", 1,
                {{"ab\"c d\"", 0, ' '}, {"e", 1, ' '}, {"", -1, ' '}}, ""},
        GelCase{"OtherQuoteInsideQuotes", "'a\"b' c", " ", kBounds, "", 0,
                {{"'a\"b'", 0, ' '}, {"c", 1, ' '}, {"", -1, ' '}}, ""},
        GelCase{"LinkerJoinsAndDropsBlanks", "a - b c", " ", "", "-", 0,
                {{"a-b", 0, ' '}, {"c", 1, ' '}, {"", -1, ' '}}, ""},
        GelCase{"LinkerWithoutLeftWord", "- a", " ", "", "-", 0, {{"", -2, ' '}},
                " R02GEL ---E- No left word for linking.\n"},
        GelCase{"UnmatchedClosingBracket", "a) b", " ", "()", "", 0, {{"", -3, ' '}},
                " R02GEL ---E- Unmatched boundaries: )\n"},
        GelCase{"LineEndsInsideQuote", "x \"abc", " ", kBounds, "", 0,
                {{"x", 0, ' '}, {"", -3, ' '}}, " R02GEL ---E- Unmatched boundaries: \"\n"},
        GelCase{"ClosingOuterBoundaryInside", "'a(b' c", " ", "()''", "", 0, {{"", -3, ' '}},
                " R02GEL ---E- Unmatched boundaries: '\n"},
        GelCase{"ListsNotDisjoint", "a b", " ,", ",,", "", 0, {{"", -4, ' '}},
                " R02GEL ---E- Nonunique character in delimiter/bound/link lists!\n"
                "              delimiters:  ,\n"
                "              boundaries: ,,\n"
                "              linkers:\n"
                " R02GEL ---E- Processing failed.\n"}));

// NW > 0 rescans from the start whatever state is held, so words 2, 3 and then 1 come back in any
// order; in "one two three" word 2 starts at 1-based position 5, and word 4 gives -1 with NFOUND
// 3.
TEST(R02gel, NthWordRescansFromTheStart) {
    std::string word(16, ' '), stack(4, ' ');
    int nch, nfound = 0, wstart = 0, pos = 0, state = 1, depth = 0, ierr;
    char ch, dch;
    R02GEL("one two three", 2, " ", "", "", 0, word, nch, nfound, wstart, pos, ch, dch, state,
           depth, stack, ierr);
    EXPECT_EQ(trim(word), "two");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(wstart, 5);
    R02GEL("one two three", 3, " ", "", "", 0, word, nch, nfound, wstart, pos, ch, dch, state,
           depth, stack, ierr);
    EXPECT_EQ(trim(word), "three");
    EXPECT_EQ(ierr, 1);
    R02GEL("one two three", 1, " ", "", "", 0, word, nch, nfound, wstart, pos, ch, dch, state,
           depth, stack, ierr);
    EXPECT_EQ(trim(word), "one");
    R02GEL("one two three", 4, " ", "", "", 0, word, nch, nfound, wstart, pos, ch, dch, state,
           depth, stack, ierr);
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(nfound, 3);
}

TEST(R02gel, LongWordIsCutWithOneWarningPerCharacter) {
    std::vector<Word> words;
    // WORD of length 3: "abcde" keeps "abc", drops "d" and "e" with one warning each and returns
    // status 2; "fg" fits.
    const std::string out = printed([&] { words = scan("abcde fg", " ", "", "", 0, 3); });
    EXPECT_EQ(out,
              " R02GEL ---W- Exceeded maximum word length (3).\n"
              " R02GEL ---W- Exceeded maximum word length (3).\n");
    EXPECT_EQ(words, (std::vector<Word>{{"abc", 2, ' '}, {"fg", 1, ' '}, {"", -1, ' '}}));
}

// Asking for word n rescans the line; a long word cut on the way must not
// mark the empty word asked for as cut.
struct CutBeforeCase {
    int nw;
    std::string word;
    int ierr;
};

void PrintTo(const CutBeforeCase& c, std::ostream* os) { *os << "word " << c.nw; }

class R02gelAfterACutWord : public ::testing::TestWithParam<CutBeforeCase> {};

// The warning printed for cutting "abcdefg" is caught by printed and not checked.
TEST_P(R02gelAfterACutWord, OnlyTheCutWordCarriesTheCutStatus) {
    const CutBeforeCase& c = GetParam();
    std::string word(3, ' '), stack(4, ' ');
    int nch = -1, nfound = 0, wstart = 0, pos = 0, state = 1, depth = 0, ierr = 0;
    char ch = ' ', dch = ' ';
    printed([&] {
        R02GEL("abcdefg,,", c.nw, ",", "", "", 0, word, nch, nfound, wstart, pos, ch, dch, state,
               depth, stack, ierr);
    });
    EXPECT_EQ(trim(word), c.word);
    EXPECT_EQ(ierr, c.ierr);
}

// In "abcdefg,," with WORD of length 3, word 1 is cut, word 2 is the empty word between the
// commas, word 3 the empty word after the last one.
INSTANTIATE_TEST_SUITE_P(Table, R02gelAfterACutWord,
                         ::testing::Values(CutBeforeCase{1, "abc", 2},  // cut, line goes on
                                           CutBeforeCase{2, "", 0},     // empty, line goes on
                                           CutBeforeCase{3, "", 1}));   // trailing empty word

TEST(R02tnw3, EmptyWordAfterACutWordIsNoError) {
    // Element 1 set to 1 marks a new line; element 9 holds the DCH code, here a blank.
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, ' '};
    std::string word(3, ' '), stack(8, ' ');
    int nch, ierr;
    // Word 2 is the empty one after the cut "abcdefg", so R02TNW3 must not turn its status into
    // -2.
    printed([&] { R02TNW3("abcdefg,,x", 2, ",", "", "", word, nch, save, stack, ierr); });
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nch, 0);
}

TEST(R02gel, NestingDeeperThanTheStackIsRefused) {
    std::vector<Word> words;
    // With STACK of size 2 the third "(" is refused with -3 before any word is returned.
    const std::string out =
        printed([&] { words = scan("(((a))) b", " ", "()", "", 0, 16, 2); });
    EXPECT_EQ(out, " R02GEL ---E- Boundaries nested too deeply: (\n");
    EXPECT_EQ(words, (std::vector<Word>{{"", -3, ' '}}));
}

TEST(R02gel, FailedStateStaysUntilRestarted) {
    std::string word(8, ' '), stack(4, ' ');
    int nch, nfound = 0, wstart = 0, pos = 0, state = 1, depth = 0, ierr = 0;
    char ch, dch;
    printed([&] {
        R02GEL("a)", -1, " ", "()", "", 0, word, nch, nfound, wstart, pos, ch, dch, state, depth,
               stack, ierr);
    });
    // After an error STATE stays 8, so even a line that would split gives "Processing failed" and
    // -3 again until STATE is set to 1.
    EXPECT_EQ(state, 8);
    EXPECT_EQ(printed([&] {
                  R02GEL("a", -1, " ", "()", "", 0, word, nch, nfound, wstart, pos, ch, dch,
                         state, depth, stack, ierr);
              }),
              " R02GEL ---E- Processing failed.\n");
    EXPECT_EQ(ierr, -3);
    // A STATE outside 1..8 gives -5 and leaves STATE at 8.
    state = 9;
    EXPECT_EQ(printed([&] {
                  R02GEL("a", -1, " ", "", "", 0, word, nch, nfound, wstart, pos, ch, dch, state,
                         depth, stack, ierr);
              }),
              " R02GEL ---E- State value outside [1:8]: 9\n"
              "      Check the R02GEL initialization.\n"
              " R02GEL ---E- Processing failed.\n");
    EXPECT_EQ(ierr, -5);
    EXPECT_EQ(state, 8);
}

// ---------------------------------------------------------------- wrappers

TEST(R02tnw3, WordCutInsideTheLineIsAnError) {
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, ' '};
    std::string word(3, ' '), stack(8, ' ');
    int nch, ierr;
    // "abcd" is cut inside the line, so R02TNW3 returns -2 with WORD holding exactly "abc"; the
    // next call goes on with "ef" and status 1.
    printed([&] { R02TNW3("abcd ef", -1, " ", "", "", word, nch, save, stack, ierr); });
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(word, "abc");
    R02TNW3("abcd ef", -1, " ", "", "", word, nch, save, stack, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(trim(word), "ef");
}

TEST(R02gel0, DelimitersOnlyAndTheDelimiterBefore) {
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, ' '};
    std::string word(8, ' ');
    int nch, ierr;
    char ch = ' ', dch = ' ';
    // R02GEL0 has no boundaries, so the quotes are ordinary characters and the blank inside them
    // separates nothing, as ";" is the only delimiter.
    R02GEL0("x;'y z'", -1, ";", word, nch, ch, dch, save, ierr);
    EXPECT_EQ(trim(word), "x");
    R02GEL0("x;'y z'", -1, ";", word, nch, ch, dch, save, ierr);
    EXPECT_EQ(trim(word), "'y z'");  // no boundaries here
    EXPECT_EQ(dch, ';');
    EXPECT_EQ(ierr, 1);
}

TEST(Nwords, CountsWordsOfTheFullGrammar) {
    EXPECT_EQ(NWORDS("", kDelims, kBounds, kNoLinkers), 0);
    EXPECT_EQ(NWORDS("    ", kDelims, kBounds, kNoLinkers), 0);
    EXPECT_EQ(NWORDS("/lm 20 /fb=5 \"a b.pdb\"", kDelims, kBounds, kNoLinkers), 5);
    // "a,,b," has four words: "a", the empty word, "b" and the empty word after the trailing
    // comma.
    EXPECT_EQ(NWORDS("a,,b,", ",", "", ""), 4);
    // The unmatched quote makes NWORDS return 0; printed swallows its error line.
    printed([] { EXPECT_EQ(NWORDS("a \"b", kDelims, kBounds, kNoLinkers), 0); });
}

// ----------------------------------------------------------- delimiters

TEST(R02tnw1, FieldsInTurn) {
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, ' '};
    std::string word(8, ' ');
    int nch, ierr;
    std::vector<Word> words;
    // Blanks around "," make no extra field, while ";;" does, giving "1.5", "2", "" and "3".
    const std::string line = " 1.5, 2 ;;3";
    while (R02TNW1(line, " ,;", word, nch, save, ierr))
        words.push_back({word.substr(0, static_cast<std::size_t>(nch)), ierr,
                         static_cast<char>(save[8])});
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(words, (std::vector<Word>{{"1.5", 0, ' '}, {"2", 0, ','}, {"", 0, ';'},
                                        {"3", 1, ';'}}));
    // save[1] is element 2, NFOUND: four fields were found.
    EXPECT_EQ(save[1], 4);
}

TEST(R02tnw1, LongFieldLosesItsExcess) {
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, ' '};
    std::string word(2, ' ');
    int nch, ierr;
    // A field cut to "ab" still returns true, with IERR -2.
    EXPECT_TRUE(R02TNW1("abc,d", ",", word, nch, save, ierr));
    EXPECT_EQ(word, "ab");
    EXPECT_EQ(ierr, -2);
    EXPECT_TRUE(R02TNW1("abc,d", ",", word, nch, save, ierr));
    EXPECT_EQ(word, "d ");
    EXPECT_EQ(ierr, 1);
    std::string none;
    // A WORD of length 0 returns false with IERR -1.
    EXPECT_FALSE(R02TNW1("abc", ",", none, nch, save, ierr));
    EXPECT_EQ(ierr, -1);
}

struct FieldCase {
    std::string line, delims;
    int n;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << '"' << c.line << "\" by \"" << c.delims << '"';
}

class Nfields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Nfields, Count) { EXPECT_EQ(NFIELDS(GetParam().line, GetParam().delims), GetParam().n); }

// ",,," has four fields, empty ones included; "1,2," has three, the trailing empty field counted;
// an empty DELIMS splits at blanks.
INSTANTIATE_TEST_SUITE_P(Table, Nfields,
                         ::testing::Values(FieldCase{",,,", ",", 4}, FieldCase{"", ",", 0},
                                           FieldCase{"   ", " ", 0},
                                           FieldCase{"1 2\t 3  ", " ", 3},
                                           FieldCase{"1 , 2", " ,", 2},
                                           FieldCase{"1,2,", " ,", 3},
                                           FieldCase{"1.0 2.0 3.0", "", 3}));

struct FindCase {
    std::string pattern, line;
    int i1, i2;
    std::string delims;
    int kase, pos;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << '"' << c.pattern << "\" in \"" << c.line << "\" from " << c.i1;
}

class Findwrd : public ::testing::TestWithParam<FindCase> {};

TEST_P(Findwrd, Position) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FINDWRD(c.pattern, c.line, c.i1, c.i2, c.delims, c.kase), c.pos);
}

// In "xab ab" the "ab" at position 2 is no word start, so 5 is found; "?" allows every position;
// CASE 1 matches "AB"; I1 2 skips the word at 1; I2 3 keeps the match at 1; a longer or blank
// pattern gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Findwrd,
    ::testing::Values(FindCase{"ab", "xab ab", 0, 0, " ", 0, 5},
                      FindCase{"ab", "xab ab", 0, 0, "?", 0, 2},
                      FindCase{"AB", "xab ab", 0, 0, " ", 1, 5},
                      FindCase{"AB", "xab ab", 0, 0, " ", 0, 0},
                      FindCase{"ab", "ab ab", 2, 0, " ", 0, 4},
                      FindCase{"ab", "ab ab", 0, 3, " ", 0, 1},
                      FindCase{"ab", "x,ab", 0, 0, ",", 0, 3},
                      FindCase{"abc", "ab", 0, 0, " ", 0, 0},
                      FindCase{"", "ab", 0, 0, " ", 0, 0}));

// ----------------------------------------------------------- command line

struct CommandLine {
    std::vector<std::string> keys, values, args;
    // Values a run cannot produce, so BlankLineSetsNothing can see that nothing was set.
    int nkeys = -1, nargs = -1, ierr = 99;
    // VALUES and ARGS are built as copies of KEYS: 32 elements of 255 blanks each.
    CommandLine() : keys(32, std::string(255, ' ')), values(keys), args(keys) {}
    void split(const std::string& line) {
        R02TWKV1(line, kDelims, kBounds, kNoLinkers, "/-", keys, values, nkeys, args, nargs,
                 ierr);
    }
    static std::vector<std::string> trimmed(const std::vector<std::string>& v, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            // Each element must keep its declared length of 255 after the split.
            EXPECT_EQ(v[static_cast<std::size_t>(i)].size(), 255u);
            out.push_back(trim(v[static_cast<std::size_t>(i)]));
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST(R02twkv1, KeywordsValuesAndFileWords) {
    CommandLine c;
    c.split("/lm 20 /fb=5 \"a b.pdb\"");
    EXPECT_EQ(c.ierr, -1);
    // "/fb=5" gives keyword "/fb" with value "5"; the quoted file name is an argument with its
    // quotes.
    EXPECT_EQ(CommandLine::trimmed(c.keys, c.nkeys), (Strings{"/lm", "/fb"}));
    EXPECT_EQ(CommandLine::trimmed(c.values, c.nkeys), (Strings{"20", "5"}));
    EXPECT_EQ(CommandLine::trimmed(c.args, c.nargs), (Strings{"\"a b.pdb\""}));
}

TEST(R02twkv1, AKeywordTakesAtMostOneValue) {
    CommandLine c;
    c.split("x.pdb /kp /lm 20 y.dat -cs=");
    EXPECT_EQ(c.ierr, -1);
    // "/kp" is followed by another keyword and "-cs=" ends the line, so both get blank values;
    // "y.dat" follows a value, so it is an argument.
    EXPECT_EQ(CommandLine::trimmed(c.keys, c.nkeys), (Strings{"/kp", "/lm", "-cs"}));
    EXPECT_EQ(CommandLine::trimmed(c.values, c.nkeys), (Strings{"", "20", ""}));
    EXPECT_EQ(CommandLine::trimmed(c.args, c.nargs), (Strings{"x.pdb", "y.dat"}));
}

TEST(R02twkv1, PrefixedWordNamingAFileIsNoKeyword) {
    const std::string path = tempFileName("r02twkv1");
    CommandLine c;
    // The file exists while the line is split, so the path is no keyword even if it begins with a
    // prefix; after "/dat" it is that keyword's value.
    c.split(path + " /dat " + path);
    unlink(path.c_str());
    EXPECT_EQ(c.ierr, -1);
    EXPECT_EQ(CommandLine::trimmed(c.keys, c.nkeys), (Strings{"/dat"}));
    EXPECT_EQ(CommandLine::trimmed(c.values, c.nkeys), (Strings{path}));
    EXPECT_EQ(CommandLine::trimmed(c.args, c.nargs), (Strings{path}));
}

TEST(R02twkv1, BlankLineSetsNothing) {
    CommandLine c;
    c.split("   ");
    // A blank line returns at once, so all three sentinels are left untouched.
    EXPECT_EQ(c.ierr, 99);
    EXPECT_EQ(c.nkeys, -1);
    EXPECT_EQ(c.nargs, -1);
}

TEST(R02twkv1, UnmatchedQuoteIsAnError) {
    CommandLine c;
    EXPECT_EQ(printed([&] { c.split("/lm 20 \"a.pdb"); }),
              " R02GEL ---E- Unmatched boundaries: \"\n");
    // The -3 status of the word routines is passed on as it is.
    EXPECT_EQ(c.ierr, -3);
}

TEST(R02twkv1, MoreFileWordsThanTheArrayHoldsIsAnError) {
    std::string line;
    // 33 arguments for a 32-element array: the first 32 are kept and the 33rd gives -6; without it
    // the line splits completely.
    for (int i = 1; i <= 33; ++i) line += "m" + std::to_string(i) + ".pdb ";
    CommandLine c;
    EXPECT_EQ(printed([&] { c.split(line); }),
              " R02TWKV1 --E- Too many arguments (at most 32): m33.pdb\n");
    EXPECT_EQ(c.ierr, -6);
    EXPECT_EQ(c.nargs, 32);
    CommandLine d;
    line.erase(line.rfind("m33.pdb"));
    d.split(line);
    EXPECT_EQ(d.ierr, -1);
    EXPECT_EQ(d.nargs, 32);
}

TEST(R02twkv1, MoreKeywordsThanTheArrayHoldsIsAnError) {
    std::string line;
    // 33 keywords for 32 elements: the 33rd is refused with -6 and NKEYS stays 32.
    for (int i = 1; i <= 33; ++i) line += "/k" + std::to_string(i) + " ";
    CommandLine c;
    EXPECT_EQ(printed([&] { c.split(line); }),
              " R02TWKV1 --E- Too many keywords (at most 32): /k33\n");
    EXPECT_EQ(c.ierr, -6);
    EXPECT_EQ(c.nkeys, 32);
}

TEST(R02twkv1, WordLongerThanAnElementIsAnError) {
    CommandLine c;
    const std::string name(255, 'a');
    printed([&] { c.split(name + ".pdb"); });
    EXPECT_EQ(c.ierr, -2);  // longer than the 256-character word
    CommandLine d;
    // 256 characters fit the word but not a 255-character element, giving -6; the message shows
    // the first 40 characters and "...".
    const std::string out = printed([&] { d.split("x " + std::string(256, 'b')); });
    EXPECT_EQ(d.ierr, -6);
    EXPECT_EQ(out, " R02TWKV1 --E- Word longer than 255 characters: " + std::string(40, 'b') +
                       "...\n");
}

}  // namespace

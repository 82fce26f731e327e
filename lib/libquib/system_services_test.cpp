/*
 * Tests for the system services, run against a clock fixed at 05-Mar-2009 14:07:09 and an argument
 * vector that each test sets itself. Every test runs in the SystemServices fixture. Its SetUp
 * installs the clock and an empty argument list. Its TearDown puts the default hooks back and
 * forgets the stored command lines, because NCMDARG and CMDLINE keep their first result for the
 * life of the process. Texts start filled with '#' or other marks, so a character the routine
 * leaves unwritten shows up. Refusals are caught as Stop exceptions inside printed(), so the
 * message and the exit status can both be checked.
 */
#include "libquib/system_services.h"

#include <gtest/gtest.h>

#include "test_support/clock.h"
#include "test_support/printed.h"

#include <cstdio>
#include <string>
#include <vector>

#include "libtresk/stop.h"

namespace {

// Fixture shared by every test here; the parameterised suites derive from it, so they get the same
// fixed clock and clean stores.
class SystemServices : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed reading, so expected texts can be written out in full; the suites below all
        // expect the 05-Mar-2009 14:07:09 layouts.
        systemHooks().localTime = [] { return clockAt(2009, 3, 5, 14, 7, 9); };
        // No arguments by default, so a test that never calls setArguments sees an empty line
        // instead of the test binary's own arguments.
        setArguments({});
    }
    void TearDown() override {
        // Restores the empty clock hook and the unset argument vector, so no hook set by a test
        // reaches the next one.
        systemHooks() = SystemHooks{};
        // Without this, a line or count cached by one test would be returned unchanged by the next
        // test's first call.
        resetCommandLineStores();
    }
    // The argument vector of a run of "vortan" with ARGS.
    static void setArguments(std::vector<std::string> args) {
        // Element 0 is the program, as in a real vector; the joined line starts at element 1, so
        // this path never appears in it.
        args.insert(args.begin(), "/usr/local/bin/vortan");
        systemHooks().arguments = std::move(args);
        // The stores are built only on first use, so changing the vector alone would not reach
        // NCMDARG or CMDLINE.
        resetCommandLineStores();
    }
};

// ------------------------------------------------------------ date and time

struct TextCase {
    // Declared length of the text handed to the routine; it starts as that many '#' characters.
    std::size_t length;
    std::string text;     // what the routine leaves in a text of LENGTH
    std::string message;  // what it prints
};

// Names each parameter by its length in test output, instead of a byte dump of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << "length " << c.length; }

class Datetime : public SystemServices, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Datetime, StampCutOrPadded) {
    // The '#' fill proves that every position is written: padding must come out as blanks, not
    // left-over characters.
    std::string stamp(GetParam().length, '#');
    EXPECT_EQ(printed([&] { DATETIME(stamp); }), GetParam().message);
    EXPECT_EQ(stamp, GetParam().text);
}

// The stamp gives no message at any length: 30 pads six blanks, 10 cuts after "  05-Mar-2" and 0
// stays empty.
INSTANTIATE_TEST_SUITE_P(
    Lengths, Datetime,
    ::testing::Values(TextCase{24, "  05-Mar-2009   14:07:09", ""},
                      TextCase{30, "  05-Mar-2009   14:07:09      ", ""},
                      TextCase{10, "  05-Mar-2", ""},
                      TextCase{0, "", ""}));

class Datech : public SystemServices, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Datech, DateCutOrPadded) {
    std::string date(GetParam().length, '#');
    EXPECT_EQ(printed([&] { S_DATECH(date); }), GetParam().message);
    EXPECT_EQ(date, GetParam().text);
}

// The exact printed line, leading blank and newline included, as printed() captures standard
// output.
const std::string kDateShort =
    " S_DATECH -E- Unsufficient length of S_DATECH, must be at least 11.\n";

// Lengths 8 and 0 are below 11, so both print the message; 8 still receives the first eight
// characters.
INSTANTIATE_TEST_SUITE_P(Lengths, Datech,
                         ::testing::Values(TextCase{11, "05-Mar-2009", ""},
                                           TextCase{14, "05-Mar-2009   ", ""},
                                           TextCase{8, "05-Mar-2", kDateShort},
                                           TextCase{0, "", kDateShort}));

class Timech : public SystemServices, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Timech, TimeCutOrPadded) {
    std::string time(GetParam().length, '#');
    EXPECT_EQ(printed([&] { S_TIMECH(time); }), GetParam().message);
    EXPECT_EQ(time, GetParam().text);
}

const std::string kTimeShort =
    " S_TIMECH -E- Unsufficient length of S_TIMECH, must be at least 8.\n";

// Length 5 is below 8: the message plus the cut "14:07"; 9 gets one blank of padding.
INSTANTIATE_TEST_SUITE_P(Lengths, Timech,
                         ::testing::Values(TextCase{8, "14:07:09", ""},
                                           TextCase{9, "14:07:09 ", ""},
                                           TextCase{5, "14:07", kTimeShort}));

// Day 7, hour 1, minute 2 and second 3 must come out as two digits each; midnight on the last day
// of a year checks the "00" fields and December.
TEST_F(SystemServices, SingleDigitFieldsHaveLeadingZeros) {
    systemHooks().localTime = [] { return clockAt(2000, 1, 7, 1, 2, 3); };
    std::string stamp(24, ' ');
    DATETIME(stamp);
    EXPECT_EQ(stamp, "  07-Jan-2000   01:02:03");
    systemHooks().localTime = [] { return clockAt(1999, 12, 31, 0, 0, 0); };
    DATETIME(stamp);
    EXPECT_EQ(stamp, "  31-Dec-1999   00:00:00");
}

// Date and time taken by two readings of a clock that passes midnight in
// between would give the new date with the old time: a day off.
TEST_F(SystemServices, StampTakesDateAndTimeFromOneReading) {
    int readings = 0;
    systemHooks().localTime = [&readings] {
        return readings++ == 0 ? clockAt(2023, 12, 31, 23, 59, 59) : clockAt(2024, 1, 1, 0, 0, 0);
    };
    std::string stamp(24, ' ');
    DATETIME(stamp);
    EXPECT_EQ(stamp, "  31-Dec-2023   23:59:59");
    // Only one reading was taken; a second one would have returned the 2024 date.
    EXPECT_EQ(readings, 1);
}

TEST_F(SystemServices, SystemClockGivesTheLayout) {
    // Assigning nullptr empties the std::function, so the routine falls back to the system clock,
    // whose value is unknown; only the layout can be checked.
    systemHooks().localTime = nullptr;
    std::string stamp(24, ' ');
    DATETIME(stamp);
    // "  DD-Mon-YYYY   HH:MM:SS": digits where the pattern has "9".
    const std::string pattern = "  99-Mon-9999   99:99:99";
    // Positions 5 to 7 hold the month letters and are skipped here; they are checked against the
    // month list below.
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '9') {
            EXPECT_TRUE(stamp[k] >= '0' && stamp[k] <= '9') << stamp;
        } else if (k < 5 || k > 7) {
            EXPECT_EQ(stamp[k], pattern[k]) << stamp;
        }
    }
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t at = months.find(stamp.substr(5, 3));
    // at % 3 == 0 demands a match on a month boundary, so a slice across two names, such as "anF",
    // is rejected.
    EXPECT_TRUE(at != std::string::npos && at % 3 == 0) << stamp;
}

// ------------------------------------------------------------ command line

struct LineCase {
    std::vector<std::string> args;
    std::string line;  // the joined line
    int words;         // NCMDARG
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.args.size() << " arguments -> [" << c.line << "]";
}

class CommandLine : public SystemServices, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLine, JoinedAndCounted) {
    setArguments(GetParam().args);
    // The text is the full 1024 capacity; the '#' fill shows both the copied line and the blanking
    // of the rest.
    std::string line(1024, '#');
    int length = -1;
    EXPECT_EQ(printed([&] { length = CMDLINE(line); }), "");
    EXPECT_EQ(length, static_cast<int>(GetParam().line.size()));
    EXPECT_EQ(line.substr(0, GetParam().line.size()), GetParam().line);
    // Everything after the line's length must be blank, not '#'.
    EXPECT_EQ(line.find_first_not_of(' ', GetParam().line.size()), std::string::npos);
    EXPECT_EQ(line.size(), 1024u);
    // The count comes from the same stored arguments, so it must agree with the joined line
    // checked above.
    EXPECT_EQ(NCMDARG(), GetParam().words);
}

// The empty argument still takes its joining blank, giving " x.pdb" of one word. A tab counts as a
// blank and is quoted. "/kp=y" stays one word because "=" links its two sides. A quoted file name
// with a blank counts as a single word.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        LineCase{{}, "", 0},
        LineCase{{"a", "b c", "d,e"}, "a \"b c\" \"d,e\"", 3},
        LineCase{{"6lyz.pdb", "/lm", "20"}, "6lyz.pdb /lm 20", 3},
        LineCase{{"m*.pdb   ", "exp.dat"}, "m*.pdb exp.dat", 2},      // trailing blanks go
        LineCase{{"", "x.pdb"}, " x.pdb", 1},                      // an empty argument
        LineCase{{"a\tb"}, "\"a\tb\"", 1},                         // any blank is quoted
        LineCase{{"/kp=y", "m.pdb"}, "/kp=y m.pdb", 2},            // "=" links
        LineCase{{"my file.pdb", "/dat", "e.dat"}, "\"my file.pdb\" /dat e.dat", 3}));

// The count is frozen at 3 even after the vector changes. CMDLINE's first call here reads the new
// vector, so its length is 5 ("x.pdb"), and it then stays at 5 after another change.
TEST_F(SystemServices, CountIsTakenOnce) {
    setArguments({"a.pdb", "b.pdb", "c.dat"});
    EXPECT_EQ(NCMDARG(), 3);
    systemHooks().arguments = std::vector<std::string>{"vortan", "x.pdb"};
    EXPECT_EQ(NCMDARG(), 3);
    // CMDLINE keeps its own store, built on its own first call.
    std::string line(1024, ' ');
    EXPECT_EQ(CMDLINE(line), 5);
    EXPECT_EQ(line.substr(0, 6), "x.pdb ");
    systemHooks().arguments = std::vector<std::string>{"vortan"};
    EXPECT_EQ(CMDLINE(line), 5);
}

// A line the word grammar cannot split must not pass for an empty one (which
// would start the console dialog instead of the batch run).
struct BadLineCase {
    std::vector<std::string> args;
    std::string printed;
};

void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.args.size() << " arguments"; }

class UnsplittableLine : public SystemServices,
                         public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(UnsplittableLine, StopsWithAMessage) {
    setArguments(GetParam().args);
    std::string out;
    int status = -1;
    // The try sits inside printed() so that the message is captured even though NCMDARG leaves by
    // throwing Stop.
    out = printed([&] {
        try {
            NCMDARG();
        } catch (const Stop& s) {
            status = s.status;
        }
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, GetParam().printed);
    // Asked again, it does not answer with a count either.
    EXPECT_THROW(printed([] { NCMDARG(); }), Stop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnsplittableLine,
    ::testing::Values(
        BadLineCase{{"it's.pdb", "/lm", "20"},
                    " R02GEL ---E- Unmatched boundaries: '\n"
                    " NCMDARG -E- The command line cannot be split into words:\n"
                    "              it's.pdb /lm 20\n"},
        BadLineCase{{"a\"b.pdb"},
                    " R02GEL ---E- Unmatched boundaries: \"\n"
                    " NCMDARG -E- The command line cannot be split into words:\n"
                    "              a\"b.pdb\n"},
        BadLineCase{{"=x.pdb"},
                    " R02GEL ---E- No left word for linking.\n"
                    " NCMDARG -E- The command line cannot be split into words:\n"
                    "              =x.pdb\n"}));

// Lines of 1024 characters are taken whole; longer ones are refused rather
// than cut inside a word.
TEST_F(SystemServices, LineOfCapacityIsTaken) {
    // 600 + 1 blank + 423 = 1024, exactly the capacity, so the line is accepted whole and splits
    // into two words.
    setArguments({std::string(600, 'a'), std::string(423, 'b')});
    std::string line(1024, ' ');
    EXPECT_EQ(CMDLINE(line), 1024);
    EXPECT_EQ(line, std::string(600, 'a') + " " + std::string(423, 'b'));
    EXPECT_EQ(NCMDARG(), 2);
}

struct LongLineCase {
    std::vector<std::string> args;
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.args.size() << " arguments"; }

class OverlongLine : public SystemServices, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(OverlongLine, RefusedByBoth) {
    setArguments(GetParam().args);
    // Filled with '#' so the check below can show that CMDLINE blanks LINE before refusing.
    std::string line(1024, '#');
    int status = -1;
    EXPECT_EQ(printed([&] {
                  try {
                      CMDLINE(line);
                  } catch (const Stop& s) {
                      status = s.status;
                  }
              }),
              " CMDLINE -E- Command line is longer than 1024 characters!\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(line, std::string(1024, ' '));
    status = -1;
    // NCMDARG refuses the same line on its own, with its own name in the message, so neither
    // routine depends on the other having been called.
    EXPECT_EQ(printed([&] {
                  try {
                      NCMDARG();
                  } catch (const Stop& s) {
                      status = s.status;
                  }
              }),
              " NCMDARG -E- Command line is longer than 1024 characters!\n");
    EXPECT_EQ(status, 1);
}

// Each case exceeds 1024 in a different way: one long argument, two arguments whose joining blank
// tips the total over, and quotes added around an argument with a blank.
INSTANTIATE_TEST_SUITE_P(
    Table, OverlongLine,
    ::testing::Values(LongLineCase{{std::string(1025, 'a')}},
                      LongLineCase{{std::string(600, 'a'), std::string(424, 'b')}},
                      // the quotes count: 2 + 1020 + 1 + 2
                      LongLineCase{{"a b", std::string(1020, 'c')}}));

// The joined line is 9 + 1 + 10 + 1 + 9 = 30 characters. A 20-character LINE is refused with its
// own length in the message, and a 30-character LINE takes it exactly.
TEST_F(SystemServices, ShortLineTextRefusesRatherThanCuts) {
    setArguments({"first.pdb", "second.pdb", "third.pdb"});
    std::string line(20, '#');
    int status = -1;
    EXPECT_EQ(printed([&] {
                  try {
                      CMDLINE(line);
                  } catch (const Stop& s) {
                      status = s.status;
                  }
              }),
              " CMDLINE -E- Command line is longer than 20 characters!\n");
    EXPECT_EQ(status, 1);
    std::string wide(30, '#');
    EXPECT_EQ(CMDLINE(wide), 30);
    EXPECT_EQ(wide, "first.pdb second.pdb third.pdb");
}

TEST_F(SystemServices, ArgumentsRecordedByMain) {
    const char* argv[] = {"./vortan", "x.pdb", "/lm", "20"};
    // Goes through the path that main uses; recording also clears the stores, so the count
    // reflects these four elements.
    setProcessArguments(4, argv);
    EXPECT_EQ(NCMDARG(), 3);
    std::string arg(12, '#');
    GETARG(0, arg);
    EXPECT_EQ(arg, "./vortan    ");
    GETARG(3, arg);
    EXPECT_EQ(arg, "20          ");
    // Index 4 is past the last element and -1 is before the first; both leave the whole text
    // blank, not the previous "20".
    GETARG(4, arg);
    EXPECT_EQ(arg, std::string(12, ' '));
    GETARG(-1, arg);
    EXPECT_EQ(arg, std::string(12, ' '));
    std::string cut(3, ' ');
    // A 3-character text keeps only the first three characters of "x.pdb".
    GETARG(1, cut);
    EXPECT_EQ(cut, "x.p");
}

TEST_F(SystemServices, UnrecordedArgumentsComeFromTheKernel) {
    // With the vector unset, the process's own arguments are read, so element 0 must name the
    // running test binary.
    systemHooks().arguments.reset();
    resetCommandLineStores();
    // 4096 characters leaves room for a long build path to the binary.
    std::string arg(4096, ' ');
    GETARG(0, arg);
    EXPECT_NE(arg.find("quib_system_services_test"), std::string::npos);
}

// ------------------------------------------------------- hooks and dialog

TEST_F(SystemServices, FileDialogLeavesBothTextsBlank) {
    // Both texts start as non-blank marks, so the blank result proves FILEDLG wrote them and did
    // not leave them alone.
    std::string path(512, 'p');
    std::string name(40, 'n');
    // PRGBEG, FILEDLG and PRGEND together print nothing.
    std::string out = printed([&] {
        PRGBEG();
        FILEDLG(3, "vortan", "             ***  PLEASE SELECT THE PDB FILE NAME  ***",
                "PDB files(*.pdb),*.pdb;PDB entries(*.ent),*.ent;", "OLD", path, name);
        PRGEND();
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(path, std::string(512, ' '));
    EXPECT_EQ(name, std::string(40, ' '));
}

}  // namespace

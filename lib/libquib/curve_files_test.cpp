#include "libquib/curve_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fortio/fortio.h"
#include "libtresk/channels.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/standard_input.h"
#include "test_support/work_dir.h"
#include "test_support/printed.h"

namespace {

constexpr int kChannel = 2;

std::string rtrim(const std::string& s) {
    const std::size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// A curve with room for CAPACITY points; SIG starts as a marker value so
// that a two-column read can be seen to leave it alone.
struct Curve {
    explicit Curve(int capacity)
        : s(static_cast<std::size_t>(capacity), 0.0), y(s.size(), 0.0), e(s.size(), -7.0) {}
    std::vector<double> s, y, e;
    std::string title = std::string(40, '#');
    int npts = 0, ncol = 0, ierr = 99;
};

class CurveFile : public ::testing::Test {
protected:
    void TearDown() override { CHANNELS().close(kChannel); }
    std::string path(const std::string& name) const { return dir_.file(name); }

    // Reads TEXT as the file "curve.dat"; returns what was printed.
    std::string load(Curve& c, const std::string& text, const std::string& action = "READ SAS",
                     int mode = 2) {
        writeFile(path("curve.dat"), text);
        return loadFile(c, path("curve.dat"), action, mode);
    }
    std::string loadFile(Curve& c, const std::string& name, const std::string& action, int mode) {
        return printed([&] {
            LOADATS(action, kChannel, name, c.title, c.s.data(), c.y.data(), c.e.data(),
                    static_cast<int>(c.s.size()), c.npts, c.ncol, mode, c.ierr);
        });
    }

    TempDir dir_{"curve"};
};

// ------------------------------------------------------------ reading

struct ReadCase {
    std::string name;
    std::string text;
    std::string action;
    int nptsIn;
    int mode;
    // expected
    int ierr, npts, ncol;
    std::string title;  // trimmed
    std::vector<double> s, y, e;  // e empty: SIG untouched
    std::string printed;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Read : public CurveFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Read, Block) {
    const ReadCase& k = GetParam();
    Curve c(8);
    c.npts = k.nptsIn;
    const std::string out = load(c, k.text, k.action, k.mode);
    EXPECT_EQ(c.ierr, k.ierr);
    EXPECT_EQ(c.npts, k.npts);
    EXPECT_EQ(c.ncol, k.ncol);
    if (!k.title.empty()) {
        EXPECT_EQ(rtrim(c.title), k.title);
    }
    ASSERT_LE(k.s.size(), c.s.size());
    for (std::size_t j = 0; j < k.s.size(); ++j) {
        EXPECT_EQ(c.s[j], k.s[j]) << "s " << j;
        if (!k.y.empty()) {
            EXPECT_EQ(c.y[j], k.y[j]) << "I " << j;
        }
        EXPECT_EQ(c.e[j], k.e.empty() ? -7.0 : k.e[j]) << "sigma " << j;
    }
    EXPECT_EQ(out, k.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Read,
    ::testing::Values(
        ReadCase{"TwoColumnsLeaveSigmaAlone", "Lysozyme\n0.1 5\n0.2 4\n0.3 3\n", "READ SAS", 0, 2,
                 0, 3, 2, "Lysozyme", {0.1, 0.2, 0.3}, {5, 4, 3}, {}, ""},
        ReadCase{"OnlyTwoNumericLines", "title\n1 2 3\n4 5 6\n", "READ SAS", 0, 2, -1, 0, 0, "",
                 {}, {}, {}, "  LOADATS --E- No data lines recognized.\n"},
        ReadCase{"EmptyFile", "", "READ", 0, 0, -1, 0, 0, "", {}, {}, {},
                 "  LOADATS --E- No data lines recognized.\n"},
        // two-field lines belong to the header; the first is the title
        ReadCase{"ShorterLinesAreHeader", "1 2\n3 4\n0.1 10 1\n0.2 20 2\n0.3 30 3\n", "READ", 0,
                 0, 0, 3, 3, "1 2", {0.1, 0.2, 0.3}, {10, 20, 30}, {1, 2, 3}, ""},
        ReadCase{"CommentBeforeTitle", "! made by hand\n  Lyso 5mg ! note\n1 2 3\n4 5 6\n7 8 9\n",
                 "READ", 0, 0, 0, 3, 3, "  Lyso 5mg ! note", {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, ""},
        ReadCase{"IndentedCommentIsNoTitle", "   ! a note\nT\n1 2 3\n4 5 6\n7 8 9\n", "READ", 0, 0,
                 0, 3, 3, "T", {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, ""},
        ReadCase{"NoHeader", "1 2 3\n4 5 6\n7 8 9\n", "READ", 0, 0, 0, 3, 3, "", {1, 4, 7},
                 {2, 5, 8}, {3, 6, 9}, ""},
        // A UTF-8 byte-order mark at the start of the file is no text: the
        // first point stays a point and a title is read without it.
        ReadCase{"ByteOrderMarkBeforeData", "\xEF\xBB\xBF" "1 2 3\n4 5 6\n7 8 9\n", "READ", 0, 0,
                 0, 3, 3, "", {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, ""},
        ReadCase{"ByteOrderMarkBeforeTitle", "\xEF\xBB\xBF" "Lyso\n1 2 3\n4 5 6\n7 8 9\n", "READ",
                 0, 0, 0, 3, 3, "Lyso", {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, ""},
        ReadCase{"ByteOrderMarkAndCrlf", "\xEF\xBB\xBF" "1 2 3\r\n4 5 6\r\n7 8 9\r\n", "READ", 0,
                 0, 0, 3, 3, "", {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, ""},
        ReadCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", "READ", 0, 0, -1, 0, 0, "", {}, {}, {},
                 "  LOADATS --E- No data lines recognized.\n"},
        // empty and comment lines inside the run and the block are passed over
        ReadCase{"BlankAndCommentLinesInside",
                 "T\n1 2 3\n\n! c\n4 5 6 ! tail\n   \n7 8 9\n\n10 11 12\n", "READ", 0, 0, 0, 4,
                 3, "T", {1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}, ""},
        // a line that ends the block before the end of the file is named,
        // with the number of lines after it
        ReadCase{"FourFieldsEndTheBlock", "T\n1 2 3\n4 5 6\n7 8 9\n1 1 1 1\n13 14 15\n", "READ", 0,
                 0, 0, 3, 3, "T", {1, 4, 7}, {2, 5, 8}, {3, 6, 9},
                 " LOADATS --W- Reading stopped at line 5; 1 line after it was not read.\n"},
        ReadCase{"TextLineEndsTheBlock", "T\n1 2 3\n4 5 6\n7 8 9\nend\n13 14 15\n", "READ", 0, 0,
                 0, 3, 3, "T", {1, 4, 7}, {2, 5, 8}, {3, 6, 9},
                 " LOADATS --W- Reading stopped at line 5; 1 line after it was not read.\n"},
        ReadCase{"CommentLikeLineEndsTheBlock",
                 "T\r\n! note\r\n1 2 3\r\n\r\n4 5 6\r\n7 8 9\r\n# 2nd run\r\n13 14 15\r\n\r\n16 17 18\r\n",
                 "READ SAS", 0, 2, 0, 3, 3, "T", {1, 4, 7}, {2, 5, 8}, {3, 6, 9},
                 " LOADATS --W- Reading stopped at line 7; 3 lines after it were not read.\n"},
        ReadCase{"NanIntensityEndsTheBlock", "T\n1 2 3\n4 5 6\n7 8 9\n10 nan 1\n13 inf 15\n",
                 "READ SAS", 0, 2, 0, 3, 3, "T", {1, 4, 7}, {2, 5, 8}, {3, 6, 9},
                 " LOADATS --W- Reading stopped at line 5; 1 line after it was not read.\n"},
        ReadCase{"FewerColumnsEndTheBlock", "T\n1 2 3\n4 5 6\n7 8 9\n10 11\n13 14 15\n16 17 18\n",
                 "READ SAS", 0, 2, 0, 3, 3, "T", {1, 4, 7}, {2, 5, 8}, {3, 6, 9},
                 " LOADATS --W- Reading stopped at line 5; 2 lines after it were not read.\n"},
        // a text line breaks a run: the block is the next three
        ReadCase{"TextBreaksRun", "1 2 3\n4 5 6\nx\n7 8 9\n1 1 1\n2 2 2\n", "READ", 0, 0, 0, 3, 3,
                 "1 2 3", {7, 1, 2}, {8, 1, 2}, {9, 1, 2}, ""},
        // a lone sign is not a number; a lone point is 0
        ReadCase{"LoneSignIsNoNumber", "1 2 -\n1 2 .\n3 4 5\n6 7 8\n", "READ", 0, 0, 0, 3, 3,
                 "1 2 -", {1, 3, 6}, {2, 4, 7}, {0, 5, 8}, ""},
        // commas and semicolons; an empty field reads as 0; blanks around a
        // separator add no field
        ReadCase{"Separators", "T\n1, 2 ; 3\n4,,6\n7;8;9\n;1;2\n", "READ", 0, 0, 0, 4, 3, "T",
                 {1, 4, 7, 0}, {2, 0, 8, 1}, {3, 6, 9, 2}, ""},
        ReadCase{"ExponentForms", "T\n1e-2 2D1 3\n.5 -1.5E+2 +6\n1-3 2 3\n", "READ", 0, 0, 0, 3, 3,
                 "T", {0.01, 0.5, 1e-3}, {20, -150, 2}, {3, 6, 3}, ""},
        ReadCase{"LastLineWithoutLineEnd", "T\r\n1 2 3\r\n4 5 6\r\n7 8 9", "READ", 0, 0, 0, 3, 3,
                 "T", {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, ""},
        // the filter drops s < 0, I = 0 and sigma = 0; they do not count
        ReadCase{"SasFilter", "T\n-1 2 3\n1 0 3\n2 5 0\n3 6 1\n4 7 1\n5 8 1\n6 9 1\n", "READ SAS",
                 3, 0, 0, 3, 3, "T", {3, 4, 5}, {6, 7, 8}, {1, 1, 1}, ""},
        ReadCase{"SasAnywhereAnyCase", "T\n-1 2\n1 0\n3 6\n4 7\n", "reread-sas", 0, 0, 0, 2, 2, "T",
                 {3, 4}, {6, 7}, {}, ""},
        ReadCase{"NoFilterWithoutSas", "T\n-1 2 0\n1 0 3\n3 6 1\n", "READ", 0, 0, 0, 3, 3, "T",
                 {-1, 1, 3}, {2, 0, 6}, {0, 3, 1}, ""},
        ReadCase{"WantedCount", "T\n1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n", "READ", 5, 0, 0, 5, 2, "T",
                 {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {}, ""},
        // room for 8: a negative count reads until the arrays are full
        ReadCase{"NegativeCountFillsArrays", "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n9 9\n",
                 "READ", -1, 0, -2, 8, 2, "", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8},
                 {}, ""},
        ReadCase{"NegativeCountShortFile", "1 1\n2 2\n3 3\n", "READ", -1, 0, 0, 3, 2, "", {1, 2, 3},
                 {1, 2, 3}, {}, ""},
        ReadCase{"AllWantedButMoreThanRoom",
                 "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n9 9\n10 10\n", "READ", 0, 0, 0, 8, 2,
                 "", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {},
                 " LOADATS --W- The file holds more than 8 points; the first 8 are read.\n"},
        // exactly as many points as there is room for: no warning of more
        // points, only of the line that ends the data
        ReadCase{"ExactlyFull", "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\nend\n", "READ", 0, 0, 0,
                 8, 2, "", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {},
                 " LOADATS --W- Reading stopped at line 9; 0 lines after it were not read.\n"},
        ReadCase{"ExactlyFullToTheEnd", "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n! end\n\n",
                 "READ", 0, 0, 0, 8, 2, "", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {},
                 ""},
        // filtered points after the last that fits are no reason to warn
        ReadCase{"FullThenOnlyFilteredPoints", "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n9 0\n",
                 "READ SAS", 0, 0, 0, 8, 2, "", {1, 2, 3, 4, 5, 6, 7, 8},
                 {1, 2, 3, 4, 5, 6, 7, 8}, {}, ""},
        // sort, and merge of equal s: mean I, sigma = sqrt(3^2 + 4^2) / 2
        ReadCase{"SortAndMerge", "T\n0.3 1 1\n0.1 2 3\n0.2 5 1\n0.1 4 4\n0.101 7 1\n", "READ SAS",
                 0, 2, 0, 4, 3, "T", {0.1, 0.101, 0.2, 0.3}, {3, 7, 5, 1}, {2.5, 1, 1, 1}, ""},
        ReadCase{"SortWithoutMerge", "T\n0.3 1\n0.1 2\n0.2 5\n0.1 4\n", "READ", 0, 1, 0, 4, 2, "T",
                 {0.1, 0.1, 0.2, 0.3}, {}, {}, ""},
        ReadCase{"OtherModeDoesNotSort", "T\n0.3 1\n0.1 2\n0.2 5\n", "READ", 0, 3, 0, 3, 2, "T",
                 {0.3, 0.1, 0.2}, {1, 2, 5}, {}, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return i.param.name; });

// SortWithoutMerge leaves the order of the two I values at s = 0.1 to the
// heap sort; the table checks s only there.
TEST_F(CurveFile, SortWithoutMergeKeepsPairs) {
    Curve c(8);
    load(c, "T\n0.3 1\n0.1 2\n0.2 5\n0.1 4\n", "READ", 1);
    ASSERT_EQ(c.npts, 4);
    EXPECT_EQ(std::min(c.y[0], c.y[1]), 2.0);
    EXPECT_EQ(std::max(c.y[0], c.y[1]), 4.0);
    EXPECT_EQ(c.y[2], 5.0);
    EXPECT_EQ(c.y[3], 1.0);
}

TEST_F(CurveFile, HundredRowsAfterTitleAndColumnNames) {
    std::string text = "Lysozyme 5 mg/ml, 20 C\n  s   I(s)   error\n";
    for (int k = 1; k <= 100; ++k)
        text += std::to_string(k) + "e-3 " + std::to_string(1000 - k) + ".5 " + std::to_string(k) +
                "\n";
    Curve c(2048);
    load(c, text);
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(c.npts, 100);
    EXPECT_EQ(c.ncol, 3);
    EXPECT_EQ(rtrim(c.title), "Lysozyme 5 mg/ml, 20 C");
    EXPECT_EQ(c.s[99], 0.1);
    EXPECT_EQ(c.y[0], 999.5);
    EXPECT_EQ(c.e[41], 42.0);
}

// 3000 data lines into the arrays of the scattering program: the first
// 2048 are kept, nothing is written past them, and the user is told.
TEST_F(CurveFile, LongFileKeepsFirst2048) {
    std::string text = "long\n";
    for (int k = 1; k <= 3000; ++k) text += std::to_string(k) + " 1 1\n";
    Curve c(2048 + 1);  // one guard element
    c.s.back() = -5.0;
    writeFile(path("curve.dat"), text);
    std::string out;
    {
        // capacity given as 2048, one less than the vectors hold
        out = printed([&] {
            LOADATS("READ SAS", kChannel, path("curve.dat"), c.title, c.s.data(), c.y.data(),
                    c.e.data(), 2048, c.npts, c.ncol, 2, c.ierr);
        });
    }
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(c.npts, 2048);
    EXPECT_EQ(c.s[2047], 2048.0);
    EXPECT_EQ(c.s.back(), -5.0);
    EXPECT_EQ(out, " LOADATS --W- The file holds more than 2048 points; the first 2048 are read.\n");
}

// A measured neutron curve: a five-line header (of which two lines are all
// numbers, of seven and of four fields), four columns, CR LF line ends.
TEST_F(CurveFile, MeasuredCurveWithHeaderAndFourColumns) {
    Curve c(2048);
    c.title = std::string(256, ' ');
    const std::string out =
        loadFile(c, std::string(CURVE_FIXTURES) + "/sans_conalbumin_sans2d.txt", "READ SAS", 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(c.npts, 395);
    EXPECT_EQ(c.ncol, 4);
    EXPECT_EQ(rtrim(c.title), " SANS2D Wed 28-AUG-2019 15:34 Workspace:");
    EXPECT_EQ(c.s[0], 0.0055);
    EXPECT_EQ(c.y[0], 4.613364e-01);
    EXPECT_EQ(c.e[0], 1.088944e-01);
    EXPECT_EQ(c.s[394], 0.3995);
    EXPECT_EQ(c.y[394], 5.319089e-03);
    EXPECT_EQ(c.e[394], 4.119116e-03);
}

TEST_F(CurveFile, TitleCutToItsLengthOrDefault) {
    Curve c(8);
    c.title = std::string(5, '#');
    load(c, "A long title line\n1 2\n3 4\n5 6\n");
    EXPECT_EQ(c.title, "A lon");

    Curve d(8);
    d.title = std::string(60, '#');
    load(d, "1 2\n3 4\n5 6\n");
    EXPECT_EQ(rtrim(d.title), "? Data from " + path("curve.dat"));

    Curve e(8);
    e.title.clear();
    load(e, "x\n1 2\n3 4\n5 6\n");
    EXPECT_EQ(e.npts, 3);
    EXPECT_EQ(e.title, "");
}

// The warning lines printed are handed to the caller (for its log); a
// reading that ends at the end of the file warns of nothing.
TEST_F(CurveFile, WarningsAreHandedToTheCaller) {
    Curve c(2);
    std::vector<std::string> warnings{"earlier"};
    writeFile(path("curve.dat"), "T\n1 2\n3 4\n5 6\nx\n");
    printed([&] {
        LOADATS("READ", kChannel, path("curve.dat"), c.title, c.s.data(), c.y.data(), c.e.data(),
                2, c.npts, c.ncol, 0, c.ierr, &warnings);
    });
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "earlier", "LOADATS --W- The file holds more than 2 points; the first 2 are read."}));
    Curve d(8);
    warnings.clear();
    writeFile(path("curve.dat"), "T\n1 2\n3 4\n5 6\n1 2 3\n");
    printed([&] {
        LOADATS("READ", kChannel, path("curve.dat"), d.title, d.s.data(), d.y.data(), d.e.data(),
                8, d.npts, d.ncol, 0, d.ierr, &warnings);
    });
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "LOADATS --W- Reading stopped at line 5; 0 lines after it were not read."}));
    writeFile(path("curve.dat"), "T\n1 2\n3 4\n5 6\n");
    warnings.clear();
    printed([&] {
        LOADATS("READ", kChannel, path("curve.dat"), d.title, d.s.data(), d.y.data(), d.e.data(),
                8, d.npts, d.ncol, 0, d.ierr, &warnings);
    });
    EXPECT_TRUE(warnings.empty());
}

// A line without end (a device of zeros, or a line of more than 1 MB among
// the lines) is refused with the reason, as a read error.
TEST_F(CurveFile, LineWithoutEndIsARefusedReadError) {
    Curve c(8);
    std::string out = loadFile(c, "/dev/zero", "READ SAS", 2);
    EXPECT_EQ(c.ierr, -6);
    EXPECT_EQ(c.npts, 0);
    EXPECT_EQ(out,
              " I05RSL ---E- Error code: {5}.\n"
              " I05RSL --E- line longer than 1048576 characters on unit 2 (file '/dev/zero', record 1)\n"
              " LOADATS --E- Error I/O with \"/dev/zero\".\n");
    CHANNELS().close(kChannel);
    out = load(c, "T\n1 2\n3 4\n5 6\n" + std::string(1 << 21, '7') + "\n7 8\n");
    EXPECT_EQ(c.ierr, -6);
    EXPECT_NE(out.find("line longer than 1048576 characters on unit 2 (file '" + path("curve.dat") +
                       "', record 5)"),
              std::string::npos)
        << out;
}

TEST_F(CurveFile, MissingFile) {
    Curve c(8);
    c.npts = 5;
    c.ncol = 3;
    const std::string out = loadFile(c, path("none.dat") + "   ", "READ SAS", 2);
    EXPECT_EQ(c.ierr, -5);
    EXPECT_EQ(c.npts, 0);
    EXPECT_EQ(c.ncol, 0);
    const std::string msg = "LOADATS --E- Cannot open data file \"" + path("none.dat") + "\".";
    EXPECT_EQ(out, " " + msg.substr(0, 80) + "\n");
}

// The data of a curve are read twice from the start of the file, which a
// pipe cannot go back to: a pipe is refused with its message and no point.
TEST_F(CurveFile, PipeIsRefused) {
    const std::string fifo = path("pipe.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess writer([&] {
        ::alarm(20);
        std::ofstream(fifo) << "title\n0.01 5 1\n0.02 4 1\n0.03 3 1\n0.04 2 1\n";
        return 0;
    });
    Curve c(8);
    const std::string out = loadFile(c, fifo, "READ SAS", 2);
    writer.stop();
    EXPECT_EQ(c.ierr, -5);
    EXPECT_EQ(c.npts, 0);
    const std::string msg = "LOADATS --E- A pipe cannot be read as a data file: \"" + fifo + "\".";
    EXPECT_EQ(out, " " + msg.substr(0, 80) + "\n");
}

// ------------------------------------------------------------ writing

// Reference layouts from gfortran: WRITE(*,'(3E15.7)') and '(2E15.7)'.
TEST_F(CurveFile, WriteLayouts) {
    struct Case {
        std::string name;
        int ncol;
        std::vector<double> s, y, e;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"TwoColumns", 2, {12.34567, 0.0}, {-0.5, 2.5e300}, {},
         "Title\n  0.1234567E+02 -0.5000000E+00\n  0.0000000E+00  0.2500000+301\n"},
        {"ThreeColumns", 3, {0.01}, {1.0}, {123456789.0},
         "Title\n  0.1000000E-01  0.1000000E+01  0.1234568E+09\n"},
        {"NarrowExponent", 4, {12.34567}, {-0.5}, {1e-100},
         "Title\n  0.1234567E+02 -0.5000000E+00  0.1000000E-99\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> s = k.s, y = k.y, e = k.e;
        e.resize(s.size(), 0.0);
        std::string title = "  Title   ";
        int npts = static_cast<int>(s.size()), ncol = k.ncol, ierr = 9;
        LOADATS("write", kChannel, path("out.dat"), title, s.data(), y.data(), e.data(), 8, npts,
                ncol, 0, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(readFile(path("out.dat")), "  Title\n" + k.file.substr(6));
    }
}

TEST_F(CurveFile, WriteRefusals) {
    struct Case {
        int npts, ncol, ierr;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {0, 3, -3, " LOADATS --E- Zero number of output data lines\n"},
        {2, 0, -4, " LOADATS --E- Zero number of output data columns\n"},
    };
    for (const Case& k : cases) {
        double s[2] = {1, 2}, y[2] = {1, 2}, e[2] = {1, 2};
        std::string title = "T";
        int npts = k.npts, ncol = k.ncol, ierr = 0;
        const std::string out = printed([&] {
            LOADATS("WRITE", kChannel, path("refused.dat"), title, s, y, e, 2, npts, ncol, 0, ierr);
        });
        EXPECT_EQ(ierr, k.ierr);
        EXPECT_EQ(out, k.msg);
        EXPECT_FALSE(std::ifstream(path("refused.dat")).good());
    }
}

// Writing sorts and merges first; more points than the arrays hold are
// never read past them.
TEST_F(CurveFile, WriteSortsAndStaysInsideArrays) {
    std::vector<double> s = {3, 1, 2, 1, 99}, y = {30, 10, 20, 30, 99};
    std::string title = "T";
    int npts = 7, ncol = 2, ierr = 9;  // the count claims more than room for 4
    LOADATS("WRITE", kChannel, path("out.dat"), title, s.data(), y.data(), nullptr, 4, npts, ncol,
            2, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(npts, 3);
    EXPECT_EQ(readFile(path("out.dat")),
              "T\n  0.1000000E+01  0.2000000E+02\n  0.2000000E+01  0.2000000E+02\n"
              "  0.3000000E+01  0.3000000E+02\n");
    EXPECT_EQ(s[4], 99.0);
}

// An action that does not begin with READ writes the sorted curve back.
TEST_F(CurveFile, ReadAndWriteBack) {
    Curve c(8);
    c.title = std::string(10, ' ');
    load(c, "Back\n! note\n0.3 1\n0.1 2\n0.2 5\n", "SORT", 1);
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(readFile(path("curve.dat")),
              "Back\n  0.1000000E+00  0.2000000E+01\n  0.2000000E+00  0.5000000E+01\n"
              "  0.3000000E+00  0.1000000E+01\n");
}

TEST_F(CurveFile, WriteToUnwritablePlace) {
    double s[1] = {1}, y[1] = {1};
    std::string title = "T";
    int npts = 1, ncol = 2, ierr = 0;
    const std::string out = printed([&] {
        LOADATS("WRITE", kChannel, path("no/such/dir.dat"), title, s, y, nullptr, 1, npts, ncol, 0,
                ierr);
    });
    EXPECT_EQ(ierr, -5);
    EXPECT_NE(out.find("LOADATS --E- Cannot open data file"), std::string::npos);
}

// ------------------------------------------------------------ sorting

TEST(HeapSort, AgreesWithReferenceSortAndCarriesCompanions) {
    std::mt19937 gen(12345);
    for (int n : {2, 3, 4, 5, 7, 8, 16, 31, 100, 1000}) {
        std::vector<double> s(static_cast<std::size_t>(n));
        for (double& v : s) v = std::uniform_real_distribution<double>(-1.0, 1.0)(gen);
        // companions identify their s: I = index, SIG = -index
        std::vector<double> y(s.size()), e(s.size());
        std::iota(y.begin(), y.end(), 0.0);
        for (std::size_t j = 0; j < e.size(); ++j) e[j] = -y[j];
        std::vector<double> ref = s;
        std::sort(ref.begin(), ref.end());
        std::vector<double> s2 = s, y2 = y;
        SORT2(n, s2.data(), y2.data());
        const std::vector<double> orig = s;
        HEAPSORT3(n, s.data(), y.data(), e.data());
        EXPECT_EQ(s, ref) << n;
        EXPECT_EQ(s2, ref) << n;
        for (std::size_t j = 0; j < s.size(); ++j) {
            EXPECT_EQ(orig[static_cast<std::size_t>(y[j])], s[j]);
            EXPECT_EQ(e[j], -y[j]);
            EXPECT_EQ(orig[static_cast<std::size_t>(y2[j])], s2[j]);
        }
    }
}

TEST(HeapSort, FewerThanTwoLeavesArrays) {
    double s[1] = {5}, y[1] = {6}, e[1] = {7};
    SORT2(1, s, y);
    HEAPSORT3(0, s, y, e);
    EXPECT_EQ(s[0], 5.0);
    EXPECT_EQ(y[0], 6.0);
}

struct MergeCase {
    std::string name;
    std::vector<double> s, y, e;  // e empty: two columns
    double tol;
    std::vector<double> rs, ry, re;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class Merge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merge, Runs) {
    const MergeCase& k = GetParam();
    std::vector<double> s = k.s, y = k.y, e = k.e;
    int n = static_cast<int>(s.size()), ierr = 9;
    SORTMER(s.data(), y.data(), e.empty() ? nullptr : e.data(), n, e.empty() ? 2 : 3, k.tol, 2,
            ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(n, static_cast<int>(k.rs.size()));
    for (int j = 0; j < n; ++j) {
        const std::size_t u = static_cast<std::size_t>(j);
        EXPECT_EQ(s[u], k.rs[u]) << j;
        EXPECT_EQ(y[u], k.ry[u]) << j;
        if (!e.empty()) {
            EXPECT_EQ(e[u], k.re[u]) << j;
        }
    }
}

const double kTol = std::ldexp(1.0, -26);

INSTANTIATE_TEST_SUITE_P(
    Table, Merge,
    ::testing::Values(
        MergeCase{"EqualPair", {2, 1, 1}, {9, 1, 3}, {1, 3, 4}, kTol, {1, 2}, {2, 9}, {2.5, 1}},
        MergeCase{"Triple", {5, 5, 5, 6}, {1, 2, 6, 1}, {1, 2, 2, 1}, kTol, {5, 6}, {3, 1}, {1, 1}},
        MergeCase{"MilliApartStay", {0.1, 0.101}, {1, 2}, {1, 1}, kTol, {0.1, 0.101}, {1, 2},
                  {1, 1}},
        // width = tol * range = 0.5: 1.25 joins the run of 1.0, 1.5 (not
        // strictly below 1.5) starts a new one, judged from its own first s
        MergeCase{"WidthFromRange", {1.0, 1.25, 1.5, 1.75, 3.0}, {1, 3, 5, 7, 9}, {}, 0.25,
                  {1.125, 1.625, 3.0}, {2, 6, 9}, {}},
        // the mean of two huge s values must not overflow
        MergeCase{"HugeValues", {1.5e308, 1.5e308}, {1.5e308, 1.5e308}, {1e300, 1e300}, kTol,
                  {1.5e308}, {1.5e308}, {std::sqrt(2.0) * 1e300 / 2}}),
    [](const ::testing::TestParamInfo<MergeCase>& i) { return i.param.name; });

TEST(SortMer, RefusalsAndModes) {
    struct Case {
        int npts, ncol, mode, ierr;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {0, 3, 2, -3, " SORTMER --E- Zero number of output data lines\n"},
        {2, 0, 1, -4, " SORTMER --E- Zero number of output data columns\n"},
        {0, 0, 0, 0, ""},  // only modes 1 and 2 look at anything
        {1, 3, 2, 0, ""},
    };
    for (const Case& k : cases) {
        double s[2] = {2, 1}, y[2] = {0, 0}, e[2] = {0, 0};
        int n = k.npts, ierr = 9;
        const std::string out =
            printed([&] { SORTMER(s, y, e, n, k.ncol, kTol, k.mode, ierr); });
        EXPECT_EQ(ierr, k.ierr);
        EXPECT_EQ(out, k.msg);
        EXPECT_EQ(s[0], 2.0);
    }
}

// ------------------------------------------------------------ units

class Units : public ::testing::Test {
protected:
    void TearDown() override { CHANNELS().close(5); }
    void input(const std::string& text) { stdin_.feed(text); }
    StandardInput stdin_;
};

// The menu with the question's prompt line (75 columns, field end 57).
std::string menu(int dflt) {
    const std::string question = "2 *  sin(theta)/lambda [1/nm]  (4)";
    return " Angular units in the input file:\n"
           " 4*pi*sin(theta)/lambda [1/angstrom] (1)\n"
           " 4*pi*sin(theta)/lambda [1/nm]       (2)\n"
           " 2 *  sin(theta)/lambda [1/angstrom] (3)\n"
           " " + question + " " + std::string(5, '.') + " <" + std::string(12, ' ') +
           std::to_string(dflt) + " >: ";
}

TEST_F(Units, AnswersAndDefaults) {
    struct Case {
        std::string name;
        double factorIn;
        std::string answers;
        double factor;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"GuessedNmOffersTwo", 0.10000000149011612, "\n", 0.10000000149011612, menu(2)},
        {"DefaultOne", 1.0, "\n", 1.0, menu(1)},
        {"NmPer2SinTheta", 1.0, "4\n", 0.6283185307179586, menu(1)},
        {"PerAngstrom2SinTheta", 0.1, "3\n", 6.283185307179586, menu(2)},
        // a wrong answer shows the menu again, now with the default 1
        {"WrongAnswerAsksAgain", 0.1, "7\n2\n", 0.10000000149011612, menu(2) + menu(1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        input(k.answers);
        double s[3] = {1.0, 2.0, 0.5};
        double factor = k.factorIn;
        const std::string out = printed([&] { ASKUNITS(3, s, factor); });
        EXPECT_EQ(factor, k.factor);
        EXPECT_EQ(s[0], 1.0 * k.factor);
        EXPECT_EQ(s[1], 2.0 * k.factor);
        EXPECT_EQ(s[2], 0.5 * k.factor);
        EXPECT_EQ(out, k.shown);
        CHANNELS().close(5);
    }
}

}  // namespace

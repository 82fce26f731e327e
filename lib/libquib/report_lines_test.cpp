/*
 * Checks LABLINE's layout against a table of cases and the writers against files and standard
 * output. Each table case fills a buffer of length D with '#' and compares the whole buffer after
 * LABLINE with the expected line padded with blanks, plus N. The writer tests open channel 44 on a
 * temporary file or on /dev/full through CHANNELS(), write report lines and read the records back.
 * The last two capture standard output with printed() to check channels 0 and 6 and the defaults
 * for extreme digit counts.
 */
#include "libquib/report_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libtresk/channels.h"
#include "test_support/files.h"
#include "test_support/printed.h"

namespace {

struct LabCase {
    std::string name;
    std::string label, value, tail;
    int colpos, tailpos;
    char fill;
    int d;
    std::string line;  // BUF without trailing blanks
    int n;
};

void PrintTo(const LabCase& c, std::ostream* os) { *os << c.name; }

class Lablines : public ::testing::TestWithParam<LabCase> {};

TEST_P(Lablines, Layout) {
    const LabCase& c = GetParam();
    // Prefilled with '#' so that any column LABLINE fails to blank shows in the comparison.
    std::string buf(static_cast<std::size_t>(c.d), '#');
    // -1 proves N is set even when nothing is placed.
    int n = -1;
    LABLINE(c.label, c.value, c.tail, c.colpos, c.tailpos, c.fill, buf, n);
    ASSERT_EQ(buf.size(), static_cast<std::size_t>(c.d));
    EXPECT_EQ(buf, c.line + std::string(static_cast<std::size_t>(c.d) - c.line.size(), ' '));
    EXPECT_EQ(n, c.n);
}

const std::string kLabel20 = "Number of atoms read";

// ColonInColumn58: label 20, COLPOS 60 put the colon in 58 and dots from column 22 to 56 (35),
// value in 60, N 60. LongLabelGoesThenTailShortened: D 12, the label drops (excess 14), the tail
// is cut from 8 to 5, the value starts in 2 and the tail in 8.
INSTANTIATE_TEST_SUITE_P(
    Table, Lablines,
    ::testing::Values(
        LabCase{"ColonInColumn58", kLabel20, "5", "", 60, 0, '.', 128,
                kLabel20 + " " + std::string(35, '.') + " : 5", 60},
        LabCase{"LabelOf58", std::string(58, 'a'), "v", "", 60, 0, '.', 128,
                std::string(58, 'a') + ": v", 61},
        LabCase{"LabelOf57", std::string(57, 'a'), "v", "", 60, 0, '.', 128,
                std::string(57, 'a') + ": v", 60},
        LabCase{"BlankValueOnlyLabel", "label", "   ", "", 60, 0, '.', 128, "label", 5},
        LabCase{"RightAlignedLabel", "abc", "1", "", -20, 0, '.', 128,
                std::string(14, ' ') + "abc: 1", 20},
        LabCase{"MostNegativeColumn", "abc", "1", "", INT_MIN, 0, '.', 20,
                std::string(13, ' ') + "abc: 1", 19},
        LabCase{"NoLabel", "", "xyz", "", 10, 0, '.', 128, std::string(9, ' ') + "xyz", 12},
        LabCase{"Tail", "L", "v", "tail", 10, 30, '.', 40,
                "L .... : v" + std::string(19, ' ') + "tail", 33},
        LabCase{"TailRightAfterValue", "L", "v", "tail", 10, 0, ' ', 40, "L      : v tail", 15},
        LabCase{"ColonAsFill", "L", "v", "", 10, 0, ':', 40, "L :::::: v", 10},
        LabCase{"NoFillForSmallColpos", "L", "v", "", 3, 0, '.', 40, "L: v", 4},
        LabCase{"AllBlank", " ", "", "  ", 60, 0, '.', 40, "", 0},
        // texts that do not fit: the label gives way, everything stays in BUF
        LabCase{"LongLabelShortened", std::string(30, 'a'), "12345", "", 60, 0, '.', 20,
                std::string(13, 'a') + ": 12345", 20},
        LabCase{"LongLabelGoesThenTailShortened", std::string(10, 'a'), "12345", "abcdefgh", 60,
                0, '.', 12, " 12345 abcde", 12},
        LabCase{"LongValueCut", "", std::string(30, 'v'), "", 60, 0, '.', 20, std::string(19, 'v'),
                19},
        LabCase{"FarColumnWithoutLabel", "", "abc", "", 500, 0, '.', 20,
                std::string(16, ' ') + "abc", 19},
        LabCase{"FarTailColumn", "x", "1", "end", 5, 900, '.', 20,
                "x : 1" + std::string(12, ' ') + "end", 20}));

// ----------------------------------------------------------- the writers

struct TempFile {
    std::string path;
    TempFile() : path(tempFileName("quib_report")) {}
    // Removes the file on destruction, so every test leaves no file behind.
    ~TempFile() { unlink(path.c_str()); }
    std::vector<std::string> lines() const { return textLines(readFile(path)); }
};

TEST(ReportLines, LogLinesWithColonInColumn59) {
    TempFile f;
    CHANNELS().open(44, f.path, fortio::Status::Replace);
    REPREAL(44, " Maximum scattering angle", 0.0);
    REPREAL(44, " Maximum scattering angle", 12345.678);
    REPREAL(44, " Maximum scattering angle", 123.456);
    REPREAL(44, " Maximum scattering angle", -0.01234);
    REPINT(44, " Maximum order of harmonics  ", 15);
    REPTEXT(44, "Data file name", "lyzexp.dat");
    REPTEXT(44, "Data file name", "   ");
    // Blank label and value: nothing placed, so an empty record.
    REPTEXT(44, "", "");
    int ios = -1;
    WLABREAL(44, "Contrast", 0.03, 0, 0, 2, 30, '-', ios);
    EXPECT_EQ(ios, 0);
    WLABINT(44, "Atoms", -2147483647 - 1, 12, '.', ios);
    CHANNELS().close(44);

    const std::vector<std::string> lines = f.lines();
    ASSERT_EQ(lines.size(), 10u);
    // Lines read back carry the writer's leading blank, so every column is shifted one to the
    // right.
    const std::string dots = " " + std::string(30, '.') + " : ";
    EXPECT_EQ(lines[0], "  Maximum scattering angle" + dots + "0.0");
    EXPECT_EQ(lines[1], "  Maximum scattering angle" + dots + "1.235e+4");
    EXPECT_EQ(lines[2], "  Maximum scattering angle" + dots + "123.5");
    EXPECT_EQ(lines[3], "  Maximum scattering angle" + dots + "-1.234e-2");
    EXPECT_EQ(lines[4], "  Maximum order of harmonics " + std::string(28, '.') + " : 15");
    EXPECT_EQ(lines[5], " Data file name " + std::string(41, '.') + " : lyzexp.dat");
    EXPECT_EQ(lines[6], " Data file name");
    EXPECT_EQ(lines[7], "");
    // Label 8, COLPOS 30: colon in 28, dashes in columns 10..26 (17); NI and NF of 0 add up to 0
    // and take 1 and 3.
    EXPECT_EQ(lines[8], " Contrast " + std::string(17, '-') + " : 0.030");
    // COLPOS 12 puts the colon in 10, leaving two dots in 7..8 after the five-letter label.
    EXPECT_EQ(lines[9], " Atoms .. : -2147483648");
    // In the file the colon stands in column 59 and the value begins in 61.
    for (const std::size_t i : {0u, 1u, 4u, 5u}) {
        EXPECT_EQ(lines[i].find(':'), 58u) << lines[i];
        EXPECT_EQ(lines[i].find_first_not_of(' ', 59), 60u) << lines[i];
    }
}

// Report lines whose writes the device cannot take (a full disk): the
// lines themselves do not say so, so the loss must come out when the unit
// is closed; otherwise a log without those lines is kept as a whole one.
TEST(ReportLines, LinesLostOnAFullDeviceAreReportedByTheClose) {
    // Only a device that refuses every write can show the lost lines.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    CHANNELS().open(44, "/dev/full", fortio::Status::Unknown);
    bool reported = false;
    try {
        // More than the stream's buffer: some of them reach the device.
        for (int k = 0; k < 200; ++k) REPINT(44, " Number of experimental points", k);
        CHANNELS().close(44);
    } catch (const fortio::Error&) {
        reported = true;
    }
    // Releases unit 44 whether or not the close threw.
    CHANNELS().tryClose(44);
    EXPECT_TRUE(reported);
}

// Digit counts that add up to nothing (here beyond the integer range) take
// the defaults 1 and 3.
TEST(ReportLines, RealWithExtremeDigitCountsTakesTheDefaults) {
    int ios = -1;
    // INT_MIN + INT_MIN lies below 0 in long long, so 1.5 is formatted with 1 and 3 digits.
    EXPECT_EQ(printed([&] { WLABREAL(6, "X", 1.5, INT_MIN, INT_MIN, 1, 10, '.', ios); }),
              " X .... : 1.500\n");
    EXPECT_EQ(ios, 0);
}

TEST(ReportLines, StandardChannelsGoToStandardOutput) {
    const std::string out = printed([] {
        REPINT(6, "N", 3);
        REPINT(0, "N", 4);
    });
    // Label "N", colon 58: dots run from column 3 to 56, 54 of them.
    const std::string line = " N " + std::string(54, '.') + " : ";
    EXPECT_EQ(out, line + "3\n" + line + "4\n");
}

}  // namespace

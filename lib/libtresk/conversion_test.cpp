/*
 * Checks the conversion routines against tables of inputs with their expected text or value,
 * status and printed diagnostics, using parameterized tests. Each table row is a plain struct, and
 * a PrintTo overload for it names the row in the test output. Fixed-length texts start filled with
 * '#' so a test can see that every position was written or blank-padded. Calls run inside
 * printed(), whose result is compared with the expected message lines. A status of -10 on entry
 * asks for diagnostics and 0 for silence, and one suite checks the -9/-10 boundary for each
 * routine.
 */
#include "libtresk/conversion.h"

#include <gtest/gtest.h>

#include "test_support/printed.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// ------------------------------------------------------- integer to text

struct I2cCase {
    // The integer to convert.
    int n;
    // The declared length; the '#'-filled text is built with this size.
    int len;
    std::string text;  // the whole fixed-length text
    // Expected characters used and status; on -4 nch is the whole length, not the digits the
    // number needs.
    int nch, ierr;
};

// Names the row in test output by number and length instead of dumping the struct's bytes.
void PrintTo(const I2cCase& c, std::ostream* os) { *os << c.n << " into " << c.len; }

// Fixture with no members; it only binds I2cCase rows to TEST_P.
class R02i2c1 : public ::testing::TestWithParam<I2cCase> {};

TEST_P(R02i2c1, LeftJustifiedOrStar) {
    const I2cCase& c = GetParam();
    // '#' is neither digit, sign nor blank, so any position the routine fails to write or pad
    // shows up in the comparison with c.text.
    std::string text(static_cast<std::size_t>(c.len), '#');
    // The -99 sentinels show that both outputs are set on every path, the -4 path included.
    int nch = -99, ierr = -99;
    // A too-short text prints nothing, so every row expects empty output; the zero-length case is
    // tested on its own below.
    const std::string out = printed([&] { R02I2C1(c.n, text, nch, ierr); });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(nch, c.nch);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(out, "");
}

// INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in int before the minus
// applies. Rows cover exact fits (10 of 10, 2 of 2) and the star fill for both signs: 12345 needs
// 5 characters but gets 3, so '*' and two blanks with nch = 3.
INSTANTIATE_TEST_SUITE_P(
    Table, R02i2c1,
    ::testing::Values(I2cCase{-2147483647 - 1, 16, "-2147483648     ", 11, 0},
                      I2cCase{2147483647, 10, "2147483647", 10, 0},
                      I2cCase{0, 4, "0   ", 1, 0}, I2cCase{-7, 2, "-7", 2, 0},
                      I2cCase{12345, 3, "*  ", 3, -4}, I2cCase{-10, 2, "* ", 2, -4}));

// An empty text is reported whatever the status: ierr is 0 on entry here and the line still
// prints.
TEST(R02i2c1, ZeroLengthAlwaysPrints) {
    std::string text;
    // nch = -1 on entry checks that it is reset to 0.
    int nch = -1, ierr = 0;
    EXPECT_EQ(printed([&] { R02I2C1(5, text, nch, ierr); }),
              " R02I2C1 --E- Zero string length dimensioned.\n");
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(nch, 0);
}

// -42 needs 3 characters and is blank-padded to LEN 5. Then 123456 needs 6 but LEN is 4, so the
// length line prints even with ifail = 0, and the result is '*' and three blanks.
TEST(R02i2c2, ResultInDeclaredLengthOrLengthLine) {
    int nch, ifail = 0;
    EXPECT_EQ(R02I2C2(-42, nch, ifail, 5), "-42  ");
    EXPECT_EQ(nch, 3);
    EXPECT_EQ(ifail, 0);
    std::string r;
    EXPECT_EQ(printed([&] { r = R02I2C2(123456, nch, ifail, 4); }),
              " R02I2C2 --E- Unsufficient length of R02I2C2: 4, required: 6\n");
    EXPECT_EQ(r, "*   ");
    EXPECT_EQ(ifail, -4);
}

// ------------------------------------------------------- text to integer

struct C2iCase {
    // Input text, blanks and control characters included.
    std::string text;
    int value, ierr;
    std::string line;  // printed when asked for diagnostics ("" none)
};

void PrintTo(const C2iCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class R02c2i1 : public ::testing::TestWithParam<C2iCase> {};

// Each row runs twice: with -10 to compare the message, then with 0 to check silence while value
// and status stay the same.
TEST_P(R02c2i1, ValueStatusAndMessage) {
    const C2iCase& c = GetParam();
    int ierr = -10;
    int v = -99;
    EXPECT_EQ(printed([&] { v = R02C2I1(c.text, ierr); }), c.line);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(ierr, c.ierr);
    // Silent with a status of 0 on entry (the real-number reader too).
    ierr = 0;
    EXPECT_EQ(printed([&] { v = R02C2I1(c.text, ierr); }), "");
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(ierr, c.ierr);
}

// '- 4 2' shows blanks ignored between sign and digits. Eleven leading zeros before 12 are not
// significant, while '12345678901' has 11 digits and gives -2. '3.0' and '-3.7' take the real path
// (status 1), warning only for the fraction; '0.5' is below 1, so -4. '3e10' reads as real, then
// overflows int. '1-2' has no E, D or point, so it stays on the integer path and the '-' is a bad
// character (-1). The empty row's message shows "" because blanks are dropped first.
INSTANTIATE_TEST_SUITE_P(
    Table, R02c2i1,
    ::testing::Values(
        C2iCase{"- 4 2", -42, 0, ""}, C2iCase{"007", 7, 0, ""},
        C2iCase{"+15  ", 15, 0, ""}, C2iCase{"2147483647", 2147483647, 0, ""},
        C2iCase{"00000000000" "12", 12, 0, ""}, C2iCase{"0000", 0, 0, ""},
        C2iCase{"2147483648", 0, -2, " R02C2I1 --E- Integer overflow at \"2147483648\".\n"},
        C2iCase{"12345678901", 0, -2,
                " R02C2I1 --E- Too many significant digits in \"12345678901\".\n"},
        C2iCase{"3.0", 3, 1, ""},
        C2iCase{"-3.7", -3, 1, " R02C2I1 --W- Not an integer number: \"-3.7\".\n"},
        C2iCase{"0.5", 0, -4, " R02C2I1 --E- Not an integer number: \"0.5\".\n"},
        C2iCase{"1E5", 100000, 1, ""}, C2iCase{"2.5d1", 25, 1, ""},
        C2iCase{"   ", 0, 2, " R02C2I1 --E- Empty input string assumes zero, \"\".\n"},
        C2iCase{"12a", 0, -1, " R02C2I1 --E- Not a number: \"12a\".\n"},
        C2iCase{"1-2", 0, -1, " R02C2I1 --E- Not a number: \"1-2\".\n"},
        C2iCase{"-", 0, -3, " R02C2I1 --E- Not a number: \"-\".\n"},
        C2iCase{"E", 0, -3, " R02C2I1 --E- Not a number: \"E\".\n"},
        C2iCase{"3e10", 0, -2, " R02C2I1 --E- Integer overflow at \"3e10\".\n"},
        // text typed or read is shown with its control characters escaped
        C2iCase{"x\x1b[2J\x7f", 0, -1, " R02C2I1 --E- Not a number: \"x\\x1b[2J\\x7f\".\n"}));

// A real-looking text that R02C2R1 rejects prints R02C2R1's own lines, not an R02C2I1 line, and
// maps to -1 with value 0.
TEST(R02c2i1, FailedRealTextExplainedByTheRealReader) {
    int ierr = -10;
    int v = -1;
    EXPECT_EQ(printed([&] { v = R02C2I1("1.2.3", ierr); }),
              " R02C2R1 --E- Period dot is not unique: \"1.2.3\".\n"
              "      No conversion is possible.\n");
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ierr, -1);
}

// -------------------------------------------------------- text to double

struct C2rCase {
    std::string text;
    double value;
    int ierr;
    // Expected lines; each error is followed by kNoConversion.
    std::string line;
};

void PrintTo(const C2rCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class R02c2r1 : public ::testing::TestWithParam<C2rCase> {};

// Same two-pass shape as the integer table, but the silent pass checks only the output, not value
// or status.
TEST_P(R02c2r1, ValueStatusAndMessage) {
    const C2rCase& c = GetParam();
    int ierr = -10;
    double v = -99.0;
    EXPECT_EQ(printed([&] { v = R02C2R1(c.text, ierr); }), c.line);
    EXPECT_EQ(v, c.value);  // exact: the double nearest to the text
    EXPECT_EQ(ierr, c.ierr);
    ierr = 0;
    EXPECT_EQ(printed([&] { v = R02C2R1(c.text, ierr); }), "");
}

// Second line of every R02C2R1 error print, the lone-sign case (-2) included.
const std::string kNoConversion = "      No conversion is possible.\n";

// '1-5' and '1.5+3' use a bare sign after the mantissa as the exponent. '0.1' and '0.3' would miss
// the nearest double if digits were summed one by one. At the limits, DBL_MAX and
// 2.2250738585072014E-308 read exactly, while 1.8E308 overflows and 1E-308 is an underflow.
// Shifted mantissas decide between messages: 0.0001E-306 is an exponent overflow, but 0.001E-306
// is a mantissa underflow. '+ +5' is shown as "++5" because blanks are removed before the message.
INSTANTIATE_TEST_SUITE_P(
    Table, R02c2r1,
    ::testing::Values(
        C2rCase{"1.5d2", 150.0, 0, ""}, C2rCase{"1-5", 1e-5, 0, ""},
        C2rCase{"1.5+3", 1500.0, 0, ""}, C2rCase{" - 2 . 5 e - 1", -0.25, 0, ""},
        C2rCase{".", 0.0, 0, ""}, C2rCase{"-.", 0.0, 0, ""},
        // correctly rounded, not accumulated digit by digit
        C2rCase{"0.3", 0.3, 0, ""}, C2rCase{"0.1", 0.1, 0, ""},
        C2rCase{"123456789.123456789", 123456789.123456789, 0, ""},
        C2rCase{"2.2250738585072014E-308", 2.2250738585072014e-308, 0, ""},
        C2rCase{"1.7E308", 1.7e308, 0, ""}, C2rCase{"2E307", 2e307, 0, ""},
        C2rCase{"1E-307", 1e-307, 0, ""},
        C2rCase{"1.7976931348623157E308", DBL_MAX, 0, ""},
        C2rCase{"", 0.0, 2, ""}, C2rCase{"    ", 0.0, 2, ""},
        C2rCase{"-", 0.0, -2, " R02C2R1 \"-\".\n" + kNoConversion},
        C2rCase{"--5", 0.0, -1,
                " R02C2R1 --E- No digits in the string: \"--5\".\n" + kNoConversion},
        C2rCase{"+ +5", 0.0, -1,
                " R02C2R1 --E- Not a numeric format: \"++5\".\n" + kNoConversion},
        C2rCase{"1.2.3", 0.0, -1,
                " R02C2R1 --E- Period dot is not unique: \"1.2.3\".\n" + kNoConversion},
        C2rCase{"1.2.3\x1b[2J", 0.0, -1,
                " R02C2R1 --E- Period dot is not unique: \"1.2.3\\x1b[2J\".\n" + kNoConversion},
        C2rCase{"1E5E2", 0.0, -1,
                " R02C2R1 --E- Exponent character is not unique: \"1E5E2\".\n" +
                    kNoConversion},
        C2rCase{"E5", 0.0, -1,
                " R02C2R1 --E- No digits in the string: \"E5\".\n" + kNoConversion},
        C2rCase{"1E5-2", 0.0, -1,
                " R02C2R1 --E- Exponent sign in not unique: \"1E5-2\".\n" + kNoConversion},
        C2rCase{"1x", 0.0, -1,
                " R02C2R1 --E- String is not a number: \"1x\".\n" + kNoConversion},
        C2rCase{"1E400", 0.0, -1,
                " R02C2R1 --E- Exponent overflow in \"1E400\".\n" + kNoConversion},
        C2rCase{"1.8E308", 0.0, -1,
                " R02C2R1 --E- Float-point (mantissa) overflow in \"1.8E308\".\n" +
                    kNoConversion},
        C2rCase{"1E-308", 0.0, -1,
                " R02C2R1 --E- Float-point (mantissa) underflow in \"1E-308\".\n" +
                    kNoConversion},
        C2rCase{"1E-310", 0.0, -1,
                " R02C2R1 --E- Exponent overflow in \"1E-310\".\n" + kNoConversion},
        C2rCase{"0.0001E-306", 0.0, -1,
                " R02C2R1 --E- Float-point (exponent) overflow in \"0.0001E-306\".\n" +
                    kNoConversion},
        C2rCase{"0.001E-306", 0.0, -1,
                " R02C2R1 --E- Float-point (mantissa) underflow in \"0.001E-306\".\n" +
                    kNoConversion},
        C2rCase{"10000E305", 0.0, -1,
                " R02C2R1 --E- Float-point (exponent) overflow in \"10000E305\".\n" +
                    kNoConversion}));

// 255 blanks then '7' fill the 256 characters read; the '99' after them is dropped, so the value
// is 7, not 799.
TEST(R02c2r1, ReadsOnlyTheFirst256Characters) {
    int ierr = 0;
    EXPECT_EQ(R02C2R1(std::string(255, ' ') + "7" + "99", ierr), 7.0);
    EXPECT_EQ(ierr, 0);
}

// -------------------------------------------------------- double to text

struct R2cCase {
    double x;
    // Digit counts, format CODE and text length; the Layout test fixes KIND at 2, double
    // precision.
    int ni, nf, code, len;
    std::string text;  // trimmed result
    // nch counts the characters used, padding excluded.
    int nch, ierr;
};

void PrintTo(const R2cCase& c, std::ostream* os) {
    *os << c.x << " NI " << c.ni << " NF " << c.nf << " code " << c.code << " into "
        << c.len;
}

class R02r2c1 : public ::testing::TestWithParam<R2cCase> {};

TEST_P(R02r2c1, Layout) {
    const R2cCase& c = GetParam();
    std::string text(static_cast<std::size_t>(c.len), '#');
    // ierr = 0 on entry, so these calls print nothing.
    int nch = -99, ierr = 0;
    R02R2C1(c.x, text, c.ni, c.nf, nch, 2, c.code, ierr);
    EXPECT_EQ(text, c.text + std::string(static_cast<std::size_t>(c.len) - c.text.size(), ' '));
    EXPECT_EQ(nch, c.nch);
    EXPECT_EQ(ierr, c.ierr);
}

// With NI 1, NF 3 (4 significant digits) and CODE 1, 123.456 is written fixed as 123.5 because the
// point falls inside the 4 digits, while 12345.678 goes to 1.235e+4. 9.9996 rounds to 10.00,
// keeping 4 digits; 99999.6 rounds past 5 digits into 1.000e+5. CODE 0 keeps a blank sign position
// and three exponent digits.
INSTANTIATE_TEST_SUITE_P(
    Examples, R02r2c1,
    ::testing::Values(
        R2cCase{12345.678, 1, 3, 1, 16, "1.235e+4", 8, 0},
        R2cCase{123.456, 1, 3, 1, 16, "123.5", 5, 0},
        R2cCase{0.5, 1, 3, 1, 16, "0.5000", 6, 0},
        R2cCase{0.01234, 1, 3, 1, 16, "1.234e-2", 8, 0},
        R2cCase{-2.5, 1, 3, 1, 16, "-2.500", 6, 0},
        R2cCase{12345.678, 1, 3, 0, 16, " 1.235e+004", 11, 0},
        R2cCase{-0.01234, 1, 3, 0, 16, "-1.234e-002", 11, 0},
        R2cCase{0.0314, 1, 3, 2, 16, "0.031", 5, 0},
        R2cCase{0.0314, 1, 3, 3, 16, ".0314", 5, 0},
        R2cCase{3.14159, 3, 2, 2, 16, "3.14", 4, 0},
        R2cCase{3.14159, 3, 2, 3, 16, "3.1416", 6, 0},
        R2cCase{100.0, 3, 1, -2, 16, "100", 3, 0},
        R2cCase{100.0, 3, 1, -1, 16, "100.0", 5, 0},
        R2cCase{1.5, 1, 3, -1, 16, "1.5", 3, 0},
        R2cCase{1e-5, 1, 3, -1, 16, "1.0e-5", 6, 0},
        R2cCase{1.0, 1, 3, 1, 16, "1.000", 5, 0},
        R2cCase{9.9996, 1, 3, 1, 16, "10.00", 5, 0},
        R2cCase{99999.6, 1, 3, 1, 16, "1.000e+5", 8, 0},
        R2cCase{2.0 / 3.0, 1, 15, 1, 32, "0.6666666666666666", 18, 0}));

// Zero has its own form per code: exponential keeps NI+NF digits, CODE 1 gives one fraction zero,
// NI 0 drops the leading zero, and -1 leaves a bare 0. The subnormal -1e-320 with CODE 3 gives
// 0.000 with no minus sign and status 0.
INSTANTIATE_TEST_SUITE_P(
    Zero, R02r2c1,
    ::testing::Values(R2cCase{0.0, 1, 3, 0, 16, " 0.000e+000", 11, 0},
                      R2cCase{0.0, 1, 3, 1, 16, "0.0", 3, 0},
                      R2cCase{0.0, 0, 3, 1, 16, ".0", 2, 0},
                      R2cCase{0.0, 1, 3, -1, 16, "0", 1, 0},
                      R2cCase{0.0, 1, 3, 2, 16, "0.000", 5, 0},
                      R2cCase{-1e-320, 1, 3, 3, 16, "0.000", 5, 0}));

INSTANTIATE_TEST_SUITE_P(
    StatusPaths, R02r2c1,
    ::testing::Values(
        // the remainder rounds up from 0.449999999999 on (deliberately)
        R2cCase{1.00045, 1, 3, 1, 16, "1.001", 5, 0},
        R2cCase{1.00044, 1, 3, 1, 16, "1.000", 5, 0},
        // too small for a fixed field: zero (status 4), or rounded up to the
        // last place
        R2cCase{0.0001, 1, 2, 2, 16, "0.00", 4, 4},
        R2cCase{0.006, 1, 2, 2, 16, "0.01", 4, 0},
        R2cCase{12345.0, 2, 1, 2, 16, "*****", 5, -4},
        R2cCase{-12345.0, 2, 1, 2, 16, "-****", 5, -4},
        R2cCase{12345.0, 3, 1, 3, 16, "******", 6, -4},
        R2cCase{1.5, 1, 3, 7, 16, "1.500", 5, 1},
        R2cCase{1.5, 1, 3, INT_MIN, 16, "1.500", 5, 1},
        R2cCase{1.5, -1, 3, 1, 16, "1.500", 5, 10},
        R2cCase{1.5, 1, 20, 1, 32, "1.500000000000000", 17, 2},
        // shortened to fit: fewer fraction digits first
        R2cCase{12345.678, 1, 3, 1, 5, "1.e+4", 5, 3},
        // (123.456 to three digits: the remainder .456 rounds up)
        R2cCase{123.456, 1, 3, 1, 4, "124.", 4, 3},
        R2cCase{12345.678, 1, 3, 1, 4, "****", 4, -3},
        R2cCase{1.0, 0, 0, 1, 8, "", 0, -1},
        R2cCase{1e300, 1, 3, 1, 16, "1.000e+300", 10, 0},
        R2cCase{1.7e308, 1, 3, 1, 16, "***********", 11, -4}));

// KIND 1: 11 requested digits exceed the 7 of single precision, so 7 are written with status 2.
// 1e39 is beyond the single-precision range (-4), and 1.5e-20 in exponential gets a two-digit
// exponent.
TEST(R02r2c1, SinglePrecisionLimits) {
    std::string text(16, ' ');
    int nch, ierr = 0;
    R02R2C1(1.0 / 3.0, text, 1, 10, nch, 1, 1, ierr);
    EXPECT_EQ(text, "0.3333333       ");
    EXPECT_EQ(ierr, 2);
    ierr = 0;
    R02R2C1(1e39, text, 1, 3, nch, 1, 1, ierr);
    EXPECT_EQ(ierr, -4);
    ierr = 0;
    R02R2C1(1.5e-20, text, 1, 3, nch, 1, 0, ierr);
    EXPECT_EQ(text, " 1.500e-20      ");
}

// An empty text gives -2 and resets nch from 5 to 0; ierr 0 on entry keeps it silent.
TEST(R02r2c1, ZeroLengthText) {
    std::string text;
    int nch = 5, ierr = 0;
    R02R2C1(1.0, text, 1, 3, nch, 2, 1, ierr);
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(nch, 0);
}

// NaN takes the overflow path: -4, and the whole 8-character text is starred.
TEST(R02r2c1, NotFiniteIsAnOverflow) {
    std::string text(8, ' ');
    int nch, ierr = 0;
    R02R2C1(std::numeric_limits<double>::quiet_NaN(), text, 1, 3, nch, 2, 1, ierr);
    EXPECT_EQ(ierr, -4);
    EXPECT_EQ(text, "********");
}

TEST(R02r2c1, PrintsWarningsWhereTheyAriseAndErrorsAtTheEnd) {
    std::string text(16, ' ');
    int nch, ierr = -10;
    EXPECT_EQ(printed([&] { R02R2C1(1.5, text, 1, 3, nch, 2, 9, ierr); }),
              " R02R2C1 --W- Wrong format, must be 0, +-1, +-2, or +-3, assumed 1.\n");
    // Reset needed: the previous call left ierr at 1 for the wrong CODE.
    ierr = -10;
    EXPECT_EQ(printed([&] { R02R2C1(12345.0, text, 2, 1, nch, 2, 2, ierr); }),
              " R02R2C1 --E- Overflow, use exponential format.\n"
              "      No conversion REAL->CHAR is possible.\n");
    std::string small(5, ' ');
    ierr = -10;
    EXPECT_EQ(printed([&] { R02R2C1(12345.678, small, 1, 3, nch, 2, 1, ierr); }),
              " R02R2C1 --W- Unsufficient space for mantissa field, will be adjusted...\n");
    ierr = 0;
    EXPECT_EQ(printed([&] { R02R2C1(12345.0, text, 2, 1, nch, 2, 2, ierr); }), "");
}

// 123.456 fits 8 characters as 123.5 plus blanks. 12345.678 needs 8 but gets 6: the line prints
// only because -6 is below -5, and with -5 the same failure is silent. Both leave -3.
TEST(R02r2c2, ResultInDeclaredLengthOrLengthLine) {
    int nch, ifail = 0;
    EXPECT_EQ(R02R2C2(123.456, 1, 3, nch, 2, 1, ifail, 8), "123.5   ");
    EXPECT_EQ(ifail, 0);
    std::string r;
    ifail = -6;
    EXPECT_EQ(printed([&] { r = R02R2C2(12345.678, 1, 3, nch, 2, 1, ifail, 6); }),
              " R02R2C2 --E- Unsufficient length of R02R2C2: 6, required: 8\n");
    EXPECT_EQ(r, "*     ");
    EXPECT_EQ(ifail, -3);
    ifail = -5;
    EXPECT_EQ(printed([&] { r = R02R2C2(12345.678, 1, 3, nch, 2, 1, ifail, 6); }), "");
    EXPECT_EQ(ifail, -3);
}

// ------------------------------------------------- printing thresholds

// The conversions print only for a status below -9 on entry: -9 is silent,
// -10 explains.
struct ThresholdCase {
    // Also becomes the generated test name, through the lambda passed to the suite.
    std::string name;
    std::function<void(int&)> call;  // a call that fails or warns
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class PrintingThreshold : public ::testing::TestWithParam<ThresholdCase> {};

// The same call runs twice, at -9 and at -10; only whether anything prints is checked, not what.
TEST_P(PrintingThreshold, SilentAtMinus9AndPrintedAtMinus10) {
    const ThresholdCase& c = GetParam();
    int status = -9;
    EXPECT_EQ(printed([&] { c.call(status); }), "");
    // Reset needed: the first call overwrote status.
    status = -10;
    EXPECT_NE(printed([&] { c.call(status); }), "");
}

// Where a routine has both, one error and one warning path are covered.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintingThreshold,
    ::testing::Values(
        ThresholdCase{"R02C2I1", [](int& s) { R02C2I1("12a", s); }},
        ThresholdCase{"R02C2I1Warning", [](int& s) { R02C2I1("-3.7", s); }},
        ThresholdCase{"R02C2R1", [](int& s) { R02C2R1("1x", s); }},
        ThresholdCase{"R02R2C1Warning",
                      [](int& s) {
                          std::string t(16, ' ');
                          int nch;
                          // CODE 7 is not a valid format, so this call warns with status 1.
                          R02R2C1(1.5, t, 1, 3, nch, 2, 7, s);
                      }},
        ThresholdCase{"R02R2C1Error", [](int& s) {
                          std::string t(16, ' ');
                          int nch;
                          // 12345 does not fit a fixed field with NI 2 and NF 1, so this call
                          // fails with -4.
                          R02R2C1(12345.0, t, 2, 1, nch, 2, 2, s);
                      }}),
    [](const ::testing::TestParamInfo<ThresholdCase>& i) { return i.param.name; });

// ---------------------------------------------------------------- helpers

TEST(Digits, CharacterTable) {
    // Round trip over all ten digits; below, values outside 0..9 give '*' and non-digit characters
    // give -1.
    for (int d = 0; d <= 9; ++d) {
        EXPECT_EQ(DIGCHR(d), static_cast<char>('0' + d));
        EXPECT_EQ(CHRDIG(static_cast<char>('0' + d)), d);
    }
    EXPECT_EQ(DIGCHR(10), '*');
    EXPECT_EQ(DIGCHR(-1), '*');
    EXPECT_EQ(CHRDIG('a'), -1);
    EXPECT_EQ(CHRDIG(' '), -1);
}

TEST(Intpart, TowardZeroWithRoundoffAllowance) {
    // flag starts at 5 to show that it is set to 0.
    int flag = 5;
    EXPECT_EQ(INTPART(-3.7, flag), -3.0);
    EXPECT_EQ(flag, 0);
    // 2.9999999999999996 is the double just below 3; the roundoff allowance lifts it to 3 instead
    // of truncating to 2.
    EXPECT_EQ(INTPART(2.9999999999999996, flag), 3.0);
    EXPECT_EQ(INTPART(0.0, flag), 0.0);
    // 1e16 + 2 lies beyond the range where a fraction can be held, so it comes back unchanged with
    // flag -1.
    EXPECT_EQ(INTPART(1e16 + 2.0, flag), 1e16 + 2.0);
    EXPECT_EQ(flag, -1);
}

}  // namespace

/*
 * Checks the double and single machine-constant routines and their probing helpers against the
 * IEEE binary64 and binary32 parameters. The real and integer action codes run as parameterised
 * tables. Each row requires that the call prints nothing, that the value matches exactly or within
 * the row's tolerance, and that a second call returns the same value. Separate suites pass
 * unassigned codes and check the message text and the fallback result. The probing routines are
 * called directly with the IEEE base, digits and exponents.
 */
#include "libtresk/machine_constants.h"

#include <gtest/gtest.h>

#include "test_support/printed.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string>

// Reference values: the IEEE 754 binary64 and binary32 parameters
// (std::numeric_limits and exact powers of two); ln and log10 of SAFE from a
// 40-digit evaluation of 1022 ln 2, 1022 log10 2, 126 ln 2 and 126 log10 2;
// the Gamma argument limits as the DGAMLM iteration gives them on IEEE double
// (-170.5674972726612, 171.61447887182298) and single precision.

namespace {

// ------------------------------------------------------------ real codes

struct RealCase {
    // The code passed to both X02RMDC and X02RMDCS; a tolerance of 0 selects EXPECT_EQ instead of
    // EXPECT_NEAR.
    int code;
    double dbl;
    double dblTol;  // 0: exact
    float sgl;
    float sglTol;   // 0: exact
};

// Names a failing row by its action code in the test output instead of by its raw bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << "code " << c.code; }

class RealConstants : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealConstants, DoublePrecision) {
    const RealCase& c = GetParam();
    double v = 0;
    // An empty capture means a valid code produces no message line.
    EXPECT_EQ(printed([&] { v = X02RMDC(c.code); }), "");
    if (c.dblTol == 0)
        EXPECT_EQ(v, c.dbl);
    else
        EXPECT_NEAR(v, c.dbl, c.dblTol);
    EXPECT_EQ(X02RMDC(c.code), v);  // kept, not recomputed
}

TEST_P(RealConstants, SinglePrecision) {
    const RealCase& c = GetParam();
    float v = 0;
    EXPECT_EQ(printed([&] { v = X02RMDCS(c.code); }), "");
    if (c.sglTol == 0)
        EXPECT_EQ(v, c.sgl);
    else
        EXPECT_NEAR(v, c.sgl, c.sglTol);
    EXPECT_EQ(X02RMDCS(c.code), v);
}

using DL = std::numeric_limits<double>;
using FL = std::numeric_limits<float>;

// Codes 1 to 5 are exact powers of two or limits and compare exactly; codes 6 to 9 are decimal
// approximations, so they carry tolerances, looser in single precision.
INSTANTIATE_TEST_SUITE_P(
    Table, RealConstants,
    ::testing::Values(
        RealCase{1, 0x1p-53, 0, 0x1p-24f, 0},
        RealCase{2, DL::epsilon(), 0, FL::epsilon(), 0},
        RealCase{3, DL::min(), 0, FL::min(), 0},
        RealCase{4, DL::max(), 0, FL::max(), 0},
        RealCase{5, 0x1p1022, 0, 0x1p126f, 0},
        RealCase{6, -170.5674972726612, 1e-12, -33.96258f, 5e-5f},
        RealCase{7, 171.61447887182298, 1e-12, 35.03078f, 5e-5f},
        RealCase{8, 708.3964185322641062, 2e-13, 87.33654475055311f, 1e-5f},
        RealCase{9, 307.6526555685887815, 1e-13, 37.92977945366163f, 1e-5f}));

// volatile forces each sum to be stored in working precision. Then 1 + 2^-53 is a tie that rounds
// to even, giving 1, while 1 + 2^-52 is the next double.
TEST(RealConstants, RoundoffAndPrecisionAgainstOne) {
    volatile double one = 1.0;
    volatile double u = X02RMDC(1);
    volatile double eps = X02RMDC(2);
    EXPECT_EQ(one + u, 1.0);
    EXPECT_NE(one + eps, 1.0);

    volatile float onef = 1.0f;
    volatile float uf = X02RMDCS(1);
    volatile float epsf = X02RMDCS(2);
    EXPECT_EQ(onef + uf, 1.0f);
    EXPECT_NE(onef + epsf, 1.0f);
}

// 1/SAFE is 2^-1022, still normal; its log is about -708.4, and exp of that returns a nonzero
// value.
TEST(RealConstants, SafeNumberSurvivesLogAndExp) {
    EXPECT_NE(std::exp(std::log(1.0 / X02RMDC(5))), 0.0);
    EXPECT_NE(std::exp(std::log(1.0f / X02RMDCS(5))), 0.0f);
}

// --------------------------------------------------------- integer codes

struct IntegerCase {
    int code;
    int dbl;
    int sgl;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << "code " << c.code; }

class IntegerConstants : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerConstants, FromDoublePrecision) {
    const IntegerCase& c = GetParam();
    // Starting at -1 shows that the call assigned v, since no expected value is -1.
    int v = -1;
    EXPECT_EQ(printed([&] { v = X02IMDC(c.code); }), "");
    EXPECT_EQ(v, c.dbl);
    EXPECT_EQ(X02IMDC(c.code), v);
}

TEST_P(IntegerConstants, FromSinglePrecision) {
    const IntegerCase& c = GetParam();
    int v = -1;
    EXPECT_EQ(printed([&] { v = X02IMDCS(c.code); }), "");
    EXPECT_EQ(v, c.sgl);
    EXPECT_EQ(X02IMDCS(c.code), v);
}

// Code 11 is left out because it is rejected. Codes 5 and 6 follow from numeric_limits, e.g.
// double max_exponent 1024 - 1 = 1023 and min_exponent -1021.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerConstants,
    ::testing::Values(IntegerCase{1, 2, 2}, IntegerCase{2, DL::digits, FL::digits},
                      IntegerCase{3, 11, 8}, IntegerCase{4, 16, 7},
                      IntegerCase{5, DL::min_exponent, FL::min_exponent},
                      IntegerCase{6, DL::max_exponent - 1, FL::max_exponent - 1},
                      IntegerCase{7, -708, -87}, IntegerCase{8, 709, 88},
                      IntegerCase{9, -307, -37}, IntegerCase{10, 308, 38},
                      IntegerCase{12, 2147483647, 2147483647}, IntegerCase{13, 10, 10},
                      IntegerCase{14, 31, 31}, IntegerCase{15, 32, 32},
                      IntegerCase{16, 170, 34}, IntegerCase{17, 18, 10},
                      IntegerCase{18, 12, 12}));

TEST(IntegerConstants, FactorialLimits) {
    // 170! is the last finite factorial in double precision, 34! in single.
    EXPECT_TRUE(std::isfinite(std::tgamma(X02IMDC(16) + 1.0)));
    EXPECT_TRUE(std::isinf(std::tgamma(X02IMDC(16) + 2.0)));
    EXPECT_TRUE(std::isfinite(std::tgamma(X02IMDCS(16) + 1.0f)));
    EXPECT_TRUE(std::isinf(std::tgamma(X02IMDCS(16) + 2.0f)));
    // 18! = 6402373705728000 < 10^16 <= 19!
    EXPECT_EQ(X02IMDC(17), 18);
}

// ---------------------------------------------------------- wrong codes

// A row named by the code it passes: code_11, code_minus_1.
std::string codeName(const ::testing::TestParamInfo<int>& info) {
    // Test names may hold only letters, digits and underscores, so a negative code is spelled out;
    // -1 gives "code_minus_1".
    return "code_" + std::string(info.param < 0 ? "minus_" : "") + std::to_string(std::abs(info.param));
}

class WrongRealCodeDouble : public ::testing::TestWithParam<int> {};

TEST_P(WrongRealCodeDouble, MessageAndPrecisionReturned) {
    double v = 0;
    EXPECT_EQ(printed([&] { v = X02RMDC(GetParam()); }),
              " X02RMDC --E- Wrong action code.\n");
    // The fallback is the result of code 2, 2^-52.
    EXPECT_EQ(v, 2.220446049250313e-16);
}

INSTANTIATE_TEST_SUITE_P(Codes, WrongRealCodeDouble, ::testing::Values(0, 10, -1, 11), codeName);

class WrongRealCodeSingle : public ::testing::TestWithParam<int> {};

TEST_P(WrongRealCodeSingle, MessageAndPrecisionReturned) {
    float v = 0;
    EXPECT_EQ(printed([&] { v = X02RMDCS(GetParam()); }),
              " X02RMDCS -E- Wrong action code.\n");
    EXPECT_EQ(v, 0x1p-23f);
}

// Only codes just outside the range 1 to 9 are tried for single precision.
INSTANTIATE_TEST_SUITE_P(Codes, WrongRealCodeSingle, ::testing::Values(0, 10), codeName);

class WrongIntegerCode : public ::testing::TestWithParam<int> {};

TEST_P(WrongIntegerCode, MessageAndZeroReturned) {
    int v = -1;
    EXPECT_EQ(printed([&] { v = X02IMDC(GetParam()); }),
              " X02IMDC --E- Wrong argument value.\n");
    EXPECT_EQ(v, 0);
    // The single-precision routine writes the same text.
    v = -1;
    EXPECT_EQ(printed([&] { v = X02IMDCS(GetParam()); }),
              " X02IMDC --E- Wrong argument value.\n");
    EXPECT_EQ(v, 0);
}

// 11 lies inside 1 to 18 but is unassigned, so it is rejected like the codes outside the range.
INSTANTIATE_TEST_SUITE_P(Codes, WrongIntegerCode, ::testing::Values(11, 19, 0, -3), codeName);

// ------------------------------------------------------ probing routines

TEST(Probes, BaseDigitsAndRounding) {
    int base = 0, t = 0;
    bool rnd = false, ieee1 = false;
    MCHBASD(base, t, rnd, ieee1);
    EXPECT_EQ(base, 2);
    EXPECT_EQ(t, 53);
    EXPECT_TRUE(rnd);
    EXPECT_TRUE(ieee1);
    MCHBASS(base, t, rnd, ieee1);
    EXPECT_EQ(base, 2);
    EXPECT_EQ(t, 24);
    EXPECT_TRUE(rnd);
    EXPECT_TRUE(ieee1);
}

TEST(Probes, MinimumExponentFindsGradualUnderflow) {
    int emin = 0, ieee = 0;
    double rmin = 0;
    // The base and digit count passed are those that MCHBASD and MCHBASS report.
    EXPECT_EQ(printed([&] { X02MDC3(emin, rmin, ieee, 2, 53); }), "");
    EXPECT_EQ(emin, -1021);
    EXPECT_EQ(rmin, DL::min());
    EXPECT_EQ(ieee, 1);

    float rminf = 0;
    EXPECT_EQ(printed([&] { X02MDCS3(emin, rminf, ieee, 2, 24); }), "");
    EXPECT_EQ(emin, -125);
    EXPECT_EQ(rminf, FL::min());
    EXPECT_EQ(ieee, 1);
}

TEST(Probes, MaximumExponent) {
    int emax = 0, exbits = 0;
    double rmax = 0;
    // EMIN is the value X02MDC3 finds; true states IEEE arithmetic.
    MCHEMXD(emax, rmax, exbits, 2, 53, -1021, true);
    EXPECT_EQ(emax, 1023);
    EXPECT_EQ(rmax, DL::max());
    EXPECT_EQ(exbits, 11);

    float rmaxf = 0;
    MCHEMXS(emax, rmaxf, exbits, 2, 24, -125, true);
    EXPECT_EQ(emax, 127);
    EXPECT_EQ(rmaxf, FL::max());
    EXPECT_EQ(exbits, 8);
}

TEST(Probes, PrecisionSet) {
    double eps, rmin, rmax, safe;
    int ndig;
    X02MDC1(eps, rmin, rmax, safe, ndig);
    EXPECT_EQ(eps, DL::epsilon());
    EXPECT_EQ(rmin, DL::min());
    EXPECT_EQ(rmax, DL::max());
    EXPECT_EQ(safe, 0x1p1022);
    EXPECT_EQ(ndig, 16);

    float epsf, rminf, rmaxf, safef;
    X02MDCS1(epsf, rminf, rmaxf, safef, ndig);
    EXPECT_EQ(epsf, FL::epsilon());
    EXPECT_EQ(rminf, FL::min());
    EXPECT_EQ(rmaxf, FL::max());
    EXPECT_EQ(safef, 0x1p126f);
    EXPECT_EQ(ndig, 7);
}

TEST(Probes, GammaRangeReportsSuccess) {
    double xmin = 0, xmax = 0;
    int ifail = -1;
    // IFAIL starts at -1 so that the expected 0 proves the routine wrote it.
    X02MDC6(xmin, xmax, ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(xmin, X02RMDC(6));
    EXPECT_EQ(xmax, X02RMDC(7));
    // Gamma is finite just inside the range and overflows beyond XMAX + 1.
    EXPECT_TRUE(std::isfinite(std::tgamma(xmax)));
    // tgamma(xmax + 1) is about 172.6 factorial-scale, past the last finite value 171!, so it
    // overflows.
    EXPECT_TRUE(std::isinf(std::tgamma(xmax + 1.0)));
}

TEST(Probes, DaddRoundsToWorkingPrecision) {
    // 1 + 2^-53 ties and rounds to 1, while 1 + 2^-52 is exact; the float lines repeat this with
    // 2^-24 and 2^-23.
    EXPECT_EQ(DADD(1.0, 0x1p-53), 1.0);
    EXPECT_EQ(APPLY2D(DADD, 1.0, 0x1p-52), 1.0 + 0x1p-52);
    EXPECT_EQ(SADD(1.0f, 0x1p-24f), 1.0f);
    EXPECT_EQ(APPLY2S(SADD, 1.0f, 0x1p-23f), 1.0f + 0x1p-23f);
}

}  // namespace

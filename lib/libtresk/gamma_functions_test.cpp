/*
 * Checks the gamma-function routines against high-precision reference tables and against their
 * documented statuses, message lines and program stops. Each value table is a plain array walked
 * by one TEST, with expectClose applying either a relative tolerance or one floored at an absolute
 * scale of 1. printed runs a call and returns the text it wrote, so status tests compare
 * diagnostics character for character. Stop exceptions from C06CHEB and C06NTOS are caught and
 * their status and text checked. IFAIL is seeded with a value such as 99 before a call, so a
 * routine that writes 0 can be told apart from one that leaves it alone.
 */
#include "libtresk/gamma_functions.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libtresk/machine_constants.h"
#include "libtresk/stop.h"
#include "test_support/printed.h"

// Reference values: 50-digit evaluations (mpmath gamma, loggamma, beta,
// log1p) rounded to 20 significant digits.

namespace {

// One-argument reference pair: an argument and its high-precision result.
struct Case1 {
    double x;
    double value;
};

// Two-argument reference triple used for ln B(a, b).
struct Case2 {
    double a;
    double b;
    double value;
};

// |got - want| within TOL relative to max(1, |want|) (ABSFLOOR) or to |want|.
void expectClose(double got, double want, double tol, bool relToOne, const std::string& what) {
    // With relToOne the scale never drops below 1, so a want of 0 (ln Gamma at 1 and 2) gets an
    // absolute tolerance; a purely relative scale of 0 would demand an exact match.
    const double scale = relToOne ? std::fmax(1.0, std::fabs(want)) : std::fabs(want);
    EXPECT_LE(std::fabs(got - want), tol * scale) << what << ": got " << got << " want " << want;
}

// Arguments span small and large positive values, negatives between poles, values near zero and
// 170.5, where Gamma approaches the largest double.
const Case1 kGamma[] = {
    {1, 1.0},
    {5, 24.0},
    {0.5, 1.7724538509055160273},
    {-0.5, -3.5449077018110320546},
    {10.5, 1133278.3889487855673},
    {-10.5, -2.6401218205477163162e-7},
    {1.5, 0.88622692545275801365},
    {2.7, 1.5446858458505939836},
    {9.99, 354802.01701983109757},
    {11.3, 7379236.0973424774973},
    {25.5, 3.0867705405286967828e+24},
    {100.25, 2.94846628183876997e+156},
    {170.5, 5.5620924145599996107e+305},
    {-2.5, -0.94530872048294188123},
    {-9.7, 2.1575324901235475706e-6},
    {-20.5, -2.8346565743913348714e-19},
    {-150.3, -1.5097598047749158161e-263},
    {1e-5, 99999.422794225559493},
    {0.001, 999.4237724845954453},
    {3.7, 4.1706517837966040301},
    {0.9999, 1.0000577314579576775},
    {-0.0001, -10000.577314579576359},
    {-1.5e-300, -6.6666666666666661312e+299},
};

// Relative tolerance for Gamma: the exponential of the Stirling form
// magnifies the rounding of its argument (about |x| ln |x| units) above 10.
double gammaTol(double x) {
    const double y = std::fabs(x);
    // Example: x = 100.25 gives 2e-16 * (20 + 100.25 * 4.6076), about 9.6e-14, while x = 10.5
    // gives about 8.9e-15.
    return y <= 10.0 ? 4e-15 : 2e-16 * (20.0 + y * std::log(y));
}

TEST(Gamma, MatchesHighPrecisionValues) {
    for (const Case1& c : kGamma) {
        // Any value other than 0 afterwards shows whether the routine actually reported success.
        int ifail = 99;
        const double g = S14GAM(c.x, ifail);
        EXPECT_EQ(ifail, 0) << c.x;
        expectClose(g, c.value, gammaTol(c.x), false, "S14GAM(" + std::to_string(c.x) + ")");
        // Reseeded so that S14GAM's 0 cannot pass for S14GAM2's.
        ifail = 99;
        const double g2 = S14GAM2(c.x, ifail);
        EXPECT_EQ(ifail, 0) << c.x;
        expectClose(g2, c.value, gammaTol(c.x), false, "S14GAM2(" + std::to_string(c.x) + ")");
    }
}

TEST(Gamma, ReflectionAtPlusMinusTenAndAHalf) {
    int ifail = 0;
    const double gp = S14GAM(10.5, ifail);
    const double gm = S14GAM(-10.5, ifail);
    // Gamma(x) Gamma(-x) = -pi / (x sin(pi x)).
    const double pi = 3.14159265358979323846;
    // sin(10.5 pi) is 1, so the expected product is -pi / 10.5, about -0.2992; the statuses of
    // both calls are not examined.
    expectClose(gp * gm, -pi / (10.5 * std::sin(pi * 10.5)), 1e-14, false, "reflection");
}

// A null line means the message text is not compared, only the status and the result.
struct StatusCase {
    double x;
    int ifail;
    int result;  // 0: 0, 1: SAFE, 2: ln SAFE
    const char* line;
};

double expectedResult(int kind) {
    // Code 5 yields SAFE and code 8 ln SAFE, the substitute results the header documents for
    // errors.
    return kind == 0 ? 0.0 : kind == 1 ? X02RMDC(5) : X02RMDC(8);
}

TEST(Gamma, StatusesAtThePolesAndRangeLimits) {
    // 1e-310 is subnormal, which drives S14GAM into its near-zero overflow case; -180 lies below
    // XMIN, so its substitute result is 0 rather than SAFE.
    const StatusCase cases[] = {
        {0.0, -2, 1, " S14GAM ---E- The argument for the Gamma function can not be zero.\n"},
        {-3.0, -1, 1, " S14GAM ---E- The argument is a negative integer: -3.0000000\n"},
        {-20.0, -1, 1, " S14GAM ---E- The argument is a negative integer: -20.000000\n"},
        {172.0, -4, 1, " S14GAM ---E- The argument is too big: 172.00000, Gamma overflows.\n"},
        {-180.0, -4, 0, " S14GAM ---E- The argument is too small: -180.00000, Gamma underflows.\n"},
        {1e-310, -3, 1, nullptr},
    };
    for (const StatusCase& c : cases) {
        int ifail = 0;
        double v = 0.0;
        const std::string out = printed([&] { v = S14GAM(c.x, ifail); });
        EXPECT_EQ(ifail, c.ifail) << c.x;
        EXPECT_EQ(v, expectedResult(c.result)) << c.x;
        if (c.line) {
            EXPECT_EQ(out, c.line);
        }
        // Every status case must print something, including those whose text is left unchecked.
        EXPECT_FALSE(out.empty());
    }
}

TEST(Gamma, NearANegativeIntegerWarnsAndStillComputes) {
    int ifail = 0;
    double v = 0.0;
    // -2.0000000000000004 is -2 minus one ulp, so d = 4.440892098500626e-16; since the residue of
    // Gamma at -2 is 1/2, Gamma is about -1/(2d), near -1.126e15.
    const std::string out = printed([&] { v = S14GAM(-2.0000000000000004, ifail); });
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(out,
              " S14GAM ---W- Loss of precision because the argument is too close\n"
              "              to a negative integer: -2.000000000000000\n");
    // Gamma(-2 - d) is about 1/(2 d) for a small d.
    expectClose(v, -1.0 / (2.0 * 4.440892098500626e-16), 1e-3, false, "near -2");
}

// Unlike S14GAM, S14GAM2 reports zero and negative integers alike as -2, and a negative subnormal
// input gets -3, just as a positive one does.
TEST(Gamma, SecondFormStatuses) {
    const StatusCase cases[] = {
        {0.0, -2, 1, " S14GAM2 --E- Arg. is too close to zero or neg. integer: 0.0\n"},
        {-5.0, -2, 1, " S14GAM2 --E- Arg. is too close to zero or neg. integer: -5.000\n"},
        {200.0, -4, 1, " S14GAM2 --E- Arg. is too large in magnitude: 200.0\n"},
        {1e-310, -3, 1, nullptr},
        {-1e-320, -3, 1, nullptr},
    };
    for (const StatusCase& c : cases) {
        int ifail = 0;
        double v = 0.0;
        const std::string out = printed([&] { v = S14GAM2(c.x, ifail); });
        EXPECT_EQ(ifail, c.ifail) << c.x;
        EXPECT_EQ(v, expectedResult(c.result)) << c.x;
        if (c.line) {
            EXPECT_EQ(out, c.line);
        }
    }
}

const Case1 kLogGamma[] = {
    {1, 0.0},
    {2, 0.0},
    {0.5, 0.57236494292470008707},
    {100, 359.13420536957539878},
    {0.25, 1.2880225246980774574},
    {0.6, 0.39823385806923493383},
    {0.68, 0.2858432839074366032},
    {1.2, -0.085374090003315836884},
    {3.3, 0.98709857789473440406},
    {7.7, 7.9265413562690047789},
    {11.9, 17.258477450595522012},
    {12.5, 18.734347511936445702},
    {50, 144.56574394634488601},
    {1e3, 5905.2204232091812118},
    {1e10, 220258509288.81058147},
    {1e100, 2.2925850929940457206e+102},
    {1e-5, 11.512919692895825626},
    {1e-20, 46.051701859880913735},
    {-2.5, -0.056243716497674050673},
    {-20.5, -42.70719597482576043},
    {-0.3, 1.4648400508576025305},
    {-35.7, -93.285062431896233268},
    {-100000.5, -1051303.8336357184883},
    {1e-300, 690.77552789821370518},
};

TEST(LogGamma, MatchesHighPrecisionValues) {
    for (const Case1& c : kLogGamma) {
        int ifail = 99;
        const double v = S14LGAM(c.x, ifail);
        EXPECT_EQ(ifail, 0) << c.x;
        // relToOne is needed because ln Gamma is exactly 0 at 1 and 2.
        expectClose(v, c.value, 2e-15, true, "S14LGAM(" + std::to_string(c.x) + ")");
    }
}

TEST(LogGamma, StatusesAtTheRangeLimits) {
    // 1e-310 is below 1/XBIG (about 3.95e-306), so it is treated like zero; 3e305 exceeds XBIG,
    // giving -3 with SAFE; -1e200 is an integer in double precision, so it reports a negative
    // integer.
    const StatusCase cases[] = {
        {1e-310, -2, 2, " S14LGAM --E- Argument can not be zero.\n"},
        {0.0, -2, 2, " S14LGAM --E- Argument can not be zero.\n"},
        {3e305, -3, 1, " S14LGAM --E- Argument overflow: 3.000e+305\n"},
        {-40.0, -1, 2, " S14LGAM --E- Argument is a negative integer: -40.00\n"},
        {-4.0, -1, 2, " S14LGAM --E- Argument is a negative integer: -4.000\n"},
        {-1e200, -1, 2, nullptr},
    };
    for (const StatusCase& c : cases) {
        int ifail = 0;
        double v = 0.0;
        const std::string out = printed([&] { v = S14LGAM(c.x, ifail); });
        EXPECT_EQ(ifail, c.ifail) << c.x;
        EXPECT_EQ(v, expectedResult(c.result)) << c.x;
        if (c.line) {
            EXPECT_EQ(out, c.line);
        }
    }
}

TEST(LogGamma, NearANegativeIntegerBelowMinusTenWarns) {
    int ifail = 0;
    // Being below -10, this argument is checked by S14LGAM's own test, which prints its own
    // warning and sets status 1.
    const std::string out = printed([&] { S14LGAM(-40.00000000000001, ifail); });
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(out, " S14LGAM --W- Loss of precision, arg. too close to neg. integer: -40.00\n");
}

TEST(LogGamma, BetweenMinusTenAndZeroTakesTheGammaStatus) {
    int ifail = 0;
    // Between -10 and 0 the work is delegated to S14GAM, so both the warning text and the status
    // come from S14GAM.
    const std::string out = printed([&] { S14LGAM(-2.0000000000000004, ifail); });
    EXPECT_EQ(ifail, 1);
    EXPECT_NE(out.find("S14GAM ---W-"), std::string::npos);
}

// {2, 30} appears twice and {30, 2} once; by the symmetry of B all three share one value, which
// checks that argument order does not matter.
const Case2 kLogBeta[] = {
    {1, 1, 0.0},
    {2, 30, -6.8351845861473016213},
    {20, 30, -33.968820791977382963},
    {2, 30, -6.8351845861473016213},
    {0.5, 0.5, 1.1447298858494001741},
    {10, 10, -13.736229227036554814},
    {0.1, 15, 1.9849340834802233517},
    {1e-3, 5, 6.905672657062074722},
    {12.5, 1e4, -96.402091764486607725},
    {3.3, 4.4, -4.6233392869494126172},
    {30, 2, -6.8351845861473016213},
    {9.5, 0.7, -1.304066076906616503},
};

TEST(LogBeta, MatchesHighPrecisionValues) {
    for (const Case2& c : kLogBeta) {
        int ifail = 7;  // left unchanged on success
        const double v = S14LBETA(c.a, c.b, ifail);
        EXPECT_EQ(ifail, 7);
        expectClose(v, c.value, 4e-15, true,
                    "S14LBETA(" + std::to_string(c.a) + "," + std::to_string(c.b) + ")");
    }
}

TEST(LogBeta, NonPositiveArgument) {
    // One pair has a zero first argument and the other a negative second argument.
    for (const auto& ab : {std::pair<double, double>{0, 1}, {1, -2}}) {
        int ifail = 0;
        double v = 1.0;
        const std::string out = printed([&] { v = S14LBETA(ab.first, ab.second, ifail); });
        EXPECT_EQ(ifail, -1);
        EXPECT_EQ(v, 0.0);
        EXPECT_EQ(out,
                  " S14LBETA -E- Both arguments for the function must be greater than zero.\n");
    }
}

// ln Gamma(x) - ((x - 1/2) ln x - x + ln sqrt(2 pi)).
const Case1 kStirling[] = {
    {10, 0.008330563433362871},
    {12.5, 0.0066652470327076824424},
    {50, 0.0016666444469833655099},
    {1e3, 0.000083333330555556349206},
    {1e6, 8.3333333333330555556e-8},
    {1e9, 8.3333333333333333331e-11},
    {1e12, 8.3333333333333333333e-14},
    {1e300, 8.3333333333333333333e-302},
};

// The reference values approach 1/(12x); for example x = 1e3 gives about 8.3333e-5.
TEST(StirlingCorrection, MatchesHighPrecisionValues) {
    for (const Case1& c : kStirling) {
        int ifail = 99;
        const double v = S14LGCF(c.x, ifail);
        EXPECT_EQ(ifail, 0);
        expectClose(v, c.value, 1e-15, false, "S14LGCF(" + std::to_string(c.x) + ")");
    }
}

TEST(StirlingCorrection, OutsideItsRange) {
    // Seeding with 5 shows that an argument below 10 leaves IFAIL untouched; v starts at 1 so that
    // the result of 0 is actually observed.
    int ifail = 5;
    double v = 1.0;
    std::string out = printed([&] { v = S14LGCF(9.9, ifail); });
    EXPECT_EQ(ifail, 5);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(out, " S14LGCF --W- Arg = [ 9.90 ], must be .GE. 10.0\n");
    // Here 1/(12x) is about 8.3e-309, below the normal range, so the status becomes -1; at 1e300
    // the term is still normal.
    out = printed([&] { v = S14LGCF(1e307, ifail); });
    EXPECT_EQ(ifail, -1);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(out, " S14LGCF --W- Arg = [ 1.00e+307 ] leads to underflow.\n");
}

const Case1 kLn1p[] = {
    {0, 0.0},
    {1e-10, 9.9999999995000003644e-11},
    {-1e-8, -1.0000000050000000543e-8},
    {0.375, 0.31845373111853461581},
    {-0.375, -0.47000362924573555365},
    {0.3751, 0.31852645574676199875},
    {0.1, 0.09531017980432486509},
    {-0.2, -0.22314355131420976964},
    {5, 1.7917594692280550008},
    {-0.9, -2.3025850929940459061},
    {-0.999999, -13.81551055793551844},
    {1e300, 690.77552789821370526},
};

TEST(LogOnePlus, MatchesHighPrecisionValues) {
    for (const Case1& c : kLn1p) {
        int ifail = 99;
        const double v = S05LN1PX(c.x, ifail);
        EXPECT_EQ(ifail, 0);
        // A want of 0 would make the relative scale 0, so exact equality is required instead.
        if (c.value == 0.0) {
            EXPECT_EQ(v, 0.0);
        } else {
            expectClose(v, c.value, 1e-15, false, "S05LN1PX(" + std::to_string(c.x) + ")");
        }
    }
}

TEST(LogOnePlus, AtAndBelowMinusOne) {
    int ifail = 0;
    double v = 0.0;
    // -1 triggers both warnings in order, and the loss-of-precision one is printed last, so IFAIL
    // ends at 2; the result is ln RMIN, which is finite.
    std::string out = printed([&] { v = S05LN1PX(-1.0, ifail); });
    EXPECT_EQ(ifail, 2);
    EXPECT_EQ(out,
              " S05LN1PX -W- Arg. is less than -1: [ -1.000 ]\n"
              " S05LN1PX -W- Loss of precision, arg. too close to -1: [ -1.000 ]\n");
    EXPECT_TRUE(std::isfinite(v));
    // -1 + 1e-9 is above -1 but within sqrt(eps), about 1.49e-8, so only warning 2 applies; the
    // loose tolerance allows for the rounding of 1 + x itself.
    out = printed([&] { v = S05LN1PX(-1.0 + 1e-9, ifail); });
    EXPECT_EQ(ifail, 2);
    expectClose(v, std::log(1e-9), 1e-6, false, "close to -1");
}

TEST(Chebyshev, SumsTheSeriesWithItsFirstTermHalved) {
    // T0 = 1, T1 = x, T2 = 2x^2 - 1, T3 = 4x^3 - 3x.
    const double a[4] = {2.0, -1.0, 0.5, 0.25};
    for (double x : {-1.0, -0.3, 0.0, 0.7, 1.0}) {
        const double want = 1.0 - x + 0.5 * (2 * x * x - 1) + 0.25 * (4 * x * x * x - 3 * x);
        EXPECT_NEAR(C06CHEB(x, a, 4), want, 1e-15) << x;
    }
}

TEST(Chebyshev, StopsOnBadArguments) {
    const double a[2] = {1.0, 1.0};
    // N = 0 fails the N >= 1 rule, while 1.5 and -1.0000001 lie beyond 1 + eps.
    for (const auto& xn : {std::pair<double, int>{0.5, 0}, {1.5, 2}, {-1.0000001, 2}}) {
        std::string out;
        try {
            out = printed([&] { C06CHEB(xn.first, a, xn.second); });
            // Reached only when no Stop was thrown.
            ADD_FAILURE() << "no stop";
        } catch (const Stop& s) {
            EXPECT_EQ(s.status, 0);
            EXPECT_EQ(s.text, " C06CHEB FATAL ERROR");
        }
    }
}

TEST(Chebyshev, MoreThanAThousandTermsWarns) {
    // All terms but the first are zero, so the sum is 2/2 = 1 even though the warning is still
    // printed.
    std::vector<double> a(1001, 0.0);
    a[0] = 2.0;
    double v = 0.0;
    const std::string out = printed([&] { v = C06CHEB(0.25, a.data(), 1001); });
    EXPECT_EQ(out, " C06CHEB -W- Number of terms greater than 1000: 1001\n");
    EXPECT_EQ(v, 1.0);
}

TEST(SeriesLength, CountsTheTermsAboveTheAccuracy) {
    const double a[5] = {1.0, 0.1, 0.01, 0.001, 0.0001};
    struct Row {
        double eta;
        int n;
    };
    // The tail sums from the end are 1e-4, 1.1e-3, 0.0111, 0.1111 and 1.1111. For eta 0.05 the
    // largest k whose tail exceeds eta is 2. For 1.05 it is 1, and for 2.0 no tail exceeds eta, so
    // the result is 0.
    for (const Row& r : {Row{0.05, 2}, Row{0.005, 3}, Row{0.0005, 4}, Row{1.05, 1}, Row{2.0, 0}}) {
        EXPECT_EQ(C06NTOS(a, 5, r.eta), r.n) << r.eta;
    }
    // The very last term, 1e-4, already exceeds 1e-5, so k = N and the warning fires.
    std::string out = printed([&] { EXPECT_EQ(C06NTOS(a, 5, 1e-5), 5); });
    EXPECT_EQ(out, " C06NTOS --W- Series too short for specified accuracy\n");
    try {
        printed([&] { C06NTOS(a, 0, 1.0); });
        ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.text, " FATAL ERROR");
    }
}

}  // namespace

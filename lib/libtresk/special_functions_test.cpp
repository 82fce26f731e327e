/*
 * Checks the searching, range, line-table, spherical Bessel, Legendre, sinc and table look-up
 * routines against hand-traced or high-precision reference values. Most tests loop over a table of
 * cases and report the inputs of any case that fails. expectStop runs a callable and requires it
 * to throw Stop with status 0 and an exact text. printed captures what a call writes, so the ARBFF
 * warning can be compared as a string. SPHBESJTAB and PLGNDRS are held to their point routines bit
 * for bit, so a change to either side of such a pair must keep the arithmetic identical.
 */
#include "libtresk/special_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libtresk/stop.h"
#include "test_support/printed.h"

namespace {

// One FINDPOS case: the array, the searched value V and the expected position J.
struct FindposCase {
    std::vector<double> x;
    double v;
    int j;
};

// For the ascending {1,2,3}, V = 2 has one element strictly below it, so J = 1. For the descending
// {3,2,1}, 2.5 has one element above it, so J = 1. {2,5,2} and the one-element array have equal
// first and last elements, so both give 0.
TEST(Findpos, BisectionPosition) {
    const FindposCase cases[] = {
        {{1, 2, 3}, 0.0, 0}, {{1, 2, 3}, 2.0, 1}, {{1, 2, 3}, 4.0, 3},
        {{3, 2, 1}, 2.5, 1}, {{2, 5, 2}, 3.0, 0}, {{1}, 5.0, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 7.5, 7},
    };
    for (const auto& c : cases) {
        // J starts at -99, so a call that never writes J fails.
        int j = -99;
        FINDPOS(c.x.data(), static_cast<int>(c.x.size()), c.v, j);
        EXPECT_EQ(j, c.j) << "v=" << c.v;
    }
}

TEST(Minmax, SmallestAndLargest) {
    // The single-element case must give that element as both bounds; the descending case shows
    // that the order of the elements does not matter.
    const std::vector<double> cases[] = {{3.0, -1.5, 7.25, 0.0}, {2.0}, {5.0, 4.0, 3.0}, {-1.0, 0.0, 9.0}};
    const double want[][2] = {{-1.5, 7.25}, {2.0, 2.0}, {3.0, 5.0}, {-1.0, 9.0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        double lo = 0, hi = 0;
        MINMAX(static_cast<int>(cases[i].size()), cases[i].data(), lo, hi);
        EXPECT_EQ(lo, want[i][0]) << i;
        EXPECT_EQ(hi, want[i][1]) << i;
    }
}

// Expects F to stop the program with status 0 and TEXT.
template <class F>
void expectStop(F f, const std::string& text) {
    try {
        f();
        // Reached only when F returns normally; a Stop thrown by F goes to the handler below, and
        // any other exception leaves this helper.
        ADD_FAILURE() << "no stop, expected " << text;
    } catch (const Stop& s) {
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.text, text);
    }
}

// j_l(x) = sqrt(pi / 2x) J_(l+1/2)(x), evaluated with 50 significant digits.
struct BesselCase {
    int l;
    double x;
    double j;
};

// Cases cover each regime and values just inside its borders: 0.999999 below 1, 49.9 below l = 50
// and 50.1 above it.
TEST(Sphbesj, AgainstHighPrecisionValues) {
    const BesselCase cases[] = {
        // power series, a < 1
        {0, 0.5, 9.5885107720840600055e-1},
        {1, 1e-3, 3.3333330000000119048e-4},
        {5, 0.5, 2.9774668754574455816e-6},
        {50, 0.9, 1.8649507717141868705e-83},
        {10, 0.999999, 7.116481784793093739e-11},
        // downward recurrence, 1 <= a <= l
        {3, 1, 9.0065811171125162594e-3},
        {10, 1, 7.116552640047313024e-11},
        {50, 1, 3.6152747174897873114e-81},
        {10, 5, 4.0734424424946042943e-4},
        {10, 10, 6.4605154492564264271e-2},
        {15, 2.5, 4.4135646940001249042e-12},
        {25, 20, 1.8775092797676985958e-3},
        {50, 25, 1.2540416973758975078e-12},
        {50, 49.9, 1.8329053759959621371e-2},
        {50, 50, 1.8829107369282617367e-2},
        // upward recurrence, a > l
        {0, 1, 8.4147098480789650665e-1},
        {1, 1.000001, 3.0116891807329516832e-1},
        {1, 3.7, 1.9051380397516559346e-1},
        {2, 7.3, -1.3955573993439030485e-1},
        {10, 10.5, 7.8960454223945411796e-2},
        {30, 31, 3.6769697464896523409e-2},
        {50, 50.1, 1.9330919851874666667e-2},
        {50, 75, 1.546254898440558734e-2},
        {50, 200, 4.0918093601097939265e-3},
        {0, 1000, 8.2687954053200256026e-4},
        {20, 1000, 9.2604722584078879359e-4},
        {50, 1000, -7.7931955636399760722e-4},
    };
    for (const auto& c : cases) {
        const double got = SPHBESJ(c.l, c.x);
        // The tolerance is relative, 1e-13 times the reference, so even the value near 1e-83 at l
        // = 50 must match to about thirteen digits.
        EXPECT_NEAR(got, c.j, 1e-13 * std::fabs(c.j)) << "l=" << c.l << " x=" << c.x;
        // SPHBESJ works on |X|, so a negated argument must give the identical double, not just a
        // close one.
        EXPECT_EQ(SPHBESJ(c.l, -c.x), got) << "l=" << c.l << " x=" << c.x;
    }
}

TEST(Sphbesj, ZeroArgumentAndUnderflow) {
    EXPECT_EQ(SPHBESJ(0, 0.0), 1.0);
    EXPECT_EQ(SPHBESJ(3, 0.0), 0.0);
    EXPECT_EQ(SPHBESJ(50, 0.0), 0.0);
    // (1e-7)^50 underflows: the leading term is 0, and so is the result.
    EXPECT_EQ(SPHBESJ(50, 1e-7), 0.0);
    // sin x / x from the upward branch, exactly as written.
    for (double x : {1.0, 2.5, 37.0}) EXPECT_EQ(SPHBESJ(0, x), std::sin(x) / x);
    // A negative order counts as order 0, so L = -2 must reproduce the order-0 values exactly.
    for (double x : {0.0, 0.5, 3.0}) EXPECT_EQ(SPHBESJ(-2, x), SPHBESJ(0, x)) << x;
}

// The table of all orders gives SPHBESJ's own values bit for bit, in all
// three regimes and at their borders (the arguments 1 and l), for
// arguments in any order and with a first point per order.
TEST(Sphbesj, TableOfOrdersIsExactlyThePointValues) {
    std::vector<double> x;
    // The 700 points 0.0731 apart reach 699 x 0.0731 = 51.0969, so they cross the border X = l for
    // every order up to 50.
    for (int i = 0; i < 700; ++i) x.push_back(i * 0.0731);   // 0 .. 51
    for (double v : {1.0, 2.0, 7.0, 15.0, 50.0, 0.999999, 1e-9, 300.0, 2.5}) x.push_back(v);
    x.push_back(-3.5);
    const int n = static_cast<int>(x.size());
    for (int lmax : {0, 1, 15, 50}) {
        std::vector<int> from(static_cast<std::size_t>(lmax) + 1);
        // FROM[l] = (37 l mod 300) - 5 gives -5 for l = 0, where a negative start computes every
        // point, and 45 for l = 50, so the starts vary with the order.
        for (int l = 0; l <= lmax; ++l) from[static_cast<std::size_t>(l)] = (l * 37) % 300 - 5;
        for (const int* f : {static_cast<const int*>(nullptr), static_cast<const int*>(from.data())}) {
            const double untouched = -7.0;
            // Each row has three slots past N, all set to -7. With LDO = N + 3, those slots and
            // the slots before FROM[l] must still hold -7 afterwards.
            std::vector<double> out(static_cast<std::size_t>(lmax + 1) * (n + 3), untouched);
            SPHBESJTAB(lmax, n, x.data(), f, out.data(), n + 3);
            for (int l = 0; l <= lmax; ++l)
                for (int i = 0; i < n + 3; ++i) {
                    const double got = out[static_cast<std::size_t>(l) * (n + 3) + i];
                    if (i >= n || (f && i < f[l]))
                        EXPECT_EQ(got, untouched) << "l=" << l << " i=" << i;
                    else
                        EXPECT_EQ(got, SPHBESJ(l, x[static_cast<std::size_t>(i)]))
                            << "l=" << l << " x=" << x[static_cast<std::size_t>(i)];
                }
        }
    }
}

// P_l^m(x) with the factor (-1)^m, evaluated with 50 significant digits.
struct LegendreCase {
    int l, m;
    double x;
    double p;
};

TEST(Plgndr, AgainstHighPrecisionValues) {
    const LegendreCase cases[] = {
        {0, 0, 0.3, 1.0},
        {1, 0, -0.7, -0.7},
        {1, 1, 0.5, -8.6602540378443864676e-1},
        {2, 1, 0.5, -1.2990381056766579701},
        {2, 2, -0.25, 2.8125},
        {5, 3, 0.1, 4.7060169559691080654e+1},
        {10, 0, 0.99999999, 9.9999945000007425e-1},
        {10, 5, -0.6, -1.4410820616192e+4},
        {20, 10, 0.3, -1.0924204542977141759e+12},
        {30, 1, 0.95, -3.6997946543374801054},
        {50, 0, 0.5, -3.1059099239609822869e-2},
        {50, 1, -0.2, -3.8722014306642222712},
        {50, 25, 0.7, -1.7500331931160932825e+41},
        {50, 49, 0.1, -2.1305477234980434396e+77},
        {50, 50, 0.3, 2.5790740224150031203e+77},
        {50, 50, -1.0, 0.0},
        {40, 2, -1.0, 0.0},
        {7, 0, 1.0, 1.0},
        {8, 0, -1.0, 1.0},
    };
    for (const auto& c : cases) {
        // The tolerance is 1e-12 relative. Where the reference is 0 (X = -1 with M > 0) the
        // tolerance is also 0, so the result must be exactly 0.
        EXPECT_NEAR(PLGNDR(c.l, c.m, c.x), c.p, 1e-12 * std::fabs(c.p))
            << "l=" << c.l << " m=" << c.m << " x=" << c.x;
    }
    for (double x : {-1.0, -0.3, 0.0, 0.8}) {
        // Closed forms: P_2 = (3x^2 - 1)/2, and P_1^1 = -sqrt(1 - x^2), which carries the sign
        // factor (-1)^M.
        EXPECT_NEAR(PLGNDR(2, 0, x), (3 * x * x - 1) / 2, 1e-15);
        EXPECT_NEAR(PLGNDR(1, 1, x), -std::sqrt(1 - x * x), 1e-15);
    }
}

TEST(Plgndr, AllOrdersAtOnceEqualSingleValues) {
    // Room for l = M..50: at most 51 values, reached when M = 0.
    double p[51];
    for (int m : {0, 1, 7, 50}) {
        for (double x : {-1.0, -0.37, 0.5, 0.99999999}) {
            PLGNDRS(50, m, x, p);
            for (int l = m; l <= 50; ++l) EXPECT_EQ(p[l - m], PLGNDR(l, m, x)) << l << " " << m << " " << x;
        }
    }
}

TEST(Plgndr, BadArgumentsStop) {
    // Each case breaks one rule: M > L, M < 0, X just above 1, or X below -1.
    const struct {
        int l, m;
        double x;
    } cases[] = {{1, 2, 0.5}, {2, -1, 0.5}, {3, 1, 1.0000001}, {3, 1, -1.5}};
    for (const auto& c : cases) expectStop([&] { PLGNDR(c.l, c.m, c.x); }, " PLGNDR --E-: bad arguments ");
}

TEST(Sincx, SeriesBelowAndFormulaAbove) {
    EXPECT_EQ(SINCX(0.0), 1.0);
    // At 0.01 the series 1 - x^2/6 + x^4/120 (error ~ x^6/5040 = 2e-16).
    EXPECT_EQ(SINCX(0.01), 1.0 + 1e-4 * (1e-4 / 120.0 - 1.0 / 6.0));
    // The next double above 0.01 must already take sin x / x, which pins the switch point of SINCX
    // at 0.01 itself.
    const double above = std::nextafter(0.01, 1.0);
    EXPECT_EQ(SINCX(above), std::sin(above) / above);
    // sin x / x, 50 significant digits.
    const double cases[][2] = {{1e-3, 9.9999983333334166667e-1},
                               {0.01, 9.9998333341666646825e-1},
                               {0.5, 9.5885107720840600055e-1},
                               {3.0, 4.7040002686622407367e-2}};
    for (const auto& c : cases) EXPECT_NEAR(SINCX(c[0]), c[1], 4e-16) << c[0];
}

TEST(Anglin, SlopesAndInterceptsAtTheRightPoint) {
    double xy[] = {0, 1, 1, 3, 3, 3};
    // Trace: (0,1)-(1,3) gives slope 2 and intercept 3 - 2 x 1 = 1; (1,3)-(3,3) gives slope 0 and
    // intercept 3; the last pair copies (0,3).
    ANGLIN(xy, 3);
    const double want[] = {2, 1, 0, 3, 0, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(xy[i], want[i]) << i;

    // A line is reproduced by every segment.
    double line[] = {-2, -5.5, 0.5, 2, 4, 12.5, 10, 30.5};
    ANGLIN(line, 4);
    for (int i = 0; i < 4; ++i) {
        // Slopes and intercepts come from divisions, so a few units in the last place are allowed.
        EXPECT_DOUBLE_EQ(line[2 * i], 3.0) << i;
        EXPECT_DOUBLE_EQ(line[2 * i + 1], 0.5) << i;
    }
}

TEST(Anglin, EqualAbscissaeStop) {
    // The second and third abscissae are both 1.
    double xy[] = {0, 1, 1, 3, 1, 4};
    expectStop([&] { ANGLIN(xy, 3); }, " ANGLIN ==> Fatal error: two equal abscissae");
}

TEST(Arbff, LinearLookUpAtAbsoluteAbscissa) {
    const double f[] = {1.0, 3.0, 7.0};
    // The table is 1, 3, 7 at 0, 1, 2 with H = 1. S = 0.5 gives 1 + 2 x 0.5 = 2, and S = -0.5
    // gives the same through |S|. S = 1.999 lies in the second interval at offset 0.999.
    const struct {
        double s, want;
    } cases[] = {{0.0, 1.0}, {0.5, 2.0}, {-0.5, 2.0}, {1.0, 3.0}, {1.999, 3.0 + 4.0 * 0.999}};
    for (const auto& c : cases) {
        double got = 0;
        EXPECT_EQ(printed([&] { got = ARBFF(f, 3, 1.0, c.s); }), "");
        EXPECT_NEAR(got, c.want, 1e-14) << c.s;
    }
    // Step 0.5: the table covers 0..1.
    EXPECT_DOUBLE_EQ(ARBFF(f, 3, 0.5, -0.75), 5.0);
}

TEST(Arbff, OutOfRangeWarnsEveryCall) {
    const double f[] = {1.0, 3.0, 7.0};
    // S = 2 equals (N - 1) H and already counts as out of range; -2 shows that the check uses |S|.
    for (double s : {2.0, -2.0, 10.0, 1e300}) {
        // got starts at 1, so the returned 0 can be seen.
        double got = 1;
        EXPECT_EQ(printed([&] { got = ARBFF(f, 3, 1.0, s); }), " ARBFF ==> Warning: out of range\n") << s;
        EXPECT_EQ(got, 0.0);
    }
}

}  // namespace

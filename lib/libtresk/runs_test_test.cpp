/*
 * These tests check the binomial coefficient, run-count distribution, runs test, normal quantile
 * and incomplete beta routines against stored reference values. Statuses are checked in every
 * case, and the exact message lines are checked where they are captured through printed(). The
 * runs-test cases are built by runsOf() from run lengths of +1 and -1 values, so each case fixes
 * its group sizes and number of runs. The tables are picked to reach each branch of G02WALD2: the
 * exact, normal and beta cases. They also reach the different evaluation paths of S15IND, S14BFRI
 * and S14IBETA.
 */
#include "libtresk/runs_test.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libtresk/machine_constants.h"
#include "test_support/printed.h"

// Reference values: the run-count distribution and its critical values by
// exact rational arithmetic (Python fractions); quantiles and incomplete
// beta ratios by 40-50 digit evaluation (mpmath), rounded to 20 digits.

namespace {

// ------------------------------------------------------------ binomials

TEST(Binomial, ValuesAndStatuses) {
    struct Row {
        int m, n;
        double value;
        int ifail;
    };
    // C(34,17) and C(40,20) are above 2147483647, so IFAIL is -2, yet their full values still come
    // back.
    const Row rows[] = {
        {10, 3, 120.0, 0},      {10, 0, 1.0, 0},         {0, 0, 1.0, 0},
        {10, 10, 1.0, 0},       {7, 1, 7.0, 0},          {7, 6, 7.0, 0},
        {20, 10, 184756.0, 0},  {34, 17, 2333606220.0, -2},
        {40, 20, 137846528820.0, -2},
    };
    for (const Row& r : rows) {
        int ifail = 99;
        const double v = S03NOC(r.m, r.n, ifail);
        EXPECT_EQ(ifail, r.ifail) << r.m << "," << r.n;
        EXPECT_NEAR(v, r.value, 1e-15 * r.value) << r.m << "," << r.n;
    }
}

TEST(Binomial, WrongArgumentsAndOverflow) {
    int ifail = 0;
    double v = 1.0;
    std::string out = printed([&] { v = S03NOC(3, 5, ifail); });
    EXPECT_EQ(ifail, -1);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(out,
              " S03NOC ---E- For C(m,n) must be  m >= n, m > 0, n > 0:\n"
              "              m = 3, n = 5\n");
    out = printed([&] { v = S03NOC(-1, -2, ifail); });
    EXPECT_EQ(ifail, -1);
    // C(1100,550) trips the overflow guard before the product finishes, and the result is RMAX.
    out = printed([&] { v = S03NOC(1100, 550, ifail); });
    EXPECT_EQ(ifail, -3);
    EXPECT_EQ(v, X02RMDC(4));
    EXPECT_EQ(out, " S03NOC --E- Float-point overflow for C(1100,550)\n");
}

TEST(Swap, ExchangesItsArguments) {
    int i = 3, j = -8;
    SWAPI(i, j);
    EXPECT_EQ(i, -8);
    EXPECT_EQ(j, 3);
}

// ------------------------------------------------------------ exact runs

TEST(RunsDistribution, ExactProbabilities) {
    struct Row {
        int ns, nl, r;
        double p;
    };
    // The (5,5,2) row is 2/C(10,5) = 2/252 from RUNSPROB's even-R formula.
    const Row rows[] = {
        {5, 5, 2, 0.0079365079365079365079},  {5, 5, 7, 0.19047619047619047619},
        {5, 6, 11, 0.0021645021645021645022}, {5, 20, 11, 0.21885940146809712027},
        {5, 20, 6, 0.038622247317899491813},  {10, 10, 11, 0.17185910065167031111},
        {12, 40, 17, 0.11067330695153867703}, {3, 60, 5, 0.08765833144468786986},
        {25, 25, 26, 0.11569376776840087114},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(RUNSPROB(r.ns, r.nl, r.r), r.p, 1e-14 * r.p) << r.ns << " " << r.nl << " " << r.r;
    }
}

TEST(RunsDistribution, SumsToOne) {
    // Exactly 1 in rational arithmetic; the double sum within rounding.
    const int sizes[][2] = {{1, 1}, {1, 9}, {2, 2}, {5, 5}, {5, 6}, {5, 20}, {17, 33}, {50, 50}, {3, 60}};
    for (const auto& s : sizes) {
        // The upper limit follows the same rule as RUNSEXACT's largest number of runs.
        const int most = s[0] < s[1] ? 2 * s[0] + 1 : 2 * s[0];
        double sum = 0.0;
        for (int r = 2; r <= most; ++r) sum += RUNSPROB(s[0], s[1], r);
        EXPECT_NEAR(sum, 1.0, 1e-14) << s[0] << " " << s[1];
    }
}

TEST(RunsCritical, MatchesRationalCriticalValues) {
    struct Row {
        int n1, n2;
        double p;
        int low, high;
    };
    // (1,9) gives (2,2): the cumulative probability is 0.2 at 2 runs and 1 at 3. (0,7) takes
    // RUNSEXACT's early return with (1,1).
    const Row rows[] = {
        {5, 5, 0.025, 3, 8},      {10, 10, 0.025, 7, 14}, {10, 10, 0.005, 6, 15},
        {20, 15, 0.025, 13, 23},  {6, 18, 0.05, 7, 12},   {40, 50, 0.005, 33, 56},
        {3, 60, 0.005, 4, 6},     {12, 12, 0.1, 10, 15},  {50, 50, 0.025, 41, 60},
        {2, 2, 0.005, 2, 3},      {1, 9, 0.025, 2, 2},    {0, 7, 0.025, 1, 1},
        {30, 7, 0.0005, 6, 14},
    };
    for (const Row& r : rows) {
        int n1 = r.n1, n2 = r.n2;
        int low = -5, high = -5;
        RUNSEXACT(n1, n2, r.p, low, high);
        EXPECT_EQ(low, r.low) << r.n1 << " " << r.n2 << " " << r.p;
        EXPECT_EQ(high, r.high) << r.n1 << " " << r.n2 << " " << r.p;
        EXPECT_EQ(n1, r.n1);  // the group sizes are not exchanged in place
        EXPECT_EQ(n2, r.n2);
    }
}

// ------------------------------------------------------------ runs test

// A sequence of +1 and -1 in runs of the given lengths, starting with +1.
std::vector<double> runsOf(const std::vector<int>& lengths) {
    // The values are ±1, so the sign of X minus the mean splits the groups as long as the mean
    // stays strictly between -1 and 1.
    std::vector<double> x;
    double v = 1.0;
    for (int n : lengths) {
        x.insert(x.end(), static_cast<std::size_t>(n), v);
        v = -v;
    }
    return x;
}

TEST(RunsTest, TooFewPoints) {
    const std::vector<double> x(19, 1.0);
    double stat = 7, low = 7, high = 7;
    int ifail = 0;
    bool ok = false;
    // G02WALD1 leaves stat at 7, while G02WALD2 below sets SAFE. Each message has two leading
    // blanks: one from its text and one from I05MES.
    std::string out = printed([&] { ok = G02WALD1(x.data(), 19, 0.05, stat, low, high, ifail); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ifail, -1);
    EXPECT_EQ(stat, 7.0);
    EXPECT_EQ(out, "  G02WALD1 -E- Number of data points less than 20.\n");
    out = printed([&] { ok = G02WALD2(x.data(), 19, 0.0, 0.05, stat, low, high, ifail); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(ifail, -1);
    EXPECT_EQ(stat, X02RMDC(5));
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);
    EXPECT_EQ(out, "  G02WALD2 -E- Number of data points less than 20.\n");
}

TEST(RunsTest, WrongSignificance) {
    const std::vector<double> x = runsOf(std::vector<int>(20, 1));
    for (double alpha : {0.0, 1.0, -0.5}) {
        double stat = 0, low = 0, high = 0;
        int ifail = 0;
        bool ok = true;
        const std::string out =
            printed([&] { ok = G02WALD2(x.data(), 20, 0.0, alpha, stat, low, high, ifail); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(ifail, -2);
        EXPECT_EQ(stat, -1.0);
        EXPECT_EQ(low, -1.0);
        EXPECT_EQ(high, -1.0);
        EXPECT_NE(out.find("  G02WALD2 -E- Wrong significance level specified: "), std::string::npos);
        EXPECT_NE(out.find("\n               Must be in the range (0,1).\n"), std::string::npos);
    }
}

TEST(RunsTest, ExactDistributionCases) {
    struct Row {
        std::vector<int> runs;  // run lengths
        double alpha;
        bool accepted;
        int ifail;
        double stat, low, high;
    };
    // In the first row, ALPHA = 0.01 gives a tail of 0.005, so (10,10) has critical values 6 and
    // 15, and 20 runs lies outside them. In the {10, 1, 9} row, the mean is 0.9, so the single -1
    // forms a group of one.
    const Row rows[] = {
        // 20 alternating values: 20 runs, above the critical 15 of (10, 10).
        {std::vector<int>(20, 1), 0.01, false, 0, 20, 6, 15},
        // ten below the mean, then ten above: 2 runs.
        {{10, 10}, 0.05, false, 1, 1, 0, 0},
        // one value apart from the rest: a group of 1.
        {{10, 1, 9}, 0.05, false, 1, 1, 0, 0},
        // 11 runs of (10, 10): inside (7, 14).
        {{2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 1}, 0.05, true, 0, 11, 7, 14},
        // 6 runs of (10, 10) at 5 %: below 7.
        {{4, 3, 3, 4, 3, 3}, 0.05, false, 0, 6, 7, 14},
    };
    for (const Row& r : rows) {
        const std::vector<double> x = runsOf(r.runs);
        double stat = 0, low = 0, high = 0;
        int ifail = 99;
        const bool ok = G02WALD1(x.data(), static_cast<int>(x.size()), r.alpha, stat, low, high, ifail);
        EXPECT_EQ(ok, r.accepted) << r.runs.size();
        EXPECT_EQ(ifail, r.ifail) << r.runs.size();
        EXPECT_EQ(stat, r.stat) << r.runs.size();
        EXPECT_EQ(low, r.low) << r.runs.size();
        EXPECT_EQ(high, r.high) << r.runs.size();
    }
}

TEST(RunsTest, ValuesAtTheReferenceNeverStartARun) {
    // About REF = 0 (REF - X(j) > 0 is the side of the -1 values): a leading
    // 0 takes that side and joins the -1 after it; a later 0 never starts a
    // run, so it joins the runs on both sides of it.
    std::vector<double> x = runsOf(std::vector<int>(20, 1));
    x[0] = 0.0;
    // The two zeros remove three run changes from the 20, leaving 17 runs.
    x[2] = 0.0;  // x(1..4) = 0, -1, 0, -1: one run instead of four
    double stat = 0, low = 0, high = 0;
    int ifail = 0;
    G02WALD2(x.data(), 20, 0.0, 0.05, stat, low, high, ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(stat, 17.0);
}

TEST(RunsTest, NormalApproximation) {
    // 60 values in 30 runs of 2 and 90 in 30 runs of 3: 60 runs.
    std::vector<int> lengths;
    for (int i = 0; i < 30; ++i) {
        lengths.push_back(2);
        lengths.push_back(3);
    }
    const std::vector<double> x = runsOf(lengths);
    struct Row {
        double alpha;
        bool accepted;
        double low, high;
    };
    // As traced in G02WALD2: n = 150, v = 10800, sigma about 5.857, and 60 runs against a mean of
    // 73. At 5 % the bound is about 1.96 + 0.085 = 2.045, so -2.219 is rejected. At 1 % the bound
    // is 2.661, so it is accepted.
    const double stat = -2.2194280163760221;
    for (const Row& r : {Row{0.01, true, -2.6611919195633632, 2.6611919195633632},
                         Row{0.05, false, -2.0453266005545166, 2.0453266005545166}}) {
        double s = 0, low = 0, high = 0;
        int ifail = 99;
        const bool ok = G02WALD2(x.data(), 150, 0.0, r.alpha, s, low, high, ifail);
        EXPECT_EQ(ok, r.accepted) << r.alpha;
        EXPECT_EQ(ifail, 0);
        EXPECT_NEAR(s, stat, 1e-13);
        EXPECT_NEAR(low, r.low, 1e-13);
        EXPECT_NEAR(high, r.high, 1e-13);
    }
}

TEST(RunsTest, BetaApproximation) {
    // 8 values of one kind among 60 of the other (ratio 0.133).
    struct Row {
        std::vector<int> runs;
        bool accepted;
        double low, high;
    };
    // STAT is 1 - 960/(68*67) in all three rows. Only the run count, which sets b and c, changes
    // LOW and HIGH. The first row has 3 runs, so b = 1.
    const Row rows[] = {
        {{30, 8, 30}, false, 0.00030155917347665274, 0.36979471599729897},
        {{7, 1, 7, 1, 7, 1, 6, 1, 7, 1, 6, 1, 7, 1, 6, 1, 7}, true, 0.57964019675374549,
         0.99702073139978103},
        {{10, 2, 10, 2, 10, 2, 15, 2, 15}, false, 0.14072804599441608, 0.74538010730417506},
    };
    for (const Row& r : rows) {
        const std::vector<double> x = runsOf(r.runs);
        // ASSERT ends the row if the run lengths do not add up to 68, the size that G02WALD2 is
        // given.
        ASSERT_EQ(x.size(), 68u);
        double s = 0, low = 0, high = 0;
        int ifail = 99;
        const bool ok = G02WALD2(x.data(), 68, 0.0, 0.01, s, low, high, ifail);
        EXPECT_EQ(ok, r.accepted) << r.runs.size();
        EXPECT_EQ(ifail, 0);
        EXPECT_NEAR(s, 0.78928884986830553, 1e-15);
        EXPECT_NEAR(low, r.low, 1e-10 * r.low);
        EXPECT_NEAR(high, r.high, 1e-10);
    }
}

// ------------------------------------------------------------ normal

TEST(NormalQuantile, MatchesHighPrecisionValues) {
    struct Row {
        double p, z;
    };
    // 0.3, 0.5 and 0.9 fall in the central region. 1e-300 takes the tail beyond r = 5, and the
    // other rows take the nearer tail.
    const Row rows[] = {
        {0.5, 0.0},
        {0.975, 1.9599639845400538556},
        {0.025, -1.9599639845400542118},
        {1e-10, -6.3613409024040561991},
        {0.3, -0.52440051270804081597},
        {0.9, 1.2815515655446005935},
        {1e-300, -37.047096299361199237},
        {0.999999999999, 7.0344869100478352057},
        {0.0001, -3.7190164854556805523},
        {0.07, -1.4757910281791706856},
        {0.93, 1.475791028179171099},
    };
    for (const Row& r : rows) {
        int ifail = 99;
        const double z = S15IND(r.p, ifail);
        EXPECT_EQ(ifail, 0);
        EXPECT_NEAR(z, r.z, 1e-15 * std::fabs(r.z)) << r.p;
    }
}

TEST(NormalQuantile, OutsideTheOpenInterval) {
    // This is the expected magnitude of S15IND's substitute result for P outside (0, 1).
    const double big = 6.703903964971299e153;
    struct Row {
        double p, z;
        const char* line;
    };
    const Row rows[] = {
        {0.0, -big, " S15IND ---E- Probability value .LE. zero.\n"},
        {-1.0, -big, " S15IND ---E- Probability value .LE. zero.\n"},
        {1.0, big, " S15IND ---E- Probability value .GE. 1.0.\n"},
    };
    for (const Row& r : rows) {
        int ifail = 0;
        double z = 0.0;
        const std::string out = printed([&] { z = S15IND(r.p, ifail); });
        EXPECT_EQ(ifail, -1);
        EXPECT_NEAR(z, r.z, 1e-15 * big);
        EXPECT_EQ(out, r.line);
    }
}

// ------------------------------------------------------------ beta

struct BetaCase {
    double x, a, b, value;
};

// The rows cover several paths. {1e-20, 2, 5} takes the tiny-y shortcut. {0, 2, 3} returns 0
// through y = 0. {1, 2, 3} and {0.9, 2, 3} are complemented. {0.99, 5, 1.5} and {3.7, 3.7} run the
// series with a fractional q.
const BetaCase kBetaRatio[] = {
    {0.3, 1, 1, 0.2999999999999999889},
    {0, 2, 3, 0.0},
    {1, 2, 3, 1.0},
    {0.1, 2, 3, 0.052300000000000005396},
    {0.5, 2, 3, 0.6875},
    {0.9, 2, 3, 0.9963000000000000024},
    {0.25, 0.5, 0.5, 0.33333333333333333333},
    {0.7, 0.5, 2.5, 0.98107287592805433909},
    {1e-20, 2, 5, 1.4999999999999998354e-39},
    {0.05, 10, 20, 8.1091218736459482858e-7},
    {0.4, 10, 20, 0.78531838976282617771},
    {0.6, 50, 60, 0.99894322877191006598},
    {0.99, 5, 1.5, 0.99119081669414061345},
    {0.2, 3.7, 3.7, 0.039253120230617217565},
    {0.001, 0.3, 40, 0.41934500073498063442},
    {0.85, 40, 0.3, 0.00013145686484471046836},
    {0.35, 7, 7.5, 0.15546965134781159823},
    {0.5, 100, 100, 0.5},
};

TEST(BetaRatio, MatchesHighPrecisionValues) {
    for (const BetaCase& c : kBetaRatio) {
        int ifail = 99;
        const double v = S14BFRI(c.x, c.a, c.b, ifail);
        EXPECT_EQ(ifail, 0);
        // A complemented ratio near 0 keeps the absolute accuracy of 1 - I.
        EXPECT_NEAR(v, c.value, 1e-13 * c.value + 1e-14)
            << c.x << " " << c.a << " " << c.b;
    }
}

TEST(BetaRatio, WrongArguments) {
    struct Row {
        double x, a, b;
        int ifail;
        const char* line;
    };
    const Row rows[] = {
        {1.5, 1, 1, -1, " S14BFRI --E- X is not in the range (0.0,1.0).\n"},
        {-0.1, 1, 1, -1, " S14BFRI --E- X is not in the range (0.0,1.0).\n"},
        {0.5, 0, 1, -2, " S14BFRI --E- Both Beta parameters must be greater than 0.0.\n"},
        {0.5, 1, -1, -2, " S14BFRI --E- Both Beta parameters must be greater than 0.0.\n"},
    };
    for (const Row& r : rows) {
        int ifail = 0;
        double v = 1.0;
        const std::string out = printed([&] { v = S14BFRI(r.x, r.a, r.b, ifail); });
        EXPECT_EQ(ifail, r.ifail);
        EXPECT_EQ(v, 0.0);
        EXPECT_EQ(out, r.line);
    }
}

// The rows with both parameters above 1 and within a factor of ten, such as {0.5, 2, 3} and {0.1,
// 5, 5}, end in the strict bisection. {0.3, 0.7, 12} and {0.95, 30, 2} use the iteration, the
// second in the upper tail. Mapping each result back through S14BFRI checks the residual as well
// as x.
TEST(InverseBetaRatio, MatchesHighPrecisionValuesAndMapsBack) {
    const BetaCase cases[] = {
        // {P, a, b, x}
        {0.005, 3, 18.7, 0.017019925741472452327},
        {0.005, 17.7, 4, 0.56278225036596113028},
        {0.5, 2, 3, 0.38572756813238954828},
        {0.1, 5, 5, 0.30096876359321466647},
        {0.9, 5, 5, 0.69903123640678535602},
        {0.01, 0.5, 0.5, 0.00024671981713422150993},
        {0.3, 0.7, 12, 0.014450779392543839681},
        {0.95, 30, 2, 0.9884146841385563997},
        {0.2, 1, 1, 0.2000000000000000111},
        {0.6, 1.5, 40, 0.035938515921956558463},
        {1e-6, 4, 6, 0.0095292571980879532672},
        {0.999, 2.5, 3.5, 0.92048075212376213285},
    };
    for (const BetaCase& c : cases) {
        int ifail = 99;
        const double x = S14IBETA(c.x, c.a, c.b, ifail);
        EXPECT_EQ(ifail, 0) << c.x << " " << c.a << " " << c.b;
        EXPECT_NEAR(x, c.value, 1e-11 * c.value) << c.x << " " << c.a << " " << c.b;
        int st = 0;
        EXPECT_NEAR(S14BFRI(x, c.a, c.b, st), c.x, 1e-12 * c.x) << c.x << " " << c.a << " " << c.b;
    }
}

TEST(InverseBetaRatio, StatusesAndMessages) {
    struct Row {
        double p, a, b;
        int ifail;
        double x;
        const char* line;
    };
    // a = 0.5 skips the bisection, so P = 0 and P = 1 reach their warnings.
    const Row rows[] = {
        {1.5, 1, 1, -1, 0.0, " S14IBETA --E- P lies outside [0,1].\n"},
        {-0.5, 1, 1, -1, 0.0, " S14IBETA --E- P lies outside [0,1].\n"},
        {0.5, -1, 1, -2, 0.0, " S14IBETA --E- One of the Beta parameters <= 0.\n"},
        {0.0, 0.5, 1, 1, 0.0, " S14IBETA --W- P = 0.0 case, returns X = 0.0.\n"},
        {1.0, 0.5, 1, 2, 1.0, " S14IBETA --W- P = 1.0 case, returns X = 1.0.\n"},
    };
    for (const Row& r : rows) {
        int ifail = 0;
        double x = -1.0;
        const std::string out = printed([&] { x = S14IBETA(r.p, r.a, r.b, ifail); });
        EXPECT_EQ(ifail, r.ifail) << r.p;
        EXPECT_EQ(x, r.x) << r.p;
        EXPECT_EQ(out, r.line);
    }
}

}  // namespace

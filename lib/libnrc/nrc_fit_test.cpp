#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libnrc/incomplete_gamma.h"
#include "libnrc/line_and_cubic_fit.h"
#include "libnrc/packed_cholesky.h"
#include "libnrc/vector_norms.h"
#include "test_support/printed.h"

namespace {

// ------------------------------------------------------------ vector norms

struct NormCase {
    std::vector<double> x;
    double norm;
};

TEST(Vnorm2, ScaledNorm) {
    const NormCase cases[] = {
        {{3, 4}, 5},
        {{3e200, -4e200}, 5e200},      // squares would overflow
        {{3e-200, 4e-200}, 5e-200},    // squares would underflow
        {{0, 0, 0}, 0},
        {{-7.5}, 7.5},
        {{}, 0},
        // one large and many tiny elements: the tiny ones still count
        {{1, 1e-3, 1e-3, 1e-3, 1e-3}, std::sqrt(1 + 4e-6)},
        {{1e10, 1e-10}, 1e10},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(VNORM2(c.x.data(), static_cast<int>(c.x.size())), c.norm)
            << "first element " << (c.x.empty() ? 0.0 : c.x[0]);
    }
}

TEST(Vdot, SumOfProducts) {
    const double x[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double y[] = {8, -7, 6, -5, 4, -3, 2, -1};
    // partial sums of x*y: 8, -6, 12, -8, 12, -6, 8, 0
    const double expected[] = {0, 8, -6, 12, -8, 12, -6, 8, 0};
    for (int n = 0; n <= 8; ++n) EXPECT_EQ(VDOT(x, y, n), expected[n]) << "n=" << n;
    EXPECT_EQ(VDOT(x, y, -3), 0.0);
}

// ------------------------------------------------------- packed Cholesky

std::vector<double> pack(const std::vector<std::vector<double>>& a) {
    std::vector<double> p;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j <= i; ++j) p.push_back(a[i][j]);
    return p;
}

struct InverseCase {
    const char* name;
    std::vector<std::vector<double>> a;
    std::vector<std::vector<double>> inverse;
    double tolerance;   // relative to the largest element of the inverse
};

TEST(Spdinv, PackedInverse) {
    const InverseCase cases[] = {
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0},
        {"2x2", {{4, 2}, {2, 3}}, {{0.375, -0.25}, {-0.25, 0.5}}, 1e-15},
        // Hilbert matrix of order 4: a 4 x 4 normal matrix with an exact
        // integer inverse
        {"hilbert",
         {{1, 1. / 2, 1. / 3, 1. / 4},
          {1. / 2, 1. / 3, 1. / 4, 1. / 5},
          {1. / 3, 1. / 4, 1. / 5, 1. / 6},
          {1. / 4, 1. / 5, 1. / 6, 1. / 7}},
         {{16, -120, 240, -140},
          {-120, 1200, -2700, 1680},
          {240, -2700, 6480, -4200},
          {-140, 1680, -4200, 2800}},
         1e-11},
        // a zero diagonal element zeroes its row and column instead of
        // dividing by zero
        {"zero pivot", {{2, 0, 0}, {0, 0, 0}, {0, 0, 4}}, {{0.5, 0, 0}, {0, 0, 0}, {0, 0, 0.25}}, 1e-15},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.a.size());
        const std::vector<double> a = pack(c.a);
        const std::vector<double> expected = pack(c.inverse);
        double scale = 0;
        for (double v : expected) scale = std::fmax(scale, std::fabs(v));
        std::vector<double> separate(a.size(), -99.0);
        SPDINV(a.data(), separate.data(), n);
        std::vector<double> inPlace = a;
        SPDINV(inPlace.data(), inPlace.data(), n);
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_NEAR(separate[k], expected[k], c.tolerance * scale) << c.name << " k=" << k;
            EXPECT_EQ(inPlace[k], separate[k]) << c.name << " k=" << k;
        }
    }
}

TEST(Cholpk, FactorOfKnownMatrix) {
    // L = [[2,0,0],[1,3,0],[-1,2,1]] gives A = L L^T
    const double a[] = {4, 2, 10, -2, 5, 6};
    const double l[] = {2, 1, 3, -1, 2, 1};
    double out[6];
    CHOLPK(a, out, 3);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(out[k], l[k]) << "k=" << k;
    // an indefinite matrix gives a zero column, not a NaN
    const double indefinite[] = {1, 2, 1};
    CHOLPK(indefinite, out, 2);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_EQ(out[2], 0.0);
}

// ------------------------------------------------------ incomplete gamma

struct GammqCase {
    double a, x, q;
};

TEST(Gammq, HighPrecisionValues) {
    // Q(a, x) to 20 digits (mpmath, 30-digit arithmetic)
    const GammqCase cases[] = {
        {0.5, 0.1, 0.65472084601857702044},    {1.5, 2, 0.2614641299491106222},
        {3, 10, 0.0027693957155115759437},     {10, 5, 0.96817194269379518826},
        {50, 60, 0.084406681093691829623},     {2.5, 0.01, 0.99999701239846809341},
        {100, 90, 0.8417790108135698319},      {4, 4.5, 0.34229595583459106891},
        {0.25, 30, 1.9658221473570593544e-15},
    };
    for (const auto& c : cases) EXPECT_NEAR(GAMMQ(c.a, c.x) / c.q, 1.0, 2e-9) << c.a << " " << c.x;
    // analytic: Q(1, x) = exp(-x) on both sides of x = a + 1; Q(a, 0) = 1
    for (double x : {0.0, 0.3, 1.9, 2.1, 7.0, 40.0}) EXPECT_NEAR(GAMMQ(1.0, x) / std::exp(-x), 1.0, 1e-12) << x;
    for (double a : {0.1, 1.0, 17.5}) EXPECT_EQ(GAMMQ(a, 0.0), 1.0) << a;
}

TEST(Gammq, BadArgumentsWriteTheirLineAndGiveZero) {
    double q = -1;
    EXPECT_EQ(printed([&] { q = GAMMQ(0.0, 1.0); }), "  GAMMQ ---E- Bad arguments.\n");
    EXPECT_EQ(q, 0.0);
    EXPECT_EQ(printed([&] { q = GAMMQ(2.0, -1.0); }), "  GAMMQ ---E- Bad arguments.\n");
    EXPECT_EQ(q, 0.0);
}

TEST(Gser, NegativeArgumentAndSlowSeries) {
    double p = -1, gln = 0;
    EXPECT_EQ(printed([&] { GSER(p, 1.0, -2.0, gln); }), "  GSER ----E- Negative argument.\n");
    EXPECT_EQ(p, 0.0);
    // a = 1000, x = 1000: the series needs far more than 100 terms; the
    // partial sum still gives a finite P below the true 0.5042
    EXPECT_EQ(printed([&] { GSER(p, 1000.0, 1000.0, gln); }),
              "  GSER ----E- A too large, ITMAX too small in gser\n");
    EXPECT_TRUE(p > 0.0 && p < 0.5042);
}

TEST(Gammln, LanczosSeries) {
    const double cases[][2] = {
        {0.5, 0.57236494292470008707},  {1.5, -0.12078223763524522235},
        {3.7, 1.4280723266653881292},   {10, 12.801827480081469611},
        {100, 359.13420536957539878},   {0.001, 6.9071788853838536617},
    };
    for (const auto& c : cases) EXPECT_NEAR(GAMMLN(c[0]), c[1], 2e-10) << c[0];
}

// ------------------------------------------------------------ line fit

TEST(Linfit, ExactAndNoisyLines) {
    struct Case {
        const char* name;
        std::vector<double> x, y, sig;
        int mwt;
        double a, b, siga, sigb, chi2, q;
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        // y = 2 - 3x, unit errors: sigma_a^2 = Sxx/D, sigma_b^2 = S/D,
        // D = S Sxx - Sx^2 = 3*5 - 9
        {"exact weighted", {0, 1, 2}, {2, -1, -4}, {1, 1, 1}, 1, 2, -3,
         std::sqrt(5.0 / 6.0), std::sqrt(0.5), 0, 1},
        {"errors of 2", {0, 1, 2}, {2, -1, -4}, {2, 2, 2}, 1, 2, -3,
         2 * std::sqrt(5.0 / 6.0), 2 * std::sqrt(0.5), 0, 1},
        {"exact unweighted", {0, 1, 2, 3}, {2, -1, -4, -7}, {}, 0, 2, -3, 0, 0, 0, 1},
        // (0,0), (1,1), (2,0): a = 1/3, b = 0, chi2 = 2/3,
        // Q = GAMMQ(1/2, 1/3) = erfc(sqrt(1/3))
        {"noisy weighted", {0, 1, 2}, {0, 1, 0}, {1, 1, 1}, 1, third, 0,
         std::sqrt(5.0 / 6.0), std::sqrt(0.5), 2 * third, 0.4142161782425251166519988},
        {"noisy unweighted", {0, 1, 2}, {0, 1, 0}, {}, 0, third, 0,
         std::sqrt(5.0 / 6.0 * 2 * third), std::sqrt(0.5 * 2 * third), 2 * third, 1},
        // two points: exact line, nothing left for the goodness of fit
        {"two points", {1, 3}, {5, 1}, {}, 0, 7, -2, std::sqrt(2.5), std::sqrt(0.5), 0, 1},
        // no spread in x: a flat line through the mean, no NaN
        {"one point", {1}, {4}, {0.5}, 1, 4, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        double a, b, siga, sigb, chi2, q;
        const int n = static_cast<int>(c.x.size());
        LINFIT(c.x.data(), c.y.data(), n, c.sig.empty() ? nullptr : c.sig.data(), c.mwt, a, b,
               siga, sigb, chi2, q);
        EXPECT_NEAR(a, c.a, 1e-14) << c.name;
        EXPECT_NEAR(b, c.b, 1e-14) << c.name;
        EXPECT_NEAR(siga, c.siga, 1e-7) << c.name;
        EXPECT_NEAR(sigb, c.sigb, 1e-7) << c.name;
        EXPECT_NEAR(chi2, c.chi2, 1e-14) << c.name;
        EXPECT_NEAR(q, c.q, 1e-12) << c.name;
    }
}

// ------------------------------------------------------------ cubic fit

TEST(Cubfit, ExactCubicAndItsCovariance) {
    // Five points t = -1 .. 1 of 2t^3 - t^2 + 0.5t + 3 inside a longer
    // series; unit errors, so COV = (V^T V)^-1 with V the Vandermonde
    // matrix (exact: COV(4,4) = 17/35, COV(1,3) = -34/9).
    const double t[] = {-1, -0.5, 0, 0.5, 1};
    std::vector<double> y = {99, 99};
    for (double v : t) y.push_back(((2 * v - 1) * v + 0.5) * v + 3);
    y.push_back(99);
    const std::vector<double> sig(y.size(), 1.0);
    double c[4], cov[16];
    CUBFIT(2, 5, t, y.data(), sig.data(), c, cov);
    const double coef[] = {2, -1, 0.5, 3};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k], coef[k], 1e-13) << k;
    EXPECT_NEAR(cov[15], 17.0 / 35.0, 1e-13);
    EXPECT_NEAR(cov[2 * 4 + 0], -34.0 / 9.0, 1e-13);
    EXPECT_NEAR(cov[0 * 4 + 2], -34.0 / 9.0, 1e-13);
    EXPECT_NEAR(CUBVAL(0.25, c), ((2 * 0.25 - 1) * 0.25 + 0.5) * 0.25 + 3, 1e-14);
    EXPECT_NEAR(CUBERR(0.0, cov), std::sqrt(17.0 / 35.0), 1e-13);
    EXPECT_NEAR(CUBERR(0.5, cov), 3 * std::sqrt(105.0) / 35, 1e-13);
}

}  // namespace

#include "vortan/harmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "libtresk/special_functions.h"

namespace {

using cplx = std::complex<double>;
const double kPi = 3.141592653589793;

// Orthonormal Y_lm(theta, phi) = N_lm P_l^m(cos theta) e^(i m phi), m >= 0,
// with the (-1)^m factor of P_l^m.
cplx ylm(int l, int m, double c, double phi) {
    double norm = (2 * l + 1) / (4 * kPi);
    for (int k = l - m + 1; k <= l + m; ++k) norm /= k;
    return std::sqrt(norm) * PLGNDR(l, m, c) * cplx(std::cos(m * phi), std::sin(m * phi));
}

// Tables of the finest grid (order 18, 4182 directions) up to order 20.
class Harmonics : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tables_ = new HARMTABLES();
        FACTAB(tables_->FACTS);
        ANGTABS(20, 18, *tables_);
    }
    static void TearDownTestSuite() {
        delete tables_;
        tables_ = nullptr;
    }
    // W(cos theta_i, phi_i) on the grid.
    template <class F>
    static std::vector<double> onGrid(F f) {
        const DIRGRID& g = tables_->GRID;
        std::vector<double> w(static_cast<std::size_t>(g.N));
        for (int i = 0; i < g.N; ++i) w[static_cast<std::size_t>(i)] = f(g.COSTH[i], g.PHI[i]);
        return w;
    }
    static HARMTABLES* tables_;
};
HARMTABLES* Harmonics::tables_ = nullptr;

TEST_F(Harmonics, CoefficientsOfLowOrderFunctions) {
    // W, (l, m), the integral of W Y*_lm over the sphere; the grid sum
    // meets it to about 1e-3.
    const double r = std::sqrt(2 * kPi / 3);
    const struct {
        double (*w)(double, double);
        int l, m;
        cplx want;
    } cases[] = {
        {[](double, double) { return 1.0; }, 0, 0, {3.544907701811032054596335, 0}},         // sqrt(4 pi)
        {[](double, double) { return 1.0; }, 3, 2, {0, 0}},
        {[](double c, double) { return c; }, 1, 0, {2.046653415892976976959103, 0}},         // sqrt(4 pi / 3)
        {[](double c, double p) { return std::sqrt(1 - c * c) * std::cos(p); }, 1, 1, {-r, 0}},  // x
        {[](double c, double p) { return std::sqrt(1 - c * c) * std::sin(p); }, 1, 1, {0, r}},   // y
        {[](double c, double p) { return std::sqrt(1 - c * c) * std::sin(p); }, 1, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<double> w = onGrid(c.w);
        const cplx got = SHCOEF(c.l, c.m, w.data(), *tables_);
        EXPECT_NEAR(got.real(), c.want.real(), 2e-3) << c.l << " " << c.m;
        EXPECT_NEAR(got.imag(), c.want.imag(), 2e-3) << c.l << " " << c.m;
    }
}

TEST_F(Harmonics, OrthonormalityOnTheFineGrid) {
    // W = Re Y_lm: coefficient 1/2 at (l, m) for m >= 1 (1 for m = 0), 0
    // at every other order up to 20, within what the tables resolve (the
    // nearest of 2001 azimuths, linear Legendre interpolation).
    const int orders[][2] = {{2, 0}, {5, 3}, {12, 7}, {20, 20}, {17, 1}};
    for (const auto& o : orders) {
        const int l = o[0], m = o[1];
        const std::vector<double> w = onGrid([&](double c, double p) { return ylm(l, m, c, p).real(); });
        int ncoef = 0;
        std::vector<int> kflag(NSLOTS), pflag(2 * NSLOTS);
        std::vector<cplx> f(NSLOTS);
        ENVHARM(w.data(), 20, ncoef, kflag.data(), 1.0, f.data(), pflag.data(), *tables_);
        ASSERT_EQ(ncoef, 231);
        for (int ll = 0; ll <= 20; ++ll) {
            for (int mm = 0; mm <= ll; ++mm) {
                const double want = (ll == l && mm == m) ? (m == 0 ? 1.0 : 0.5) : 0.0;
                const cplx got = f[static_cast<std::size_t>(LMINDEX(ll, mm) - 1)];
                EXPECT_NEAR(got.real(), want, 5e-3) << l << " " << m << " at " << ll << " " << mm;
                EXPECT_NEAR(got.imag(), 0.0, 5e-3) << l << " " << m << " at " << ll << " " << mm;
            }
        }
    }
}

TEST_F(Harmonics, EnvelopeCoefficientFlagsAndScale) {
    const std::vector<double> w = onGrid([](double c, double) { return 2.0 + c; });
    int ncoef = 0;
    std::vector<int> kflag(NSLOTS, 7), pflag(2 * NSLOTS, 7);
    std::vector<cplx> f(NSLOTS, cplx(9, 9));
    ENVHARM(w.data(), 20, ncoef, kflag.data(), 4.0, f.data(), pflag.data(), *tables_);
    EXPECT_EQ(ncoef, 231);
    for (int s = 1; s <= NSLOTS; ++s) {
        const auto i = static_cast<std::size_t>(s - 1);
        EXPECT_EQ(kflag[i], s <= 231 ? 1 : 0) << s;
        if (s > 231) {
            EXPECT_EQ(f[i], cplx(9, 9)) << s;
            EXPECT_EQ(pflag[2 * i], 7) << s;
            EXPECT_EQ(pflag[2 * i + 1], 7) << s;
        }
    }
    for (int l = 0; l <= 20; ++l) {
        for (int m = 0; m <= l; ++m) {
            const auto i = static_cast<std::size_t>(LMINDEX(l, m) - 1);
            EXPECT_EQ(pflag[2 * i], 1);
            EXPECT_EQ(pflag[2 * i + 1], m >= 1 ? 1 : 0);
            const cplx c = SHCOEF(l, m, w.data(), *tables_);
            EXPECT_EQ(f[i], cplx(c.real() / 4.0, c.imag() / 4.0)) << l << " " << m;
        }
    }
    // (2 + cos theta) / 4: 2 sqrt(4 pi) / 4 and sqrt(4 pi / 3) / 4.
    EXPECT_NEAR(f[0].real(), 1.7724538509055160273, 1e-3);
    EXPECT_NEAR(f[1].real(), 0.51166335397324424424, 1e-3);
    EXPECT_EQ(ncoef, 231);

    ENVHARM(w.data(), 0, ncoef, kflag.data(), 1.0, f.data(), pflag.data(), *tables_);
    EXPECT_EQ(ncoef, 1);
    EXPECT_EQ(kflag[1], 0);
}

TEST(AlmSums, FewAmplitudesByHand) {
    auto a = std::make_unique<ALMARRAY>();
    auto b = std::make_unique<ALMARRAY>();
    const int ns = 13;  // more than one block of s points
    for (int j = 0; j < ns; ++j) {
        a->A[j][0] = cplx(j + 1.0, 0.5);               // A_00
        a->A[j][LMINDEX(1, 0) - 1] = cplx(1, 2);       // A_10
        a->A[j][LMINDEX(1, 1) - 1] = cplx(0.5, 0);     // A_11
        a->A[j][LMINDEX(2, 1) - 1] = cplx(3, 4);       // A_21
        b->A[j][LMINDEX(1, 0) - 1] = cplx(3, -1);
        b->A[j][LMINDEX(1, 1) - 1] = cplx(2, 0);
        b->A[j][LMINDEX(2, 1) - 1] = cplx(0, j);
    }
    const double pi2 = kPi * kPi;
    std::vector<double> out(ns + 1, -7.0);
    ALMSELF(*a, 0, 50, ns, out.data());
    for (int j = 0; j < ns; ++j) {
        const double a00 = (j + 1.0) * (j + 1.0) + 0.25;
        EXPECT_NEAR(out[j], 2 * pi2 * (a00 + 5 + 2 * 0.25 + 2 * 25), 1e-12 * out[j]) << j;
    }
    EXPECT_EQ(out[ns], -7.0);
    ALMSELF(*a, 1, 1, ns, out.data());
    EXPECT_NEAR(out[0], 2 * pi2 * 5.5, 1e-12);
    // Only A_00 = a: 2 pi^2 |a|^2 at every s point.
    ALMSELF(*a, 0, 0, ns, out.data());
    for (int j = 0; j < ns; ++j) EXPECT_NEAR(out[j], 2 * pi2 * ((j + 1.0) * (j + 1.0) + 0.25), 1e-12 * out[j]) << j;

    // Re(A conj B): 1 at (1,0), 1 at (1,1), 4j at (2,1).
    ALMCROSS(*a, *b, 0, 50, ns, out.data());
    for (int j = 0; j < ns; ++j) EXPECT_NEAR(out[j], 4 * pi2 * (1 + 2 * 1 + 2 * 4.0 * j), 1e-12) << j;
}

TEST(AlmSums, AdditionTheorem) {
    // A_lm = Y*_lm(w0) of one direction: sum_m |Y_lm|^2 = (2l + 1) / 4 pi,
    // so ALMSELF = 2 pi^2 sum_(l <= L) (2l + 1) / 4 pi = pi (L + 1)^2 / 2.
    auto a = std::make_unique<ALMARRAY>();
    const double dirs[][2] = {{0.3, 1.1}, {-0.95, 4.0}, {1.0, 0.0}};
    for (int j = 0; j < 3; ++j)
        for (int l = 0; l <= LMAXH; ++l)
            for (int m = 0; m <= l; ++m) a->A[j][LMINDEX(l, m) - 1] = std::conj(ylm(l, m, dirs[j][0], dirs[j][1]));
    double out[3];
    for (int lmax : {0, 1, 15, 50}) {
        ALMSELF(*a, 0, lmax, 3, out);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(out[j], kPi * (lmax + 1) * (lmax + 1) / 2, 1e-10 * out[j]) << lmax << " " << j;
    }
}

}  // namespace

// The direct method in reduced units (6 pi eta = 1, kT = 1): analytic
// results for one bead and for dimers, the summation shortcuts against the
// pair sums written out, and the small-matrix inversion.

#include "direct_method.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "supermatrix.h"

namespace zorfatom {
namespace {

// A context whose screen output goes to a scratch file.
std::unique_ptr<Context> quietContext() {
    auto ctx = std::make_unique<Context>();
    ctx->units.open(kScreen, "", fortio::Status::Scratch);
    return ctx;
}

struct Model {
    int N = 0;
    std::vector<float> X;   // leading dimension kCoordsLength
    std::vector<float> e;
    Model() : X(3 * static_cast<std::size_t>(kCoordsLength), 0.0f) {}
    void add(float x, float y, float z, float r) {
        X[N] = x;
        X[kCoordsLength + N] = y;
        X[2 * kCoordsLength + N] = z;
        e.push_back(r);
        ++N;
    }
};

bool run(Context& ctx, Model& m, int IND, int IVOLG = 0, int IVOLR = 0, int IVOLV = 0) {
    return trv_d(ctx, IVOLG, IVOLR, IVOLV, IND, 0, kCoordsLength, m.N, m.X.data(), m.e.data(),
                 ctx.supermatrix.capacity(), ctx.supermatrix.data());
}

double tensorEl(const Context& ctx, int first, int k, int l) {
    return ctx.tens.v[first + k + 3 * l];
}

// ------------------------------------------------------------ one bead

struct OneBead {
    float e;
    float x, y, z;
};
void PrintTo(const OneBead& b, std::ostream* os) {
    *os << "e=" << b.e << " at (" << b.x << "," << b.y << "," << b.z << ")";
}

class SingleBead : public ::testing::TestWithParam<OneBead> {};

TEST_P(SingleBead, TranslatesWithMobilityOneOverRadius) {
    const OneBead& b = GetParam();
    auto ctx = quietContext();
    Model m;
    m.add(b.x, b.y, b.z, b.e);
    // With the bead's own rotational friction (IVOLR = 1) the 6x6 system is
    // well conditioned wherever the bead lies.
    ASSERT_TRUE(run(*ctx, m, 1, 0, /*IVOLR=*/1)) << ctx->failure;
    EXPECT_NEAR(ctx->travis.v[0], 1.0 / b.e, 1e-6 / b.e);
    EXPECT_NEAR(ctx->travis.v[1], b.e, 1e-5 * b.e);
    // The centre of diffusion is the bead.
    EXPECT_NEAR(ctx->travis.v[2], b.x, 1e-4);
    EXPECT_NEAR(ctx->travis.v[3], b.y, 1e-4);
    EXPECT_NEAR(ctx->travis.v[4], b.z, 1e-4);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            EXPECT_NEAR(tensorEl(*ctx, 0, k, l), k == l ? 1.0 / b.e : 0.0, 1e-5 / b.e);
    // Radius of gyration 0 without, sqrt(0.6) e with the bead's own extent.
    EXPECT_NEAR(ctx->other.v[3], 0.0, 1e-6);
    EXPECT_NEAR(ctx->other.v[4], 4.0 / 3.0 * 3.14159 * b.e * b.e * b.e, 1e-5 * b.e * b.e * b.e);
    Model m2;
    m2.add(b.x, b.y, b.z, b.e);
    ASSERT_TRUE(run(*ctx, m2, 1, /*IVOLG=*/1, 1));
    EXPECT_NEAR(ctx->other.v[3], std::sqrt(0.6) * b.e, 1e-5 * b.e);
    // Without it a lone bead has no rotational friction about its centre,
    // wherever it lies (the 0.0001 trace is taken about that centre too):
    // no result, with or without interaction, also where the centre is not
    // the bead's position to the last bit.
    for (int IND : {1, 9}) {
        Model m3;
        m3.add(b.x, b.y, b.z, b.e);
        EXPECT_FALSE(run(*ctx, m3, IND)) << "IND " << IND;
        EXPECT_EQ(ctx->failure, kNoRotationalFriction) << "IND " << IND;
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, SingleBead,
                         ::testing::Values(OneBead{1.0f, 0.3f, -0.2f, 0.1f},
                                           OneBead{2.0f, 1.0f, -2.0f, 0.5f},
                                           OneBead{20.0f, 5.0f, 7.0f, -3.0f},
                                           OneBead{0.5f, -1.0f, 0.0f, 0.0f},
                                           // (e^3 x) / e^3 rounds away from x
                                           OneBead{2.7f, 0.3f, -7.3f, 0.3f}));

TEST(DirectMethod, SphereAtOriginWithVolumeCorrectionRotatesAsAStokesSphere) {
    // Rotational friction 8 pi eta a^3 = (4/3) a^3 in reduced units: three
    // equal eigenvalues 3/(4 a^3), no anisotropy, all rates 6D; Einstein's
    // intrinsic viscosity 2.5 V.
    auto ctx = quietContext();
    Model m;
    const float a = 2.0f;
    m.add(0.0f, 0.0f, 0.0f, a);
    ASSERT_TRUE(run(*ctx, m, 1, 0, /*IVOLR=*/1, /*IVOLV=*/1)) << ctx->failure;
    const double D = 3.0 / (4.0 * a * a * a);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ctx->rot.v[k], D, 1e-5 * D);
    EXPECT_NEAR(ctx->rot.v[3], D, 1e-5 * D);
    EXPECT_NEAR(ctx->rot.v[4], 0.0, 1e-5 * D);
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(ctx->rot.v[5 + k], 6.0 * D, 1e-5 * D);
        EXPECT_NEAR(ctx->rot.v[10 + k], 1.0 / (6.0 * D), 1e-5 / D);
    }
    const double V = 4.0 / 3.0 * 3.14159 * a * a * a;
    EXPECT_NEAR(ctx->travis.v[5], 2.5 * V, 1e-5 * V);
}

TEST(DirectMethod, SphereAtOriginWithoutRotationalCorrectionFails) {
    // No rotational friction at all: the 6x6 friction matrix is singular and
    // the calculation gives no result.
    auto ctx = quietContext();
    Model m;
    m.add(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(run(*ctx, m, 1));
    EXPECT_NE(ctx->failure.find("singular"), std::string::npos);
}

// ------------------------------------------------------------- dimers

struct Dimer {
    int IND;
    float e;
    float d;
    double Dperp, Dpar;       // translation across and along the axis, in 1/e
    double Rperp, Raxis;      // rotation (with IVOLR = 1), in 1/e^3; 0: not checked
    const char* what;
};
void PrintTo(const Dimer& d, std::ostream* os) { *os << d.what; }

class DimerCase : public ::testing::TestWithParam<Dimer> {};

// Two equal beads on the z axis about the point c: the translational tensor
// at the centre of diffusion (the midpoint) is diagonal; Dt is its mean.
TEST_P(DimerCase, TranslationAndRotationAtTheMidpoint) {
    const Dimer& c = GetParam();
    const float cx = 1.5f, cy = -0.5f, cz = 2.0f;
    auto ctx = quietContext();
    Model m;
    m.add(cx, cy, cz - c.d / 2, c.e);
    m.add(cx, cy, cz + c.d / 2, c.e);
    ASSERT_TRUE(run(*ctx, m, c.IND, 0, /*IVOLR=*/1)) << ctx->failure;
    const double tol = 2e-5 / c.e;
    EXPECT_NEAR(tensorEl(*ctx, 0, 0, 0), c.Dperp / c.e, tol);
    EXPECT_NEAR(tensorEl(*ctx, 0, 1, 1), c.Dperp / c.e, tol);
    EXPECT_NEAR(tensorEl(*ctx, 0, 2, 2), c.Dpar / c.e, tol);
    EXPECT_NEAR(tensorEl(*ctx, 0, 0, 1), 0.0, tol);
    EXPECT_NEAR(ctx->travis.v[0], (2.0 * c.Dperp + c.Dpar) / 3.0 / c.e, tol);
    EXPECT_NEAR(ctx->travis.v[2], cx, 2e-4);
    EXPECT_NEAR(ctx->travis.v[3], cy, 2e-4);
    EXPECT_NEAR(ctx->travis.v[4], cz, 2e-4);
    if (c.Rperp > 0.0) {
        const double e3 = static_cast<double>(c.e) * c.e * c.e;
        const double r1 = std::min(c.Rperp, c.Raxis) / e3, r3 = std::max(c.Rperp, c.Raxis) / e3;
        const double rtol = 1e-4 * r3;
        EXPECT_NEAR(ctx->rot.v[0], r1, rtol);
        EXPECT_NEAR(ctx->rot.v[1], c.Rperp / e3, rtol);
        EXPECT_NEAR(ctx->rot.v[2], r3, rtol);
        // Relaxation of a symmetric top: rates 6D - 2 Delta, 3(D + D_i),
        // 6D + 2 Delta with D the mean and Delta = |D_axis - D_perp|.
        const double D = (2.0 * c.Rperp + c.Raxis) / 3.0 / e3;
        const double delta = std::fabs(c.Raxis - c.Rperp) / e3;
        const double rates[5] = {6 * D - 2 * delta, 3 * (D + ctx->rot.v[0]),
                                 3 * (D + ctx->rot.v[1]), 3 * (D + ctx->rot.v[2]),
                                 6 * D + 2 * delta};
        EXPECT_NEAR(ctx->rot.v[3], D, rtol);
        EXPECT_NEAR(ctx->rot.v[4], delta, 3 * rtol);
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(ctx->rot.v[10 + k], 1.0 / rates[k], 2e-4 / rates[k]);
    }
}

// Touching dimer (d = 2e), Rotne-Prager-Yamakawa: the coupling across the
// axis is 7/(16e), along it 5/(8e); force balance gives
// D_perp = (1 + 7/16)/2 = 23/32, D_par = (1 + 5/8)/2 = 13/16, Dt = 3/4.
// Oseen at d = 2e: couplings 3/8 and 3/4, D_perp = 11/16, D_par = 7/8,
// Dt = 3/4 again.  Rotation across the axis: bead friction e/(1 - coupling
// across) at lever arm e, plus the volume term V/pi = 8e^3/3 on every axis.
// Overlap form at d = 1.9e: couplings 1 - 9d/32e and 1 - 6d/32e.
INSTANTIATE_TEST_SUITE_P(
    Forms, DimerCase,
    ::testing::Values(
        Dimer{1, 1.0f, 2.0f, 23.0 / 32, 13.0 / 16, 1.0 / (32.0 / 9 + 8.0 / 3), 3.0 / 8,
              "RPY touching, e=1"},
        Dimer{1, 2.5f, 5.0f, 23.0 / 32, 13.0 / 16, 1.0 / (32.0 / 9 + 8.0 / 3), 3.0 / 8,
              "RPY touching, e=2.5"},
        Dimer{0, 1.0f, 2.0f, 11.0 / 16, 7.0 / 8, 1.0 / (16.0 / 5 + 8.0 / 3), 3.0 / 8,
              "Oseen touching"},
        Dimer{1, 1.0f, 1.9f, (1.0 + 0.465625) / 2, (1.0 + 0.64375) / 2,
              1.0 / (2 * 0.95 * 0.95 / (1.0 - 0.465625) + 8.0 / 3), 3.0 / 8, "RPY overlap, d=1.9e"},
        Dimer{1, 1.0f, 6.0f, (1.0 + 0.75 / 6 * (1 + 2.0 / 108)) / 2,
              (1.0 + 0.75 / 6 * (2 - 4.0 / 108)) / 2, 0.0, 0.0, "RPY apart, d=6e"}));

TEST(DirectMethod, NoInteractionSumsTheBeads) {
    // Without interaction the friction is the sum of the bead frictions.
    auto ctx = quietContext();
    Model m;
    m.add(0.0f, 0.0f, 0.0f, 1.0f);
    m.add(3.0f, 0.0f, 0.0f, 2.0f);
    m.add(0.0f, 4.0f, 1.0f, 3.0f);
    ASSERT_TRUE(run(*ctx, m, 9)) << ctx->failure;
    EXPECT_NEAR(ctx->travis.v[0], 1.0 / 6.0, 1e-6);
}

TEST(DirectMethod, CoincidentBeadsGiveNoResult) {
    auto ctx = quietContext();
    Model m;
    m.add(1.0f, 1.0f, 1.0f, 1.0f);
    m.add(3.0f, 1.0f, 1.0f, 1.0f);
    m.add(1.0f, 1.0f, 1.0f, 2.0f);
    EXPECT_FALSE(run(*ctx, m, 1));
    EXPECT_NE(ctx->failure.find("beads 3 and 1"), std::string::npos) << ctx->failure;
    EXPECT_FALSE(run(*ctx, m, 0));
    // Without interaction the pair does not matter.
    EXPECT_TRUE(run(*ctx, m, 9)) << ctx->failure;
}

TEST(DirectMethod, InvalidRadiusGivesNoResult) {
    auto ctx = quietContext();
    Model m;
    m.add(0.0f, 0.0f, 0.0f, 1.0f);
    m.add(3.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(run(*ctx, m, 1));
    EXPECT_NE(ctx->failure.find("bead 2"), std::string::npos) << ctx->failure;
}

// ------------------------------------- pair sums against the shortcuts

// A random compact model of unequal beads.
Model randomModel(int N, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f), rad(0.3f, 0.9f);
    Model m;
    while (m.N < N) {
        const float x = pos(gen), y = pos(gen), z = pos(gen), r = rad(gen);
        bool ok = true;
        for (int j = 0; j < m.N; ++j) {
            const float dx = x - m.X[j], dy = y - m.X[kCoordsLength + j],
                        dz = z - m.X[2 * kCoordsLength + j];
            if (dx * dx + dy * dy + dz * dz < 0.25f) ok = false;
        }
        if (ok) m.add(x, y, z, r);
    }
    return m;
}

// 3x3 helpers in double, column by column.
using M3 = std::array<double, 9>;
M3 skewD(double x, double y, double z) { return {0, z, -y, -z, 0, x, y, -x, 0}; }
M3 mulD(const M3& a, const M3& b) {
    M3 c{};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            for (int m = 0; m < 3; ++m) c[k + 3 * l] += a[k + 3 * m] * b[m + 3 * l];
    return c;
}

// Inverse of a small matrix in double (Gauss-Jordan, partial pivoting).
std::vector<double> invertD(std::vector<double> a, int n) {
    std::vector<double> inv(n * n, 0.0);
    for (int k = 0; k < n; ++k) inv[k + n * k] = 1.0;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r + n * c]) > std::fabs(a[p + n * c])) p = r;
        for (int l = 0; l < n; ++l) {
            std::swap(a[c + n * l], a[p + n * l]);
            std::swap(inv[c + n * l], inv[p + n * l]);
        }
        const double piv = a[c + n * c];
        for (int l = 0; l < n; ++l) {
            a[c + n * l] /= piv;
            inv[c + n * l] /= piv;
        }
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r + n * c];
            for (int l = 0; l < n; ++l) {
                a[r + n * l] -= f * a[c + n * l];
                inv[r + n * l] -= f * inv[c + n * l];
            }
        }
    }
    return inv;
}

TEST(DirectMethod, FrictionAndViscositySumsMatchThePairSums) {
    auto ctx = quietContext();
    Model m = randomModel(14, 3);
    const int N = m.N;
    float* ap = ctx->supermatrix.data();
    const std::size_t cap = ctx->supermatrix.capacity();
    ASSERT_EQ(build_d(ap, cap, 1, kCoordsLength, N, m.X.data(), m.e.data()), 0);
    int i1, i2;
    invsto_d(ap, cap, 3 * N, i1, i2);
    ASSERT_EQ(i1, 0);
    cenrad_d(*ctx, 0, 0, kCoordsLength, N, m.X.data(), m.e.data());

    auto pos = [&](int i, int k) { return static_cast<double>(m.X[k * kCoordsLength + i - 1]); };
    auto block = [&](int i, int j) {
        float b[9];
        pick_d(i, j, b, ap, cap);
        M3 r;
        for (int k = 0; k < 9; ++k) r[k] = b[k];
        return r;
    };

    // Friction at the origin, every ordered pair; the trace of the
    // rotational friction about the volume-weighted centre c.
    const double c[3] = {ctx->other.v[0], ctx->other.v[1], ctx->other.v[2]};
    M3 fri{}, cou{}, frr{};
    double traceAtCentre = 0.0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const M3 B = block(i, j);
            const M3 ui = skewD(pos(i, 0), pos(i, 1), pos(i, 2));
            const M3 uj = skewD(pos(j, 0), pos(j, 1), pos(j, 2));
            const M3 uib = mulD(ui, B);
            const M3 uibuj = mulD(uib, uj);
            for (int k = 0; k < 9; ++k) {
                fri[k] += B[k];
                cou[k] += uib[k];
                frr[k] -= uibuj[k];
            }
            const M3 uci = skewD(pos(i, 0) - c[0], pos(i, 1) - c[1], pos(i, 2) - c[2]);
            const M3 ucj = skewD(pos(j, 0) - c[0], pos(j, 1) - c[1], pos(j, 2) - c[2]);
            const M3 ubu = mulD(mulD(uci, B), ucj);
            traceAtCentre -= ubu[0] + ubu[4] + ubu[8];
        }
    {
        float ff[9], fc[9], fr[9];
        for (int k = 0; k < 9; ++k) {
            ff[k] = static_cast<float>(fri[k]);
            fc[k] = static_cast<float>(cou[k]);
            fr[k] = static_cast<float>(frr[k]);
        }
        const float q[3] = {ctx->other.v[0], ctx->other.v[1], ctx->other.v[2]};
        EXPECT_NEAR(rotationalTrace(ff, fc, fr, q), traceAtCentre, 1e-5 * traceAtCentre);
    }
    const double add = 0.0001 * traceAtCentre;
    for (int k = 0; k < 3; ++k) frr[4 * k] += add;
    std::vector<double> f66(36);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            f66[k + 6 * l] = fri[k + 3 * l];
            f66[k + 6 * (l + 3)] = cou[l + 3 * k];
            f66[(k + 3) + 6 * l] = cou[k + 3 * l];
            f66[(k + 3) + 6 * (l + 3)] = frr[k + 3 * l];
        }
    const std::vector<double> d66 = invertD(f66, 6);

    float dtt[9], drt[9];
    ASSERT_TRUE(origin_d(*ctx, 0, ap, cap, kCoordsLength, N, m.X.data(), dtt, drt));
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            const double tt = d66[k + 6 * l], rt = d66[(k + 3) + 6 * l],
                         rr = d66[(k + 3) + 6 * (l + 3)];
            EXPECT_NEAR(dtt[k + 3 * l], tt, 1e-3 * std::fabs(d66[0])) << k << l;
            EXPECT_NEAR(drt[k + 3 * l], rt, 1e-3 * std::fabs(d66[21])) << k << l;
            EXPECT_NEAR(ctx->tens.v[9 + k + 3 * l], rr, 1e-3 * std::fabs(d66[21])) << k << l;
        }

    // Viscosity centre and intrinsic viscosity, every ordered pair.
    M3 sig{};
    double t[3] = {0, 0, 0};
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const M3 B = block(i, j);
            for (int k = 0; k < 9; ++k) sig[k] += B[k];
            for (int mm = 0; mm < 3; ++mm) {
                auto b = [&](int r, int c) { return B[r + 3 * c]; };
                double s = 4 * b(mm, mm) * (pos(i, mm) + pos(j, mm));
                for (int k = 0; k < 3; ++k) {
                    if (k == mm) continue;
                    s += 3 * b(k, k) * (pos(i, mm) + pos(j, mm)) +
                         (3 * b(k, mm) - 2 * b(mm, k)) * pos(j, k) +
                         (3 * b(mm, k) - 2 * b(k, mm)) * pos(i, k);
                }
                t[mm] += s;
            }
        }
    std::vector<double> coef(9);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            coef[k + 3 * l] = k == l ? 8 * sig[4 * k] + 6 * (sig[0] + sig[4] + sig[8] - sig[4 * k])
                                     : sig[k + 3 * l] + sig[l + 3 * k];
    const std::vector<double> ci = invertD(coef, 3);
    double rv[3];
    for (int k = 0; k < 3; ++k) rv[k] = ci[k] * t[0] + ci[k + 3] * t[1] + ci[k + 6] * t[2];
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const M3 B = block(i, j);
            auto b = [&](int r, int c) { return B[r + 3 * c]; };
            for (int mm = 0; mm < 3; ++mm) {
                const double xi = pos(i, mm) - rv[mm], xj = pos(j, mm) - rv[mm];
                s1 += xi * b(mm, mm) * xj;
                for (int k = 0; k < 3; ++k) {
                    if (k == mm) continue;
                    const double xjk = pos(j, k) - rv[k];
                    s2 += xi * b(k, mm) * xjk;
                    s3 += xi * b(mm, k) * xjk;
                    s4 += xi * b(k, k) * xj;
                }
            }
        }
    const double eta = (s1 / 15 + s2 / 20 - s3 / 30 + s4 / 20) * 18.84954;

    const std::vector<float> before = m.X;
    ctx->travis.v[0] = 0.1f;
    ASSERT_TRUE(viscos_d(*ctx, 0, 0, ap, cap, kCoordsLength, N, m.X.data()));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ctx->travis.v[7 + k], rv[k], 1e-3) << k;
    EXPECT_NEAR(ctx->travis.v[5], eta, 1e-3 * eta);
    for (std::size_t k = 0; k < before.size(); ++k) EXPECT_NEAR(m.X[k], before[k], 1e-5);
}

// ------------------------------------- the direct method by factorisation

// A compact model: beads on a jittered cubic lattice of spacing 1.2 with
// radii from 0.35 to 0.55, the shape of a shell or filling model.
Model latticeModel(int N, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> jit(-0.15f, 0.15f), rad(0.35f, 0.55f);
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(N))));
    Model m;
    for (int i = 0; i < N; ++i)
        m.add(1.2f * (i % side) + jit(gen), 1.2f * ((i / side) % side) + jit(gen),
              1.2f * (i / (side * side)) + jit(gen), rad(gen));
    return m;
}

// The same model calculated through the packed inverse: origin_d, cendif_d,
// rotrlx_d and viscos_d over the sums of B.
void runByInverse(Context& ctx, Model& m, int IND) {
    float* ap = ctx.supermatrix.data();
    const std::size_t cap = ctx.supermatrix.capacity();
    cenrad_d(ctx, 0, 0, kCoordsLength, m.N, m.X.data(), m.e.data());
    ASSERT_EQ(build_d(ap, cap, IND, kCoordsLength, m.N, m.X.data(), m.e.data()), 0);
    int i1 = 0, i2 = 0;
    invsto_d(ap, cap, 3 * m.N, i1, i2);
    ASSERT_EQ(i1, 0);
    ASSERT_EQ(i2, 0);
    float dtt[9], drt[9];
    ASSERT_TRUE(origin_d(ctx, 0, ap, cap, kCoordsLength, m.N, m.X.data(), dtt, drt));
    ASSERT_TRUE(cendif_d(ctx, 0, dtt, drt));
    int ier = 0;
    rotrlx_d(ctx, 0, ier);
    ASSERT_EQ(ier, 0);
    ASSERT_TRUE(viscos_d(ctx, 0, 0, ap, cap, kCoordsLength, m.N, m.X.data()));
}

void expectRelNear(double a, double b, double rel, const char* what) {
    EXPECT_NEAR(a, b, rel * std::fabs(b)) << what;
}

TEST(DirectMethod, FactorisationAgreesWithThePackedInverse) {
    for (int IND : {0, 1}) {
        Model m = latticeModel(30, 11);
        auto byInverse = quietContext();
        runByInverse(*byInverse, m, IND);
        auto bySolve = quietContext();
        ASSERT_TRUE(run(*bySolve, m, IND)) << bySolve->failure;
        const auto &ti = byInverse->travis.v, &ts = bySolve->travis.v;
        expectRelNear(ts[0], ti[0], 1e-5, "Dt");
        expectRelNear(ts[5], ti[5], 1e-4, "[eta]");
        expectRelNear(ts[6], ti[6], 1e-4, "Scheraga-Mandelkern");
        for (int k : {2, 3, 4, 7, 8, 9}) EXPECT_NEAR(ts[k], ti[k], 1e-3) << "centre " << k;
        for (int k = 0; k < 27; ++k)
            EXPECT_NEAR(bySolve->tens.v[k], byInverse->tens.v[k], 1e-4 * std::fabs(ts[0]))
                << "tensor element " << k;
        for (int k = 0; k < 15; ++k) expectRelNear(bySolve->rot.v[k], byInverse->rot.v[k], 1e-4, "rot");
    }
}

// The same model moved some 390 A from the origin and turned: every
// property is the same, and the two centres move and turn with it.  With
// the rotational correction 0.0001 trace (IVOLR 0) the trace is taken
// about the model's own centre.
struct Placement {
    const char* name;
    int IND, IVOLR;
    bool compact;   // the lattice model, else four beads of radii 3 to 6
};
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class ModelPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(ModelPlacement, ResultsDoNotDependOnWhereTheModelLies) {
    const Placement& p = GetParam();
    Model near;
    if (p.compact) {
        near = latticeModel(40, 5);
    } else {
        near.add(0.0f, 0.0f, 0.0f, 3.0f);
        near.add(9.0f, 0.0f, 0.0f, 4.0f);
        near.add(2.0f, 10.0f, 0.0f, 5.0f);
        near.add(3.0f, 4.0f, 11.0f, 6.0f);
    }
    // A turn by 0.6 rad about (1, 2, 2)/3, then the shift.
    const double ang = 0.6, u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    const double cs = std::cos(ang), sn = std::sin(ang);
    double R[3][3];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            const double eps = (k - l) * (l - (3 - k - l)) * ((3 - k - l) - k) / 2.0;
            R[k][l] = (k == l ? cs : 0.0) + (1 - cs) * u[k] * u[l] -
                      (k != l ? sn * eps * u[3 - k - l] : 0.0);
        }
    const double shift[3] = {225.0, -225.0, 225.0};
    auto place = [&](const double v[3], double out[3]) {
        for (int k = 0; k < 3; ++k) out[k] = R[k][0] * v[0] + R[k][1] * v[1] + R[k][2] * v[2] + shift[k];
    };
    Model far = near;
    for (int i = 0; i < far.N; ++i) {
        const double v[3] = {near.X[i], near.X[kCoordsLength + i], near.X[2 * kCoordsLength + i]};
        double w[3];
        place(v, w);
        for (int k = 0; k < 3; ++k) far.X[k * kCoordsLength + i] = static_cast<float>(w[k]);
    }
    auto a = quietContext(), b = quietContext();
    ASSERT_TRUE(run(*a, near, p.IND, 0, p.IVOLR)) << a->failure;
    ASSERT_TRUE(run(*b, far, p.IND, 0, p.IVOLR)) << b->failure;
    expectRelNear(b->travis.v[0], a->travis.v[0], 1e-5, "Dt");
    expectRelNear(b->travis.v[5], a->travis.v[5], 1e-4, "[eta]");
    expectRelNear(b->other.v[3], a->other.v[3], 1e-5, "Rg");
    for (int k = 0; k < 15; ++k) expectRelNear(b->rot.v[k], a->rot.v[k], 1e-4, "rot");
    const double size = a->other.v[3];
    for (int c : {2, 7}) {   // centre of diffusion, viscosity centre
        const double v[3] = {a->travis.v[c], a->travis.v[c + 1], a->travis.v[c + 2]};
        double w[3];
        place(v, w);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(b->travis.v[c + k], w[k], 2e-4 * size) << "centre " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MovedAndTurned, ModelPlacement,
    ::testing::Values(Placement{"lattice_rpy_trace", 1, 0, true},
                      Placement{"lattice_rpy_volume", 1, 1, true},
                      Placement{"four_rpy_trace", 1, 0, false},
                      Placement{"four_oseen_trace", 0, 0, false},
                      Placement{"four_none_trace", 9, 0, false},
                      Placement{"four_none_volume", 9, 1, false}),
    [](const ::testing::TestParamInfo<Placement>& i) { return std::string(i.param.name); });

TEST(DirectMethod, LeavesTheCoordinatesAndRepeatsExactly) {
    for (int IND : {1, 9}) {
        Model m = latticeModel(25, 8);
        for (int i = 0; i < m.N; ++i) m.X[i] += 1000.3f;   // far from the viscosity centre
        const std::vector<float> before = m.X;
        auto ctx = quietContext();
        ASSERT_TRUE(run(*ctx, m, IND)) << ctx->failure;
        EXPECT_EQ(m.X, before) << "IND " << IND;
        const Travis first = ctx->travis;
        const Rot firstRot = ctx->rot;
        ASSERT_TRUE(run(*ctx, m, IND)) << ctx->failure;
        EXPECT_EQ(ctx->travis.v, first.v) << "IND " << IND;
        EXPECT_EQ(ctx->rot.v, firstRot.v) << "IND " << IND;
    }
}

// ------------------------------------------- rotational relaxation

// Sets Drr of the context to R diag(ev) R^T for a rotation R (double, then
// rounded to single precision).
void setTensor(Context& ctx, const double ev[3], const double R[9]) {
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            double v = 0.0;
            for (int m = 0; m < 3; ++m) v += R[k + 3 * m] * ev[m] * R[l + 3 * m];
            ctx.tens.v[9 + k + 3 * l] = static_cast<float>(v);
        }
}

// A rotation from a random unit quaternion.
void randomRotation(std::mt19937& gen, double R[9]) {
    std::normal_distribution<double> g;
    double q[4], n = 0.0;
    for (double& v : q) {
        v = g(gen);
        n += v * v;
    }
    n = std::sqrt(n);
    const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
                         2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                         2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
    for (int k = 0; k < 9; ++k) R[k] = r[k];
}

// The rates and times of three known eigenvalues (ascending).
void expectRelaxation(const Context& ctx, const double ev[3], double tol, const std::string& what) {
    const double D = (ev[0] + ev[1] + ev[2]) / 3.0;
    const double delta = std::sqrt(0.5 * ((ev[0] - ev[1]) * (ev[0] - ev[1]) +
                                          (ev[0] - ev[2]) * (ev[0] - ev[2]) +
                                          (ev[1] - ev[2]) * (ev[1] - ev[2])));
    const double rates[5] = {6 * D - 2 * delta, 3 * (D + ev[0]), 3 * (D + ev[1]), 3 * (D + ev[2]),
                             6 * D + 2 * delta};
    const auto& r = ctx.rot.v;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r[k], ev[k], tol * D) << what << " eigenvalue " << k;
    EXPECT_NEAR(r[3], D, tol * D) << what;
    EXPECT_NEAR(r[4], delta, tol * D) << what << " anisotropy";
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(r[5 + k], rates[k], tol * 6 * D) << what << " rate " << k;
        EXPECT_NEAR(r[10 + k], 1.0 / rates[k], tol * 6 * D / (rates[k] * rates[k]))
            << what << " time " << k;
    }
}

TEST(RotationalRelaxation, EigenvaluesOfRotatedTensorsOfAnyAnisotropy) {
    // Anisotropies from nearly spherical (where the closed cubic formula
    // degenerates) to strongly triaxial, in random orientations.
    std::mt19937 gen(2024);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double aniso : {0.0, 1e-4, 1e-3, 0.01, 0.05, 0.1, 0.16, 0.3, 0.5}) {
        for (int trial = 0; trial < 20; ++trial) {
            const double mean = 1e-3 * (1.0 + 0.5 * u(gen));
            double ev[3] = {mean * (1 + aniso * u(gen)), mean * (1 + aniso * u(gen)),
                            mean * (1 + aniso * u(gen))};
            std::sort(ev, ev + 3);
            double R[9];
            randomRotation(gen, R);
            auto ctx = quietContext();
            setTensor(*ctx, ev, R);
            int ier = -1;
            rotrlx_d(*ctx, 0, ier);
            ASSERT_EQ(ier, 0);
            expectRelaxation(*ctx, ev, 1e-6, "anisotropy " + std::to_string(aniso));
        }
    }
}

TEST(RotationalRelaxation, SpheresAndSymmetricTopsHaveEqualEigenvalues) {
    const struct {
        double ev[3];
        const char* what;
    } cases[] = {
        {{2.5e-3, 2.5e-3, 2.5e-3}, "sphere"},
        {{1.0e-3, 1.0e-3, 1.7e-3}, "prolate top: fast spin about the long axis"},
        {{0.6e-3, 1.0e-3, 1.0e-3}, "oblate top: slow spin about the short axis"},
        {{1.0e-3, 1.0e-3, 1.01e-3}, "nearly spherical top"},
        {{0.8e-3, 1.0e-3, 1.3e-3}, "triaxial"},
    };
    for (const auto& c : cases) {
        auto ctx = quietContext();
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        setTensor(*ctx, c.ev, I);
        int ier = -1;
        rotrlx_d(*ctx, 0, ier);
        ASSERT_EQ(ier, 0);
        const auto& r = ctx->rot.v;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r[k], static_cast<float>(c.ev[k])) << c.what;
        if (c.ev[0] == c.ev[1]) {
            EXPECT_EQ(r[6], r[7]) << c.what;
        }
        if (c.ev[1] == c.ev[2]) {
            EXPECT_EQ(r[7], r[8]) << c.what;
        }
        expectRelaxation(*ctx, c.ev, 1e-6, c.what);
    }
}

TEST(RotationalRelaxation, ATensorWithoutValueKeepsThePreviousResults) {
    auto ctx = quietContext();
    const double ev[3] = {1.0, 2.0, 3.0};
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    setTensor(*ctx, ev, I);
    int ier = -1;
    rotrlx_d(*ctx, 0, ier);
    ASSERT_EQ(ier, 0);
    const Rot before = ctx->rot;
    ctx->tens.v[9 + 1] = ctx->tens.v[9 + 3] = std::nanf("");
    rotrlx_d(*ctx, 0, ier);
    EXPECT_EQ(ier, 1);
    for (int k = 0; k < 15; ++k) {
        if (k == 3) continue;   // the mean is updated
        EXPECT_EQ(ctx->rot.v[k], before.v[k]) << k;
    }
}

// ----------------------------------------------------------------- spin_d

TEST(SpinD, InvertsWithFullPivoting) {
    // Column by column; the largest elements lie off the diagonal, so rows
    // are exchanged.
    float a[16] = {1, 8, 2, 0, 2, 1, 9, 1, 7, 0, 1, 3, 0, 2, 1, 6};
    std::vector<double> ad(a, a + 16);
    const std::vector<double> inv = invertD(ad, 4);
    int kdet = -1;
    spin_d(a, 4, 4, kdet);
    EXPECT_EQ(kdet, 0);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], inv[k], 1e-5);
}

TEST(SpinD, UsesTheLeadingDimension) {
    float a[3 * 5] = {2, 0, -1, -1, -1, 0, 3, 0, -1, -1, 1, 0, 4, -1, -1};   // 3x3 in lda 5
    int kdet = -1;
    spin_d(a, 5, 3, kdet);
    EXPECT_EQ(kdet, 0);
    // inverse of [[2,0,1],[0,3,0],[-1,0,4]] (rows) is [[4,0,-1],[0,3,0],[1,0,2]]/9 ... by columns
    const double expect[3][3] = {{4.0 / 9, 0, -1.0 / 9}, {0, 1.0 / 3, 0}, {1.0 / 9, 0, 2.0 / 9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[r + 5 * c], expect[r][c], 1e-6);
    for (int r = 3; r < 5; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a[r + 5 * c], -1.0f);
}

TEST(SpinD, ReportsASingularMatrix) {
    float a[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    int kdet = 0;
    spin_d(a, 3, 3, kdet);
    EXPECT_EQ(kdet, 1);
}

}  // namespace
}  // namespace zorfatom

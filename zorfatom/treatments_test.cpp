// The double-sum approximation and the iterative method: the pair formulas
// against analytic values, the correction factors, the eigenvalue
// perturbation of nearly isotropic tensors, the Gauss-Seidel sweeps, the
// iterative results against the direct method, and both treatments through
// the shell loop and the whole program.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "case_steps.h"
#include "direct_method.h"
#include "dispatcher.h"
#include "double_sum.h"
#include "driver.h"
#include "driver_run_for_tests.h"
#include "fixtures_for_tests.h"
#include "iterative.h"
#include "supermatrix.h"
#include "row_names_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/program_run.h"
#include "lib/test_support/work_dir.h"

namespace zorfatom {
namespace {

namespace fs = std::filesystem;

// A context with the screen and the log on files of the working directory.
std::unique_ptr<Context> quietContext() {
    auto ctx = std::make_unique<Context>();
    ctx->units.open(kScreen, "screen.txt", fortio::Status::Replace);
    ctx->units.open(kLog, "log.txt", fortio::Status::Replace);
    return ctx;
}

// Beads into `coords`: x, y, z, r per bead.
void setBeads(Context& ctx, const std::vector<std::array<float, 4>>& beads) {
    Coords& c = ctx.coords;
    c.N = static_cast<int>(beads.size());
    for (int i = 1; i <= c.N; ++i) {
        c.x(i) = beads[i - 1][0];
        c.y(i) = beads[i - 1][1];
        c.z(i) = beads[i - 1][2];
        c.r[i - 1] = beads[i - 1][3];
    }
}

bool runApprox(Context& ctx, int ivolg, int ivolr, int ivolv) {
    std::vector<float> work(ctx.coords.N);
    return approx(ctx, ivolg, ivolr, ivolv, 0, kCoordsLength, ctx.coords.N, ctx.coords.X(),
                  ctx.coords.r.data(), work.data());
}

float drr(const Context& ctx, int k, int l) { return ctx.tens.v[9 + k + 3 * l]; }

// ------------------------------------------------------ double sums

// Two beads: Dt by the Kirkwood and the second formula; with the rotational
// volume correction also the rotational tensor and both viscosities.
// Reference values worked out by hand in exact fractions (pi as 3.14159).
struct TwoBeads {
    float e1, e2, d;        // radii and distance along x
    double dtK, dtB;        // Kirkwood, second formula
    double drr11, drr22;    // with IVOLR = 1 (0: not checked)
    double tsuda, second;   // viscosities (0: not checked)
};

void PrintTo(const TwoBeads& row, std::ostream* os) { *os << rowName("radii_", row.e1, "_", row.e2, "_distance", row.d); }

class DoubleSumTwoBeads : public ::testing::TestWithParam<TwoBeads> {};

TEST_P(DoubleSumTwoBeads, PairFormulas) {
    const TwoBeads& t = GetParam();
    WorkDir dir;
    auto ctx = quietContext();
    // Centred on the approximate hydrodynamic centre (weights e).
    const float x1 = -t.d * t.e2 / (t.e1 + t.e2);
    setBeads(*ctx, {{x1, 0, 0, t.e1}, {x1 + t.d, 0, 0, t.e2}});
    const std::vector<float> before = ctx->coords.xyz;
    ASSERT_TRUE(runApprox(*ctx, 0, 1, 0)) << ctx->failure;
    EXPECT_NEAR(ctx->travis.v[0], t.dtK, 1e-6 * t.dtK);
    EXPECT_NEAR(ctx->travis.v[1], t.dtB, 1e-6 * t.dtB);
    if (t.drr11 != 0.0) {
        EXPECT_NEAR(drr(*ctx, 0, 0), t.drr11, 1e-5 * t.drr11);
        EXPECT_NEAR(drr(*ctx, 1, 1), t.drr22, 1e-5 * t.drr22);
        EXPECT_NEAR(drr(*ctx, 2, 2), t.drr22, 1e-5 * t.drr22);
        EXPECT_FLOAT_EQ(ctx->rot.v[0], drr(*ctx, 1, 1));   // ascending
        EXPECT_FLOAT_EQ(ctx->rot.v[2], drr(*ctx, 0, 0));
    }
    if (t.tsuda != 0.0) {
        EXPECT_NEAR(ctx->travis.v[5], t.tsuda, 1e-5 * t.tsuda);
        EXPECT_NEAR(ctx->travis.v[7], t.second, 1e-5 * t.second);
    }
    EXPECT_EQ(ctx->coords.xyz, before);   // the caller's table is untouched
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, DoubleSumTwoBeads,
    ::testing::Values(
        // Radius 1, distance 4: both formulas 0.625; corr = V/pi = 8/3,
        // b22 = -1.5625, Drr22 = 3/32 - 1.5625 (3/32)^2.
        TwoBeads{1.0f, 1.0f, 4.0f, 0.625, 0.625, 0.375, 0.08001708984375, 34.07826440677966,
                 33.51029333333334},
        // Radii 1 and 2, distance 5: (1 + 0.8/3)/3 and (9 + 1.6)/25.
        TwoBeads{1.0f, 2.0f, 5.0f, 0.4222222222222222, 0.424, 0.0, 0.0, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<TwoBeads>& i) { return rowName("radii_", i.param.e1, "_", i.param.e2, "_distance", i.param.d); });

TEST(DoubleSum, RingOf2500BeadsAgainstItsClosedSums) {
    // 2,500 beads of radius 1 on a circle, 2.2 apart: the pair sums reduce
    // to sums over the angle between two beads (evaluated offline with
    // 30 digits).
    WorkDir dir;
    auto ctx = quietContext();
    const int N = 2500;
    const double R = 875.352417388928054135;
    std::vector<std::array<float, 4>> beads;
    for (int i = 0; i < N; ++i) {
        const double th = 2.0 * 3.14159265358979323846 * i / N;
        beads.push_back({static_cast<float>(R * std::cos(th)), static_cast<float>(R * std::sin(th)),
                         0.0f, 1.0f});
    }
    setBeads(*ctx, beads);
    ctx->data = Data{293.0f, 0.01f, 1.0E-8f, 15000.0f, 0.27f};
    // Through the dispatcher: the supermatrix size check does not apply.
    ASSERT_TRUE(zorfa(*ctx, 0, 0, 0, 3, 0, kCoordsLength, N, ctx->coords.X(), ctx->coords.r.data(),
                      ctx->supermatrix.capacity(), ctx->supermatrix.data()))
        << ctx->failure;
    EXPECT_NEAR(ctx->travis.v[0], 0.00329079158409616, 2e-5 * 0.00329079158409616);
    EXPECT_NEAR(drr(*ctx, 0, 0), 5.39723784241379718e-9, 1e-4 * 5.39723784241379718e-9);
    EXPECT_NEAR(drr(*ctx, 1, 1), 5.39723784241379718e-9, 1e-4 * 5.39723784241379718e-9);
    EXPECT_NEAR(drr(*ctx, 2, 2), 4.99541185952359859e-9, 1e-4 * 4.99541185952359859e-9);
    EXPECT_NEAR(ctx->travis.v[5], 969808252.657204467, 1e-4 * 969808252.657204467);
    EXPECT_NEAR(ctx->travis.v[7], 939028582.553826494, 1e-4 * 939028582.553826494);
}

TEST(DoubleSum, OnlyTheDoubleSumTreatmentWithItsOwnCapacityPassesTheSizeCheck) {
    WorkDir dir;
    auto ctx = quietContext();
    std::vector<std::array<float, 4>> beads;
    for (int i = 0; i < 2001; ++i) beads.push_back({3.0f * i, 2.0f * (i % 2), 0.0f, 1.0f});
    setBeads(*ctx, beads);
    ctx->data = Data{293.0f, 0.01f, 1.0E-8f, 15000.0f, 0.27f};
    for (int IND : {2, 4}) {
        EXPECT_THROW(zorfa(*ctx, 0, 0, 0, IND, 0, kCoordsLength, 2001, ctx->coords.X(),
                           ctx->coords.r.data(), ctx->supermatrix.capacity(), ctx->supermatrix.data()),
                     Stop)
            << IND;
    }
    EXPECT_TRUE(zorfa(*ctx, 0, 0, 0, 3, 0, kCoordsLength, 2001, ctx->coords.X(),
                      ctx->coords.r.data(), ctx->supermatrix.capacity(), ctx->supermatrix.data()));
}

// Lines of the log that follow a line containing `head`.
std::string lineAfter(const std::string& log, const std::string& head) {
    const std::size_t at = log.find(head);
    if (at == std::string::npos) return "";
    const std::size_t start = log.find('\n', at) + 1;
    return log.substr(start, log.find('\n', start) - start);
}

// Correction factors: Dt and [eta] scale, D and the times scale inversely;
// a factor that is not positive (a factor that nothing derived) is not
// applied.
struct Factors {
    float ft, fr, fv;
    float dt, d, tau, eta;   // expected ratio to the uncorrected value
};

class DoubleSumFactors : public ::testing::TestWithParam<Factors> {};

TEST_P(DoubleSumFactors, ScaleTheUncorrectedResults) {
    const Factors& f = GetParam();
    WorkDir dir;
    auto ctx = quietContext();
    setBeads(*ctx, {{0, 0, 0, 1}, {3, 0, 0, 1.5f}, {0, 4, 1, 0.8f}, {2, 2, 3, 1.2f}});
    ASSERT_TRUE(runApprox(*ctx, 0, 0, 0));
    const Travis tv = ctx->travis;
    const Rot rv = ctx->rot;
    ctx->settings.dobsumfacs = Dobsumfacs{f.ft, f.fr, f.fv};
    std::vector<float> work(4);
    ASSERT_TRUE(dobsum(*ctx, 0, 0, 0, 0, kCoordsLength, 4, ctx->coords.X(), ctx->coords.r.data(),
                       work.data()));
    EXPECT_FLOAT_EQ(ctx->travis.v[0], tv.v[0] * f.dt);
    EXPECT_FLOAT_EQ(ctx->rot.v[3], rv.v[3] * f.d);
    EXPECT_FLOAT_EQ(ctx->rot.v[0], rv.v[0] * f.d);
    EXPECT_FLOAT_EQ(ctx->rot.v[10], rv.v[10] * f.tau);
    EXPECT_FLOAT_EQ(ctx->rot.v[14], rv.v[14] * f.tau);
    EXPECT_FLOAT_EQ(ctx->travis.v[5], tv.v[5] * f.eta);
    ctx->units.close(kLog);
    const std::string log = readFile("log.txt");
    const std::string before = lineAfter(log, "DOUBLE SUM UNCORRECTED");
    const std::string after = lineAfter(log, "DOUBLE SUM   CORRECTED");
    ASSERT_FALSE(before.empty());
    if (f.dt == 1.0f && f.d == 1.0f && f.eta == 1.0f)
        EXPECT_EQ(before, after);
    else
        EXPECT_NE(before, after);
}

void PrintTo(const Factors& row, std::ostream* os) { *os << rowName("factors_", row.ft, "_", row.fr, "_", row.fv); }

INSTANTIATE_TEST_SUITE_P(
    Scaling, DoubleSumFactors,
    ::testing::Values(Factors{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                      Factors{2.0f, 4.0f, 0.5f, 0.5f, 0.25f, 4.0f, 0.5f},
                      Factors{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                      Factors{-1.0f, 2.0f, 1.0f, 1.0f, 0.5f, 2.0f, 1.0f}),
    [](const ::testing::TestParamInfo<Factors>& i) { return rowName("factors_", i.param.ft, "_", i.param.fr, "_", i.param.fv); });

TEST(DoubleSum, BeadsAtOnePositionHaveNoResult) {
    WorkDir dir;
    auto ctx = quietContext();
    setBeads(*ctx, {{0, 0, 0, 1}, {3, 0, 0, 1}, {0, 0, 0, 1}});
    EXPECT_FALSE(runApprox(*ctx, 0, 0, 0));
    EXPECT_EQ(ctx->failure, "beads 3 and 1 are at the same position");
    // One bead at the centre has no rotational friction without the volume
    // correction; with it, Drr = 1/corr on the diagonal and Dt = 1/e.
    setBeads(*ctx, {{1, 2, 3, 2}});
    EXPECT_FALSE(runApprox(*ctx, 0, 0, 0));
    ASSERT_TRUE(runApprox(*ctx, 0, 1, 0));
    EXPECT_FLOAT_EQ(ctx->travis.v[0], 0.5f);
    EXPECT_NEAR(drr(*ctx, 1, 1), 3.0 / 32.0, 1e-6);   // corr = (4/3 pi 8)/pi
}

// ----------------------------------------------- eigenvalue perturbation

struct Tensor {
    float d11, d22, d33;
    float e1, e2, e3;   // ascending eigenvalues expected
};

class NearlyIsotropic : public ::testing::TestWithParam<Tensor> {};

TEST_P(NearlyIsotropic, OnlyNearlyEqualDiagonalsAreMovedApart) {
    const Tensor& t = GetParam();
    Context ctx;
    ctx.tens.v = {};
    ctx.tens.v[9] = t.d11;
    ctx.tens.v[13] = t.d22;
    ctx.tens.v[17] = t.d33;
    int ier = 0;
    rotrlx(ctx, 0, ier);
    EXPECT_EQ(ier, 0);
    EXPECT_NEAR(ctx.rot.v[0], t.e1, 1e-6f * t.e3);
    EXPECT_NEAR(ctx.rot.v[1], t.e2, 1e-6f * t.e3);
    EXPECT_NEAR(ctx.rot.v[2], t.e3, 1e-6f * t.e3);
}

void PrintTo(const Tensor& row, std::ostream* os) { *os << rowName("diagonal_", row.d11, "_", row.d22, "_", row.d33); }

INSTANTIATE_TEST_SUITE_P(
    Diagonals, NearlyIsotropic,
    ::testing::Values(Tensor{1.0f, 3.0f, 2.0f, 1.0f, 2.0f, 3.0f},
                      Tensor{1.0f, 2.0f, 2.0f, 1.0f, 2.0f, 2.0f},
                      Tensor{0.9f, 1.0f, 0.99f, 0.9f, 0.99f, 1.0f},
                      Tensor{2.0f, 2.0f, 2.0f, 1.98f, 2.0f, 2.02f},
                      Tensor{1.002f, 1.0f, 1.0005f, 0.99198f, 1.0f, 1.010505f},
                      Tensor{0.998f, 1.0f, 0.9995f, 0.98802f, 1.0f, 1.009495f},
                      Tensor{1.006f, 1.0f, 1.0f, 1.0f, 1.0f, 1.006f}),
    [](const ::testing::TestParamInfo<Tensor>& i) { return rowName("diagonal_", i.param.d11, "_", i.param.d22, "_", i.param.d33); });

// ------------------------------------------------------- Gauss-Seidel

TEST(GaussSeidel, OneSweepAndConvergence) {
    // A = [[4,1,0],[1,3,1],[0,1,2]] packed by columns: 4 | 1 3 | 0 1 2.
    const float ap[6] = {4, 1, 3, 0, 1, 2};
    const float b[3] = {1, 2, 3};
    float x[3] = {0, 0, 0};
    gausseidel(ap, b, x, 6, 3, 1);
    // By hand: 1/4, (2 - 1/4)/3, (3 - 7/12)/2.
    EXPECT_FLOAT_EQ(x[0], 0.25f);
    EXPECT_FLOAT_EQ(x[1], 7.0f / 12.0f);
    EXPECT_FLOAT_EQ(x[2], 29.0f / 24.0f);
    gausseidel(ap, b, x, 6, 3, 60);
    // Solution of the system: (1/8) (1, 4, 10) ... checked by A x = b.
    EXPECT_NEAR(4 * x[0] + x[1], 1.0f, 1e-6f);
    EXPECT_NEAR(x[0] + 3 * x[1] + x[2], 2.0f, 1e-6f);
    EXPECT_NEAR(x[1] + 2 * x[2], 3.0f, 1e-6f);
    EXPECT_THROW(gausseidel(ap, b, x, 5, 3, 1), std::length_error);
}

// ------------------------------------------- iterative against direct

// Small models: the iterative results converge to the direct method's.
struct Model {
    const char* name;
    std::vector<std::array<float, 4>> beads;
};

std::vector<std::array<float, 4>> cluster(int n) {
    // Beads on a slightly irregular helix, radii 0.8 to 1.4, no overlaps.
    std::vector<std::array<float, 4>> b;
    for (int i = 0; i < n; ++i) {
        const float t = 0.9f * i;
        b.push_back({12.0f + 4.0f * std::cos(t), -3.0f + 4.0f * std::sin(t), 5.0f + 1.1f * i,
                     0.8f + 0.6f * static_cast<float>((i * 7) % 5) / 4.0f});
    }
    return b;
}

class IterativeAgainstDirect : public ::testing::TestWithParam<Model> {};

TEST_P(IterativeAgainstDirect, AgreeWithinTheTolerance) {
    const Model& m = GetParam();
    WorkDir dir;
    auto ctx = quietContext();
    setBeads(*ctx, m.beads);
    const int N = ctx->coords.N;
    Coords& c = ctx->coords;
    ASSERT_TRUE(trv_d(*ctx, 0, 0, 0, 1, 0, kCoordsLength, N, c.X(), c.r.data(),
                      ctx->supermatrix.capacity(), ctx->supermatrix.data()));
    const Travis tv = ctx->travis;
    const Rot rv = ctx->rot;
    const Tens tn = ctx->tens;

    ctx->settings.iter = Iter{5, 5000, 1.0E-7f};
    ctx->forces.flag = 0;
    ASSERT_TRUE(trv_d_it(*ctx, 1, kCoordsLength, N, c.X(), c.r.data(), ctx->supermatrix.capacity(),
                         ctx->supermatrix.data(), 0, kForceRows, ctx->forces.column(1)));
    EXPECT_EQ(ctx->unconverged, 0);
    const double tol = 2e-5;
    EXPECT_NEAR(ctx->travis.v[0], tv.v[0], tol * tv.v[0]);
    for (int k : {0, 1, 2, 3, 10, 11, 12, 13, 14})
        EXPECT_NEAR(ctx->rot.v[k], rv.v[k], tol * std::fabs(rv.v[k])) << k;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ctx->travis.v[2 + k], tv.v[2 + k], 1e-4) << k;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(ctx->tens.v[k], tn.v[k], tol * tn.v[0]) << k;
    EXPECT_EQ(ctx->travis.v[5], 0.0f);   // no viscosity
}

void PrintTo(const Model& row, std::ostream* os) { *os << std::string(row.name); }

INSTANTIATE_TEST_SUITE_P(
    Models, IterativeAgainstDirect,
    ::testing::Values(Model{"tetrahedron",
                            {{0, 0, 0, 1}, {3, 0, 0, 1}, {1.5f, 2.598076f, 0, 1},
                             {1.5f, 0.866025f, 2.449490f, 1}}},
                      Model{"helix12", cluster(12)}, Model{"helix40", cluster(40)}),
    [](const ::testing::TestParamInfo<Model>& i) { return std::string(i.param.name); });

TEST(Iterative, OneBeadIsExactOnTheFirstBlock) {
    WorkDir dir;
    auto ctx = quietContext();
    setBeads(*ctx, {{2, -1, 4, 1.5f}});
    ctx->settings.iter = Iter{5, 1, 1.0E-4f};
    ctx->settings.ivolcorr.IVOLR = 1;
    Coords& c = ctx->coords;
    ASSERT_TRUE(trv_d_it(*ctx, 1, kCoordsLength, 1, c.X(), c.r.data(), ctx->supermatrix.capacity(),
                         ctx->supermatrix.data(), 0, kForceRows, ctx->forces.column(1)))
        << ctx->failure;
    // The friction e I is exact, and with the bead's own rotational friction
    // so is Dt.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(ctx->forces.column(k + 1)[k], 1.5f);
    EXPECT_NEAR(ctx->travis.v[0], 1.0f / 1.5f, 1e-6);
    EXPECT_EQ(ctx->unconverged, 1);   // one block cannot show convergence
    // Without it the bead has no rotational friction about its centre,
    // wherever it lies: no result.
    ctx->settings.ivolcorr.IVOLR = 0;
    EXPECT_FALSE(trv_d_it(*ctx, 1, kCoordsLength, 1, c.X(), c.r.data(), ctx->supermatrix.capacity(),
                          ctx->supermatrix.data(), 0, kForceRows, ctx->forces.column(1)));
    EXPECT_EQ(ctx->failure, kNoRotationalFriction);
}

// Block limits: what converges, what is marked, what has no result.
struct Blocks {
    int sweeps, maxblocks;
    bool ok;
    int unconverged;
    const char* logText;
};

class IterativeBlocks : public ::testing::TestWithParam<Blocks> {};

TEST_P(IterativeBlocks, ConvergenceAndItsAbsence) {
    const Blocks& bl = GetParam();
    WorkDir dir;
    auto ctx = quietContext();
    setBeads(*ctx, cluster(10));
    ctx->settings.iter = Iter{bl.sweeps, bl.maxblocks, 1.0E-4f};
    Coords& c = ctx->coords;
    EXPECT_EQ(trv_d_it(*ctx, 1, kCoordsLength, c.N, c.X(), c.r.data(), ctx->supermatrix.capacity(),
                       ctx->supermatrix.data(), 0, kForceRows, ctx->forces.column(1)),
              bl.ok);
    EXPECT_EQ(ctx->unconverged, bl.unconverged);
    ctx->units.close(kLog);
    EXPECT_NE(readFile("log.txt").find(bl.logText), std::string::npos) << readFile("log.txt");
}

void PrintTo(const Blocks& row, std::ostream* os) { *os << rowName("sweeps", row.sweeps, "_blocks", row.maxblocks); }

INSTANTIATE_TEST_SUITE_P(
    Limits, IterativeBlocks,
    ::testing::Values(
        // Without sweeps the second block repeats the first: converged.
        Blocks{0, 10, true, 0, " Convergence after   2 blocks of   0 iterations with tolerance 1.0E-04"},
        Blocks{1, 2, true, 1, " *** WARNING: Maximum number:   2 of blocks of   1 iterations has been reached"},
        Blocks{5, 0, false, 0, " *** WARNING: Maximum number:   0 of blocks of   5 iterations has been reached"}),
    [](const ::testing::TestParamInfo<Blocks>& i) { return rowName("sweeps", i.param.sweeps, "_blocks", i.param.maxblocks); });

TEST(Iterative, ForcesOfTheDirectMethodSolveTheSupermatrix) {
    // The first shell's forces come from the direct method's solutions:
    // the mobility supermatrix times them gives back the rigid motions.
    WorkDir dir;
    auto ctx = quietContext();
    setBeads(*ctx, cluster(9));
    Coords& c = ctx->coords;
    const int N = c.N, n = 3 * N;
    ASSERT_TRUE(trv_d(*ctx, 0, 0, 0, 1, 0, kCoordsLength, N, c.X(), c.r.data(),
                      ctx->supermatrix.capacity(), ctx->supermatrix.data()));
    std::vector<float> F(static_cast<std::size_t>(n) * 6);
    rigidMotionForces_d(*ctx, N, F.data(), n);
    std::vector<float> ap(static_cast<std::size_t>(n) * (n + 1) / 2);
    ASSERT_EQ(build_d(ap.data(), ap.size(), 1, kCoordsLength, N, c.X(), c.r.data()), 0);
    auto A = [&](int r, int col) { return r <= col ? ap[packedColumn(col) + r] : ap[packedColumn(r) + col]; };
    for (int m = 0; m < 6; ++m) {
        for (int i = 0; i < N; ++i) {
            const float p[3] = {c.x(i + 1), c.y(i + 1), c.z(i + 1)};
            float u[3] = {0, 0, 0};
            if (m < 3) {
                u[m] = 1.0f;
            } else {
                const int k = m - 3;   // e_k x p
                u[(k + 1) % 3] = -p[(k + 2) % 3];
                u[(k + 2) % 3] = p[(k + 1) % 3];
            }
            for (int d = 0; d < 3; ++d) {
                double v = 0.0;
                for (int col = 0; col < n; ++col) v += A(3 * i + d, col) * F[m * n + col];
                EXPECT_NEAR(v, u[d], 1e-4 * (1.0 + std::fabs(u[d]))) << m << " " << i << " " << d;
            }
        }
    }
}

// ----------------------------------------------------- shell loop paths

// Runs the driver on one atomic-structure case with two fixed minibead
// radii; the property table stays in the context.
int runShells(Context& ctx, int IND, float factorT) {
    writeFile("model.pdb", readFile(kFixtures + "/pdb/1ejg.pdb"));
    writeFile("zorfatom.dat",
              "Crambin\ncram\nmodel.pdb\n3.0\n3\n1.6\n2.2\n-1.\n-1.\n-1.\n-1.\n1.0\n"
              "      0\n      0\n      0\n0\n*\n");
    ctx.settings.modezorfa.IND = IND;
    ctx.settings.dobsumfacs = Dobsumfacs{factorT, 1.0f, 1.0f};
    ctx.settings.iter = Iter{5, 500, 1.0E-6f};
    return runDriver(ctx);
}

TEST(ShellPaths, CorrectedDoubleSumsAndIterativeAgainstDirect) {
    WorkDir dir;
    auto direct = std::make_unique<Context>();
    ASSERT_EQ(runShells(*direct, 1, 1.0f), 0) << readFile("screen.txt");
    auto plain = std::make_unique<Context>();
    ASSERT_EQ(runShells(*plain, 3, 1.0f), 0);
    auto corrected = std::make_unique<Context>();
    ASSERT_EQ(runShells(*corrected, 3, -1.0f), 0);
    const std::string screen = readFile("screen.txt");
    EXPECT_NE(screen.find("CORRECTION FACTORS: CORRDT,CORRDR,CORRVI: "), std::string::npos);
    auto iterative = std::make_unique<Context>();
    ASSERT_EQ(runShells(*iterative, 4, 1.0f), 0);

    Extrap& d = direct->extrap;
    Extrap& p = plain->extrap;
    Extrap& c = corrected->extrap;
    Extrap& it = iterative->extrap;
    ASSERT_EQ(d.NSIGMA, 3);
    // First shell: the exact calculation.  Later shells: the double sums
    // divided by the first shell's ratios.
    for (int q = 1; q <= 11; ++q) EXPECT_EQ(c.prop(q, 1), d.prop(q, 1)) << q;
    const float corrdt = p.prop(1, 1) / d.prop(1, 1);
    const float corrdr = p.prop(2, 1) / d.prop(2, 1);
    for (int m = 2; m <= 3; ++m) {
        EXPECT_NEAR(c.prop(1, m), p.prop(1, m) / corrdt, 1e-5 * c.prop(1, m));
        EXPECT_NEAR(c.prop(2, m), p.prop(2, m) / corrdr, 1e-4 * c.prop(2, m));
    }
    // Iterative: the exact first shell, the later ones converged to the
    // direct values; no viscosity anywhere.
    for (int m = 1; m <= 3; ++m) {
        for (int q : {1, 2, 5, 6, 7, 8, 9, 11})
            EXPECT_NEAR(it.prop(q, m), d.prop(q, m), 2e-4 * std::fabs(d.prop(q, m))) << q << " " << m;
        EXPECT_EQ(it.prop(10, m), -1.0f);
    }
    EXPECT_EQ(iterative->unconverged, 0);
}

// ---------------------------------------------------- whole program

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(kFixtures + "/beads/five.bea", dir.path() + "/five.bea");
        writeFile(dir.path() + "/zorfa.dat",
                  "Five beads\nfive\nfive.bea\n293.\n0.01\n15000.\n0.73\n1.0\n      0\n      0\n"
                  "      0\n0\n*\n");
    }
    ProgramRun run(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--mode", "beads"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(ZORFATOM_EXE, args, dir.path());
    }
    std::string file(const std::string& name) { return readFile(dir.path() + "/" + name); }
    // Record 23 of the file for VEMTAK: [eta].
    float vemtakViscosity() {
        const std::string v = file("five.vmt");
        // Record 1: 4 + 20 + 4 bytes; records 2-22: 12 bytes each.
        float eta = 0.0f;
        std::memcpy(&eta, v.data() + 28 + 21 * 12 + 4, 4);
        return eta;
    }
    WorkDir dir;
};

TEST_F(Program, IterativeRunWithoutViscosityAndConverged) {
    const ProgramRun r = run({"--treatment", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string res = file("five.res");
    EXPECT_NE(res.find("  Convergence after a number of blocks:"), std::string::npos) << res;
    EXPECT_NE(res.find("Intrinsic viscosity:  Not calc., INTER=4"), std::string::npos);
    EXPECT_EQ(res.find("NOT CONVERGED"), std::string::npos);
    const std::string sum = file("summary.txt");
    EXPECT_EQ(sum.substr(10 + 8 * 10, 10), " -1.00E+00") << sum;
    EXPECT_EQ(sum.size(), 131u);
    EXPECT_EQ(vemtakViscosity(), -1.0f);
}

TEST_F(Program, IterativeRunAtItsBlockLimitIsMarkedNotConverged) {
    const ProgramRun r = run({"--treatment", "4", "--max-blocks", "1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" *** WARNING: Maximum number:   1 of blocks of   5 iterations has been reached"),
              std::string::npos);
    EXPECT_NE(file("five.res").find(" *** NOT CONVERGED: the iterative method reached its block limit"),
              std::string::npos);
    const std::string sum = file("summary.txt");
    EXPECT_EQ(sum.substr(130), "  NOT CONVERGED\n") << sum;
}

TEST_F(Program, DoubleSumRun) {
    for (const char* ind : {"2", "3"}) {
        const ProgramRun r = run({"--treatment", ind});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(file("five.res").find("Intrinsic viscosity:"), std::string::npos);
        EXPECT_EQ(file("summary.txt").size(), 131u);
    }
}

}  // namespace
}  // namespace zorfatom

// Tests of the longest distance, the scattering form factor, the distance
// distribution, the sizes and the non-hydrodynamic step of a case.
//
// Reference values: uniform-sphere form factors and amplitudes, Debye sums
// of spheres and sphere distance distributions evaluated offline with
// mpmath (30 to 40 digits).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "case_steps.h"
#include "fixtures_for_tests.h"
#include "unformatted_for_tests.h"
#include "nonhydro.h"
#include "sphere_model_for_tests.h"
#include "primary_model.h"
#include "lib/test_support/files.h"
#include "lib/test_support/program_run.h"
#include "lib/test_support/work_dir.h"

namespace zorfatom {
namespace {

constexpr float kL = 1.0E-8f;

using Model = SphereModel;

// Units whose screen and results go to files the test can read.
struct Quiet {
    Quiet() {
        u.open(kScreen, screen, fortio::Status::Replace);
        u.open(kResults, results, fortio::Status::Replace);
        u.open(kLog, "", fortio::Status::Scratch);
    }
    ~Quiet() {
        u.closeAll();
        std::remove(screen.c_str());
        std::remove(results.c_str());
    }
    std::string text(int unit, const std::string& path) {
        std::fflush(u.stream(unit));
        return readFile(path);
    }
    fortio::Units u;
    std::string screen = tempFileName("znonh_screen");
    std::string results = tempFileName("znonh_res");
};

// P(h) of a model at the given h L values (1/model unit).
std::vector<double> formFactor(const Model& m, int ITYPE, const std::vector<double>& hl) {
    Quiet q;
    std::vector<float> H;
    for (double v : hl) H.push_back(static_cast<float>(v / kL));
    std::vector<double> P(H.size(), -9.0);
    std::vector<float> PR(1);
    discat(q.u, kResults, ITYPE, m.set(), kL, static_cast<int>(H.size()), 500, H.data(), P.data(), 0,
           1000, PR.data(), 1.0f);
    return P;
}

// ------------------------------------------------------------ P(h)

TEST(FormFactor, OneSphereIsTheUniformSphere) {
    Model m;
    m.add(3.0f, -1.0f, 2.0f, 2.0f);
    struct Case {
        double x, P;
    } cases[] = {{0.5, 0.95105830780762713},
                 {2.0, 0.42653525052943668},
                 {4.4934, 1.881648746200061e-12},
                 {6.0, 0.0070383645420179826},
                 {9.0, 0.0012561017722689341}};
    for (const Case& c : cases) {
        const std::vector<double> P = formFactor(m, 1, {0.0, c.x / 2.0});
        EXPECT_EQ(P[0], 1.0);
        EXPECT_NEAR(P[1], c.P, 2e-6 * c.P + 1e-9) << c.x;
    }
}

// The sphere amplitude 3 (sin x - x cos x) / x^3 holds to 1e-6 of its
// value at every x, where sin x and x cos x cancel (small x) and next to
// its zeros; the reference is taken at the single-precision x.
struct Amplitude {
    float x;
    double phi;
};
void PrintTo(const Amplitude& a, std::ostream* os) { *os << "x=" << a.x; }

class SphereAmplitude : public ::testing::TestWithParam<Amplitude> {};

TEST_P(SphereAmplitude, HoldsToOnePartInAMillion) {
    const Amplitude& a = GetParam();
    EXPECT_NEAR(phiSphere(a.x), a.phi, 1e-6 * std::fabs(a.phi));
    EXPECT_NEAR(funp(a.x), a.phi * a.phi, 2e-6 * a.phi * a.phi);
}

INSTANTIATE_TEST_SUITE_P(
    OneMillionthToTwenty, SphereAmplitude,
    ::testing::Values(
        Amplitude{1e-6f, 0.99999999999989997}, Amplitude{1e-5f, 0.99999999999},
        Amplitude{1e-4f, 0.99999999900000003}, Amplitude{3e-4f, 0.99999999099999914},
        Amplitude{1e-3f, 0.99999989999999406}, Amplitude{2e-3f, 0.9999996000000192},
        Amplitude{5e-3f, 0.99999750000234389}, Amplitude{0.01f, 0.99999000003616123},
        Amplitude{0.03f, 0.99991000289683196}, Amplitude{0.05f, 0.99975002231294596},
        Amplitude{0.1f, 0.99900035704694601}, Amplitude{0.2f, 0.99600570993596438},
        Amplitude{0.3f, 0.9910288796957496}, Amplitude{0.5f, 0.97522218381639947},
        Amplitude{0.8f, 0.9374456432278625}, Amplitude{1.0f, 0.90350603681927033},
        Amplitude{1.5f, 0.79234594142444448}, Amplitude{2.0f, 0.65309666246998743},
        Amplitude{3.0f, 0.34567749976235596}, Amplitude{4.0f, 0.087083061944368101},
        Amplitude{4.4934094f, -2.5486593409666404e-08}, Amplitude{5.0f, -0.057053644847502472},
        Amplitude{6.0f, -0.083894961362515577}, Amplitude{7.7252518f, -8.0903550053403862e-09},
        Amplitude{10.0f, 0.023540082539625463}, Amplitude{12.5f, -0.019259597394560193},
        Amplitude{15.0f, 0.010707205807146165}, Amplitude{17.5f, -0.0026957389779603195},
        Amplitude{20.0f, -0.0027182609945775797}));

// Two small spheres (radius 0.2, 100 apart): P(h) = Phi(r h)^2 (1 +
// sinc(d h)) / 2, close to (1 + sinc(d h)) / 2, at h L from 1e-4 (where
// the amplitude's two terms cancel to their last digits) to 5.
TEST(FormFactor, TwoSmallSpheresFollowTheirAmplitudeAndDistance) {
    Model m;
    m.add(0, 0, 0, 0.2f);
    m.add(100, 0, 0, 0.2f);
    const struct {
        double hl, P;
    } cases[] = {{1e-4, 0.99999166662843519}, {5e-4, 0.99979169070973151},
                 {1e-3, 0.99916707525092296}, {2e-3, 0.99667329513446112},
                 {5e-3, 0.9794253429660621},  {0.01, 0.92073475673096505},
                 {0.02, 0.7273220319177387},  {0.05, 0.40409948900663922},
                 {0.1, 0.47276112422031408},  {1.0, 0.49350204165909378},
                 {5.0, 0.40777972703468079}};
    std::vector<double> hl = {0.0};
    for (const auto& c : cases) hl.push_back(c.hl);
    const std::vector<double> P = formFactor(m, 1, hl);
    EXPECT_EQ(P[0], 1.0);
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_NEAR(P[k + 1], cases[k].P, 2e-6 * cases[k].P) << cases[k].hl;
}

// Spheres of unequal radii: the cross term carries the sign of
// Phi_1 Phi_2, negative where one factor has passed its first zero.
TEST(FormFactor, SpheresOfUnequalRadiiFollowTheDebyeSum) {
    Model pair;
    pair.add(0, 0, 0, 1.0f);
    pair.add(3, 0, 4, 2.0f);
    const std::vector<double> hl = {0.0, 0.5, 3.0, 5.0};
    const double ref2[] = {1.0, 0.69840274184028675, 0.006788052808484806, 0.00047942657398898862};

    // Ten and twenty radii along a helix: the second has more radii than
    // the distance grid takes and is summed pair by pair.
    Model helix, helix20;
    for (int i = 0; i < 10; ++i)
        helix.add(static_cast<float>(3.0 * std::cos(0.7 * i)), static_cast<float>(3.0 * std::sin(0.7 * i)),
                  1.5f * i, 1.0f + 0.1f * i);
    for (int i = 0; i < 20; ++i)
        helix20.add(static_cast<float>(3.0 * std::cos(0.7 * i)),
                    static_cast<float>(3.0 * std::sin(0.7 * i)), 1.5f * i,
                    static_cast<float>(1.0 + 0.05 * i));
    const std::vector<double> hl10 = {0.0, 0.3, 1.5, 3.0};
    const double ref10[] = {1.0, 0.5048934913883645, 0.026001795853281889, 0.0011881460122010557};
    const double ref20[] = {1.0, 0.26532811040690726, 0.012221403256051005, 0.00062389062665002636};

    const std::vector<double> P2 = formFactor(pair, 1, hl);
    const std::vector<double> P10 = formFactor(helix, 1, hl10);
    const std::vector<double> P20 = formFactor(helix20, 1, hl10);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(P2[k], ref2[k], 1e-5 * ref2[k]) << hl[k];
        EXPECT_NEAR(P10[k], ref10[k], 2e-5 * ref10[k]) << hl10[k];
        EXPECT_NEAR(P20[k], ref20[k], 2e-5 * ref20[k]) << hl10[k];
    }
}

TEST(FormFactor, TwoPointsAndCoincidentPoints) {
    Model two;
    two.add(0, 0, 0, 1.0f);
    two.add(0, 1, 0, 1.0f);   // d = 1
    const std::vector<double> hl = {0.0, 1.0, 4.5, 10.0};
    const double ref[] = {1.0, 0.92073549240394825, 0.39138554248165588, 0.47279894445553151};
    const std::vector<double> P = formFactor(two, 2, hl);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(P[k], ref[k], 1e-7) << hl[k];

    // Coincident points scatter as one: P = 1 at every h.
    Model same;
    for (int i = 0; i < 3; ++i) same.add(1, 2, 3, 1.0f);
    for (double p : formFactor(same, 2, hl)) EXPECT_NEAR(p, 1.0, 1e-12);
    // Coincident spheres of one radius scatter as one sphere.
    const std::vector<double> Ps = formFactor(same, 1, {0.0, 0.5});
    EXPECT_NEAR(Ps[1], 0.95105830780762713, 2e-6);   // x = r h L = 0.5
}

// The point form of a large cloud against the plain sum over its pairs.
TEST(FormFactor, PointCloudMatchesThePairSum) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> U(-20.0f, 20.0f);
    Model m;
    for (int i = 0; i < 400; ++i) m.add(U(gen), U(gen), 0.3f * U(gen), 1.0f);
    const std::vector<double> hl = {0.0, 0.05, 0.2, 0.8, 2.5};
    const std::vector<double> P = formFactor(m, 2, hl);
    const int n = 400;
    for (std::size_t k = 1; k < hl.size(); ++k) {
        long double sum = n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                const long double dx = m.x[i] - m.x[j], dy = m.y[i] - m.y[j], dz = m.z[i] - m.z[j];
                const long double x = hl[k] * std::sqrt(dx * dx + dy * dy + dz * dz);
                sum += 2.0L * std::sin(x) / x;
            }
        const double ref = static_cast<double>(sum / (static_cast<long double>(n) * n));
        EXPECT_NEAR(P[k], ref, 2e-7) << hl[k];
    }
}

// ------------------------------------------------------------ p(r)

float sumTimesWidth(const std::vector<float>& PR, float width) {
    double s = 0.0;
    for (float p : PR) s += p;
    return static_cast<float>(s * width);
}

TEST(DistanceDistribution, OneSphere) {
    Model m;
    m.add(0, 0, 0, 2.0f);
    std::vector<float> PR(8);
    disesfer(m.set(), 4.0f, 8, PR.data());
    const struct {
        int k;
        double p;
    } cases[] = {{1, 0.021243095397949219}, {4, 0.44286060333251953}, {5, 0.46557140350341797},
                 {8, 0.030255317687988281}};
    for (const auto& c : cases) EXPECT_NEAR(PR[c.k - 1], c.p, 1e-6 * c.p + 1e-7) << c.k;
}

// Every model's p(r) integrates to 1: separate, touching, overlapping and
// coincident spheres of equal and unequal radii.
TEST(DistanceDistribution, IntegratesToOne) {
    struct Case {
        const char* name;
        float d, a, b;
    } cases[] = {{"separate", 6.0f, 1.0f, 2.0f}, {"touching", 3.0f, 1.0f, 2.0f},
                 {"overlapping", 2.5f, 1.0f, 2.0f}, {"centre inside", 0.5f, 1.0f, 2.0f},
                 {"equal overlapping", 0.5f, 1.0f, 1.0f}, {"coincident equal", 0.0f, 1.5f, 1.5f},
                 {"coincident unequal", 0.0f, 1.0f, 2.0f}, {"nearly coincident", 1e-6f, 1.0f, 2.0f}};
    for (const Case& c : cases) {
        Model m;
        m.add(0, 0, 0, c.a);
        m.add(0, c.d, 0, c.b);
        const float dmax = std::max(c.d + c.a + c.b, 2.0f * std::max(c.a, c.b));
        const int NS = 1000;
        std::vector<float> PR(NS);
        disesfer(m.set(), dmax, NS, PR.data());
        for (float p : PR) ASSERT_TRUE(std::isfinite(p) && p >= 0.0f) << c.name;
        EXPECT_NEAR(sumTimesWidth(PR, dmax / NS), 1.0f, 2e-3f) << c.name;
    }
}

// Interval widths far below the pair distances put the interval index of a
// pair beyond the int range: the sums stay within the NS intervals (the
// slots after them keep their values) and give zeros.
TEST(DistanceDistribution, NarrowIntervalsStayWithinTheTable) {
    Model m;
    m.add(0, 0, 0, 3.0f);
    m.add(9, 0, 0, 4.0f);
    m.add(2, 10, 0, 5.0f);
    for (float dmax : {1.0E-22f, 1.0E-30f, 1.0E-36f}) {
        const int NS = 10;
        std::vector<float> PR(NS + 4, -7.0f);
        disesfer(m.set(), dmax, NS, PR.data());
        for (int k = 0; k < NS; ++k) EXPECT_EQ(PR[k], 0.0f) << dmax << " " << k;
        for (int k = NS; k < NS + 4; ++k) EXPECT_EQ(PR[k], -7.0f) << dmax << " " << k;
        for (int ITYPE : {1, 2}) {
            Quiet q;
            std::vector<float> PR2(NS + 4, -7.0f);
            std::vector<double> P(1);
            float H = 0.0f;
            discat(q.u, kResults, ITYPE, m.set(), kL, 0, 500, &H, P.data(), NS, 1000, PR2.data(), dmax);
            for (int k = 1; k < NS; ++k) EXPECT_EQ(PR2[k], 0.0f) << dmax << " " << ITYPE;
            for (int k = NS; k < NS + 4; ++k) EXPECT_EQ(PR2[k], -7.0f) << dmax << " " << ITYPE;
        }
    }
}

// Point form: all pairs within DMAX give the check value 1; a distance
// equal to DMAX falls into the last interval; DMAX of 0 gives zeros.
TEST(DistanceDistribution, PointCounts) {
    Model m;
    m.add(0, 0, 0, 1);
    m.add(0, 0, 3, 1);
    struct Case {
        float dmax;
        std::vector<float> pr;   // cm-1
    } cases[] = {
        // width 1 A: the self pairs in interval 1, the pair (twice) in 3.
        {3.0f, {2.0f / (4.0f * kL), 0.0f, 2.0f / (4.0f * kL)}},
        {6.0f, {2.0f / (8.0f * kL), 2.0f / (8.0f * kL), 0.0f}},
        {0.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Quiet q;
        std::vector<float> PR(3, -1.0f);
        std::vector<double> P(1);
        float H = 0.0f;
        discat(q.u, kResults, 2, m.set(), kL, 0, 500, &H, P.data(), 3, 1000, PR.data(), c.dmax);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(PR[k], c.pr[k]) << c.dmax << " " << k;
        const std::string out = q.text(kResults, q.results);
        EXPECT_NE(out.find(" Distribution of distances"), std::string::npos);
        EXPECT_EQ(out.find("NaN"), std::string::npos);
        EXPECT_EQ(out.find("Inf"), std::string::npos);
    }
}

// The radius of gyration from p(r) of lysozyme's atoms against the one of
// the atoms themselves: Rg^2 = (1/2) integral of r^2 p(r).
TEST(DistanceDistribution, LysozymeRadiusOfGyration) {
    auto holder = std::make_unique<Context>();
    Context& ctx = *holder;
    Quiet q;
    ctx.units.open(kScreen, "", fortio::Status::Scratch);
    ctx.units.open(kPdbLog, "", fortio::Status::Scratch);
    ctx.units.open(kLog, "", fortio::Status::Scratch);
    const std::string pdb = kFixtures + "/pdb/1hel.pdb";
    ctx.genfiles.strfile = pdb;
    ctx.units.open(kPdbFile, pdb, fortio::Status::Old);
    ctx.aer = 2.0f;
    pdbead(ctx);
    const Primary& p = ctx.primary;
    ASSERT_GT(p.NPRIM, 900);
    const SphereSet s{p.NPRIM, p.XP.data(), p.YP.data(), p.ZP.data(), p.RP.data()};

    double c[3] = {0, 0, 0};
    for (int i = 0; i < p.NPRIM; ++i) c[0] += p.XP[i], c[1] += p.YP[i], c[2] += p.ZP[i];
    for (double& v : c) v /= p.NPRIM;
    double rg2 = 0.0;
    for (int i = 0; i < p.NPRIM; ++i)
        rg2 += (p.XP[i] - c[0]) * (p.XP[i] - c[0]) + (p.YP[i] - c[1]) * (p.YP[i] - c[1]) +
               (p.ZP[i] - c[2]) * (p.ZP[i] - c[2]);
    const double rgDirect = std::sqrt(rg2 / p.NPRIM) * kL;

    const int NS = 400;
    const float dmax = lonchord(s);
    std::vector<float> PR(NS);
    std::vector<double> P(1);
    float H = 0.0f;
    discat(q.u, kResults, 2, s, kL, 0, 500, &H, P.data(), NS, 1000, PR.data(), dmax);
    const double width = dmax / NS * kL;
    double m2 = 0.0, m0 = 0.0;
    for (int k = 0; k < NS; ++k) {
        const double r = (k + 0.5) * width;
        m0 += PR[k] * width;
        m2 += r * r * PR[k] * width;
    }
    EXPECT_NEAR(m0, 1.0, 1e-5);
    EXPECT_NEAR(std::sqrt(m2 / 2.0), rgDirect, 2e-3 * rgDirect);
}

// ------------------------------------------- longest distance and sizes

TEST(LongestDistance, SmallSetsAndTheLargeSetSearch) {
    Model one;
    one.add(5, 5, 5, 1.75f);
    EXPECT_EQ(lonchord(one.set()), 3.5f);
    Model none;
    EXPECT_EQ(lonchord(none.set()), 0.0f);

    // Large sets (ball, rod, flat disc, with varying radii) against the
    // plain search over every pair.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> U(-1.0f, 1.0f), R(0.5f, 2.5f);
    const float shapes[3][3] = {{30, 30, 30}, {8, 8, 120}, {60, 60, 3}};
    for (const auto& sh : shapes) {
        Model m;
        while (m.x.size() < 5000) {
            const float a = U(gen), b = U(gen), c = U(gen);
            if (a * a + b * b + c * c > 1.0f) continue;
            m.add(sh[0] * a, sh[1] * b, sh[2] * c, R(gen));
        }
        float best = 0.0f;
        const SphereSet s = m.set();
        for (int i = 1; i < s.n; ++i)
            for (int j = 0; j < i; ++j) {
                const float dx = s.x[i] - s.x[j], dy = s.y[i] - s.y[j], dz = s.z[i] - s.z[j];
                best = std::max(best, s.r[i] + s.r[j] + std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        EXPECT_EQ(lonchord(s), best) << sh[2];
    }
}

TEST(Sizes, OneSphere) {
    Quiet q;
    Model m;
    m.add(1, 2, 3, 2.0f);
    Dimensions d;
    sizes(q.u, kResults, m.set(), kL, d);
    const float v = 8.0f * 4.0f * 3.14159f / 3.0f * kL * kL * kL;
    EXPECT_FLOAT_EQ(d.volume, v);
    EXPECT_EQ(d.Rg, 0.0f);
    EXPECT_FLOAT_EQ(d.Rg_self, std::sqrt(0.6f) * 2.0f * kL);
    EXPECT_FLOAT_EQ(d.dlong_cm, 4.0f * kL);
    EXPECT_NE(q.text(kResults, q.results).find("Longest distance:  4.000E-08 cm"), std::string::npos);
}

// ------------------------------------------------ grids and limits

TEST(ScatteringVectors, GivenAndAutomaticGrids) {
    struct Case {
        int NQ;
        float HMAX, Rg, rmin;
        int NQafter;
        float HMAXafter, h2, hlast;
    } cases[] = {
        {5, 4.0E7f, 0, 0, 5, 4.0E7f, 1.0E7f, 4.0E7f},
        {1, 4.0E7f, 0, 0, 1, 4.0E7f, 0.0f, 0.0f},
        {-1, 0.0f, 2.5E-7f, 0, 101, 2.0E7f, 2.0E5f, 2.0E7f},
        {-2, 0.0f, 0, 2.0f, 101, 1.0E8f, 1.0E6f, 1.0E8f},
    };
    for (const Case& c : cases) {
        std::vector<float> H(500, -7.0f);
        int NQ = c.NQ;
        float HMAX = c.HMAX;
        ASSERT_TRUE(scatteringVectors(NQ, HMAX, c.Rg, c.rmin, kL, H.data()));
        EXPECT_EQ(NQ, c.NQafter);
        EXPECT_FLOAT_EQ(HMAX, c.HMAXafter);
        EXPECT_EQ(H[0], 0.0f);
        if (NQ > 1) {
            EXPECT_FLOAT_EQ(H[1], c.h2);
        }
        EXPECT_FLOAT_EQ(H[NQ - 1], c.hlast);
        EXPECT_EQ(H[NQ], -7.0f);
    }
    // Other values leave the grid; a radius of 0 gives no grid.
    std::vector<float> H(500, -7.0f);
    int NQ = -3;
    float HMAX = 1.0f;
    EXPECT_TRUE(scatteringVectors(NQ, HMAX, 1.0f, 1.0f, kL, H.data()));
    EXPECT_EQ(NQ, -3);
    EXPECT_EQ(H[0], -7.0f);
    NQ = -1;
    EXPECT_FALSE(scatteringVectors(NQ, HMAX, 0.0f, 1.0f, kL, H.data()));
    EXPECT_EQ(NQ, 0);
    EXPECT_EQ(H[0], -7.0f);
}

// Table sizes are checked when the records are read, and discat refuses
// what would overrun its tables.
TEST(Limits, RequestsBeyondTheTablesStopTheRun) {
    struct Case {
        const char* records;
        const char* message;
    } cases[] = {
        {"    501\n", " ***ERROR NH= 501  GREATER THAN NHMAX= 500"},
        {"     10\n1.0E7\n   1001\n", " ***ERROR NS= 1001  GREATER THAN NSMAX= 1000"},
    };
    for (const Case& c : cases) {
        auto holder = std::make_unique<Context>();
        Context& ctx = *holder;
        const std::string screen = tempFileName("znonh_screen"), data = tempFileName("znonh_dat");
        std::ofstream(data) << c.records << "      0\n      0\n";
        ctx.units.open(kScreen, screen, fortio::Status::Replace);
        ctx.units.open(kDataFile, data, fortio::Status::Old);
        NonHydroRequests req;
        EXPECT_THROW(readNonHydroRequests(ctx, req), Stop);
        ctx.units.closeAll();
        EXPECT_EQ(readFile(screen), std::string(c.message) + "\n");
        std::remove(screen.c_str());
        std::remove(data.c_str());
    }

    Model m;
    m.add(0, 0, 0, 1);
    struct Bad {
        int ITYPE, NH, NS;
        const char* message;
    } bad[] = {{3, 1, 0, " ***ERROR IN DISCAT: ITYPE= 3 NOT VALID"},
               {1, 501, 0, " ***ERROR NH= 501  GREATER THAN NHMAX= 500"},
               {2, 1, 1001, " ***ERROR NS= 1001  GREATER THAN NSMAX= 1000"}};
    for (const Bad& b : bad) {
        Quiet q;
        std::vector<float> H(600, 0.0f), PR(1100, 0.0f);
        std::vector<double> P(600, 0.0);
        EXPECT_THROW(discat(q.u, kResults, b.ITYPE, m.set(), kL, b.NH, 500, H.data(), P.data(), b.NS,
                            1000, PR.data(), 1.0f),
                     Stop);
        EXPECT_EQ(q.text(kScreen, q.screen), std::string(b.message) + "\n");
    }
}

}  // namespace
}  // namespace zorfatom

// ------------------------------------------------------- whole cases

namespace zorfatom {
namespace {

// A scratch folder for whole runs of the program.
struct Folder : TempDir {
    Folder() : TempDir("znonh_run") {}
    void write(const std::string& name, const std::string& text) const { writeFile(file(name), text); }
    std::string read(const std::string& name) const { return readFile(file(name)); }
};

const char* const kTetramer =
    "1.0E-8\n     4\n  25.0   25.0   25.0   21.6\n -25.0  -25.0   25.0   21.6\n"
    " -25.0   25.0  -25.0   21.6\n  25.0  -25.0  -25.0   21.6\n";

// The case records after the structure: T, eta, M, v-bar, rho, the three
// requests and the 6x6 option.
std::string requests(const std::string& nq, const std::string& nd, const std::string& trials) {
    return "-1.\n-1.\n100000.\n0.73\n1.0\n" + nq + nd + trials + "0\n";
}

TEST(NonHydroCase, BeadModelRequestsAndACaseWithout) {
    Folder f;
    f.write("tetra.bea", kTetramer);
    const std::string data = "Tetramer\ntetra\ntetra.bea\n" +
                             requests("     -1\n", "     20\n-1.\n", "   1000\n") +
                             "Plain\nplain\ntetra.bea\n" +
                             requests("      0\n", "      0\n", "      0\n") + "*\n";
    f.write("zorfa.dat", data);
    const ProgramRun r1 = runProgram(ZORFATOM_EXE, {"--mode", "beads"}, f.path());
    ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
    const std::string first = f.read("summary.txt");
    const ProgramRun r2 = runProgram(ZORFATOM_EXE, {"--mode", "beads"}, f.path());
    ASSERT_EQ(r2.status, 0);
    EXPECT_EQ(f.read("summary.txt"), first);   // the same covolume each run

    const std::vector<std::string> line = textLines(first);
    ASSERT_EQ(line.size(), 2u);
    // Blocks 1 to 3: 12 values, NQ, h(NQ) and 101 P(h), NDIST, DMAX and 20 p(r).
    EXPECT_EQ(line[0].size(), 10u + 10u * (12 + 2 + 101 + 2 + 20));
    // Longest distance 50 sqrt(2) + 2 * 21.6 A; the case without requests
    // shows -1 (not computed) for it and the covolume.
    EXPECT_EQ(line[0].substr(110, 10), "  1.14E-06");
    EXPECT_EQ(line[0].substr(130, 10), "  1.01E+02");
    EXPECT_EQ(line[0].substr(150, 10), "  1.00E+00");   // P(0)
    EXPECT_EQ(line[1].size(), 130u);
    EXPECT_EQ(line[1].substr(110), " -1.00E+00 -1.00E+00");

    const std::string res = f.read("tetra.res");
    for (const char* want : {"                     Longest distance :  1.139E-06 cm",
                             " Calculation of scattering form factor, P vs h",
                             " Distribution of distances", " (RMAX-RMIN)*SUM(p(R))=",
                             " Monte Carlo simulation of covolume of bead models",
                             " Number of trials=      1000 divided into 10 subsets",
                             "              Covolume="})
        EXPECT_NE(res.find(want), std::string::npos) << want;
    const std::string plain = f.read("plain.res");
    EXPECT_EQ(plain.find("Longest distance :"), std::string::npos);
    EXPECT_EQ(plain.find("Covolume"), std::string::npos);
}

TEST(NonHydroCase, AtomicModelOnThePrimaryAtoms) {
    Folder f;
    f.write("bpti.pdb", readFile(kFixtures + "/pdb/bpti_2ptc.pdb"));
    f.write("zorfatom.dat", "BPTI\nbpti\nbpti.pdb\n2.0\n2\n2.0\n3.0\n" +
                                requests("      5\n1.0E7\n", "     10\n0.\n", "      5\n") +
                                "*\n");
    const ProgramRun r = runProgram(ZORFATOM_EXE, {}, f.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string res = f.read("bpti.res");
    EXPECT_NE(res.find("                     Longest distance :"), std::string::npos);
    // A DMAX of 0 takes the longest distance: every pair is counted.
    EXPECT_NE(res.find(" (RMAX-RMIN)*SUM(p(R))=  1.000E+00  SHOULD BE= 1"), std::string::npos);
    // Fewer than 10 trials leave the subsets empty: no covolume.
    EXPECT_NE(res.find("              Covolume not computed"), std::string::npos);
    const std::vector<std::string> line = textLines(f.read("summary.txt"));
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].size(), 10u + 10u * (12 + 2 + 5 + 2 + 10));
    EXPECT_EQ(line[0].substr(120, 10), " -1.00E+00");
    EXPECT_EQ(line[0].substr(130, 20), "  5.00E+00  1.00E+07");
    EXPECT_EQ(line[0].substr(150, 10), "  1.00E+00");
}

}  // namespace
}  // namespace zorfatom

namespace zorfatom {
namespace {

// Voxel mode: the filling beads count with their packed radius for these
// properties, and the filling model keeps its own radii.
TEST(NonHydroCase, FillingModelOfTheVoxelMode) {
    auto holder = std::make_unique<Context>();
    Context& ctx = *holder;
    const std::string data = tempFileName("znonh_dat");
    std::ofstream(data) << "      0\n      0\n      0\n";
    ctx.units.open(kScreen, "", fortio::Status::Scratch);
    ctx.units.open(kLog, "", fortio::Status::Scratch);
    ctx.units.open(kResults, "", fortio::Status::Scratch);
    ctx.units.open(kDataFile, data, fortio::Status::Old);
    ctx.settings.modezorfa.IMODE = 34;
    ctx.coords.L = kL;
    Filling& f = ctx.filling;
    f.NFILL = 2;
    f.XF = {0.0f, 0.0f};
    f.YF = {0.0f, 0.0f};
    f.ZF = {0.0f, 3.0f};
    f.RF = {1.5f, 1.5f};
    nonhydrod(ctx);
    ctx.units.closeAll();
    std::remove(data.c_str());
    EXPECT_EQ(f.RF[0], 1.5f);
    EXPECT_EQ(f.RF[1], 1.5f);
    const float a = 1.5f * 1.1059650f;
    EXPECT_FLOAT_EQ(ctx.dimensions.dlong_cm, (3.0f + 2.0f * a) * kL);
    EXPECT_FLOAT_EQ(ctx.scatter.dlong_cm, (3.0f + 2.0f * a) * kL);
    EXPECT_FLOAT_EQ(ctx.dimensions.Rg, 1.5f * kL);
    EXPECT_FLOAT_EQ(ctx.dimensions.volume, 2.0f * a * a * a * 4.0f * 3.14159f / 3.0f * kL * kL * kL);
    EXPECT_EQ(ctx.covolume.cov_cm3, kNotComputed);
}

}  // namespace
}  // namespace zorfatom

// ------------------------------------------------ models in any length unit

namespace zorfatom {
namespace {

// A length unit of a bead model, in cm.
struct LengthUnit {
    const char* name;
    float L;
};

void PrintTo(const LengthUnit& u, std::ostream* os) { *os << u.name; }

const LengthUnit kUnits[] = {{"cm", 1.0f},    {"m", 100.0f},   {"um", 1.0E-4f},
                             {"nm", 1.0E-7f}, {"A", 1.0E-8f},  {"pm", 1.0E-10f},
                             {"dm", 10.0f}};

// A model given in Angstrom, written in the unit L (lengths times 1E-8 / L,
// rounded once to single precision as a bead file would give them).
Model inUnit(const Model& angstrom, float L) {
    const double f = 1.0E-8 / static_cast<double>(L);
    Model m;
    for (std::size_t i = 0; i < angstrom.x.size(); ++i)
        m.add(static_cast<float>(angstrom.x[i] * f), static_cast<float>(angstrom.y[i] * f),
              static_cast<float>(angstrom.z[i] * f), static_cast<float>(angstrom.r[i] * f));
    return m;
}

// Sixty overlapping beads of four radii along a helix (Angstrom).
Model helixModel() {
    Model m;
    for (int i = 0; i < 60; ++i)
        m.add(static_cast<float>(12.0 * std::cos(0.45 * i)), static_cast<float>(12.0 * std::sin(0.45 * i)),
              1.6f * static_cast<float>(i) - 48.0f, 3.0f + 0.5f * static_cast<float>(i % 4));
    return m;
}

class ModelInUnit : public ::testing::TestWithParam<LengthUnit> {};

// Two spheres 50 A apart, of radii a and b, in the unit under test:
// P(h) = (a^6 Phi(ha)^2 + b^6 Phi(hb)^2 + 2 a^3 b^3 Phi(ha) Phi(hb) sinc(hd))
//        / (a^3 + b^3)^2,
// Phi the amplitude of a uniform sphere, evaluated offline with mpmath (40
// digits).  In cm, r^6 of such a sphere lies below the smallest float.
TEST_P(ModelInUnit, TwoSpheresFollowTheirAmplitudesAndDistance) {
    const float L = GetParam().L;
    const std::vector<float> H = {0.0f, 1.0E6f, 5.0E6f, 1.0E7f, 3.0E7f, 1.0E8f, 3.0E8f};   // cm-1
    const struct {
        float a, b;
        double P[7];
    } pairs[] = {{2.0f, 2.0f,
                  {1.0, 0.97934718724748593, 0.61845610177201751, 0.40088577418073741,
                   0.48525422024873009, 0.21214850402514605, 0.0035024104012949035}},
                 {2.0f, 3.0f,
                  {1.0, 0.98533346081748078, 0.72871695518744318, 0.56954179752873682,
                   0.56731008870877442, 0.09297699866841922, 0.0011202246682978571}}};
    for (const auto& c : pairs) {
        Model angstrom;
        angstrom.add(0.0f, 0.0f, 0.0f, c.a);
        angstrom.add(0.0f, 50.0f, 0.0f, c.b);
        const Model m = inUnit(angstrom, L);
        Quiet q;
        std::vector<double> P(H.size(), -9.0);
        std::vector<float> PR(1);
        discat(q.u, kResults, 1, m.set(), L, static_cast<int>(H.size()), 500, H.data(), P.data(), 0,
               1000, PR.data(), 1.0f);
        for (std::size_t k = 0; k < H.size(); ++k)
            EXPECT_NEAR(P[k], c.P[k], 2e-5 * c.P[k] + 1e-7) << c.a << " " << c.b << " h=" << H[k];
    }
}

// P(h), p(r) per cm, the sizes in cm and the covolume in cm3 of one model are
// those of the model in Angstrom, whatever its unit.
TEST_P(ModelInUnit, FormFactorDistancesSizesAndCovolumeAreThoseOfTheAngstromModel) {
    const float L = GetParam().L;
    const Model angstrom = helixModel();
    const Model m = inUnit(angstrom, L);

    const int NS = 40;
    const float dmaxCm = 1.1E-6f;
    std::vector<float> ref(NS), pr(NS);
    disesfer(angstrom.set(), dmaxCm / kL, NS, ref.data());
    disesfer(m.set(), dmaxCm / L, NS, pr.data());
    // The tail, where the density falls steeply to 0, follows the rounding
    // of the coordinates: the tolerance is a part of the peak.
    const double peak = *std::max_element(ref.begin(), ref.end()) / kL;
    for (int k = 0; k < NS; ++k) {
        const double want = ref[k] / kL;   // cm-1
        EXPECT_NEAR(pr[k] / L, want, 1e-5 * peak) << "p(r) interval " << k + 1;
    }

    Quiet q;
    Dimensions da, dm;
    sizes(q.u, kResults, angstrom.set(), kL, da);
    sizes(q.u, kResults, m.set(), L, dm);
    EXPECT_NEAR(dm.volume, da.volume, 1e-5 * da.volume);
    EXPECT_NEAR(dm.Rg, da.Rg, 1e-5 * da.Rg);
    EXPECT_NEAR(dm.Rg_self, da.Rg_self, 1e-5 * da.Rg_self);
    EXPECT_NEAR(dm.dlong_cm, da.dlong_cm, 1e-5 * da.dlong_cm);

    // P(h) of twenty radii, summed pair by pair.
    Model angstrom20;
    for (int i = 0; i < 20; ++i)
        angstrom20.add(static_cast<float>(8.0 * std::cos(0.7 * i)), static_cast<float>(8.0 * std::sin(0.7 * i)),
                       2.5f * static_cast<float>(i), 2.0f + 0.125f * static_cast<float>(i));
    const std::vector<float> H = {0.0f, 2.0E6f, 5.0E6f, 1.0E7f, 2.0E7f, 5.0E7f};
    std::vector<double> Pa(H.size()), Pm(H.size());
    std::vector<float> none(1);
    discat(q.u, kResults, 1, angstrom20.set(), kL, static_cast<int>(H.size()), 500, H.data(), Pa.data(),
           0, 1000, none.data(), 1.0f);
    discat(q.u, kResults, 1, inUnit(angstrom20, L).set(), L, static_cast<int>(H.size()), 500, H.data(),
           Pm.data(), 0, 1000, none.data(), 1.0f);
    for (std::size_t k = 0; k < H.size(); ++k) {
        EXPECT_GT(Pa[k], 0.0) << "h=" << H[k];
        EXPECT_NEAR(Pm[k], Pa[k], 1e-5 * Pa[k]) << "h=" << H[k];
    }

    // The same trials from a fresh generator: the same overlaps.
    auto ga = std::make_unique<RandomState>();
    auto gm = std::make_unique<RandomState>();
    float cova = 0, erra = 0, covm = 0, errm = 0;
    ASSERT_TRUE(covol(q.u, *ga, angstrom.set(), 2000, 654321, cova, erra));
    ASSERT_TRUE(covol(q.u, *gm, m.set(), 2000, 654321, covm, errm));
    const double l3 = static_cast<double>(L) * L * L, a3 = static_cast<double>(kL) * kL * kL;
    EXPECT_GT(erra, 0.0f);
    EXPECT_NEAR(covm * l3, cova * a3, 1e-5 * cova * a3);
    EXPECT_NEAR(errm * l3, erra * a3, 1e-4 * erra * a3);
}

INSTANTIATE_TEST_SUITE_P(Units, ModelInUnit, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<LengthUnit>& i) { return i.param.name; });

}  // namespace
}  // namespace zorfatom

namespace zorfatom {
namespace {

// The outputs of a whole run of one bead model written in the unit L, with
// the treatment IND.
struct RunOutputs {
    std::vector<std::string> results;   // lines of the results file
    std::string summary;                // "summary.txt"
    std::string vrml;                   // the VRML scene of the model
    std::string pdb;                    // its pseudo-PDB picture
    std::vector<float> vemtak;          // the values of the file for VEMTAK
};

RunOutputs outputsInUnit(float L, int IND) {
    Folder f;
    const Model m = inUnit(helixModel(), L);
    std::string bea;
    char line[160];
    std::snprintf(line, sizeof line, "%.1E\n%6d\n", static_cast<double>(L), static_cast<int>(m.x.size()));
    bea += line;
    for (std::size_t i = 0; i < m.x.size(); ++i) {
        std::snprintf(line, sizeof line, "%.8E %.8E %.8E %.8E\n", static_cast<double>(m.x[i]),
                      static_cast<double>(m.y[i]), static_cast<double>(m.z[i]), static_cast<double>(m.r[i]));
        bea += line;
    }
    f.write("model.bea", bea);
    f.write("zorfa.dat", "Helix\nhelix\nmodel.bea\n" +
                             requests("     21\n2.0E7\n", "     20\n-1.\n", "   2000\n") + "*\n");
    const ProgramRun r = runProgram(ZORFATOM_EXE, {"--mode", "beads", "--treatment", std::to_string(IND)},
                                    f.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    RunOutputs o;
    o.results = textLines(f.read("helix.res"));
    o.summary = f.read("summary.txt");
    o.vrml = f.read("helix.vrml");
    o.pdb = f.read("helix.bea");
    // The title first, then one real per record.
    const std::vector<std::string> rec = records(f.read("helix.vmt"));
    for (std::size_t k = 1; k < rec.size(); ++k) o.vemtak.push_back(floatOf(rec[k]));
    return o;
}

// The numbers of a text with the text between them: two pictures agree
// when their texts agree and their numbers lie within `tolerance`.
struct TextNumbers {
    std::string text;   // every number replaced by "#"
    std::vector<double> numbers;
};

TextNumbers numbersOf(const std::string& s) {
    TextNumbers t;
    std::size_t i = 0;
    while (i < s.size()) {
        const bool start = (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '.') &&
                           (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\n');
        if (start) {
            char* end = nullptr;
            const double v = std::strtod(s.c_str() + i, &end);
            if (end != s.c_str() + i) {
                t.numbers.push_back(v);
                t.text += '#';
                i = static_cast<std::size_t>(end - s.c_str());
                continue;
            }
        }
        t.text += s[i++];
    }
    return t;
}

void expectSamePicture(const std::string& got, const std::string& want, double tolerance, const char* what) {
    const TextNumbers g = numbersOf(got), w = numbersOf(want);
    EXPECT_GT(w.numbers.size(), 100u) << what;
    EXPECT_EQ(g.text, w.text) << what;
    ASSERT_EQ(g.numbers.size(), w.numbers.size()) << what;
    int far = 0;
    for (std::size_t k = 0; k < w.numbers.size(); ++k)
        if (!(std::fabs(g.numbers[k] - w.numbers[k]) <= tolerance) && ++far <= 5)
            ADD_FAILURE() << what << ": number " << k + 1 << " is " << g.numbers[k] << ", not " << w.numbers[k];
    EXPECT_EQ(far, 0) << what;
}

// Every printed line of the results (hydrodynamic properties, sizes,
// longest distance, P(h), p(r), covolume) and of "summary.txt" is the same
// whatever the unit the bead file uses: in cm and m the sums over r^6,
// r^3 d^2 and the squares of volumes lie far outside single precision.  The
// pictures (the VRML scene, turned to the model's principal axes, and the
// pseudo-PDB file) and the values for VEMTAK agree with those of the model
// in Angstrom to the rounding of the model's lengths in its unit.
class ResultsInUnit : public ::testing::TestWithParam<std::tuple<LengthUnit, int>> {};

TEST_P(ResultsInUnit, EveryPrintedLineIsThatOfTheAngstromModel) {
    const LengthUnit unit = std::get<0>(GetParam());
    const int IND = std::get<1>(GetParam());
    const RunOutputs a = outputsInUnit(1.0E-8f, IND);
    const RunOutputs o = outputsInUnit(unit.L, IND);
    const std::vector<std::string>& want = a.results;
    const std::vector<std::string>& got = o.results;
    ASSERT_EQ(got.size(), want.size());
    int tables = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        if (want[k].find("Structural file:") != std::string::npos) continue;
        if (want[k].find("P vs h") != std::string::npos ||
            want[k].find("Distribution of distances") != std::string::npos ||
            want[k].find("Covolume=") != std::string::npos)
            ++tables;
        EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
    }
    EXPECT_EQ(tables, 3);
    EXPECT_EQ(o.summary, a.summary);
    // The scene is 5 wide, its numbers written with 5 digits; the
    // pseudo-PDB coordinates are written with 3 decimals.
    expectSamePicture(o.vrml, a.vrml, 1e-4, "VRML scene");
    expectSamePicture(o.pdb, a.pdb, 1.5e-3, "pseudo-PDB picture");
    // T, eta, M, volume, Rg, longest distance, the rotational tensor (9),
    // the relaxation times (5), Dt, [eta], covolume; the tensor's elements
    // judged against its largest.
    ASSERT_EQ(a.vemtak.size(), 23u);
    ASSERT_EQ(o.vemtak.size(), 23u);
    float drrmax = 0.0f;
    for (int k = 6; k < 15; ++k) drrmax = std::max(drrmax, std::fabs(a.vemtak[static_cast<std::size_t>(k)]));
    for (std::size_t k = 0; k < 23; ++k) {
        const double scale = k >= 6 && k < 15 ? drrmax : std::fabs(a.vemtak[k]);
        EXPECT_NEAR(o.vemtak[k], a.vemtak[k], 1e-5 * scale) << "VEMTAK value " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Units, ResultsInUnit,
                         ::testing::Combine(::testing::Values(kUnits[0], kUnits[1], kUnits[2], kUnits[3],
                                                              kUnits[5], kUnits[6]),
                                            ::testing::Values(1, 2, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<LengthUnit, int>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_treatment" +
                                    std::to_string(std::get<1>(i.param));
                         });

}  // namespace
}  // namespace zorfatom

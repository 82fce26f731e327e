// Subunit models: volume, surface and mean-square radius of each type and of
// a model, the reading of the subunit file and its refusals, the rotation of
// an axis, the shell laid on each type and the filling of the subunits.

#include "subunits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "case_steps.h"
#include "driver.h"
#include "driver_run_for_tests.h"
#include "row_names_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/work_dir.h"
#include "shells.h"

namespace zorfatom {
namespace {

// A context whose screen and log are files that the test can read.
struct Fixture {
    Fixture() {
        ctx.units.open(kScreen, screen, fortio::Status::Replace);
        ctx.units.open(kLog, log, fortio::Status::Replace);
        ctx.coords.NMAX = kNmaxDirect;
    }
    ~Fixture() {
        ctx.units.closeAll();
        for (const std::string& f : {screen, log, file}) std::remove(f.c_str());
    }
    std::string screenText() {
        ctx.units.flushAll();
        return readFile(screen);
    }
    std::string logText() {
        ctx.units.flushAll();
        return readFile(log);
    }
    // Writes a subunit file and reads it.
    void read(const std::string& text) {
        std::ofstream(file) << text;
        ctx.genfiles.strfile = file;
        structure_sub(ctx);
    }
    std::unique_ptr<Context> holder = std::make_unique<Context>();
    Context& ctx = *holder;
    std::string screen = tempFileName("zsub_screen"), log = tempFileName("zsub_log"), file = tempFileName("zsub_sub");
};

// ---------------------------------------------------------- measures

struct MeasureCase {
    int type;
    float a, b;
    double V, S, s2;   // from the solid's own formulas
};

// V, S, s^2 of each type.  Ellipsoids: V = 4/3 pi a b^2 (prolate) or
// 4/3 pi a^2 b (oblate); s^2 of a uniform ellipsoid of revolution is the sum
// of its squared semi-axes over 5.  Cylinders: V = pi b^2 L with L = 2a.
// The surface of an ellipsoid is taken as 4/3 pi (sum of squared semi-axes),
// exact for a sphere; the cylinders' surfaces and s^2 are those of the model
// (b^2/4 across the axis; the closed one counts its ends once more).
class Measures : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(Measures, AgreeWithTheSolidsFormulas) {
    const MeasureCase& c = GetParam();
    float V = 0, S = 0, s2 = 0;
    ASSERT_TRUE(subunitMeasures(c.type, c.a, c.b, V, S, s2));
    EXPECT_NEAR(V, c.V, 1e-4 * c.V) << c.type;
    EXPECT_NEAR(S, c.S, 1e-4 * c.S + 1e-6) << c.type;
    EXPECT_NEAR(s2, c.s2, 1e-5 * c.s2) << c.type;
}

const double kPi = 3.14159265358979;

void PrintTo(const MeasureCase& row, std::ostream* os) { *os << rowName("type", row.type, "_a", row.a, "_b", row.b); }

INSTANTIATE_TEST_SUITE_P(
    AllTypes, Measures,
    ::testing::Values(
        // Spheres: 4.1888 a^3, 12.5664 a^2, 0.6 a^2.
        MeasureCase{1, 7, 7, 4.0 / 3 * kPi * 343, 4 * kPi * 49, 0.6 * 49},
        MeasureCase{3, 7, 7, 4.0 / 3 * kPi * 343, 4 * kPi * 49, 0.6 * 49},
        MeasureCase{0, 7, 7, 4.0 / 3 * kPi * 343, 0.0, 0.6 * 49},
        MeasureCase{1, 20, 10, 4.0 / 3 * kPi * 20 * 100, 4.0 / 3 * kPi * 600, 600.0 / 5},
        MeasureCase{3, 20, 10, 4.0 / 3 * kPi * 400 * 10, 4.0 / 3 * kPi * 900, 900.0 / 5},
        MeasureCase{2, 10, 5, kPi * 25 * 20, 2 * kPi * 5 * 25, 25.0 / 4 + 400.0 / 12},
        MeasureCase{4, 10, 5, kPi * 25 * 20, kPi * 25 + 2 * kPi * 5 * 25, 25.0 / 4 + 400.0 / 12}),
    [](const ::testing::TestParamInfo<MeasureCase>& i) { return rowName("type", i.param.type, "_a", i.param.a, "_b", i.param.b); });

TEST(Measures, AnyOtherTypeIsRefused) {
    float V = 1, S = 1, s2 = 1;
    for (int type : {-1, 5, 41}) {
        EXPECT_FALSE(subunitMeasures(type, 3, 2, V, S, s2));
        EXPECT_EQ(V + S + s2, 0.0f);
    }
}

// ------------------------------------------------------------ reading

TEST(SubunitFile, TwoSpheresAndAnExtraBead) {
    Fixture f;
    // Spheres of radius 10 at x = -20 and +20, and a bead of radius 5 at the
    // origin: V = 2 (4/3 pi 1000) + 4/3 pi 125; S = 2 (4 pi 100), the bead
    // adds none; s^2 about the centre (the origin) = sum f_i (0.6 r_i^2 + d_i^2).
    f.read("2\n1 -20 0 0 0 0 10 10\n1, 20, 0, 0, 0, 0, 10, 10\n1\n0 0 0 5\n");
    const Zorfaell& m = f.ctx.zorfaell;
    ASSERT_EQ(m.NSUB, 2);
    ASSERT_EQ(m.NEXTRA, 1);
    const double v1 = 4.0 / 3 * kPi * 1000, v3 = 4.0 / 3 * kPi * 125, V = 2 * v1 + v3;
    EXPECT_NEAR(m.V, V, 1e-4 * V);
    EXPECT_NEAR(m.S, 8 * kPi * 100, 1e-4 * 800 * kPi);
    const double s2 = (2 * v1 * (60 + 400) + v3 * 15) / V;
    EXPECT_NEAR(m.S2, s2, 1e-4 * s2);
    // The extra bead is entry 3, a type-0 subunit.
    EXPECT_EQ(m.ITYPE[2], 0);
    EXPECT_EQ(m.SEMILONG[2], 5.0f);
    EXPECT_EQ(m.SEMISHORT[2], 5.0f);
    const std::string screen = f.screenText();
    EXPECT_NE(screen.find(" There are    1  extra beads\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" Thus the total number of subunits is:   3\n"), std::string::npos);
    EXPECT_NE(screen.find(" (NOTE: Extra beads not included in the surface)\n"), std::string::npos);
    EXPECT_NE(screen.find("and Volume (A^3) of the model:\n   4.338E+02   2.513E+03   8.901E+03\n"),
              std::string::npos)
        << screen;
    const std::string log = f.logText();
    EXPECT_NE(log.find("   2    1   20.0    0.0    0.0    0.0    0.0      10.0      10.0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("   3    523.6   0.059    15.0     0.0     0.0\n"), std::string::npos) << log;
}

TEST(SubunitFile, AnglesAreReadInDegrees) {
    Fixture f;
    f.read("1\n2 0 0 0 90 45 10 2\n0\n");
    EXPECT_FLOAT_EQ(f.ctx.zorfaell.THETA[0], 90.0f * 3.1416f / 180.0f);
    EXPECT_FLOAT_EQ(f.ctx.zorfaell.PHI[0], 45.0f * 3.1416f / 180.0f);
    EXPECT_NE(f.screenText().find(" There are no extra beads\n"), std::string::npos);
}

TEST(SubunitFile, InvalidTypeIsReportedAndAddsNothing) {
    Fixture f;
    f.read("2\n7 0 0 0 0 0 10 10\n1 0 0 0 0 0 3 3\n0\n");
    EXPECT_NE(f.screenText().find(" ****ERROR ZORFAELL (IMODE=41)\n **** TYPE FOR SUBUNIT  1, EQUAL TO 7 NOT VALID\n"),
              std::string::npos)
        << f.screenText();
    EXPECT_NEAR(f.ctx.zorfaell.V, 4.0 / 3 * kPi * 27, 1e-3);
    EXPECT_NEAR(f.ctx.zorfaell.S2, 0.6 * 9, 1e-5);
}

struct RefusedFile {
    const char* name;
    const char* text;
    const char* message;   // part of the screen text
};

void PrintTo(const RefusedFile& row, std::ostream* os) { *os << row.name; }
class RefusedSubunitFile : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedSubunitFile, StopsWithItsMessage) {
    Fixture f;
    EXPECT_THROW(f.read(GetParam().text), Stop);
    EXPECT_NE(f.screenText().find(GetParam().message), std::string::npos) << f.screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSubunitFile,
    ::testing::Values(
        RefusedFile{"MoreSubunitsThanTheTables", "1001\n", " ***ERROR IN ZORFAELL MODE. NSUB=1001 GREATER THAN DIMENSIONED VALUE NSUBUN=1000"},
        RefusedFile{"NegativeSubunitCount", "-3\n", "NSUB=-3 is negative"},
        RefusedFile{"MoreExtraBeadsThanTheTables", "1\n1 0 0 0 0 0 10 10\n1001\n",
                    " ***ERROR: The number of extra beads: 1001  exceeds the maximum dimension: 1000"},
        RefusedFile{"NoSubunitAndNoBead", "0\n0\n", "the model has no volume"},
        RefusedFile{"UnknownSubunitType", "1\n9 0 0 0 0 0 10 10\n0\n", "the model has no volume"},
        RefusedFile{"CylinderWithoutRadius", "1\n4 0 0 0 0 0 10 0\n0\n", "subunit 1 needs two positive semi-axes"},
        RefusedFile{"NegativeSemiAxis", "1\n1 0 0 0 0 0 -1 3\n0\n", "subunit 1 needs two positive semi-axes"},
        RefusedFile{"SemiAxesBeyondSinglePrecision", "1\n1 0 0 0 0 0 1e30 1e30\n0\n", "exceed the range of single precision"},
        RefusedFile{"AngleOutOfRange", "1\n1 0 0 0 2e38 0 3 3\n0\n", "the angles of subunit 1 are out of range"},
        RefusedFile{"ExtraBeadWithoutRadius", "1\n1 0 0 0 0 0 3 3\n1\n0 0 0 0\n", "extra bead 1 needs a positive radius"}),
    [](const ::testing::TestParamInfo<RefusedFile>& i) { return std::string(i.param.name); });

TEST(SubunitFile, TotalBeyondTheArraysStops) {
    std::string text = "600\n";
    for (int i = 0; i < 600; ++i) text += "1 " + std::to_string(30 * i) + " 0 0 0 0 5 5\n";
    text += "401\n";
    for (int i = 0; i < 401; ++i) text += std::to_string(30 * i) + " 40 0 2\n";
    Fixture f;
    EXPECT_THROW(f.read(text), Stop);
    EXPECT_NE(f.screenText().find(" ERROR: Total number of subunits greater than dimension:1000"),
              std::string::npos);
}

// ------------------------------------------------------------ rotation

TEST(Rotation, IsOrthonormalWithTheSubunitAxisAsThirdColumn) {
    const float deg = 3.1416f / 180.0f;
    const float angles[][2] = {{0, 0}, {30, 0}, {45, 60}, {90, 0}, {90, 90}, {120, 200}, {180, 10}, {270, 33}};
    for (const auto& th : angles) {
        const float theta = th[0] * deg, phi = th[1] * deg;
        float T[9];
        trmatcyl(theta, phi, T);
        const double axis[3] = {std::sin(double(theta)) * std::cos(double(phi)),
                                std::sin(double(theta)) * std::sin(double(phi)), std::cos(double(theta))};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(T[6 + k], axis[k], 2e-6) << th[0] << " " << th[1];
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                double dot = 0;
                for (int k = 0; k < 3; ++k) dot += double(T[3 * p + k]) * T[3 * q + k];
                EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 1e-5) << th[0] << " " << th[1] << " " << p << q;
            }
        // y = T x takes the local z axis onto the subunit's axis.
        const float z[3] = {0, 0, 1};
        float y[3];
        mulmave2(T, z, y, 3);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(y[k], T[6 + k]);
    }
}

// --------------------------------------------------------------- shell

Zorfaell oneSubunit(int type, float a, float b, float theta = 0, float phi = 0, float x = 0,
                    float y = 0, float z = 0) {
    Zorfaell m;
    m.NSUB = 1;
    m.ITYPE[0] = type;
    m.SEMILONG[0] = a;
    m.SEMISHORT[0] = b;
    m.THETA[0] = theta;
    m.PHI[0] = phi;
    m.XCEN[0] = x;
    m.YCEN[0] = y;
    m.ZCEN[0] = z;
    return m;
}

// Every bead of the shell lies on the subunit's surface; no two beads are
// closer than sigma; the beads cover the surface about as densely as
// circles of radius sigma can (between 0.5 and 1.3 beads per 4 sigma^2).
struct ShellCase {
    int type;
    float a, b, sigma;
};
class ShellOnSurface : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellOnSurface, BeadsLieOnTheSurfaceAndDoNotOverlap) {
    const ShellCase& c = GetParam();
    auto holder = std::make_unique<Context>();
    Coords& co = holder->coords;
    co.NMAX = kNmaxDoubleSum;
    const ShellResult r = shellsym(oneSubunit(c.type, c.a, c.b), c.sigma, co);
    ASSERT_EQ(r.outcome, ShellOutcome::Built);
    ASSERT_GT(co.N, 10);
    const float a = c.a, b = c.b, tol = 1e-3f * std::max(a, b);
    for (int i = 1; i <= co.N; ++i) {
        const float x = co.x(i), y = co.y(i), z = co.z(i), rho = std::sqrt(x * x + y * y);
        EXPECT_EQ(co.r[i - 1], c.sigma);
        switch (c.type) {
            case 1: EXPECT_NEAR(rho * rho / (b * b) + z * z / (a * a), 1.0f, 1e-3f) << i; break;
            case 3: EXPECT_NEAR(rho * rho / (a * a) + z * z / (b * b), 1.0f, 1e-3f) << i; break;
            case 2:
                EXPECT_NEAR(rho, b, tol) << i;
                EXPECT_LE(std::fabs(z), a + tol) << i;
                break;
            case 4: {
                const bool side = std::fabs(rho - b) < tol, cap = std::fabs(std::fabs(z) - a) < tol;
                EXPECT_TRUE(side || cap) << i << " rho " << rho << " z " << z;
                EXPECT_LE(rho, b + tol);
                break;
            }
        }
    }
    for (int i = 1; i <= co.N; ++i)
        for (int j = i + 1; j <= co.N; ++j) {
            const float dx = co.x(i) - co.x(j), dy = co.y(i) - co.y(j), dz = co.z(i) - co.z(j);
            ASSERT_GT(dx * dx + dy * dy + dz * dz, c.sigma * c.sigma) << i << " " << j;
        }
    float V = 0, S = 0, s2 = 0;
    subunitMeasures(c.type, a, b, V, S, s2);
    const float perCell = S / (4.0f * c.sigma * c.sigma);
    EXPECT_GT(co.N, 0.5f * perCell);
    EXPECT_LT(co.N, 1.3f * perCell);
}

void PrintTo(const ShellCase& row, std::ostream* os) { *os << rowName("type", row.type, "_a", row.a, "_b", row.b, "_sigma", row.sigma); }

INSTANTIATE_TEST_SUITE_P(AllTypes, ShellOnSurface,
                         ::testing::Values(ShellCase{1, 30, 10, 1.5f}, ShellCase{1, 12, 12, 1.0f},
                                           ShellCase{2, 20, 8, 1.2f}, ShellCase{3, 25, 8, 1.0f},
                                           ShellCase{3, 10, 10, 0.8f}, ShellCase{4, 15, 9, 1.0f}),
    [](const ::testing::TestParamInfo<ShellCase>& i) { return rowName("type", i.param.type, "_a", i.param.a, "_b", i.param.b, "_sigma", i.param.sigma); });

TEST(Shell, ZeroAnglesKeepTheAxisOnZ) {
    // Prolate ellipsoid centred at (5, -3, 2): its poles are the beads of
    // largest and smallest z, on the vertical line through the centre.
    auto holder = std::make_unique<Context>();
    Coords& co = holder->coords;
    ASSERT_EQ(shellsym(oneSubunit(1, 20, 6, 0, 0, 5, -3, 2), 2.0f, co).outcome, ShellOutcome::Built);
    int top = 1, bottom = 1;
    for (int i = 1; i <= co.N; ++i) {
        if (co.z(i) > co.z(top)) top = i;
        if (co.z(i) < co.z(bottom)) bottom = i;
    }
    EXPECT_FLOAT_EQ(co.z(top), 22.0f);
    EXPECT_FLOAT_EQ(co.z(bottom), -18.0f);
    for (int i : {top, bottom}) {
        EXPECT_FLOAT_EQ(co.x(i), 5.0f);
        EXPECT_FLOAT_EQ(co.y(i), -3.0f);
    }
}

TEST(Shell, TiltedCylinderLiesAlongItsAxis) {
    // Closed cylinder with THETA = 90, PHI = 0: the axis along x.
    auto holder = std::make_unique<Context>();
    Coords& co = holder->coords;
    const float deg = 3.1416f / 180.0f;
    ASSERT_EQ(shellsym(oneSubunit(4, 15, 5, 90 * deg, 0), 1.0f, co).outcome, ShellOutcome::Built);
    float xmax = 0, rmax = 0;
    for (int i = 1; i <= co.N; ++i) {
        xmax = std::max(xmax, std::fabs(co.x(i)));
        rmax = std::max(rmax, std::sqrt(co.y(i) * co.y(i) + co.z(i) * co.z(i)));
    }
    EXPECT_NEAR(xmax, 15.0f, 1e-3f);
    EXPECT_NEAR(rmax, 5.0f, 1e-3f);
}

TEST(Shell, OfTwoCoincidentSubunitsTheLaterStays) {
    auto holder = std::make_unique<Context>();
    Coords& co = holder->coords;
    Zorfaell one = oneSubunit(1, 20, 6, 0, 0, 1, 2, 3);
    ASSERT_EQ(shellsym(one, 1.5f, co).outcome, ShellOutcome::Built);
    const int single = co.N;
    std::vector<float> z1(&co.z(1), &co.z(1) + single);
    Zorfaell two = one;
    two.NSUB = 2;
    two.ITYPE[1] = 1;
    two.SEMILONG[1] = 20;
    two.SEMISHORT[1] = 6;
    two.XCEN[1] = 1;
    two.YCEN[1] = 2;
    two.ZCEN[1] = 3.5f;   // within sigma of the first: every bead of the first goes
    ASSERT_EQ(shellsym(two, 1.5f, co).outcome, ShellOutcome::Built);
    ASSERT_EQ(co.N, single);
    for (int i = 1; i <= single; ++i) EXPECT_FLOAT_EQ(co.z(i), z1[i - 1] + 0.5f) << i;
}

struct BadGeometry {
    int type;
    float a, b, sigma;
    ShellOutcome outcome;
};
class ShellGeometry : public ::testing::TestWithParam<BadGeometry> {};

TEST_P(ShellGeometry, GivesADefinedOutcomeWithoutNaN) {
    const BadGeometry& g = GetParam();
    auto holder = std::make_unique<Context>();
    Coords& co = holder->coords;
    const ShellResult r = shellsym(oneSubunit(g.type, g.a, g.b), g.sigma, co);
    EXPECT_EQ(r.outcome, g.outcome);
    for (int i = 1; i <= co.N; ++i)
        ASSERT_TRUE(std::isfinite(co.x(i)) && std::isfinite(co.y(i)) && std::isfinite(co.z(i))) << i;
}

void PrintTo(const BadGeometry& row, std::ostream* os) { *os << rowName("type", row.type, "_a", row.a, "_b", row.b, "_sigma", row.sigma); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellGeometry,
    ::testing::Values(
        BadGeometry{4, 0.8f, 10, 1.0f, ShellOutcome::TooCoarse},   // shorter than a ring spacing
        BadGeometry{4, 10, 0.5f, 1.0f, ShellOutcome::TooCoarse},   // thinner than a minibead
        BadGeometry{2, 10, 0.1f, 1.0f, ShellOutcome::Built},       // rings too short for a bead
        BadGeometry{1, 10, 0.1f, 1.0f, ShellOutcome::Built},
        BadGeometry{3, 0.1f, 0.1f, 1.0f, ShellOutcome::Built},
        BadGeometry{3, 1000, 1000, 300, ShellOutcome::Built},      // chord tolerance below rounding
        BadGeometry{3, 5000, 20, 0.5f, ShellOutcome::Overflow},
        BadGeometry{1, 1e6f, 1e6f, 1e-3f, ShellOutcome::Overflow},   // far beyond any capacity
        BadGeometry{4, 1e6f, 1e6f, 1e-3f, ShellOutcome::Overflow}),
    [](const ::testing::TestParamInfo<BadGeometry>& i) { return rowName("type", i.param.type, "_a", i.param.a, "_b", i.param.b, "_sigma", i.param.sigma); });

TEST(Shell, BeyondTheBeadCapacityIsAnOverflow) {
    auto holder = std::make_unique<Context>();
    Coords& co = holder->coords;
    co.NMAX = 100;
    const ShellResult r = shellsym(oneSubunit(1, 20, 10, 0, 0), 1.0f, co);
    EXPECT_EQ(r.outcome, ShellOutcome::Overflow);
    EXPECT_EQ(co.N, -1);
}

TEST(Shell, ExtraBeadsFollowTheShellWithTheirRadii) {
    Fixture f;
    f.read("1\n1 0 0 0 0 0 10 10\n2\n30 0 0 4\n-30 0 0 3\n");
    float Rg = 0, V = 0;
    subunitShell(f.ctx, 2.0f, Rg, V);
    const Coords& c = f.ctx.coords;
    ASSERT_GT(c.N, 2);
    EXPECT_EQ(c.r[c.N - 2], 4.0f);
    EXPECT_EQ(c.r[c.N - 1], 3.0f);
    EXPECT_EQ(f.ctx.coords.xyz[c.N - 1], -30.0f);
    EXPECT_FLOAT_EQ(Rg, std::sqrt(f.ctx.zorfaell.S2));
    EXPECT_FLOAT_EQ(V, f.ctx.zorfaell.V);
    EXPECT_NE(f.logText().find(" Adding   2 beads to the"), std::string::npos);
}

// ------------------------------------------------- automatic radii

TEST(AutomaticRadii, SubunitShellsMeetBothWindows) {
    Fixture f;
    f.read("2\n1 0 0 0 0 0 30 12\n4 0 0 40 90 0 20 6\n3\n0 0 -40 5\n0 0 -50 5\n0 0 -60 5\n");
    float s1 = 0, s2 = 0;
    int N1 = 0, N2 = 0;
    estsub(f.ctx, kWindow1Lower, kWindow1Upper, kWindow2Lower, kWindow2Upper, s1, s2, N1, N2);
    // The windows are met by the shell alone: lowered by the extra beads.
    EXPECT_GT(N1, kWindow1Lower - 3);
    EXPECT_LE(N1, kWindow1Upper - 3);
    EXPECT_GT(N2, kWindow2Lower - 3);
    EXPECT_LE(N2, kWindow2Upper - 3);
    EXPECT_GT(s1, s2);
    EXPECT_NE(f.screenText().find("    Finding sigma so that N is between  397 and  497\n"), std::string::npos);
}

TEST(AutomaticRadii, ModelWithoutSurfaceFailsCleanly) {
    Fixture f;
    f.read("0\n2\n0 0 0 5\n20 0 0 5\n");
    float s1 = 0, s2 = 0;
    int N1 = 0, N2 = 0;
    estsub(f.ctx, kWindow1Lower, kWindow1Upper, kWindow2Lower, kWindow2Upper, s1, s2, N1, N2);
    EXPECT_EQ(N1, -1);
    EXPECT_EQ(N2, -1);
}

// ------------------------------------------------------------- filling

TEST(Filling, SphereIsFilledWithAboutTheWantedBeads) {
    Fixture f;
    f.read("1\n1 10 20 30 0 0 25 25\n0\n");
    fillinsub(f.ctx, kFillingWanted);
    const Filling& fl = f.ctx.filling;
    // The lattice cell of a minibead holds 4/3 pi sigma^3 / 0.7405 of volume.
    EXPECT_NEAR(fl.NFILL, 2000, 150);
    double c[3] = {0, 0, 0}, s = 0;
    for (int i = 0; i < fl.NFILL; ++i) {
        c[0] += fl.XF[i];
        c[1] += fl.YF[i];
        c[2] += fl.ZF[i];
    }
    for (double& v : c) v /= fl.NFILL;
    EXPECT_NEAR(c[0], 10, 0.5);
    EXPECT_NEAR(c[1], 20, 0.5);
    EXPECT_NEAR(c[2], 30, 0.5);
    for (int i = 0; i < fl.NFILL; ++i)
        s += std::pow(fl.XF[i] - c[0], 2) + std::pow(fl.YF[i] - c[1], 2) + std::pow(fl.ZF[i] - c[2], 2);
    EXPECT_NEAR(s / fl.NFILL, 0.6 * 625, 0.05 * 0.6 * 625);   // uniform sphere: 3/5 R^2
}

TEST(Filling, RotatedCylinderAndExtraBead) {
    Fixture f;
    f.read("1\n4 0 0 0 90 90 30 5\n1\n0 0 50 7\n");
    fillinsub(f.ctx, kFillingWanted);
    const Filling& fl = f.ctx.filling;
    ASSERT_GT(fl.NFILL, 100);
    // THETA = PHI = 90: the axis along y.
    float ymax = 0, xzmax = 0;
    for (int i = 0; i + 1 < fl.NFILL; ++i) {
        ymax = std::max(ymax, std::fabs(fl.YF[i]));
        xzmax = std::max(xzmax, std::sqrt(fl.XF[i] * fl.XF[i] + fl.ZF[i] * fl.ZF[i]));
    }
    EXPECT_GT(ymax, 25.0f);
    EXPECT_LT(ymax, 31.0f);   // lattice layers reach up to sigma past the box
    EXPECT_LT(xzmax, 5.0f);
    EXPECT_EQ(fl.ZF[fl.NFILL - 1], 50.0f);
    EXPECT_EQ(fl.RF[fl.NFILL - 1], 7.0f);
}

TEST(Filling, SubunitFillingHasTheSubunitsVolumeAndSpread) {
    // Prolate ellipsoid a = 20, b = 10 centred in its box (20, 20, 40):
    // V = 4/3 pi a b^2, s^2 = (a^2 + 2 b^2) / 5.
    Fixture f;
    f.ctx.internal = Internal{1, 20, 10};
    std::vector<float> pts;
    int count = 0;
    float V = 0, msr = 0;
    fillmodel(f.ctx, {20, 20, 40}, 0.5f, count, kSubunitFillingCapacity, pts, V, msr);
    // Each lattice point stands for 4 sqrt(2) sigma^3 of volume.
    const double Vexact = 4.0 / 3 * kPi * 2000;
    EXPECT_FLOAT_EQ(V, static_cast<float>(count * 4 * std::sqrt(2.0) * 0.125));
    EXPECT_NEAR(V, Vexact, 0.01 * Vexact);
    EXPECT_NEAR(msr, 120.0, 0.02 * 120.0);
}

// A sphere subunit (type 1, a = b = R) filled with the minibeads of a
// filling model of 2000 beads: its volume within 0.5 % of 4/3 pi R^3.
TEST(Filling, SphereSubunitHasTheSpheresVolume) {
    for (float R : {10.0f, 25.0f, 40.0f}) {
        Fixture f;
        f.ctx.internal = Internal{1, R, R};
        const double Vexact = 4.0 / 3 * kPi * R * R * R;
        const float sigma = std::pow(static_cast<float>(Vexact) * 0.1790489f / 2000.0f, 0.333f);
        std::vector<float> pts;
        int count = 0;
        float V = 0, msr = 0;
        fillmodel(f.ctx, {2 * R, 2 * R, 2 * R}, sigma, count, kSubunitFillingCapacity, pts, V, msr);
        EXPECT_NEAR(V, Vexact, 0.005 * Vexact) << R;
    }
}

TEST(Filling, SubunitFarThinnerThanTheMinibeadsStops) {
    // A disk 6e10 A across and 1 A thick beside a sphere that sets the
    // minibead radius: its lattice would have some 5e8 points.
    Fixture f;
    f.read("2\n3 0 0 0 0 0 3e10 0.5\n0 0 0 0 0 0 2e7 2e7\n0\n");
    EXPECT_THROW(fillinsub(f.ctx, kFillingWanted), Stop);
    EXPECT_NE(f.screenText().find("is too large for minibeads of radius"), std::string::npos);
}

TEST(Filling, InvalidTypeIsReportedOnceAndGetsNoPoints) {
    Fixture f;
    f.ctx.internal = Internal{6, 10, 10};
    std::vector<float> pts;
    int count = -1;
    float V = -1, msr = -1;
    fillmodel(f.ctx, {20, 20, 20}, 1.0f, count, kSubunitFillingCapacity, pts, V, msr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(V, 0.0f);
    const std::string s = f.screenText();
    EXPECT_EQ(s, " *** ERROR ROUTINE PNTPRT_GEN (ELLIPSOIDS)\n     TYPE= 6   NOT VALID\n");
}

TEST(Filling, InsideTestOfEachType) {
    Fixture f;
    struct P {
        int type;
        float p[3];
        int inside;
    };
    // Box corner at the origin; semi-axis along 10, across 4.
    const P cases[] = {{1, {4, 4, 10}, 1},   {1, {4, 4, 19.9f}, 1}, {1, {4, 4, 20.1f}, 0},
                       {1, {0.1f, 4, 10}, 1}, {1, {1, 1, 10}, 0},  {3, {7.9f, 4, 10}, 1},
                       {2, {1, 1, 0}, 0},    {2, {4, 0.1f, 100}, 1}, {4, {7.9f, 4, -5}, 1},
                       {4, {8, 4, 10}, 0}};
    f.ctx.internal.along = 10;
    f.ctx.internal.across = 4;
    for (const P& c : cases) {
        f.ctx.internal.type = c.type;
        int flag = -1;
        pntprt_gen(f.ctx, c.p, flag);
        EXPECT_EQ(flag, c.inside) << c.type << " " << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
}


// ------------------------------------------------------ whole run

namespace whole {

int runSubunitMode(Context& ctx) { return runDriver(ctx, 41); }

struct PerrinCase {
    float a, b, theta, phi;   // semi-axes (A) and axis angles (degrees)
};
class ProlateRun : public ::testing::TestWithParam<PerrinCase> {};

// Translational diffusion of a prolate ellipsoid of revolution (semi-axes
// a > b): f = 6 pi eta sqrt(a^2 - b^2) / ln((a + sqrt(a^2 - b^2)) / b)
// (Perrin), D = kT / f at 293 K in 0.01 P.
TEST_P(ProlateRun, TranslationalDiffusionAgreesWithPerrin) {
    const PerrinCase& c = GetParam();
    WorkDir dir;
    char line[128];
    std::snprintf(line, sizeof line, "1\n1 3 -2 7 %g %g %g %g\n0\n", c.theta, c.phi, c.a, c.b);
    std::ofstream("model.sub") << line;
    std::ofstream("zorfaell.dat") << "Prolate\nell\nmodel.sub\n-1\n-1.\n-1.\n1000.\n0.7\n1.0\n"
                                     "      0\n      0\n      0\n0\n*\n";
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runSubunitMode(*ctx), 0) << readFile("screen.txt");
    const double a = c.a * 1e-8, b = c.b * 1e-8, xi = std::sqrt(a * a - b * b);
    const double f = 6 * kPi * 0.01 * xi / std::log((a + xi) / b);
    const double Dt = 1.380649E-16 * 293.0 / f;
    EXPECT_NEAR(ctx->store.Dt, Dt, 0.02 * Dt);
    // Radius of gyration and volume of the model itself.
    EXPECT_NEAR(ctx->store.Rg, std::sqrt((a * a + 2 * b * b) / 5), 1e-3 * std::sqrt((a * a + 2 * b * b) / 5));
    EXPECT_NEAR(ctx->store.V, 4.0 / 3 * kPi * a * b * b, 1e-3 * 4.0 / 3 * kPi * a * b * b);
    EXPECT_NE(readFile("ell.res").find("ZORFAELL Version"), std::string::npos);
}

void PrintTo(const PerrinCase& row, std::ostream* os) { *os << rowName("a", row.a, "_b", row.b, "_theta", row.theta, "_phi", row.phi); }

INSTANTIATE_TEST_SUITE_P(AxialRatios, ProlateRun,
                         ::testing::Values(PerrinCase{40, 20, 0, 0}, PerrinCase{60, 15, 60, 30}),
    [](const ::testing::TestParamInfo<PerrinCase>& i) { return rowName("a", i.param.a, "_b", i.param.b, "_theta", i.param.theta, "_phi", i.param.phi); });


// P(h) of a uniform sphere of radius R: (3 (sin x - x cos x) / x^3)^2 with
// x = h R.  The filling of one sphere (points) must follow it; with an
// extra bead the filling is taken as spheres.
TEST(SubunitRun, FillingOfASphereScattersAsASphere) {
    for (bool extra : {false, true}) {
        WorkDir dir;
        std::ofstream("model.sub") << (extra ? "1\n1 0 0 0 0 0 30 30\n1\n0 0 0 2\n"
                                             : "1\n1 0 0 0 0 0 30 30\n0\n");
        std::ofstream("zorfaell.dat") << "Sphere\nell\nmodel.sub\n3\n2.0\n3.0\n-1.\n-1.\n1000.\n0.7\n1.0\n"
                                         "     11\n1.5E7\n     10\n-1.\n      0\n0\n*\n";
        auto ctx = std::make_unique<Context>();
        ASSERT_EQ(runSubunitMode(*ctx), 0) << readFile("screen.txt");
        const Scatter& sc = ctx->scatter;
        ASSERT_EQ(sc.NQ, 11);
        for (int i = 0; i < 11; ++i) {
            const double h = 1.5e7 * i / 10.0, x = h * 30e-8;
            EXPECT_NEAR(sc.H[i], h, 1e-6 * 1.5e7);
            const double phi = x == 0 ? 1.0 : 3 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
            EXPECT_NEAR(sc.P[i], phi * phi, 0.01) << "h " << h << (extra ? " with the extra bead" : "");
        }
        // The longest distance of the shell is the default range of p(r).
        // The shell of the smallest radius (2 A) reaches 2 (30 + 2) A across.
        EXPECT_NEAR(sc.DMAX, 64e-8, 1e-3 * 64e-8);
        const std::string screen = readFile("screen.txt");
        EXPECT_NE(screen.find(extra ? " Subroutine DISCAT, mode 1 becase there are  1 extra beads"
                                    : " Subroutine DISCAT, mode 2 becase there are  0 extra beads"),
                  std::string::npos)
            << screen;
        const std::string res = readFile("ell.res");
        const std::size_t at = res.find("(RMAX-RMIN)*SUM(p(R))=");
        ASSERT_NE(at, std::string::npos) << res;
        EXPECT_NEAR(std::stod(res.substr(at + 22, 11)), 1.0, 0.01);
        // The picture of the model draws the extra bead, and only it, blue.
        const std::string vrml = readFile("ell.vrml");
        ASSERT_FALSE(vrml.empty());
        const std::string blue = "diffuseColor 0.0 0.0 1.0";
        EXPECT_EQ(vrml.find(blue) != std::string::npos, extra);
        if (extra) {
            EXPECT_EQ(vrml.find(blue), vrml.rfind(blue));
        }
    }
}

TEST(SubunitRun, FillingWithoutBeadsWritesNoTables) {
    // A subunit of type 0 has a volume but neither shell nor filling: its
    // volume sets a filling radius that leaves the small sphere empty.
    WorkDir dir;
    std::ofstream("model.sub") << "2\n1 0 0 0 0 0 1 1\n0 0 0 80 0 0 50 50\n0\n";
    std::ofstream("zorfaell.dat") << "Type 0\nell\nmodel.sub\n2\n0.3\n0.4\n-1.\n-1.\n1000.\n0.7\n1.0\n"
                                     "     11\n1.5E7\n      0\n      0\n0\n*\n";
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runSubunitMode(*ctx), 0) << readFile("screen.txt");
    EXPECT_EQ(ctx->filling.NFILL, 0);
    EXPECT_NE(readFile("screen.txt").find("     No minibead in the filling model: no P(h) and no p(r)"),
              std::string::npos);
    EXPECT_EQ(readFile("ell.res").find("NaN"), std::string::npos);
}
}  // namespace whole

}  // namespace
}  // namespace zorfatom

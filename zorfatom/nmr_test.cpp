// NMR-relaxation mode: the principal frame of rotational diffusion, the
// dipole sets of a structure or a user file, and T1, T2 and NOE against
// independent results (the isotropic single-correlation-time formulas of
// Kay, Torchia and Bax, and Woessner's symmetric-top spectral density).

#include "nmr_dipoles.h"
#include "nmr_relaxation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fixtures_for_tests.h"
#include "row_names_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/program_run.h"
#include "lib/test_support/work_dir.h"

namespace zorfatom {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A fresh working directory with a context whose screen, log and results
// file are "screen.txt", "log.txt" and "job.res".
class NmrDir : public ::testing::Test {
protected:
    // Each test gets a new WorkDir before any unit is opened, so the screen, log and results files
    // are created inside it. They are opened with Replace, so they start empty. The job name is
    // "job" padded with 27 blanks to 30 characters, and LEN is 3, which gives the job.t12 and
    // job.bon names checked below. The 20-character title and aer 2.9 come back as the first two
    // lines of every field block in job.t12.
    void SetUp() override {
        dir_ = std::make_unique<WorkDir>();
        ctx().units.open(kScreen, "screen.txt", fortio::Status::Replace);
        ctx().units.open(kLog, "log.txt", fortio::Status::Replace);
        ctx().units.open(kResults, "job.res", fortio::Status::Replace);
        ctx().genfiles.jobname = "job" + std::string(27, ' ');
        ctx().genfiles.LEN = 3;
        ctx().genfiles.title = "Case title          ";
        ctx().aer = 2.9f;
    }
    void TearDown() override {
        // The context, which holds the open units, is released before the working directory, so no
        // unit outlives the directory its file lives in.
        holder_.reset();
        dir_.reset();
    }
    Context& ctx() { return *holder_; }
    // Units buffer their output, so flushAll runs before the read; otherwise the text returned
    // could be missing the latest records.
    std::string file(const std::string& name) {
        ctx().units.flushAll();
        return readFile(name);
    }
    // stat returns 0 only when the path exists. Tests use this to check that a refused case never
    // created its job.t12 table.
    static bool exists(const std::string& name) {
        struct stat st;
        return ::stat(name.c_str(), &st) == 0;
    }
    // Data-file records for the steps that read them.
    void dataFile(const std::string& text) {
        // The file is written before the unit is opened with Status::Old, which requires an
        // existing file.
        writeFile("data.dat", text);
        ctx().units.open(kDataFile, "data.dat", fortio::Status::Old);
    }
    // Dipoles of a structure file for one dipole set, validated.
    void dipolesOf(const std::string& pdb, int IFLAG) {
        // The structure and bond units are closed before validateDipoles, so job.bon is complete
        // on disk for the Selection test's line count.
        ctx().genfiles.strfile = pdb;
        ctx().units.open(kPdbFile, pdb, fortio::Status::Old);
        ctx().units.open(kBondFile, "job.bon", fortio::Status::Replace);
        nhchbn(ctx(), IFLAG, kPdbFile, ctx().dipoledata);
        ctx().units.close(kBondFile);
        ctx().units.close(kPdbFile);
        validateDipoles(ctx());
    }
    std::set<int> validRows() {
        // Dipole numbers are 1-based; dipole i is at VALID[i - 1]. Only entries equal to 1 count,
        // and only the first NDIP rows are scanned, so the appended principal axes are not
        // included.
        std::set<int> out;
        for (int i = 1; i <= ctx().dipoledata.NDIP; ++i)
            if (ctx().dipoledata.VALID[static_cast<std::size_t>(i - 1)] == 1) out.insert(i);
        return out;
    }

private:
    // Built with the fixture, not in SetUp, so ctx() is usable from the first line of SetUp; dir_
    // stays empty until SetUp fills it.
    std::unique_ptr<Context> holder_ = std::make_unique<Context>();
    std::unique_ptr<WorkDir> dir_;
};

// A value field that holds no number ("NaN", "Infinity", "-Inf").
bool hasNonNumber(const std::string& text) {
    // A candidate starts at the beginning of the text or after a space, comma or newline; one
    // leading sign is skipped. The next three characters, lowercased, are compared, so "Infinity"
    // matches as "inf". Example: in "1.0,-Inf" the position after the comma skips '-' and reads
    // "inf". substr returns fewer characters near the end, so a short tail never matches.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i - 1] != ' ' && text[i - 1] != ',' && text[i - 1] != '\n') continue;
        std::size_t k = i;
        if (text[k] == '-' || text[k] == '+') ++k;
        std::string word = text.substr(k, 3);
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (word == "nan" || word == "inf") return true;
    }
    return false;
}

// Rotation of the z-x-z Euler angles (degrees): rows are the body axes in
// laboratory components.
struct Frame {
    // a[i] is body axis i (x, y, z) in laboratory components; setTensor pairs a[i] with values[i].
    double a[3][3];
};
// The angles are converted to radians first. With theta = 0 the third row is (0, 0, 1) whatever
// phi and psi are, and the first row becomes (cos(phi+psi), sin(phi+psi), 0). So eulerFrame(0, 0,
// 90) has its x axis along lab y, which is the frame that rotani's results block reports.
Frame eulerFrame(double phiDeg, double thetaDeg, double psiDeg) {
    const double f = phiDeg * kPi / 180.0, t = thetaDeg * kPi / 180.0, p = psiDeg * kPi / 180.0;
    const double cf = std::cos(f), sf = std::sin(f), ct = std::cos(t), st = std::sin(t);
    const double cp = std::cos(p), sp = std::sin(p);
    return {{{cp * cf - ct * sf * sp, cp * sf + ct * cf * sp, sp * st},
             {-sp * cf - ct * sf * cp, -sp * sf + ct * cf * cp, cp * st},
             {st * sf, -st * cf, ct}}};
}

// Drr = sum over the body axes of value * axis axis^T, into `tens`.
void setTensor(Context& ctx, const Frame& f, const double values[3]) {
    // Fills the symmetric 3x3 tensor in tens.v[9..17], with element (k, l) at 9 + k + 3l; the
    // matrix is symmetric, so the index order does not change the values. Example: the identity
    // frame with values {1, 2, 4}e8 puts 1e8, 2e8 and 4e8 at 9, 13 and 17 and zero elsewhere. The
    // sum is formed in double and narrowed to float only when stored.
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            double s = 0.0;
            for (int a = 0; a < 3; ++a) s += values[a] * f.a[a][k] * f.a[a][l];
            ctx.tens.v[static_cast<std::size_t>(9 + k + 3 * l)] = static_cast<float>(s);
        }
}

// ------------------------------------------------------------ rotani

struct FrameCase {
    const char* name;
    // Angles in degrees, passed to eulerFrame in this order.
    double phi, theta, psi;   // frame of the tensor
};

class Rotani : public NmrDir, public ::testing::WithParamInterface<FrameCase> {};

// Principal values 1, 2, 4 (1e8/s) on the frame's y, x and z axes.
TEST_P(Rotani, ValuesOneTwoFourGiveTheirRatiosAndTheirFrame) {
    // The values {2, 1, 4}e8 go on the frame's x, y and z, so the sorted eigenvalues are 1e8
    // (frame y), 2e8 (frame x) and 4e8 (frame z). rotani then calls these Dy, Dx and Dz. Each
    // tolerance is 1e-6 of its value, which fits float storage.
    const FrameCase& c = GetParam();
    const Frame f = eulerFrame(c.phi, c.theta, c.psi);
    const double values[3] = {2.0e8, 1.0e8, 4.0e8};
    setTensor(ctx(), f, values);
    ctx().settings.modepub = 1;
    rotani(ctx());
    const Rotatanis& ra = ctx().rotatanis;

    EXPECT_NEAR(ra.lambda(1), 1.0e8, 1.0e2);
    EXPECT_NEAR(ra.lambda(2), 2.0e8, 2.0e2);
    EXPECT_NEAR(ra.lambda(3), 4.0e8, 4.0e2);
    EXPECT_NEAR(ra.v[17], 8.0 / 3.0, 1e-5);   // 2 * 4 / (2 + 1)
    EXPECT_NEAR(ra.v[18], 2.0, 1e-5);         // 2 / 1
    EXPECT_NEAR(ra.v[19], -0.6, 1e-5);        // 1.5 (1 - 2) / (4 - 1.5)
    for (float v : ra.v) EXPECT_TRUE(std::isfinite(v));

    // The angles give back the z axis (value 4) and the z components of the
    // x (value 2) and y (value 1) axes, whatever signs the axes came with.
    const Frame g = eulerFrame(ra.v[15], ra.v[14], ra.v[16]);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(g.a[2][k - 1], ra.axis(3, k), 1e-4) << "z axis " << k;
    EXPECT_NEAR(g.a[0][2], ra.axis(2, 3), 1e-4);
    EXPECT_NEAR(g.a[1][2], ra.axis(1, 3), 1e-4);
    // When Dz lies almost along lab z, sin theta is nearly 0 and the z components of x and y say
    // nothing about the turn about z. The in-plane components of the x axis then pin phi + psi;
    // the alongLabAxes and turnedAboutZ rows reach this branch.
    if (std::fabs(ra.axis(3, 3)) > 0.9999f) {
        EXPECT_NEAR(g.a[0][0], ra.axis(2, 1), 1e-4);
        EXPECT_NEAR(g.a[0][1], ra.axis(2, 2), 1e-4);
    }
    // phi and psi must be reported within [0, 360).
    for (float a : {ra.v[15], ra.v[16]}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    EXPECT_FALSE(hasNonNumber(file("log.txt")));
    // The rhombicity of -0.60 must also reach the results file, rounded to two decimals.
    EXPECT_NE(file("job.res").find("Rombicity=-0.60"), std::string::npos);
}

// gtest prints a failing parameter with this overload, so messages show the row name instead of
// raw bytes.
void PrintTo(const FrameCase& row, std::ostream* os) { *os << std::string(row.name); }

// Three general frames and two with theta 0; the latter test the degenerate branch above.
INSTANTIATE_TEST_SUITE_P(
    Frames, Rotani,
    ::testing::Values(FrameCase{"general", 300.0, 50.0, 200.0}, FrameCase{"tilted", 30.0, 120.0, 330.0},
                      FrameCase{"steep", 250.0, 80.0, 100.0},
                      FrameCase{"alongLabAxes", 0.0, 0.0, 0.0},
                      FrameCase{"turnedAboutZ", 0.0, 0.0, 135.0}),
    [](const ::testing::TestParamInfo<FrameCase>& p) { return std::string(p.param.name); });

TEST_F(NmrDir, ResultsBlockOfTheTensorAnalysis) {
    // Principal values 1, 2, 4 (1e8/s) on the laboratory axes, internal
    // working mode; the layout as gfortran writes it.
    const double values[3] = {1.0e8, 2.0e8, 4.0e8};
    // Worked numbers for this block: D = (1+2+4)/3 = 2.333e8, and the anisotropy is
    // sqrt(1+4+16-2-4-8) = sqrt(7) = 2.646e8. The rates are 6D-2*anisotropy = 8.71e8, 3(D+1e8) =
    // 10e8, 3(D+2e8) = 13e8, 3(D+4e8) = 19e8 and 6D+2*anisotropy = 19.29e8; their inverses are the
    // five times. The five rates sum to 70e8, and 5/70e8 = 7.143e-10 is the harmonic mean. psi is
    // 90 because Dx (2e8) lies on lab y.
    setTensor(ctx(), eulerFrame(0.0, 0.0, 0.0), values);
    ctx().settings.modepub = 1;
    rotani(ctx());
    EXPECT_EQ(file("job.res"),
        "\n"
        "                     ROTATIONAL DIFFUSION TENSOR\n"
        "                     1.000E+08 0.000E+00 0.000E+00\n"
        "                     0.000E+00 2.000E+08 0.000E+00\n"
        "                     0.000E+00 0.000E+00 4.000E+08\n"
        "\n"
        "               Anisotropic rotational diffusion\n"
        "\n"
        "              Eigenvalue (s^-1)     -- Eigenvector ------------\n"
        "          1       1.000E+08            1.0000   0.0000   0.0000\n"
        "          2       2.000E+08            0.0000   1.0000   0.0000\n"
        "          3       4.000E+08            0.0000   0.0000   1.0000\n"
        "\n"
        "               Anisotropic rotational diffusion\n"
        "\n"
        "              Dx,Dy,Dz (s^-1)     -- Eigenvector ------------\n"
        "         Dz       4.000E+08            0.0000   0.0000   1.0000\n"
        "         Dy       1.000E+08            1.0000   0.0000   0.0000\n"
        "         Dx       2.000E+08            0.0000   1.0000   0.0000\n"
        "\n"
        "                        Dz/(.5+(Dx+Dy))= 2.67\n"
        "                        Dx/Dy= 2.00\n"
        "                        Rombicity=-0.60\n"
        "\n"
        "              Euler angles, degrees:\n"
        "              theta=   0.0  phi=   0.0  psi=  90.0\n"
        "\n"
        "      Rotational diffusion coefficient:  2.333E+08 s-1\n"
        "      Rotational diffusion  anisotropy:  2.646E+08 s-1\n"
        "                   Relaxation time (1):  1.148E-09 s\n"
        "                   Relaxation time (2):  1.000E-09 s\n"
        "                   Relaxation time (3):  7.692E-10 s\n"
        "                   Relaxation time (4):  5.263E-10 s\n"
        "                   Relaxation time (5):  5.184E-10 s\n"
        "   Harm. mean relax.(correlation) time:  7.143E-10 s\n");
}

struct TopCase {
    // Principal values are placed on lab x, y and z with the identity frame. rates are the five
    // decay rates in rotani's order, and delta is the expected anisotropy.
    const char* name;
    double l1, l2, l3;   // principal values on the lab axes x, y, z
    // Relaxation times of Woessner's symmetric top, 1/s rates, in the order
    // of the five exponentials.
    double rates[5];
    // For the prolate row: sqrt(1+1+9-1-3-3) * 1e7 = 2e7.
    double delta;
};

class SymmetricTop : public NmrDir, public ::testing::WithParamInterface<TopCase> {};

TEST_P(SymmetricTop, RelaxationTimesAreThoseOfTheTop) {
    // properties.v[7..11] must hold the inverses of the five rates, within 1e-5 relative.
    // rotatanis.v[0] must hold the anisotropy, and store.Dr the mean, which is a third of the
    // trace.
    const TopCase& c = GetParam();
    const double values[3] = {c.l1, c.l2, c.l3};
    setTensor(ctx(), eulerFrame(0.0, 0.0, 0.0), values);
    rotani(ctx());
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(ctx().properties.v[static_cast<std::size_t>(7 + k)], 1.0 / c.rates[k], 1e-5 / c.rates[k])
            << "tau " << k + 1;
    // The tolerance scales with the trace, so the isotropic row, whose delta is 0, still has a
    // non-zero bound.
    EXPECT_NEAR(ctx().rotatanis.v[0], c.delta, 1e-5 * (c.l1 + c.l2 + c.l3));
    EXPECT_NEAR(ctx().store.Dr, (c.l1 + c.l2 + c.l3) / 3.0, 1e-6 * c.l3);
    for (float v : ctx().rotatanis.v) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FALSE(hasNonNumber(file("log.txt")));
}

// Prolate top: Dperp = a on two axes, Dpar = b; rates 6a, 5a+b, 2a+4b.
// Oblate top with its unique axis x: Dpar = a, Dperp = b.
// Isotropic: every rate 6c, no anisotropy and no rhombicity.
void PrintTo(const TopCase& row, std::ostream* os) { *os << std::string(row.name); }

// Trace of the prolate row: a = 1e7, b = 3e7, so 6a = 6e7, 5a+b = 8e7 and 2a+4b = 14e7. The same
// numbers follow from the 6D-2delta, 3(D+lambda) and 6D+2delta rates with D = 5/3e7 and delta =
// 2e7. Oblate: D = 7/3e7 and delta = 2e7 give 10, 10, 16, 16 and 18 (e7).
INSTANTIATE_TEST_SUITE_P(
    Tops, SymmetricTop,
    ::testing::Values(TopCase{"prolate", 1e7, 1e7, 3e7, {6e7, 8e7, 8e7, 14e7, 14e7}, 2e7},
                      TopCase{"oblate", 1e7, 3e7, 3e7, {10e7, 10e7, 16e7, 16e7, 18e7}, 2e7},
                      TopCase{"isotropic", 2e7, 2e7, 2e7, {12e7, 12e7, 12e7, 12e7, 12e7}, 0.0}),
    [](const ::testing::TestParamInfo<TopCase>& p) { return std::string(p.param.name); });

TEST_F(NmrDir, NearlyIsotropicTensorGivesFiniteResults) {
    // Off-diagonal elements of rounding size: the square of the anisotropy
    // may come out below zero.
    for (int k = 0; k < 9; ++k) ctx().tens.v[static_cast<std::size_t>(9 + k)] = 0.0f;
    for (int k = 0; k < 3; ++k) ctx().tens.v[static_cast<std::size_t>(9 + 4 * k)] = 3.0e7f;
    // Indices 10 and 12 are the xy pair and 14 and 16 the yz pair (9 + k + 3l). Values of 1 beside
    // a diagonal of 3e7 are below the float spacing there, so the eigenvalues come out equal to
    // rounding.
    ctx().tens.v[10] = ctx().tens.v[12] = 1.0f;
    ctx().tens.v[14] = ctx().tens.v[16] = -1.0f;
    ctx().settings.modepub = 1;
    rotani(ctx());
    for (float v : ctx().rotatanis.v) EXPECT_TRUE(std::isfinite(v));
    // Every time must equal 1/(6 * 3e7) = 1/18e7, the isotropic value. The absolute bound 1e-13 is
    // about 2e-5 of it.
    for (int k = 7; k < 12; ++k) EXPECT_NEAR(ctx().properties.v[static_cast<std::size_t>(k)], 1.0 / 18e7, 1e-13);
    EXPECT_FALSE(hasNonNumber(file("log.txt")));
    EXPECT_FALSE(hasNonNumber(file("job.res")));
}

// ------------------------------------------------ spectral densities

TEST(Woessner, DipoleAlongPrincipalAxisOne) {
    // D = 7/3e7 and the anisotropy is sqrt(7)e7 (see the results block above). The tolerance of
    // 10/s is below 1e-6 relative.
    const float lambda[3] = {1.0e7f, 2.0e7f, 4.0e7f};
    float D = 0.0f, delta = 0.0f;
    rotationalMeanAndAnisotropy(lambda[0], lambda[1], lambda[2], D, delta);
    EXPECT_NEAR(delta, std::sqrt(7.0) * 1e7, 10.0);
    // A unit vector along principal axis 1. Every middle amplitude has a product of two different
    // direction cosines, so all three are exactly zero. Only the 6D-2delta and 6D+2delta terms
    // remain.
    const float u[3] = {1.0f, 0.0f, 0.0f};
    float C[5];
    const float S = woessnerAmplitudes(lambda, D, delta, u, C);
    // G = (lambda1 - D)/delta = (1 - 7/3)/sqrt(7), about -0.504. So C[0] is about 0.122 and C[4]
    // about 0.878; they add to 1.
    const double G = (1e7 - 7e7 / 3.0) / (std::sqrt(7.0) * 1e7);
    EXPECT_NEAR(S, 1.0, 1e-6);   // no normalisation warning
    EXPECT_NEAR(C[0], 0.5 + 0.75 * G, 1e-6);
    EXPECT_EQ(C[1], 0.0f);
    EXPECT_EQ(C[2], 0.0f);
    EXPECT_EQ(C[3], 0.0f);
    EXPECT_NEAR(C[4], 0.5 - 0.75 * G, 1e-6);
}

// Woessner's three-exponential spectral density of a symmetric top, for a
// dipole at angle theta from the unique axis.
double topDensity(double dperp, double dpar, double theta, double omega) {
    // The amplitudes (3c^2-1)^2/4, 3s^2c^2 and 3s^4/4 always sum to 1, so J(0) is a weighted mean
    // of the three times. At 54.7356 degrees, where 3c^2 = 1, the first term vanishes.
    const double c = std::cos(theta), s = std::sin(theta);
    const double A[3] = {0.25 * (3 * c * c - 1) * (3 * c * c - 1), 3 * s * s * c * c, 0.75 * s * s * s * s};
    const double tau[3] = {1 / (6 * dperp), 1 / (5 * dperp + dpar), 1 / (2 * dperp + 4 * dpar)};
    double J = 0;
    for (int k = 0; k < 3; ++k) J += A[k] * tau[k] / (1 + omega * omega * tau[k] * tau[k]);
    return J;
}

struct TopDensityCase {
    const char* name;
    double dperp, dpar;
    // Index into values[]; the other two lab axes get dperp.
    int unique;   // lab axis of the unique principal value (0 x, 2 z)
};

class TopDensity : public NmrDir, public ::testing::WithParamInterface<TopDensityCase> {};

TEST_P(TopDensity, FiveExponentialsReduceToWoessnersTop) {
    // The tensor is analysed by rotani, and the amplitudes come from its sorted eigenvalues and
    // eigenvectors. For every dipole angle theta from the unique axis and every azimuth about it,
    // the five-exponential density must reduce to the three-term one above. The azimuth must not
    // matter for a symmetric top.
    const TopDensityCase& c = GetParam();
    double values[3] = {c.dperp, c.dperp, c.dperp};
    values[c.unique] = c.dpar;
    setTensor(ctx(), eulerFrame(0.0, 0.0, 0.0), values);
    rotani(ctx());
    const Rotatanis& ra = ctx().rotatanis;
    const float lambda[3] = {ra.lambda(1), ra.lambda(2), ra.lambda(3)};
    float D = 0.0f, delta = 0.0f;
    rotationalMeanAndAnisotropy(lambda[0], lambda[1], lambda[2], D, delta);
    const float* tau = &ctx().properties.v[7];

    for (double thetaDeg : {0.0, 25.0, 54.7356, 70.0, 90.0}) {
        for (double azDeg : {0.0, 40.0, 200.0}) {
            const double t = thetaDeg * kPi / 180.0, a = azDeg * kPi / 180.0;
            // Lab components: angle theta from the unique axis.
            double v[3];
            // The other two lab axes in cyclic order: unique 2 gives p = 0 and q = 1, and unique 0
            // gives p = 1 and q = 2.
            const int p = (c.unique + 1) % 3, q = (c.unique + 2) % 3;
            v[c.unique] = std::cos(t);
            v[p] = std::sin(t) * std::cos(a);
            v[q] = std::sin(t) * std::sin(a);
            float u[3];
            // u is the dipole in the principal frame: component j is the projection onto
            // eigenvector j, the row ra.axis(j, .).
            for (int j = 1; j <= 3; ++j)
                u[j - 1] = static_cast<float>(ra.axis(j, 1) * v[0] + ra.axis(j, 2) * v[1] + ra.axis(j, 3) * v[2]);
            float A[5];
            const float S = woessnerAmplitudes(lambda, D, delta, u, A);
            EXPECT_NEAR(S, 1.0, 1e-5);
            // Dividing by S makes the amplitudes sum to 1, so a small deviation from unit length
            // in float does not scale J.
            for (float& x : A) x /= S;
            // 0 and values near the 15N, H-X and H+X angular frequencies at 14.1 T (3.821e8,
            // 3.390e9 and 4.154e9 in the results block). The 1e-22 floor keeps the bound above
            // zero.
            for (double omega : {0.0, 3.8e8, 3.4e9, 4.2e9}) {
                const double ref = topDensity(c.dperp, c.dpar, t, omega);
                EXPECT_NEAR(spectralDensity(A, tau, static_cast<float>(omega)), ref, 2e-5 * ref + 1e-22)
                    << "theta " << thetaDeg << " azimuth " << azDeg << " omega " << omega;
            }
        }
    }
}

void PrintTo(const TopDensityCase& row, std::ostream* os) { *os << std::string(row.name); }

INSTANTIATE_TEST_SUITE_P(Tops, TopDensity,
                         ::testing::Values(TopDensityCase{"prolateAlongZ", 1.2e7, 3.0e7, 2},
                                           TopDensityCase{"oblateAlongX", 4.0e7, 1.5e7, 0},
                                           TopDensityCase{"isotropic", 2.0e7, 2.0e7, 2}),
                         [](const ::testing::TestParamInfo<TopDensityCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------- nmrela

// Isotropic tumbling with correlation time tc: principal values 1/(6 tc)
// along the lab axes, every relaxation time tc.
void isotropicCase(Context& ctx, float tc) {
    // Example: tc = 5 ns gives D = 3.333e7/s on every axis. Assigning a default Rotatanis first
    // clears any values of an earlier analysis.
    const float D = 1.0f / (6.0f * tc);
    Rotatanis& ra = ctx.rotatanis;
    ra = Rotatanis{};
    for (int i = 1; i <= 3; ++i) {
        ra.lambda(i) = D;
        for (int k = 1; k <= 3; ++k) ra.axis(i, k) = i == k ? 1.0f : 0.0f;
    }
    // The five relaxation times are set directly to tc, bypassing rotani.
    for (int k = 7; k < 12; ++k) ctx.properties.v[static_cast<std::size_t>(k)] = tc;
}

void nitrogen15(Nmrrelax& nr, float B) {
    // SI values: gammaH * 14.1 T = 3.772e9 rad/s, printed as 600. MHz, and |gammaX| * 14.1 =
    // 3.821e8 rad/s. The report prints the gammas divided by 1e4 per gauss, as 2.675E+04 and
    // -2.710E+03.
    nr.B = B;
    nr.gammaH = 26.75E7f;
    nr.gammaX = -2.71E7f;
    nr.r = 1.02E-8f;
    nr.csa = -160E-6f;
}

// Four dipoles in various directions and one that is not valid.
void fiveDipoles(Context& ctx) {
    // The first four rows are exact unit vectors, e.g. 0.48^2 + 0.6^2 + 0.64^2 = 1. The fifth
    // carries kMissing in every component. Residue numbers run from 10 to 14, so dipole 5 is
    // printed with 14.
    Dipoledata& d = ctx.dipoledata;
    const std::array<float, 3> v[5] = {{1.0f, 0.0f, 0.0f},
                                       {0.0f, 0.6f, 0.8f},
                                       {0.48f, 0.6f, 0.64f},
                                       {-0.36f, 0.48f, -0.8f},
                                       {kMissing, kMissing, kMissing}};
    d.NDIP = 5;
    for (int i = 0; i < 5; ++i) {
        d.DIP[static_cast<std::size_t>(i)] = v[i];
        d.IRES[static_cast<std::size_t>(i)] = 10 + i;
        d.chain[static_cast<std::size_t>(i)] = "A  ";
        d.resname[static_cast<std::size_t>(i)] = "ALA";
    }
    d.IFLAG = 2;
}

struct IsotropicCase {
    float B, tc;
    double T1, T2, NOE;   // Kay, Torchia and Bax (1989), mpmath, SI units
    const char* megahertz;
};

class IsotropicLimit : public NmrDir, public ::testing::WithParamInterface<IsotropicCase> {};

// With every time equal to tc the direction of a dipole cannot matter. Each valid dipole, the
// three principal axes appended as rows 6 to 8 included, must give the same T1, T2 and NOE. TMEAN
// and TINI must both equal tc.
TEST_P(IsotropicLimit, EveryValidDipoleHasTheSingleCorrelationTimeValues) {
    const IsotropicCase& c = GetParam();
    isotropicCase(ctx(), c.tc);
    fiveDipoles(ctx());
    validateDipoles(ctx());
    nitrogen15(ctx().nmrrelax, c.B);
    nmrela(ctx());
    const Nmrrelax& nr = ctx().nmrrelax;
    for (int i = 1; i <= 8; ++i) {
        if (i == 5) continue;   // not valid
        const std::size_t row = static_cast<std::size_t>(i - 1);
        EXPECT_NEAR(nr.T1[row], c.T1, 1e-4 * c.T1) << "dipole " << i;
        EXPECT_NEAR(nr.T2[row], c.T2, 1e-4 * c.T2) << "dipole " << i;
        EXPECT_NEAR(nr.RNOE[row], c.NOE, 1e-4) << "dipole " << i;
        EXPECT_LT(nr.RNOE[row], 1.0f);   // negative gamma of 15N
        EXPECT_NEAR(nr.TMEAN[row], c.tc, 1e-5 * c.tc);
        EXPECT_NEAR(nr.TINI[row], c.tc, 1e-5 * c.tc);
    }
    // The mean over valid dipoles equals T1/T2 of one of them, because all are equal.
    EXPECT_NEAR(nr.meanT1T2, c.T1 / c.T2, 2e-4 * c.T1 / c.T2);

    const std::string res = file("job.res");
    const std::string log = file("log.txt");
    EXPECT_NE(res.find(std::string("        Resonance frequency of 1H :") + c.megahertz + " MHz"), std::string::npos);
    EXPECT_FALSE(hasNonNumber(res));
    EXPECT_FALSE(hasNonNumber(log));
    // One normalisation warning: the dipole that is not valid.
    EXPECT_NE(log.find(" IDIP=   5  Warning"), std::string::npos);
    // " IDIP=   5  " is 12 characters long, so the first "Warning" is also the last one: no other
    // dipole, the artificial ones included, gets a warning.
    EXPECT_EQ(log.find(" IDIP=   5  Warning") + 12, log.rfind("Warning"));
    EXPECT_NE(log.find("  In user\xB4s axes\n"), std::string::npos);
    // The relaxation table: the real dipoles in the results file, the
    // artificial ones after them in the log; the dipole that is not valid
    // without values.
    const std::vector<std::string> rl = textLines(res), ll = textLines(log);
    // Collects the lines after the table header up to the first empty line. A header that never
    // appears gives no rows.
    const auto tableRows = [](const std::vector<std::string>& ls) {
        std::vector<std::string> rows;
        bool in = false;
        for (const std::string& l : ls) {
            if (l.find("   T1/T2    NABLA") != std::string::npos) {
                in = true;
                continue;
            }
            if (in && l.empty()) break;
            if (in) rows.push_back(l);
        }
        return rows;
    };
    const std::vector<std::string> resRows = tableRows(rl), logRows = tableRows(ll);
    // The results file lists only the five real dipoles, and the log adds the three axes. Row 8
    // has residue 0 and the name N/A.
    ASSERT_EQ(resRows.size(), 5u);
    ASSERT_EQ(logRows.size(), 8u);
    EXPECT_EQ(resRows[4], "   5    14     A   ALA");
    EXPECT_EQ(logRows[7].substr(0, 22), "   8     0         N/A");
}

// The same name as the test suffix, so a failure message and the test name agree.
void PrintTo(const IsotropicCase& row, std::ostream* os) { *os << rowName("field", row.B, "T_tc", row.tc); }

INSTANTIATE_TEST_SUITE_P(
    Nitrogen15, IsotropicLimit,
    ::testing::Values(IsotropicCase{14.1f, 5e-9f, 0.44352866, 0.12501048, 0.88178105, "  600."},
                      IsotropicCase{18.8f, 12e-9f, 1.2914125, 0.050166214, 0.91918398, "  800."},
                      IsotropicCase{9.4f, 2e-9f, 0.32589307, 0.24853534, 0.52343346, "  400."}),
    [](const ::testing::TestParamInfo<IsotropicCase>& i) { return rowName("field", i.param.B, "T_tc", i.param.tc); });

TEST_F(NmrDir, ResultsBlockOfOneField) {
    // One valid dipole and one that is not, isotropic tumbling of 5 ns,
    // 15N at 14.1 T, public working mode; the layout as gfortran writes it.
    isotropicCase(ctx(), 5e-9f);
    Dipoledata& d = ctx().dipoledata;
    d.NDIP = 2;
    d.DIP[0] = {0.6f, 0.8f, 0.0f};
    d.DIP[1] = {kMissing, kMissing, kMissing};
    d.IRES[0] = 5;
    d.IRES[1] = 6;
    d.chain[0] = d.chain[1] = "A  ";
    d.resname[0] = "ALA";
    d.resname[1] = "PRO";
    validateDipoles(ctx());
    nitrogen15(ctx().nmrrelax, 14.1f);
    nmrela(ctx());
    EXPECT_EQ(file("job.res"),
        "\n"
        "\n"
        "                               NMR DATA AND CONSTANTS\n"
        "\n"
        "                         Magnetic field:  14.10 Teslas\n"
        "              Gyromagnetic ratio of 1H :  2.675E+04 rad.s^-1.G^-1\n"
        "              Gyromagnetic ratio of  X : -2.710E+03 rad.s^-1.G^-1\n"
        "     Angular resonance frequency of 1H :  3.772E+09 rad.s^-1\n"
        "             Resonance frequency of 1H :  600. MHz\n"
        "     Angular resonance frequency of  X :  3.821E+08 rad.s^-1\n"
        "             Internuclear H-X distance :  1.020E-08 cm\n"
        "         Chemical shielding anisotropy : -1.600E-04\n"
        "\n"
        "\n"
        "\n"
        " Residue-specific T1,T2,RNOE, etc, have been calculated\n"
        " for   1 residues (out of   2),Mean <T1/T2>= 3.548E+00\n"
        "\n"
        "\n"
        " NO.    IND-CHAIN  AMIN   T1/T2    NABLA       T1       T2     RNOE      TMEAN       TINI\n"
        "   1     5     A   ALA   3.5479   0.0000   0.4435   0.1250   0.8818  5.000E-09  5.000E-09\n"
        "   2     6     A   PRO\n"
        "\n"
        "\n"
        "                     TABLE OF SPECTRAL DENSITIES\n"
        "                       0         WX      WH-WX         WH      WH+WX     0.87WH\n"
        "               0.000E+00  3.821E+08  3.390E+09  3.772E+09  4.154E+09  3.281E+09\n"
        " NO.    IND-CHAIN  AMIN          J(0)      J(WX)   J(WH-WX)      J(WH)   J(WH+WX)  J(0.87WH)\n"
        "   1     5     A   ALA      5.000E-09  1.075E-09  1.735E-11  1.402E-11  1.156E-11  1.851E-11\n"
        "   2     6     A   PRO\n");
}

TEST_F(NmrDir, FieldOf14Point1TeslaIsPrintedAs600Megahertz) {
    // 3.772e9 rad/s divided by 2 pi is about 600.3 MHz, printed with no decimals as "600.".
    isotropicCase(ctx(), 5e-9f);
    fiveDipoles(ctx());
    validateDipoles(ctx());
    nitrogen15(ctx().nmrrelax, 14.1f);
    nmrela(ctx());
    EXPECT_NEAR(ctx().nmrrelax.omegaH, 3.772e9, 0.0005e9);
    const std::string res = file("job.res");
    EXPECT_NE(res.find("Angular resonance frequency of 1H :  3.772E+09 rad.s^-1\n"), std::string::npos);
    EXPECT_NE(res.find("        Resonance frequency of 1H :  600. MHz\n"), std::string::npos);
}

TEST_F(NmrDir, NoValidDipoleGivesNoMeanAndNoNumberThatIsNotOne) {
    // Dipole 1 is missing and dipole 2 has length 2, so validation leaves no valid row. Set 9
    // marks user dipoles.
    isotropicCase(ctx(), 5e-9f);
    Dipoledata& d = ctx().dipoledata;
    d.NDIP = 2;
    d.DIP[0] = {kMissing, kMissing, kMissing};
    d.DIP[1] = {0.0f, 0.0f, 2.0f};
    d.IFLAG = 9;
    validateDipoles(ctx());
    ctx().settings.modepub = 1;   // the artificial dipoles are listed
    nitrogen15(ctx().nmrrelax, 14.1f);
    nmrela(ctx());
    const std::string res = file("job.res");
    // With no valid dipole the mean is not formed; meanT1T2 stays exactly 0 and no NaN from 0/0
    // reaches either file.
    EXPECT_NE(res.find(" for   0 residues (out of   2), no mean <T1/T2>"), std::string::npos);
    EXPECT_FALSE(hasNonNumber(res));
    EXPECT_FALSE(hasNonNumber(file("log.txt")));
    EXPECT_EQ(ctx().nmrrelax.meanT1T2, 0.0f);
}

// User dipoles that are not unit vectors, under a slightly anisotropic
// tensor: their amplitudes do not sum to anything near 1 and the times
// formed from them need not be numbers.  The log says that each is not
// valid where a valid dipole has its numbers; no value anywhere is one that
// is not finite.
struct ShortDipolesCase {
    const char* name;
    std::string file;   // the user dipole file
    int ndip;
};

void PrintTo(const ShortDipolesCase& c, std::ostream* os) { *os << c.name; }

class InvalidUserDipoles : public NmrDir, public ::testing::WithParamInterface<ShortDipolesCase> {};

TEST_P(InvalidUserDipoles, HaveNoNumbersInTheLog) {
    // rotani runs on unequal principal values so that the amplitudes depend on the direction of
    // each dipole, as in a real run.
    const ShortDipolesCase& c = GetParam();
    // The tensor along the laboratory axes, analysed as a run does.
    const double values[3] = {1.0e7, 1.3e7, 2.0e7};
    setTensor(ctx(), eulerFrame(0.0, 0.0, 0.0), values);
    rotani(ctx());

    writeFile("user.dip", c.file);
    ctx().units.open(kDipoleFile, "user.dip", fortio::Status::Old);
    readUserDipoles(ctx(), kDipoleFile, "user.dip", ctx().dipoledata);
    ctx().units.close(kDipoleFile);
    // NDIP counts only the file's vectors; nmrela covers them plus the three principal axes, hence
    // the loops up to ndip + 3.
    ASSERT_EQ(ctx().dipoledata.NDIP, c.ndip);
    validateDipoles(ctx());
    ctx().settings.modepub = 1;   // every line of the log
    nitrogen15(ctx().nmrrelax, 14.1f);
    nmrela(ctx());

    const std::string log = file("log.txt");
    EXPECT_FALSE(hasNonNumber(log)) << log;
    EXPECT_FALSE(hasNonNumber(file("job.res")));
    const Nmrrelax& nr = ctx().nmrrelax;
    for (int i = 1; i <= c.ndip + 3; ++i) {
        const std::size_t row = static_cast<std::size_t>(i - 1);
        for (float x : {nr.T1[row], nr.T2[row], nr.RNOE[row], nr.T1T2[row], nr.TMEAN[row], nr.TINI[row]})
            EXPECT_TRUE(std::isfinite(x)) << "dipole " << i;
    }
    // Each dipole's block: its number, then the numbers of a valid one or
    // the line of one that is not.
    const std::vector<std::string> ls = textLines(log);
    // Each block in the log starts with this exact header. The line two below it tells whether the
    // dipole was treated as valid.
    for (int i = 1; i <= c.ndip + 3; ++i) {
        char head[64];
        std::snprintf(head, sizeof head, " DIPOLE NUMBER%4d ----------------------------", i);
        const auto at = std::find(ls.begin(), ls.end(), std::string(head));
        ASSERT_NE(at, ls.end()) << head;
        ASSERT_LT(at + 2, ls.end());
        const bool valid = ctx().dipoledata.VALID[static_cast<std::size_t>(i - 1)] == 1;
        EXPECT_EQ(*(at + 2), valid ? " DIPOLE VECTOR (unitary)" : kInvalidDipoleLine) << head;
    }
    // The artificial dipoles along the principal axes are valid.
    EXPECT_EQ(std::count(ls.begin(), ls.end(), std::string(kInvalidDipoleLine)), c.ndip);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InvalidUserDipoles,
    ::testing::Values(
        // The dipole file of a relaxation case that the fuzz target found,
        // with a lone carriage return ending one line.
        ShortDipolesCase{"shortAndLong", "2\n.02\n.0\r2\n.02\n.0\n.0", 2},
        ShortDipolesCase{"tiny", "  1\n1e-12 0 0\n", 1},
        ShortDipolesCase{"zero", "  1\n0 0 0\n", 1},
        ShortDipolesCase{"magicLength", "  1\n0.7598357 0 0\n", 1},
        ShortDipolesCase{"largest", "  2\n999 999 999\n-999 0 999\n", 2},
        ShortDipolesCase{"missingMark", "  1\n1e30 0 0\n", 1}),
    [](const ::testing::TestParamInfo<ShortDipolesCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------- dipole sets

struct SelectionCase {
    // Relative to kFixtures.
    const char* file;   // under the fixtures
    int IFLAG;
    int NDIP;
    // 1-based dipole numbers expected to be not valid; every other row must be valid.
    std::set<int> notValid;
};

// The name is picked from the first character of the path: "pdb/..." gives ub10 and "nmr/..."
// gives ubq20, each with the set number appended.
void PrintTo(const SelectionCase& row, std::ostream* os) {
    *os << (row.file[0] == 'p' ? "ub10" : "ubq20") << "_iflag" << row.IFLAG;
}

class Selection : public NmrDir, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(Selection, DipolesOfEachSet) {
    const SelectionCase& c = GetParam();
    // dipolesOf also writes job.bon, whose line count is checked at the end.
    dipolesOf(kFixtures + "/" + c.file, c.IFLAG);
    ASSERT_EQ(ctx().dipoledata.NDIP, c.NDIP);
    for (int i = 1; i <= c.NDIP; ++i)
        EXPECT_EQ(ctx().dipoledata.VALID[static_cast<std::size_t>(i - 1)], c.notValid.count(i) ? 0 : 1)
            << "dipole " << i;
    // Two tables, each a header and a line per residue.
    EXPECT_EQ(textLines(file("job.bon")).size(), static_cast<std::size_t>(2 * (c.NDIP + 1)));
}

// ub10 (the first model of an NMR ensemble of ubiquitin, hydrogens given):
// residue 1 carries H1-H3, not H; glycine 10 has HA2 and HA3 and no CB.
// ubq20 (residues 1-20 of crystalline ubiquitin, no hydrogens): proline 19.
INSTANTIATE_TEST_SUITE_P(
    Sets, Selection,
    ::testing::Values(SelectionCase{"pdb/2k39_truncated.pdb", 1, 10, {1}},
                      SelectionCase{"pdb/2k39_truncated.pdb", 2, 10, {1}},
                      SelectionCase{"pdb/2k39_truncated.pdb", 3, 10, {10}},
                      SelectionCase{"pdb/2k39_truncated.pdb", 4, 10, {10}},
                      SelectionCase{"nmr/ubq20.pdb", 1, 20, {1, 19}},
                      SelectionCase{"nmr/ubq20.pdb", 2, 20, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                             11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                      SelectionCase{"nmr/ubq20.pdb", 3, 20, {10}},
                      SelectionCase{"nmr/ubq20.pdb", 4, 20, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                             11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}),
    [](const ::testing::TestParamInfo<SelectionCase>& p) {
        // Same naming rule as PrintTo above, e.g. "ub10_iflag3".
        return std::string(p.param.file[0] == 'p' ? "ub10" : "ubq20") + "_iflag" + std::to_string(p.param.IFLAG);
    });

double angleDeg(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    // Both arguments are taken as unit vectors. The cosine is clamped to [-1, 1], because a float
    // dot product can land just above 1 and acos would then return NaN.
    const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) * 180.0 / kPi;
}

TEST_F(NmrDir, ImplicitHydrogensLieCloseToTheGivenOnes) {
    // Sets 1 and 3 are compared with sets 2 and 4 on the same file. Rows where either set is not
    // valid are skipped, so 9 of the 10 residues remain.
    const std::string pdb = kFixtures + "/pdb/2k39_truncated.pdb";
    // The model geometry is not ideal: single angles reach 20 degrees, a
    // wrong construction (a sign, an atom) gives 60 or more.
    for (const auto& [implicitSet, explicitSet] : {std::pair{1, 2}, std::pair{3, 4}}) {
        dipolesOf(pdb, implicitSet);
        // A copy is taken, because the next dipolesOf overwrites ctx().dipoledata.
        const Dipoledata implicit = ctx().dipoledata;
        dipolesOf(pdb, explicitSet);
        const Dipoledata& given = ctx().dipoledata;
        int compared = 0;
        double sum = 0.0;
        for (std::size_t r = 0; r < 10; ++r) {
            if (implicit.VALID[r] != 1 || given.VALID[r] != 1) continue;
            const double a = angleDeg(implicit.DIP[r], given.DIP[r]);
            EXPECT_LT(a, 25.0) << "set " << implicitSet << " row " << r + 1;
            sum += a;
            ++compared;
        }
        EXPECT_EQ(compared, 9);
        EXPECT_LT(sum / compared, 12.0) << "set " << implicitSet;
    }
}

TEST_F(NmrDir, DipolesComeFromTheFirstModelOfAnEnsemble) {
    const std::vector<std::string> all = textLines(readFile(kFixtures + "/pdb/2k39_truncated.pdb"));
    std::string first, third;
    // The counter rises at each MODEL line. Lines before the first MODEL record are dropped; each
    // collected model keeps its own MODEL line and everything up to the next one.
    int model = 0;
    for (const std::string& l : all) {
        if (l.compare(0, 5, "MODEL") == 0) ++model;
        if (model == 1) first += l + "\n";
        if (model == 3) third += l + "\n";
    }
    writeFile("first.pdb", first);
    writeFile("third.pdb", third);
    dipolesOf(kFixtures + "/pdb/2k39_truncated.pdb", 2);
    const Dipoledata ensemble = ctx().dipoledata;
    dipolesOf("first.pdb", 2);
    const Dipoledata one = ctx().dipoledata;
    dipolesOf("third.pdb", 2);
    const Dipoledata& last = ctx().dipoledata;
    double farthest = 0.0;
    // Row 0 is skipped, because residue 1 is not valid in set 2. The whole ensemble must give
    // exactly the first model's vectors.
    for (std::size_t r = 1; r < 10; ++r) {
        EXPECT_EQ(ensemble.DIP[r], one.DIP[r]) << "row " << r + 1;
        farthest = std::fmax(farthest, angleDeg(ensemble.DIP[r], last.DIP[r]));
    }
    EXPECT_GT(farthest, 1.0);   // the models differ: the test can tell them apart
}

// An ATOM record with the given fields in their PDB columns.
std::string atomRecord(const char* name, const char* residue, char chain, int number, double x, double y,
                       double z, char alt = ' ') {
    // Fixed PDB columns: the atom name takes four characters, the alternate location one, and x, y
    // and z %8.3f each. Serial, occupancy and B factor are constant.
    char buf[96];
    std::snprintf(buf, sizeof buf, "ATOM  %5d %4s%c%3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00", 1, name, alt,
                  residue, chain, number, x, y, z);
    return std::string(buf) + "\n";
}

// Backbone and C-beta of residues first..last of a chain laid along x.
std::string chainRecords(char chain, int first, int last, double x0) {
    // Residues are 3.8 apart along x; each has N, CA, C and CB and no hydrogen. Chain B starts at
    // x0 = 500, far from chain A.
    std::string out;
    for (int n = first; n <= last; ++n) {
        const double x = x0 + 3.8 * (n - first);
        out += atomRecord(" N  ", "ALA", chain, n, x, 0.0, 0.0);
        out += atomRecord(" CA ", "ALA", chain, n, x + 1.2, 0.9, 0.0);
        out += atomRecord(" C  ", "ALA", chain, n, x + 2.5, 0.3, 0.0);
        out += atomRecord(" CB ", "ALA", chain, n, x + 1.2, 1.5, 1.2);
    }
    return out;
}

TEST_F(NmrDir, SecondChainFollowsTheFirst) {
    // 100 + 3 residues give 103 rows; chain B starts at row 101 (index 100) with its own residue
    // number 1.
    writeFile("ab.pdb", chainRecords('A', 1, 100, 0.0) + chainRecords('B', 1, 3, 500.0));
    dipolesOf("ab.pdb", 1);
    const Dipoledata& d = ctx().dipoledata;
    ASSERT_EQ(d.NDIP, 103);
    EXPECT_EQ(d.IRES[100], 1);
    EXPECT_EQ(d.chain[100][0], 'B');
    // The first residue of each chain has no peptide bond before it.
    EXPECT_EQ(validRows().size(), 101u);
    EXPECT_EQ(d.VALID[0], 0);
    EXPECT_EQ(d.VALID[100], 0);
}

TEST_F(NmrDir, ResiduesNumberedZeroOrBelowNeverShareRows) {
    // Expression tags numbered from -2 and -1 in both chains.
    writeFile("tag.pdb", chainRecords('A', -2, 3, 0.0) + chainRecords('B', -1, 2, 500.0));
    dipolesOf("tag.pdb", 1);
    const Dipoledata& d = ctx().dipoledata;
    ASSERT_EQ(d.NDIP, 7);
    const int ires[7] = {1, 2, 3, -1, 0, 1, 2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d.IRES[static_cast<std::size_t>(i)], ires[i]) << "row " << i + 1;
    EXPECT_EQ(d.chain[3][0], 'B');
    // Rows 1 and 4 are the first rows kept in chains A and B, so they are not valid.
    EXPECT_EQ(validRows(), (std::set<int>{2, 3, 5, 6, 7}));
    EXPECT_NE(file("log.txt").find("numbered 0 or below, left out:     12"), std::string::npos);
}

TEST_F(NmrDir, ResidueIndexOf2000Stops) {
    // The third residue here takes the table past its limit, so the run stops with status 1 and an
    // explanation on screen.
    writeFile("big.pdb", chainRecords('A', 1998, 2000, 0.0));
    try {
        dipolesOf("big.pdb", 1);
        FAIL() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.status, 1);
    }
    EXPECT_NE(file("screen.txt").find("Maximum number of bonds"), std::string::npos);
}

TEST_F(NmrDir, FullTableKeepsRoomForThePrincipalAxes) {
    // 1999 residues fill the rows up to 1999. The three principal axes follow as rows 2000 to
    // 2002, so index 2001 must still hold a full dipole.
    writeFile("full.pdb", chainRecords('A', 1, 1999, 0.0));
    dipolesOf("full.pdb", 3);
    ASSERT_EQ(ctx().dipoledata.NDIP, 1999);
    isotropicCase(ctx(), 5e-9f);
    validateDipoles(ctx());
    nitrogen15(ctx().nmrrelax, 14.1f);
    nmrela(ctx());
    // The last principal axis, in row 2002, relaxes like every other dipole.
    EXPECT_NEAR(ctx().nmrrelax.T1[2001], 0.44352866, 1e-4 * 0.44352866);
    EXPECT_EQ(validRows().size(), 1999u);
}

TEST_F(NmrDir, FirstAlternateLocationGivesTheDipole) {
    // Alternate A puts H at (3.8, 1, 0), one unit along y from residue 2's N at (3.8, 0, 0);
    // alternate B would point along z. The expected dipole (0, 1, 0) therefore comes from A.
    std::string text = chainRecords('A', 1, 2, 0.0);
    text += atomRecord(" H  ", "ALA", 'A', 2, 3.8, 1.0, 0.0, 'A');
    text += atomRecord(" H  ", "ALA", 'A', 2, 3.8, 0.0, 1.0, 'B');
    writeFile("alt.pdb", text);
    dipolesOf("alt.pdb", 2);
    const std::array<float, 3> up = {0.0f, 1.0f, 0.0f};
    EXPECT_EQ(ctx().dipoledata.DIP[1], up);
}

TEST_F(NmrDir, MalformedResidueNumberIsAnInputFailure) {
    // The residue field reads "1x", which is not an integer, so reading must fail with an error
    // that names the residue number.
    writeFile("bad.pdb", "ATOM      1  N   ALA A  1x       0.000   0.000   0.000\n");
    try {
        dipolesOf("bad.pdb", 1);
        FAIL() << "accepted";
    } catch (const fortio::Error& e) {
        EXPECT_NE(std::string(e.what()).find("residue number"), std::string::npos) << e.what();
    }
}

// ------------------------------------------------------ user dipoles

struct UserCase {
    const char* name;
    const char* text;
    // NDIP of -1 means a Stop is expected and the other fields are unused.
    int NDIP;                // -1: the run stops
    std::vector<int> valid;  // per dipole
};

void PrintTo(const UserCase& row, std::ostream* os) { *os << row.name; }

class UserFile : public NmrDir, public ::testing::WithParamInterface<UserCase> {};

TEST_P(UserFile, CountsVectorsAndValidity) {
    const UserCase& c = GetParam();
    writeFile("user.dip", c.text);
    // The data file gives set 9, then the name of the user file.
    dataFile("9\nuser.dip\n");
    if (c.NDIP < 0) {
        EXPECT_THROW(dipolesnmr(ctx()), Stop);
        EXPECT_NE(file("screen.txt").find("***ERROR IN SUBROUTINE DIPOLESNMR"), std::string::npos);
        return;
    }
    // The principal axes are set to the lab axes, so the appended rows must come out as exact unit
    // vectors.
    ctx().rotatanis.axis(1, 1) = ctx().rotatanis.axis(2, 2) = ctx().rotatanis.axis(3, 3) = 1.0f;
    dipolesnmr(ctx());
    const Dipoledata& d = ctx().dipoledata;
    ASSERT_EQ(d.NDIP, c.NDIP);
    for (int i = 0; i < c.NDIP; ++i) {
        EXPECT_EQ(d.VALID[static_cast<std::size_t>(i)], c.valid[static_cast<std::size_t>(i)]) << i + 1;
        EXPECT_EQ(d.resname[static_cast<std::size_t>(i)], "N/A");
    }
    // The principal axes follow the real dipoles.
    for (int i = 1; i <= 3; ++i) {
        const std::size_t row = static_cast<std::size_t>(c.NDIP + i - 1);
        EXPECT_EQ(d.VALID[row], 1);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(d.DIP[row][static_cast<std::size_t>(k - 1)], i == k ? 1.0f : 0.0f);
    }
}

// lengthLimits: lengths 1, 1.04 and 1.06 give 1, 1 and 0, so the accepted deviation from unit
// length lies between 4% and 6%. The third line also shows that commas separate values.
INSTANTIATE_TEST_SUITE_P(
    Files, UserFile,
    ::testing::Values(UserCase{"lengthLimits", "  3\n1 0 0\n0 1.04 0\n0,0,1.06\n", 3, {1, 1, 0}},
                      UserCase{"none", "  0\n", 0, {}},
                      UserCase{"countInTwoColumns", "2\n0.6 0.8 0\n0 0 -1\n", 2, {1, 1}},
                      UserCase{"countWiderThanItsField", "1500\n", -1, {}},
                      UserCase{"negativeCount", " -1\n", -1, {}}),
    [](const ::testing::TestParamInfo<UserCase>& p) { return std::string(p.param.name); });

TEST_F(NmrDir, UserFileEndingEarlyIsAnInputFailure) {
    // The count promises 3 vectors but the file ends after one, so the read fails as an input
    // error instead of a Stop.
    writeFile("user.dip", "  3\n1 0 0\n");
    dataFile("9\nuser.dip\n");
    EXPECT_THROW(dipolesnmr(ctx()), fortio::Error);
}

TEST_F(NmrDir, DipoleSetOtherThanTheListedOnesStops) {
    dataFile("7\n");
    EXPECT_THROW(dipolesnmr(ctx()), Stop);
    EXPECT_NE(file("screen.txt").find("***ERROR iflag= 7 IS NOT ALLOWED. PROGRAM STOPS"), std::string::npos);
}

// ----------------------------------------------------- nmrcalcul

class Fields : public NmrDir {
protected:
    void prepare() {
        // Five dipoles under 5 ns isotropic tumbling, four of them valid, without rotani.
        isotropicCase(ctx(), 5e-9f);
        fiveDipoles(ctx());
        validateDipoles(ctx());
    }
};

TEST_F(Fields, NoFieldWritesNoTable) {
    prepare();
    // The records are the X gyromagnetic ratio, the H-X distance, the shielding anisotropy, the
    // number of fields and then the fields. A count of 0 ends the case after the end message.
    dataFile("-2.71\n1.02\n-160.\n0\n");
    nmrcalcul(ctx());
    EXPECT_FALSE(exists("job.t12"));
    EXPECT_EQ(file("screen.txt"), " End of NMR relaxation calculations\n");
}

TEST_F(Fields, NineFieldsStopBeforeAnyOutput) {
    prepare();
    // Nine blank field records follow the count, but the count alone must stop the case before any
    // file is written.
    dataFile("-2.71\n1.02\n-160.\n9\n" + std::string(9 * 5, ' '));
    EXPECT_THROW(nmrcalcul(ctx()), Stop);
    EXPECT_FALSE(exists("job.t12"));
    EXPECT_EQ(file("job.res"), "");
    EXPECT_EQ(file("screen.txt"), " ERROR** Number of values of magnetic field exceeds 8\n");
}

TEST_F(Fields, TwoFieldsGiveTwoReportsAndTwoBlocks) {
    prepare();
    // Each field block in job.t12 has 8 lines: title, aer, field and one line per dipole 1 to 5.
    // Dipole 5 is not valid and has empty value fields. Two fields give 16 lines, and B keeps the
    // last field read.
    dataFile("-2.71\n1.02\n-160.\n2\n14.1\n18.8\n");
    nmrcalcul(ctx());
    EXPECT_EQ(ctx().nmrrelax.B, 18.8f);
    const std::vector<std::string> t = textLines(file("job.t12"));
    ASSERT_EQ(t.size(), 16u);
    for (std::size_t b : {0u, 8u}) {
        EXPECT_EQ(t[b], "Case title          ,");
        EXPECT_EQ(t[b + 1], "   2.9,");
        EXPECT_EQ(t[b + 7], "   5,            ,            ,");
    }
    EXPECT_EQ(t[2], "14.10,");
    EXPECT_EQ(t[10], "18.80,");
    // T1/T2 of isotropic tumbling for every valid dipole, and no deviation.
    EXPECT_EQ(t[3].substr(0, 18), "   1,      3.5479,");
    EXPECT_NEAR(std::stod(t[3].substr(18)), 0.0, 1e-4);
    const std::string res = file("job.res");
    const std::size_t first = res.find("Calculation for 14.10 Teslas");
    const std::size_t second = res.find("Calculation for 18.80 Teslas");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // Each "Calculation for" heading must come before the constants block of its own field.
    EXPECT_LT(first, res.find("NMR DATA AND CONSTANTS"));
    EXPECT_LT(second, res.rfind("NMR DATA AND CONSTANTS"));
    EXPECT_LT(res.find("NMR DATA AND CONSTANTS"), second);
}

TEST_F(Fields, ConstantsWithoutFiniteRatesStop) {
    // A zero gamma of X or a zero distance leaves no finite rate, and each must stop the case
    // before job.t12 exists.
    for (const char* data : {"0.\n1.02\n-160.\n1\n14.1\n", "-2.71\n0.\n-160.\n1\n14.1\n"}) {
        prepare();
        dataFile(data);
        EXPECT_THROW(nmrcalcul(ctx()), Stop) << data;
        EXPECT_FALSE(exists("job.t12"));
    }
}

// A field of 0 T or below stops the case with its message before anything
// is written, also when an earlier field of the case is sound.
class FieldRefused : public Fields, public ::testing::WithParamInterface<const char*> {};

TEST_P(FieldRefused, StopsBeforeAnyOutput) {
    prepare();
    // The last row shows that every field is checked before output: a sound 14.1 T first field
    // does not let the case write anything.
    dataFile(std::string("-2.71\n1.02\n-160.\n") + GetParam());
    EXPECT_THROW(nmrcalcul(ctx()), Stop);
    EXPECT_FALSE(exists("job.t12"));
    EXPECT_EQ(file("job.res"), "");
    const std::string message = " ***ERROR: A field strength must be a number above 0\n";
    EXPECT_EQ(file("screen.txt"), message);
    const std::string log = file("log.txt");
    // The message must also close the log. The min keeps substr in range if the log is shorter
    // than the message.
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), message.size())), message);
}

INSTANTIATE_TEST_SUITE_P(Nmr, FieldRefused,
                         ::testing::Values("1\n0.\n", "1\n-0.\n", "1\n-14.1\n", "2\n14.1\n0.\n"));

TEST_F(Fields, CaseWithoutDipolesReadsItsRecordsOnly) {
    // Set 0 means no dipoles. nmrcalcul must still read exactly its five records, so the next
    // record, "next", is left for the following reader.
    dataFile("0\n-2.71\n1.02\n-160.\n1\n14.1\nnext\n");
    dipolesnmr(ctx());
    EXPECT_EQ(ctx().dipoledata.NDIP, 0);
    nmrcalcul(ctx());
    EXPECT_FALSE(exists("job.t12"));
    std::string next;
    ctx().units.read(kDataFile, "(A4)", {fortio::text(next, 4)});
    EXPECT_EQ(next, "next");
    EXPECT_NE(file("log.txt").find("No residue-specific T1 and T2. End of calculations"), std::string::npos);
}

TEST_F(Fields, TableNeverReplacesTheUserDipoleFile) {
    prepare();
    // The user dipole file has the same name as the table this case would write, so the case must
    // stop and leave the file's bytes unchanged.
    writeFile("job.t12", "  1\n1 0 0\n");
    ctx().dipoledata.userfile = "job.t12";
    dataFile("-2.71\n1.02\n-160.\n1\n14.1\n");
    EXPECT_THROW(nmrcalcul(ctx()), Stop);
    EXPECT_EQ(readFile("job.t12"), "  1\n1 0 0\n");
}

// ------------------------------------------------------- whole run

TEST(NmrProgram, RunOfTheNmrModeWritesItsTables) {
    // The run takes its input from zorfarel.dat, ub.pdb and user.dip in the folder and writes one
    // table set per case, named after the input file.
    const TempDir folder("zorfatom_nmr_run");
    const std::string& dir = folder.path();
    writeFile(dir + "/ub.pdb", readFile(kFixtures + "/pdb/2k39_truncated.pdb"));
    writeFile(dir + "/zorfarel.dat", readFile(kFixtures + "/nmr/zorfarel.dat"));
    writeFile(dir + "/user.dip", "  2\n0 0.6 0.8\n1 1 1\n");
    const ProgramRun run = runProgram(ZORFATOM_EXE, {"--mode", "nmr"}, dir);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // First case: N-H dipoles of the structure at two fields.
    const std::vector<std::string> t = textLines(readFile(dir + "/ub.t12"));
    // 13 lines per field: title, aer, field and 10 residues.
    EXPECT_EQ(t.size(), 2u * 13u);
    const std::string res = readFile(dir + "/ub.res");
    EXPECT_NE(res.find("        Resonance frequency of 1H :  600. MHz"), std::string::npos);
    EXPECT_NE(res.find(" for   9 residues (out of  10),Mean <T1/T2>="), std::string::npos);
    EXPECT_FALSE(hasNonNumber(res));
    // Second case: user dipoles at one field.
    const std::vector<std::string> u = textLines(readFile(dir + "/user.t12"));
    // One field block: 3 header lines and 2 dipoles. (0, 0.6, 0.8) is a unit vector and has
    // values; (1, 1, 1) has length sqrt(3) and is written without values.
    ASSERT_EQ(u.size(), 5u);
    EXPECT_EQ(u[3].substr(0, 5), "   1,");
    EXPECT_EQ(u[4], "   2,            ,            ,");
}

}  // namespace
}  // namespace zorfatom

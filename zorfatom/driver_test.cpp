// The case driver end to end in the bead-model mode: results files, the
// summary lines and the files for VEMTAK of a fixture run, failed
// calculations, the CGS conversion of a Stokes sphere, the size check, and
// the exit status of the program.

#include "driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dispatcher.h"
#include "driver_run_for_tests.h"
#include "fixtures_for_tests.h"
#include "unformatted_for_tests.h"
#include "row_names_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/program_run.h"
#include "lib/test_support/work_dir.h"
#include "writers.h"

namespace zorfatom {
namespace {

// ------------------------------------------------------------- helpers

void copyFixture(const std::string& name) {
    writeFile(name, readFile(kFixtures + "/beads/" + name));
}

// The next printed number at or after `from`: an optional sign, digits
// with a decimal point (at least one digit), an optional exponent "E+nn".
bool nextNumber(const std::string& s, std::size_t from, std::size_t& pos, std::size_t& len) {
    auto digit = [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    for (std::size_t p = from; p < s.size(); ++p) {
        std::size_t i = p;
        if (s[i] == '-' || s[i] == '+') ++i;
        const std::size_t d0 = i;
        while (digit(i)) ++i;
        const std::size_t intDigits = i - d0;
        if (i >= s.size() || s[i] != '.') continue;
        ++i;
        const std::size_t f0 = i;
        while (digit(i)) ++i;
        if (intDigits == 0 && i == f0) continue;
        if (p > 0 && digit(p - 1)) continue;   // inside a longer token
        if (i + 1 < s.size() && s[i] == 'E' && (s[i + 1] == '-' || s[i + 1] == '+') && digit(i + 2)) {
            i += 2;
            while (digit(i)) ++i;
        }
        pos = p;
        len = i - p;
        return true;
    }
    return false;
}

// Compares a printed file with its expected version line by line: the
// text between the numbers must be equal, and each number must have the
// width of the expected one and agree with it to one unit of its last
// printed digit (the expected numbers come from a double-precision
// evaluation, the program computes in single precision).
void expectSameLayout(const std::string& expectedText, const std::string& actualText,
                      const std::string& what) {
    const std::vector<std::string> e = textLines(expectedText), a = textLines(actualText);
    ASSERT_EQ(a.size(), e.size()) << what << ": line count\n" << actualText;
    for (std::size_t k = 0; k < e.size(); ++k) {
        const std::string& el = e[k];
        const std::string& al = a[k];
        ASSERT_EQ(al.size(), el.size()) << what << " line " << k + 1 << "\nexpected: " << el
                                        << "\nactual:   " << al;
        std::size_t pos = 0, p = 0, n = 0;
        while (nextNumber(el, pos, p, n)) {
            EXPECT_EQ(al.substr(pos, p - pos), el.substr(pos, p - pos))
                << what << " line " << k + 1 << "\nexpected: " << el << "\nactual:   " << al;
            const std::string et = el.substr(p, n), at = al.substr(p, n);
            const std::size_t dot = et.find('.');
            const std::size_t epos = et.find('E');
            const int decimals =
                static_cast<int>((epos == std::string::npos ? et.size() : epos) - dot - 1);
            const int exponent = epos == std::string::npos ? 0 : std::stoi(et.substr(epos + 1));
            const double ulp = std::pow(10.0, exponent - decimals);
            const double ev = std::stod(et), av = std::strtod(at.c_str(), nullptr);
            EXPECT_LE(std::fabs(av - ev), 1.01 * ulp)
                << what << " line " << k + 1 << ": " << at << " against " << et;
            pos = p + n;
        }
        EXPECT_EQ(al.substr(pos), el.substr(pos))
            << what << " line " << k + 1 << "\nexpected: " << el << "\nactual:   " << al;
    }
}

// Runs the driver in the bead-model mode; returns the stop status.
int runBeadMode(Context& ctx) { return runDriver(ctx, 11); }

std::string caseText(const std::string& title, const std::string& job, const std::string& beads,
                     const std::string& M, const std::string& idif) {
    return title + "\n" + job + "\n" + beads + "\n293.\n0.01\n" + M + "\n0.73\n1.0\n0\n0\n0\n" +
           idif + "\n";
}

// ------------------------------------------------------ the fixture run

TEST(BeadModeRun, WritesResultsSummaryAndVemtakFiles) {
    WorkDir dir;
    for (const char* f : {"zorfa.dat", "five.bea", "twin.bea"}) copyFixture(f);
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runBeadMode(*ctx), 0) << readFile("screen.txt");

    const std::string exp = kFixtures + "/beads/expected/";
    for (const char* f : {"fivea.res", "fiveb.res", "twin.res"})
        expectSameLayout(readFile(exp + f), readFile(f), f);

    // One summary line per calculated case, 10 + 12 * 10 characters.
    const std::string summary = readFile("summary.txt");
    for (const std::string& l : textLines(summary)) EXPECT_EQ(l.size(), 130u) << l;
    expectSameLayout(readFile(exp + "summary.txt"), summary, "summary.txt");

    // The file for VEMTAK: 24 records, 304 bytes; the same with and without
    // the 6x6 matrix; none for the failed case.
    const std::string vmtA = readFile("fivea.vmt"), vmtB = readFile("fiveb.vmt");
    EXPECT_EQ(vmtA.size(), 304u);
    EXPECT_EQ(vmtA, vmtB);
    EXPECT_FALSE(pathExists("twin.vmt"));
    const std::vector<std::string> rec = records(vmtA);
    ASSERT_EQ(rec.size(), 24u);
    EXPECT_EQ(rec[0], std::string("Five beads") + std::string(10, ' '));
    const std::vector<std::string> want = textLines(readFile(exp + "five.vmt.values"));
    ASSERT_EQ(want.size(), 23u);
    double drrScale = 0.0;
    for (int k = 6; k < 15; ++k) drrScale = std::max(drrScale, std::fabs(std::stod(want[k])));
    for (int k = 0; k < 23; ++k) {
        const double w = std::stod(want[k]);
        const double scale = (k >= 6 && k < 15) ? drrScale : std::fabs(w);
        EXPECT_NEAR(floatOf(rec[k + 1]), w, 1e-4 * scale + 1e-30) << "VEMTAK record " << k + 2;
    }

    // A job name of 30 characters keeps both extensions.
    const std::string longJob = "abcdefghijklmnopqrstuvwxyz0123";
    EXPECT_TRUE(pathExists(longJob + ".res"));
    EXPECT_TRUE(pathExists(longJob + ".vmt"));
    EXPECT_EQ(readFile(longJob + ".vmt").size(), 304u);

    // The failed case is reported on the screen; nothing undefined is
    // written anywhere.
    const std::string screen = readFile("screen.txt");
    EXPECT_NE(screen.find("***ERROR: Beads     2 and     1 are at the same position"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(" *** No results are written for this case"), std::string::npos);
    for (const std::string& f : dir.names()) {
        const std::string t = readFile(f);
        EXPECT_EQ(t.find("NaN"), std::string::npos) << f;
        EXPECT_EQ(t.find("Inf"), std::string::npos) << f;
        EXPECT_EQ(t.find("nan"), std::string::npos) << f;
        EXPECT_EQ(t.find("inf"), std::string::npos) << f;
    }
}

TEST(BeadModeRun, SixBySixMatrixIsRescaledToTheCaseResults) {
    WorkDir dir;
    copyFixture("five.bea");
    writeFile("zorfa.dat", caseText("Five beads", "six", "five.bea", "15000.", "1") + "*\n");
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runBeadMode(*ctx), 0) << readFile("screen.txt");
    const auto& t = ctx->tens.v;
    EXPECT_NEAR(t[0] + t[4] + t[8], 3.0 * ctx->store.Dt, 1e-5 * ctx->store.Dt);
    EXPECT_NEAR(t[9] + t[13] + t[17], 3.0 * ctx->store.Dr, 1e-5 * ctx->store.Dr);
    // The centre of diffusion is in cm.
    EXPECT_NEAR(ctx->travis.v[2], 1.5012563009e-08, 1e-12);
}

TEST(BeadModeRun, RewritesTheSummaryEvenWhenNoCaseHasResults) {
    WorkDir dir;
    copyFixture("twin.bea");
    writeFile("zorfa.dat", caseText("Twin", "twin", "twin.bea", "15000.", "0") + "*\n");
    writeFile("summary.txt", "a line of an earlier run\n");
    auto ctx = std::make_unique<Context>();
    EXPECT_EQ(runBeadMode(*ctx), 0);
    EXPECT_EQ(readFile("summary.txt"), "");
}

TEST(BeadModeRun, EndsAtOnceOnAClosingTitle) {
    WorkDir dir;
    writeFile("zorfa.dat", "* nothing to do\n");
    writeFile("summary.txt", "kept\n");
    auto ctx = std::make_unique<Context>();
    EXPECT_EQ(runBeadMode(*ctx), 0);
    EXPECT_EQ(readFile("summary.txt"), "kept\n");
}

// ---------------------------------------------------- failed calculations

TEST(BeadModeRun, FailedFactorisationWritesNoNumbersAndGoesOn) {
    // The Oseen tensor of two overlapping beads is not positive definite:
    // the Cholesky factorisation stops at the leading minor of order 4.
    WorkDir dir;
    writeFile("close.bea", "1.0E-8\n     2\n0 0 0 1\n0.5 0 0 1\n");
    writeFile("apart.bea", "1.0E-8\n     2\n0 0 0 1\n3 0 0 1\n");
    // The overlapping pair after three beads: the factorisation stops at
    // the minor of order 13, shown whole on the screen.
    writeFile("late.bea", "1.0E-8\n     5\n0 0 0 1\n5 0 0 1\n0 5 0 1\n0 0 5 1\n0.5 0 5 1\n");
    writeFile("zorfa.dat", caseText("Close", "close", "close.bea", "15000.", "1") +
                               caseText("Late", "late", "late.bea", "15000.", "0") +
                               caseText("Apart", "apart", "apart.bea", "15000.", "1") + "*\n");
    auto ctx = std::make_unique<Context>();
    ctx->settings.modezorfa.IND = 0;
    ASSERT_EQ(runBeadMode(*ctx), 0);

    const std::string screen = readFile("screen.txt");
    EXPECT_NE(screen.find(" ERROR: INFO1=4 INFO2=0 . SEE INSTRUCTIONS FOR INVSTO_D SUBROUTINE"),
              std::string::npos)
        << screen;
    const std::string res = readFile("close.res");
    EXPECT_NE(res.find(" *** The hydrodynamic calculation failed: the interaction supermatrix "
                       "could not be inverted (INFO1=4, INFO2=0)"),
              std::string::npos)
        << res;
    EXPECT_EQ(res.find("Translational diffusion"), std::string::npos);
    EXPECT_FALSE(pathExists("close.vmt"));
    EXPECT_NE(screen.find("\n ERROR: INFO1=13 INFO2=0 . SEE INSTRUCTIONS FOR INVSTO_D SUBROUTINE\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(readFile("late.res").find("could not be inverted (INFO1=13, INFO2=0)"), std::string::npos);
    // The next case is calculated: two beads of radius 1 at distance 3 with
    // the Oseen tensor couple by 1/4 across and 1/2 along their axis, so
    // Dt = (2 (1 + 1/4)/2 + (1 + 1/2)/2)/3 in reduced units.
    EXPECT_TRUE(pathExists("apart.vmt"));
    EXPECT_EQ(textLines(readFile("summary.txt")).size(), 1u);
    const double reduced = (2.0 * (1.0 + 0.25) / 2.0 + (1.0 + 0.5) / 2.0) / 3.0;
    const double kT = 1.380066E-16 * 293.0;
    const double dt = kT / (6.0 * 3.1415927 * 0.01 * 1.0E-8) * reduced;
    EXPECT_NEAR(ctx->store.Dt, dt, 1e-5 * dt);
}

// A case whose printed results are not numbers fails as a failed
// calculation does: a note in its results file, log and screen lines, no
// summary line and no file for VEMTAK; the next case goes on.  Here P(h)
// up to a largest scattering vector of 3E38 1/cm.
TEST(BeadModeRun, ResultsThatAreNotNumbersFailTheCase) {
    WorkDir dir;
    copyFixture("five.bea");
    writeFile("zorfa.dat",
              "Far\nfar\nfive.bea\n293.\n0.01\n15000.\n0.73\n1.0\n      5\n3.0E38\n      0\n      0\n1\n" +
                  caseText("Five beads", "five", "five.bea", "15000.", "0") + "*\n");
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runBeadMode(*ctx), 0) << readFile("screen.txt");
    EXPECT_EQ(ctx->failed_cases, 1);
    const std::string note =
        " *** The case failed: its scattering form factor P(h) is not a finite number\n";
    EXPECT_NE(readFile("far.res").find(
                  note + " *** The results above are not valid; the case counts as one without results\n"),
              std::string::npos)
        << readFile("far.res");
    EXPECT_NE(readFile("screen.txt").find(note), std::string::npos);
    EXPECT_FALSE(pathExists("far.vmt"));
    const std::vector<std::string> summary = textLines(readFile("summary.txt"));
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].substr(0, 10), "Five beads");
    EXPECT_TRUE(pathExists("five.vmt"));
}

// The values checked are those printed: a result that is not computed (-1)
// or not printed (the Euler angles of a symmetric top) does not fail a case.
TEST(ResultCheck, NamesTheFirstResultThatIsNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto fresh = [] {
        auto c = std::make_unique<Context>();
        c->settings.modezorfa.IMODE = 11;
        c->physdata1.T = 293.0f;
        c->physdata1.eta = 0.01f;
        c->physdata2.M = 15000.0f;
        Store& st = c->store;
        st.Dt = 1e-6f;
        st.Dr = 1e7f;
        st.Rg = st.V = st.s = st.eta_intr = 1.0f;
        st.tau.fill(1e-8f);
        c->covolume.cov_cm3 = c->covolume.cov_err_cm3 = kNotComputed;
        c->scatter.dlong_cm = kNotComputed;
        return c;
    };
    const struct {
        const char* hydro;
        const char* other;
        std::function<void(Context&)> change;
    } cases[] = {
        {"", "", [](Context&) {}},
        {"translational diffusion coefficient", "", [&](Context& c) { c.store.Dt = nan; }},
        {"Stokes radius", "", [](Context& c) {   // T 1E30 K, eta 1E-30 poise
             c.physdata1.T = 1e30f;
             c.physdata1.eta = 1e-30f;
         }},
        {"relaxation time (3)", "", [&](Context& c) { c.store.tau[2] = inf; }},
        {"harmonic mean relaxation time", "", [](Context& c) {
             c.store.tau = {1e-8f, -1e-8f, 1e-8f, -1e-8f, 3e38f};
         }},
        {"intrinsic viscosity", "", [&](Context& c) { c.store.eta_intr = nan; }},
        {"", "", [&](Context& c) {   // not printed by the iterative method
             c.settings.modezorfa.IND = 4;
             c.store.eta_intr = nan;
         }},
        {"", "error of the covolume", [&](Context& c) {
             c.covolume.cov_cm3 = 2.423e5f;
             c.covolume.cov_err_cm3 = nan;
         }},
        // The two radii of gyration of a filling model, each by its own name.
        {"", "radius of gyration of the filling model's bead centres",
         [&](Context& c) { c.dimensions.Rg = nan; }},
        {"", "radius of gyration of the filling model's beads as spheres",
         [&](Context& c) { c.dimensions.Rg_self = inf; }},
        {"", "distance distribution p(r)", [&](Context& c) {
             c.scatter.NDIST = 3;
             c.scatter.PR[2] = nan;
         }},
        {"", "", [&](Context& c) {   // beyond the intervals of the case
             c.scatter.NDIST = 3;
             c.scatter.PR[3] = nan;
         }},
        {"", "rotational diffusion anisotropy", [&](Context& c) {
             c.settings.modezorfa.IMODE = 25;
             c.rotatanis.v[0] = nan;
         }},
        {"", "", [&](Context& c) {
             c.settings.modezorfa.IMODE = 25;
             c.rotatanis.v[15] = nan;   // Euler angle, printed in the internal mode only
         }},
    };
    for (const auto& c : cases) {
        auto ctx = fresh();
        c.change(*ctx);
        EXPECT_EQ(nonFiniteHydrodynamicResult(*ctx), c.hydro) << c.hydro << c.other;
        EXPECT_EQ(nonFiniteOtherResult(*ctx), c.other) << c.hydro << c.other;
    }
}

TEST(BeadModeRun, ZeroMolecularWeightLeavesTheViscosityUncalculated) {
    WorkDir dir;
    copyFixture("five.bea");
    writeFile("zorfa.dat", caseText("No mass", "nomass", "five.bea", "0.", "0") + "*\n");
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runBeadMode(*ctx), 0);
    const std::string res = readFile("nomass.res");
    EXPECT_NE(res.find("                   Intrinsic viscosity:  Not calc., M=0"),
              std::string::npos)
        << res;
    EXPECT_EQ(ctx->store.eta_intr, -1.0f);
    const std::string summary = readFile("summary.txt");
    EXPECT_EQ(summary.find("Inf"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("NaN"), std::string::npos) << summary;
    EXPECT_EQ(textLines(summary).at(0).substr(90, 10), " -1.00E+00");
}

// A model without usable results: the case gets a failure note and no
// numbers in any file, not even the log of the internal working mode, and
// the next case is calculated.
struct UnusableModel {
    const char* name;
    const char* beads;    // the bead file
    const char* reason;   // the failure note of the results file
};
void PrintTo(const UnusableModel& m, std::ostream* os) { *os << m.name; }

class UnusableModelCase : public ::testing::TestWithParam<UnusableModel> {};

TEST_P(UnusableModelCase, GivesAFailureNoteAndNoNumbers) {
    const UnusableModel& m = GetParam();
    WorkDir dir;
    writeFile("bad.bea", m.beads);
    writeFile("good.bea", "1.0E-8\n     2\n0 0 0 1\n3 0 0 1\n");
    writeFile("zorfa.dat", caseText("Bad", "bad", "bad.bea", "15000.", "1") +
                               caseText("Good", "good", "good.bea", "15000.", "1") + "*\n");
    auto ctx = std::make_unique<Context>();
    ctx->settings.modepub = 1;   // named log
    ASSERT_EQ(runBeadMode(*ctx), 0) << readFile("screen.txt");

    const std::string res = readFile("bad.res");
    EXPECT_NE(res.find(std::string(" *** The hydrodynamic calculation failed: ") + m.reason),
              std::string::npos)
        << res;
    EXPECT_EQ(res.find("Translational diffusion"), std::string::npos) << res;
    EXPECT_FALSE(pathExists("bad.vmt"));
    for (const char* f : {"bad.res", "bad.log", "screen.txt", "summary.txt"}) {
        const std::string t = readFile(f);
        for (const char* bad : {"NaN", "Inf", "nan", "inf"})
            EXPECT_EQ(t.find(bad), std::string::npos) << f << ":\n" << t;
    }
    EXPECT_TRUE(pathExists("good.vmt"));
    EXPECT_EQ(textLines(readFile("summary.txt")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    BeadFiles, UnusableModelCase,
    ::testing::Values(
        // The length unit converts every result: zero or negative has no
        // physical meaning.
        UnusableModel{"ZeroLengthUnit", "0.\n     2\n0 0 0 1\n3 0 0 1\n",
                      "the unit of length of the model is not positive"},
        UnusableModel{"NegativeLengthUnit", "-1.0E-8\n     2\n0 0 0 1\n3 0 0 1\n",
                      "the unit of length of the model is not positive"},
        // Radii whose cubes underflow: the reduced times overflow.
        UnusableModel{"VanishingRadii", "1.0E-8\n     2\n0 0 0 1E-30\n3 0 0 1E-30\n",
                      "the calculation gave no finite result"},
        // A single bead at the origin has no rotational friction about it
        // unless the volume correction gives it its own.
        UnusableModel{"OneBeadAtTheOrigin", "1.0E-8\n     1\n0 0 0 10\n",
                      "the 6x6 friction matrix is singular (the beads give no rotational "
                      "friction; --volume-rotation adds that of each bead)"},
        // Beads so far apart that the rotational friction overflows.
        UnusableModel{"FarApartBeads", "1.0E-8\n     2\n0 0 0 1\n3E18 0 0 1\n",
                      "the calculation gave no finite result"}),
    [](const ::testing::TestParamInfo<UnusableModel>& p) { return std::string(p.param.name); });

// Data-file values that no physical solution or scattering curve has are
// refused as they are read: the run stops with a message and no transport
// coefficient is written.
struct ImpossibleRecord {
    const char* name;
    const char* T;
    const char* eta;
    const char* scattering;   // records 13 and 13a
    const char* message;
};
void PrintTo(const ImpossibleRecord& m, std::ostream* os) { *os << m.name; }

class ImpossibleRecordCase : public ::testing::TestWithParam<ImpossibleRecord> {};

TEST_P(ImpossibleRecordCase, StopsTheRunWithAMessage) {
    const ImpossibleRecord& m = GetParam();
    WorkDir dir;
    copyFixture("five.bea");
    writeFile("zorfa.dat", std::string("Five\nfive\nfive.bea\n") + m.T + "\n" + m.eta +
                               "\n15000.\n0.73\n1.0\n" + m.scattering + "\n      0\n      0\n0\n*\n");
    auto ctx = std::make_unique<Context>();
    EXPECT_EQ(runBeadMode(*ctx), 1);
    const std::string screen = readFile("screen.txt");
    EXPECT_NE(screen.find(m.message), std::string::npos) << screen;
    EXPECT_FALSE(pathExists("five.vmt"));
    EXPECT_EQ(readFile("summary.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    DataFile, ImpossibleRecordCase,
    ::testing::Values(
        ImpossibleRecord{"NegativeTemperature", "-5.", "0.01", "      0",
                         " ***ERROR: The temperature T= -5.000E+00 K is not positive"},
        ImpossibleRecord{"ZeroTemperature", "0.", "-1.", "      0",
                         " ***ERROR: The temperature T=  0.000E+00 K is not positive"},
        // "-1" without a point reads as -0.0001, not as the default marker.
        ImpossibleRecord{"MarkerWithoutPoint", "-1", "0.01", "      0",
                         " ***ERROR: The temperature T= -1.000E-04 K is not positive"},
        ImpossibleRecord{"NegativeViscosity", "293.", "-0.5", "      0",
                         " ***ERROR: The solvent viscosity eta= -5.000E-01 poise is not positive"},
        ImpossibleRecord{"ZeroViscosity", "-1.", "0.", "      0",
                         " ***ERROR: The solvent viscosity eta=  0.000E+00 poise is not positive"},
        ImpossibleRecord{"NegativeLargestScatteringVector", "293.", "0.01", "      5\n-1.",
                         " ***ERROR: The largest scattering vector HMAX= -1.000E+00 cm-1 is not positive"},
        ImpossibleRecord{"ZeroLargestScatteringVector", "293.", "0.01", "      5\n0.",
                         " ***ERROR: The largest scattering vector HMAX=  0.000E+00 cm-1 is not positive"}),
    [](const ::testing::TestParamInfo<ImpossibleRecord>& p) { return std::string(p.param.name); });

// ------------------------------------------------------- CGS and sizes

// Four beads of radii 3 to 6 A, and the same beads turned by 0.6 rad about
// (1, 2, 2)/3 and moved by (225, -225, 225) A: every printed property is the
// same, and the centre of diffusion moves and turns with the beads
// (written with the 6x6 matrix, which turns with them).
class MovedModel : public ::testing::TestWithParam<int> {};

TEST_P(MovedModel, PrintsTheSameProperties) {
    WorkDir dir;
    const double beads[4][4] = {{0, 0, 0, 3}, {9, 0, 0, 4}, {2, 10, 0, 5}, {3, 4, 11, 6}};
    const double ang = 0.6, u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, shift[3] = {225, -225, 225};
    const double cs = std::cos(ang), sn = std::sin(ang);
    const double R[3][3] = {
        {cs + (1 - cs) * u[0] * u[0], (1 - cs) * u[0] * u[1] - sn * u[2], (1 - cs) * u[0] * u[2] + sn * u[1]},
        {(1 - cs) * u[1] * u[0] + sn * u[2], cs + (1 - cs) * u[1] * u[1], (1 - cs) * u[1] * u[2] - sn * u[0]},
        {(1 - cs) * u[2] * u[0] - sn * u[1], (1 - cs) * u[2] * u[1] + sn * u[0], cs + (1 - cs) * u[2] * u[2]}};
    auto place = [&](const double* v, double* w) {
        for (int k = 0; k < 3; ++k) w[k] = R[k][0] * v[0] + R[k][1] * v[1] + R[k][2] * v[2] + shift[k];
    };
    std::string near = "1.0E-8\n     4\n", far = near;
    for (const auto& b : beads) {
        double w[3];
        place(b, w);
        char line[128];
        std::snprintf(line, sizeof line, "%.1f %.1f %.1f %.1f\n", b[0], b[1], b[2], b[3]);
        near += line;
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.1f\n", w[0], w[1], w[2], b[3]);
        far += line;
    }
    writeFile("near.bea", near);
    writeFile("far.bea", far);
    writeFile("zorfa.dat", caseText("Near", "near", "near.bea", "15000.", "1") +
                               caseText("Far", "far", "far.bea", "15000.", "1") + "*\n");
    auto ctx = std::make_unique<Context>();
    ctx->settings.modezorfa.IND = GetParam();
    ASSERT_EQ(runBeadMode(*ctx), 0) << readFile("screen.txt");

    const std::vector<std::string> a = textLines(readFile("near.res")), b = textLines(readFile("far.res"));
    ASSERT_EQ(a.size(), b.size());
    std::vector<double> centreNear, centreFar;
    // The 6x6 matrix turns with the model; the lines before it are compared.
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].find("Generalized (6x6) diffusion matrix") != std::string::npos) break;
        if (a[k].find("This file:") != std::string::npos || a[k].find("Case:") != std::string::npos ||
            a[k].find("Structural file:") != std::string::npos)
            continue;
        if (a[k].find("Center of diffusion") != std::string::npos) {
            centreNear.push_back(std::stod(a[k].substr(a[k].find(':') + 1)));
            centreFar.push_back(std::stod(b[k].substr(b[k].find(':') + 1)));
            continue;
        }
        EXPECT_EQ(b[k], a[k]) << "line " << k + 1;
    }
    ASSERT_EQ(centreNear.size(), 3u);
    double moved[3];
    const double c[3] = {centreNear[0] / 1.0E-8, centreNear[1] / 1.0E-8, centreNear[2] / 1.0E-8};
    place(c, moved);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centreFar[k] / 1.0E-8, moved[k], 1e-3 * std::fabs(moved[k]) + 0.01);
    const std::vector<std::string> summary = textLines(readFile("summary.txt"));
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1].substr(10), summary[0].substr(10));
}

INSTANTIATE_TEST_SUITE_P(Treatments, MovedModel, ::testing::Values(1, 0, 9, 4),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "IND" + std::to_string(i.param);
                         });

TEST(BeadModeRun, StokesSphereHasTheStokesEinsteinCoefficients) {
    // One sphere of 20 A at 293 K in 0.01 P: Dt = kT/(6 pi eta a) and, with
    // the sphere's own rotational friction, Dr = kT/(8 pi eta a^3).
    WorkDir dir;
    writeFile("sphere.bea", "1.0E-8\n     1\n0.0 0.0 0.0 20.0\n");
    writeFile("zorfa.dat", caseText("Sphere", "sphere", "sphere.bea", "15000.", "0") + "*\n");
    auto ctx = std::make_unique<Context>();
    ctx->settings.ivolcorr.IVOLR = 1;
    ASSERT_EQ(runBeadMode(*ctx), 0) << readFile("screen.txt");
    const double k = 1.380066E-16, T = 293.0, eta = 0.01, a = 20.0E-8, pi = 3.1415927;
    const double dt = k * T / (6.0 * pi * eta * a);
    const double dr = k * T / (8.0 * pi * eta * a * a * a);
    EXPECT_NEAR(ctx->store.Dt, dt, 2e-7 * dt);
    EXPECT_NEAR(ctx->store.Dr, dr, 2e-6 * dr);
    // The closed-form cubic resolves the eigenvalues of an isotropic tensor
    // in single precision to about the cube root of the rounding error: the
    // five times agree with 1/(6 Dr) to 1 %.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(ctx->store.tau[i], 1.0 / (6.0 * dr), 1e-2 / (6.0 * dr));
    EXPECT_NEAR(dt, 1.0726e-6, 1e-10);   // printed as 1.073E-06
    EXPECT_NE(readFile("sphere.res").find("   Translational diffusion coefficient:  1.073E-06 cm2/s"),
              std::string::npos);
}

TEST(Dispatcher, SizeCheckStopsAModelOf2001Beads) {
    WorkDir dir;
    auto ctx = std::make_unique<Context>();
    ctx->units.open(kScreen, "screen.txt", fortio::Status::Replace);
    Coords& c = ctx->coords;
    c.N = 2001;
    for (int i = 1; i <= c.N; ++i) {
        c.x(i) = static_cast<float>(i);
        c.r[i - 1] = 0.3f;
    }
    try {
        zorfa(*ctx, 0, 0, 0, 1, 0, kCoordsLength, c.N, c.X(), c.r.data(),
              ctx->supermatrix.capacity(), ctx->supermatrix.data());
        ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.status, 1);
    }
    ctx->units.close(kScreen);
    EXPECT_EQ(readFile("screen.txt"),
              " N= 2001 requires a dimension of  18021006 for the supermatrix\n"
              " The maximum dimension is  18003000\n"
              " You must reduce the number of elements in the model\n"
              " See the User Guide for this program\n");
}

// An interaction type outside those of the program stops the run with one
// message line.
struct MissingTreatment {
    int IND;
    const char* screen;
};

void PrintTo(const MissingTreatment& row, std::ostream* os) { *os << rowName("IND", row.IND); }

class MissingTreatmentCase : public ::testing::TestWithParam<MissingTreatment> {};

TEST_P(MissingTreatmentCase, StopsWithOneMessageLine) {
    const MissingTreatment& m = GetParam();
    WorkDir dir;
    auto ctx = std::make_unique<Context>();
    ctx->units.open(kScreen, "screen.txt", fortio::Status::Replace);
    Coords& c = ctx->coords;
    c.N = 2;
    c.x(2) = 3.0f;
    c.r[0] = c.r[1] = 1.0f;
    ctx->data = Data{293.0f, 0.01f, 1.0E-8f, 15000.0f, 0.27f};
    try {
        zorfa(*ctx, 0, 0, 0, m.IND, 0, kCoordsLength, c.N, c.X(), c.r.data(),
              ctx->supermatrix.capacity(), ctx->supermatrix.data());
        ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.status, 1);
    }
    ctx->units.close(kScreen);
    EXPECT_EQ(readFile("screen.txt"), m.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Treatments, MissingTreatmentCase,
    ::testing::Values(
        MissingTreatment{7, "  ERROR IND= 7 NOT EQUAL 0, 1, 2, 3, 4 or 9\n"}),
    [](const ::testing::TestParamInfo<MissingTreatment>& i) { return rowName("IND", i.param.IND); });

TEST(Dispatcher, BeadFileCountOutsideTheArraysStops) {
    for (const char* count : {" 20001", "     0"}) {
        WorkDir dir;
        writeFile("big.bea", std::string("1.0E-8\n") + count + "\n0 0 0 1\n");
        auto ctx = std::make_unique<Context>();
        ctx->units.open(kScreen, "screen.txt", fortio::Status::Replace);
        ctx->genfiles.strfile = "big.bea";
        try {
            structure_zorfa(*ctx);
            ADD_FAILURE() << "no stop for " << count;
        } catch (const Stop& s) {
            EXPECT_EQ(s.status, 1);
        }
        ctx->units.close(kScreen);
        EXPECT_NE(readFile("screen.txt").find("***ERROR: Number of beads N="), std::string::npos);
    }
}

TEST(Driver, BannerNamesAreCentredAsPrinted) {
    EXPECT_EQ(bannerName(11, 1), std::string(20, ' ') + "ZORFA Version 1.0" + std::string(23, ' '));
    EXPECT_EQ(bannerName(21, 1),
              std::string(17, ' ') + "ZORFATOM Version 1.0" + std::string(25, ' '));
    EXPECT_EQ(bannerName(25, 3),
              std::string(14, ' ') + "Fast-ZORFAREL Version 1.0" + std::string(23, ' '));
}

// ------------------------------------------ the atomic-structure mode

// Runs the driver in the atomic-structure mode; returns the stop status, 2
// for an input failure.
int runAtomMode(Context& ctx) { return runDriver(ctx, 21); }

void copyPdb(const std::string& name) { writeFile(name, readFile(kFixtures + "/pdb/" + name)); }

// A case of "zorfatom.dat": radii "-1" (automatic) or "n\nmin\nmax".
std::string atomCase(const std::string& title, const std::string& job, const std::string& pdb,
                     const std::string& aer, const std::string& radii, const std::string& M,
                     const std::string& vbar) {
    return title + "\n" + job + "\n" + pdb + "\n" + aer + "\n" + radii + "\n-1.\n-1.\n" + M + "\n" +
           vbar + "\n1.0\n      0\n      0\n      0\n0\n";
}

TEST(AtomModeRun, OneSphereExtrapolatesToStokesEinsteinAndEinstein) {
    WorkDir dir;
    writeFile("one.pdb",
              "ATOM      1  CA  GLY A   1      12.000  -3.000   7.500  1.00  0.00           C\nEND\n");
    writeFile("zorfatom.dat", atomCase("Sphere", "sphere", "one.pdb", "10.0", "-1", "1000.", "0.7") + "*\n");
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runAtomMode(*ctx), 0) << readFile("screen.txt");
    // A sphere of radius a = 10 A at 293 K in 0.01 P (k = 1.380649E-16 erg/K,
    // N_A = 6.02214E23): Dt = kT/(6 pi eta a), Dr = kT/(8 pi eta a^3),
    // [eta] = 2.5 N_A V / M, Rg = sqrt(3/5) a.
    const double pi = 3.14159265358979, k = 1.380649E-16, T = 293.0, eta = 0.01, a = 1.0E-7;
    const double dt = k * T / (6.0 * pi * eta * a);
    const double dr = k * T / (8.0 * pi * eta * a * a * a);
    const double visc = 2.5 * 6.02214E23 * (4.0 / 3.0 * pi * a * a * a) / 1000.0;
    EXPECT_NEAR(ctx->store.Dt, dt, 0.02 * dt);
    EXPECT_NEAR(ctx->store.eta_intr, visc, 0.05 * visc);
    EXPECT_NEAR(ctx->store.Dr, dr, 0.05 * dr);
    EXPECT_NEAR(ctx->store.Rg, std::sqrt(0.6) * a, 0.02 * std::sqrt(0.6) * a);
    // The filling's volume: each minibead stands for the 4 sqrt(2) sigma^3
    // of its lattice cell.
    const double V = 4.0 / 3.0 * pi * a * a * a;
    EXPECT_NEAR(ctx->store.V, V, 0.005 * V);
    EXPECT_EQ(ctx->extrap.NSIGMA, 7);
}

// A UTF-8 byte-order mark at the start of the data file or of the
// structural file is no text of their first line: the title and the first
// atom are read as without it, whatever ends the lines.  A file holding the
// mark only reads as an empty one.  Without a mark, the first three bytes
// are text like any other: the title is read whole.
struct MarkedInput {
    const char* name;
    bool dataFile;         // the mark on the data file, else on the PDB file
    const char* form;      // "none", "lf", "crlf" or "only"
};
void PrintTo(const MarkedInput& c, std::ostream* os) { *os << c.name; }

class ByteOrderMarkOfInputs : public ::testing::TestWithParam<MarkedInput> {};

std::string marked(const std::string& text, const std::string& form) {
    const std::string bom = "\xEF\xBB\xBF";
    if (form == "none") return text;
    if (form == "only") return bom;
    if (form == "lf") return bom + text;
    std::string crlf = bom;
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return crlf;
}

// Status, screen and results file of the one-sphere case, its data file or
// structural file given as `data` and `pdb`.
struct SphereRun {
    int status;
    std::string screen, results;
    float Dt;
};
SphereRun runSphere(const std::string& data, const std::string& pdb) {
    WorkDir dir;
    writeFile("one.pdb", pdb);
    writeFile("zorfatom.dat", data);
    auto ctx = std::make_unique<Context>();
    SphereRun r;
    r.status = runAtomMode(*ctx);
    r.screen = readFile("screen.txt");
    r.results = readFile("sphere.res");
    r.Dt = ctx->store.Dt;
    return r;
}

TEST_P(ByteOrderMarkOfInputs, IsNoText) {
    const MarkedInput& c = GetParam();
    const std::string pdb =
        "ATOM      1  CA  GLY A   1      12.000  -3.000   7.500  1.00  0.00           C\nEND\n";
    // Two coarse shell models: the numbers are not the point here.
    const std::string data =
        atomCase("Sphere", "sphere", "one.pdb", "10.0", "2\n3.0\n4.0", "1000.", "0.7") + "*\n";
    const SphereRun got = runSphere(c.dataFile ? marked(data, c.form) : data,
                                    c.dataFile ? pdb : marked(pdb, c.form));
    if (std::string(c.form) == "none") {
        ASSERT_EQ(got.status, 0) << got.screen;
        EXPECT_NE(got.results.find(" Case:  Sphere "), std::string::npos) << got.results;
        return;
    }
    if (std::string(c.form) == "only") {
        const SphereRun empty = runSphere(c.dataFile ? "" : data, c.dataFile ? pdb : "");
        EXPECT_EQ(got.status, empty.status);
        EXPECT_EQ(got.screen, empty.screen);
        return;
    }
    const SphereRun plain = runSphere(data, pdb);
    ASSERT_EQ(plain.status, 0) << plain.screen;
    EXPECT_EQ(got.status, 0) << got.screen;
    EXPECT_EQ(got.Dt, plain.Dt);
    EXPECT_EQ(got.results.find("\xEF\xBB\xBF"), std::string::npos);
    EXPECT_NE(got.results.find("Sphere"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    AtomModeRun, ByteOrderMarkOfInputs,
    ::testing::Values(MarkedInput{"data_none", true, "none"}, MarkedInput{"data_lf", true, "lf"},
                      MarkedInput{"data_crlf", true, "crlf"}, MarkedInput{"data_only", true, "only"},
                      MarkedInput{"pdb_lf", false, "lf"}, MarkedInput{"pdb_crlf", false, "crlf"},
                      MarkedInput{"pdb_only", false, "only"}),
    [](const ::testing::TestParamInfo<MarkedInput>& info) { return std::string(info.param.name); });

TEST(AtomModeRun, LysozymeAgreesWithMeasuredDiffusionAndSedimentation) {
    // Hen egg-white lysozyme, 20 C in water: D20,w 1.06 to 1.12 x 10^-6
    // cm2/s and s20,w 1.87 to 1.91 S; the model must fall within 5 % of them.
    WorkDir dir;
    copyPdb("1hel.pdb");
    writeFile("zorfatom.dat", atomCase("Lysozyme", "hel", "1hel.pdb", "3.0", "-1", "-1.", "-1.") + "*\n");
    auto ctx = std::make_unique<Context>();
    ASSERT_EQ(runAtomMode(*ctx), 0) << readFile("screen.txt");
    EXPECT_FLOAT_EQ(ctx->physdata2.M, 14297.3f);
    EXPECT_GE(ctx->store.Dt, 0.95 * 1.06E-6);
    EXPECT_LE(ctx->store.Dt, 1.05 * 1.12E-6);
    EXPECT_GE(ctx->store.s, 0.95 * 1.87);
    EXPECT_LE(ctx->store.s, 1.05 * 1.91);
    const std::string res = readFile("hel.res");
    for (const char* note : {"      Molecular weight was calculated from the sequence in PDB file",
                             "      Partial specific volume was calculated from the sequence in PDB file",
                             "             Radius of atomic elements:  3.0 Angs"})
        EXPECT_NE(res.find(note), std::string::npos) << note;
    // Public working mode: the pictures of the primary model only, one
    // record per atom sphere and one VRML node of nine lines per sphere.
    EXPECT_EQ(textLines(readFile("hel-pri.bea")).size(), static_cast<std::size_t>(ctx->primary.NPRIM));
    EXPECT_EQ(textLines(readFile("hel-pri.vrml")).size(), 1u + 9u * ctx->primary.NPRIM);
    EXPECT_FALSE(pathExists("hel-fil.bea"));
}

TEST(AtomModeRun, SeveralCasesWriteTheirFilesAndExtrapolateThroughTheirPoints) {
    WorkDir dir;
    copyPdb("bpti_2ptc.pdb");
    copyPdb("1ejg.pdb");
    writeFile("zorfatom.dat",
              atomCase("Crambin", "crn", "1ejg.pdb", "3.0", "3\n1.8\n2.6", "-1.", "0.72") +
                  atomCase("BPTI C-alpha", "bpti", "bpti_2ptc.pdb", "-3.0", "2\n2.0\n2.8", "-1.", "-1.") +
                  "*\n");
    auto ctx = std::make_unique<Context>();
    ctx->settings.modepub = 1;   // internal working mode: named logs and reports
    ASSERT_EQ(runAtomMode(*ctx), 0) << readFile("screen.txt");
    for (const char* f : {"crn.res", "crn.vmt", "crn.log", "crn.ext", "bpti.res", "bpti.vmt",
                          "bpti.log", "bpti.ext", "pdblog001.txt", "shellcoords.txt", "crn-pri.bea",
                          "crn-pri.vrml", "crn-fil.bea", "crn-fil.vrml", "bpti-pri.bea",
                          "bpti-pri.vrml", "bpti-fil.bea", "bpti-fil.vrml"})
        EXPECT_TRUE(pathExists(f)) << f;
    EXPECT_NE(readFile("crn.ext").find(" FITTING PROPERTY # 1 TRASLATIONAL DIFFUSION COEFFI\n DEGREE 1"),
              std::string::npos);
    EXPECT_EQ(readFile("shellcoords.txt").substr(0, 23), " 2   !Number of shells\n");
    EXPECT_EQ(textLines(readFile("summary.txt")).size(), 2u);
    // BPTI has no sequence records: 110 Da per C-alpha sphere, v-bar 0.72.
    EXPECT_FLOAT_EQ(ctx->physdata2.M, 110.0f * 58);
    EXPECT_NE(readFile("bpti.res").find("     M=110*(number of C-alpha spheres), vbar=0.7"),
              std::string::npos);
    // Two radii: every case value is the intercept of the line through the
    // two points, and each takes its own property (s is property 11,
    // [eta] property 10).
    Extrap& e = ctx->extrap;
    ASSERT_EQ(e.NSIGMA, 2);
    ASSERT_EQ(e.NPROP, 11);
    auto intercept = [&](int p) {
        const double s1 = e.SIGMA[0], s2 = e.SIGMA[1], y1 = e.prop(p, 1), y2 = e.prop(p, 2);
        return (s1 * y2 - s2 * y1) / (s1 - s2);
    };
    const float stored[11] = {ctx->store.Dt,     ctx->store.Dr,     ctx->store.Rg,
                              ctx->store.V,      ctx->store.tau[0], ctx->store.tau[1],
                              ctx->store.tau[2], ctx->store.tau[3], ctx->store.tau[4],
                              ctx->store.eta_intr, ctx->store.s};
    for (int p = 1; p <= 11; ++p)
        EXPECT_NEAR(stored[p - 1], intercept(p), 1e-4 * std::fabs(intercept(p))) << "property " << p;
    EXPECT_FLOAT_EQ(e.SIGMA[0], 2.8f);
    EXPECT_FLOAT_EQ(e.SIGMA[1], 2.0f);
}

TEST(AtomModeRun, SurfaceOfTheSmallestShellGivesTheRotationalFactor) {
    // Double sum with a derived rotational factor: the last shell's surface
    // measure sets it before the shell loop, whose double sums apply it; the
    // settings' factor is back after the case.
    WorkDir dir;
    copyPdb("bpti_2ptc.pdb");
    writeFile("zorfatom.dat", atomCase("B", "b", "bpti_2ptc.pdb", "3.0", "2\n1.5\n2.0", "-1.", "-1.") + "*\n");
    auto ctx = std::make_unique<Context>();
    ctx->settings.modepub = 1;
    ctx->settings.modezorfa.IND = 3;
    ctx->settings.dobsumfacs.FACTORR = -1.0f;
    EXPECT_EQ(runAtomMode(*ctx), 0);
    EXPECT_EQ(ctx->settings.dobsumfacs.FACTORR, -1.0f);
    const std::string screen = readFile("screen.txt");
    EXPECT_NE(screen.find(" Data for shell with smallest sigma:   1.50"), std::string::npos) << screen;
    const std::string head = "     Factor Q for correction of DSA rotational results: ";
    const std::size_t at = screen.find(head);
    ASSERT_NE(at, std::string::npos) << screen;
    const float q = std::stof(screen.substr(at + head.size(), 6));
    EXPECT_GT(q, 0.782f);   // 0.06363 (Neff-Nfill ratio) + 0.782
    char line[80];
    std::snprintf(line, sizeof line, "     FACTORT,FACTORR,FACTORV:    1.000%8.3f   1.000", q);
    EXPECT_NE(readFile("b.log").find(line), std::string::npos);
}

// Extrapolations that cannot give the body's values: the case gets a
// failure note and no numbers, and the next case is calculated.
struct BadExtrapolation {
    const char* name;
    int degree;
    int IND;
    const char* radii;
    const char* reason;
};
void PrintTo(const BadExtrapolation& b, std::ostream* os) { *os << b.name; }

class BadExtrapolationCase : public ::testing::TestWithParam<BadExtrapolation> {};

TEST_P(BadExtrapolationCase, GivesAFailureNoteAndGoesOn) {
    const BadExtrapolation& b = GetParam();
    WorkDir dir;
    copyPdb("bpti_2ptc.pdb");
    writeFile("zorfatom.dat", atomCase("Bad", "bad", "bpti_2ptc.pdb", "3.0", b.radii, "-1.", "-1.") +
                                  atomCase("Good", "good", "bpti_2ptc.pdb", "3.0", "4\n1.5\n3.0", "-1.", "-1.") +
                                  "*\n");
    auto ctx = std::make_unique<Context>();
    ctx->settings.modeorder = b.degree;
    ctx->settings.modezorfa.IND = b.IND;
    ASSERT_EQ(runAtomMode(*ctx), 0) << readFile("screen.txt");
    EXPECT_EQ(ctx->failed_cases, b.IND == 9 ? 2 : 1);
    const std::string res = readFile("bad.res");
    EXPECT_NE(res.find(std::string(" *** The hydrodynamic calculation failed: ") + b.reason),
              std::string::npos)
        << res;
    EXPECT_EQ(res.find("Translational diffusion"), std::string::npos) << res;
    EXPECT_FALSE(pathExists("bad.vmt"));
    // With interaction the case with enough radii has its results.
    EXPECT_EQ(pathExists("good.vmt"), b.IND != 9);
}

INSTANTIATE_TEST_SUITE_P(
    Atoms, BadExtrapolationCase,
    ::testing::Values(
        // A polynomial of degree d needs d + 1 radii: with fewer the normal
        // equations are singular and rounding decides the values.
        BadExtrapolation{"DegreeAsHighAsTheRadii", 2, 1, "2\n2.0\n2.8",
                         "the extrapolation degree 2 needs at least 3 minibead radii, the case has 2"},
        // Without interaction the friction of a shell grows without bound as
        // its minibeads shrink: Dt tends to 0 and its fit crosses it.
        BadExtrapolation{"NoInteraction", 1, 9, "2\n2.0\n2.8",
                         "the extrapolation to zero minibead radius gives a translational diffusion "
                         "coefficient of 0 or below"}),
    [](const ::testing::TestParamInfo<BadExtrapolation>& p) { return std::string(p.param.name); });

struct BadAtomCase {
    const char* name;
    std::string data;
    int status;
    const char* message;
};

void PrintTo(const BadAtomCase& row, std::ostream* os) { *os << row.name; }
class BadAtomInput : public ::testing::TestWithParam<BadAtomCase> {};

TEST_P(BadAtomInput, StopsWithAClearMessage) {
    const BadAtomCase& c = GetParam();
    WorkDir dir;
    copyPdb("bpti_2ptc.pdb");
    writeFile("bad.pdb", "ATOM      1  N   ALA A   1       1.000   2.x00   3.000  1.00  0.00           N\n");
    writeFile("zorfatom.dat", c.data);
    auto ctx = std::make_unique<Context>();
    EXPECT_EQ(runAtomMode(*ctx), c.status);
    const std::string screen = readFile("screen.txt");
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Atoms, BadAtomInput,
    ::testing::Values(
        BadAtomCase{"RadiusLargerThanTheModel",
                    atomCase("B", "b", "bpti_2ptc.pdb", "3.0", "2\n40.\n60.", "-1.", "-1."), 1,
                    "No minibead fits inside the model for sigma =  60.000"},
        BadAtomCase{"MoreRadiiThanTheArraysHold",
                    atomCase("B", "b", "bpti_2ptc.pdb", "3.0", "51\n1.\n2.", "-1.", "-1."), 1,
                    "At most 50 values of SIGMA; NSIGMA=    51"},
        BadAtomCase{"OneRadius", atomCase("B", "b", "bpti_2ptc.pdb", "3.0", "1\n1.\n2.", "-1.", "-1."), 1,
                    "Estimated extrapolation not implemented"},
        BadAtomCase{"ZeroRadii", atomCase("B", "b", "bpti_2ptc.pdb", "3.0", "0", "-1.", "-1."), 1,
                    "Unvalid NSIGMA= 0"},
        BadAtomCase{"EqualRadii", atomCase("B", "b", "bpti_2ptc.pdb", "3.0", "3\n2.\n2.", "-1.", "-1."), 1,
                    "SIGMAMIN and SIGMAMAX must be positive and different"},
        BadAtomCase{"CoordinateNotANumber", atomCase("B", "b", "bad.pdb", "3.0", "-1", "-1.", "-1."), 2,
                    "line 1: the y (columns 39-46) coordinate '2.x00' is not a number"},
        BadAtomCase{"MissingPdbFile", atomCase("B", "b", "none.pdb", "3.0", "-1", "-1.", "-1."), 2,
                    "none.pdb"}),
    [](const ::testing::TestParamInfo<BadAtomCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------- the program

#ifdef ZORFATOM_EXE
// The program run in DIR without arguments: its exit status, what it wrote
// on standard output and standard error.
ProgramRun zorfatomIn(const std::string& dir) { return runProgram(ZORFATOM_EXE, {}, dir); }

TEST(Program, ExitStatusOfErrorStopsAndInputFailures) {
    WorkDir dir;
    // No data file: an input failure, status 2.
    EXPECT_EQ(zorfatomIn(dir.path()).status, 2);
    // A PDB file without atoms leaves no primary model: an error stop.
    writeFile("zorfatom.dat", "Protein\nprot\nprot.pdb\n3.0\n");
    writeFile("prot.pdb", "HEADER    NOTHING\nEND\n");
    const ProgramRun r = zorfatomIn(dir.path());
    EXPECT_EQ(r.status, 1);
    const std::string out = r.out + r.err;
    EXPECT_NE(out.find("is taken for the primary model"), std::string::npos) << out;
    // A data file that ends at once with its closing title: normal end.
    writeFile("zorfatom.dat", "*\n");
    EXPECT_EQ(zorfatomIn(dir.path()).status, 0);
}

TEST(Program, OutputLostWhenClosingIsReportedNotACrash) {
    // The results file's head is handed to the file once the case has read
    // its inputs; on a full device that fails, and the run stops there with
    // the message, once, and status 2.
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WorkDir dir;
    writeFile("zorfatom.dat", "Protein\nprot\nprot.pdb\n-3.0\n2\n2.0\n2.8\n-1.\n-1.\n-1.\n-1.\n1.0\n"
                              "      0\n      0\n      0\n0\n*\n");
    writeFile("prot.pdb", readFile(std::string(ZORFATOM_FIXTURES) + "/pdb/bpti_2ptc.pdb"));
    ASSERT_EQ(::symlink("/dev/full", "prot.res"), 0);
    const ProgramRun r = zorfatomIn(dir.path());
    EXPECT_EQ(r.status, 2);
    const std::string message = "zorfatom: cannot write to unit 9 (file 'prot.res'): No space left on device\n";
    EXPECT_EQ(r.err, message);
    // The hydrodynamic calculation is not begun: the run stopped before it.
    EXPECT_NE(r.out.find("Physical constants; definitive values:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Number of minibeads:"), std::string::npos) << r.out;
}
#endif

}  // namespace
}  // namespace zorfatom

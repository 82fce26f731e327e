#include "vortan/amplitudes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libtresk/channels.h"
#include "libtresk/stop.h"
#include "test_support/printed.h"
#include "vortan/hydration_shell.h"

namespace {

constexpr int kModel = 31;
constexpr int kLog = 32;
constexpr double kPi = 3.14159265358979323846;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const std::string& name) {
    return readFile(std::string(VORTAN_FIXTURES) + "/" + name);
}

// An ATOM record: atom name (4 columns), residue name, residue number,
// coordinates and chain identifier.
std::string atom(const char* name, const char* res, int num, double x, double y, double z,
                 char chain = 'A') {
    char buf[100];
    std::snprintf(buf, sizeof buf, "ATOM  %5d %-4.4s %-3.3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00\n",
                  1, name, res, chain, num, x, y, z);
    return buf;
}

// Tables, work storage and results of one model (heap: several MB).
struct Run {
    HARMTABLES T;
    DIRVECS DIRVEC;
    AMPWORK W;
    ALMARRAY AT, EX, SH;
    double SGRID[ALM_NS];
    double ENVRAD[NDIRMAX];
    int LM = 0, NS = 0;
    double RMAX = 0, RGEL = 0, RMSR = 0, MASS = 0, VEXCL = 0;
    int NATOM = 0, HFLAG = 0, RESCNT[3] = {};
    std::string out, log;
    bool stopped = false;
};

std::unique_ptr<Run> newRun(int LM, int IORD, double smax, int NS) {
    auto r = std::make_unique<Run>();
    r->LM = LM;
    r->NS = NS;
    FACTAB(r->T.FACTS);
    ANGTABS(LM, IORD, r->T);
    makeDirections(r->T.GRID, r->DIRVEC);
    const double step = NS > 1 ? smax / (NS - 1) : 0.0;
    for (int j = 0; j < NS; ++j) r->SGRID[j] = j * step;
    return r;
}

// ATFALMX on the model TEXT; a stop is recorded, not passed on.
void runModel(Run& r, const std::string& text, int noamp = 0) {
    const std::string model = tempPath("amplitudes_test.pdb");
    const std::string log = tempPath("amplitudes_test.log");
    std::ofstream(model, std::ios::binary) << text;
    fortio::Units& units = CHANNELS();
    units.open(kModel, model, fortio::Status::Old);
    units.open(kLog, log, fortio::Status::Replace);
    r.out = printed([&] {
        try {
            ATFALMX(kModel, kLog, r.ENVRAD, r.RMAX, r.LM, r.SGRID, r.NS, r.AT, r.EX, r.NATOM,
                    r.HFLAG, r.RGEL, r.RMSR, noamp, r.MASS, r.VEXCL, r.RESCNT, r.T, r.DIRVEC, r.W);
        } catch (const Stop& s) {
            r.stopped = true;
        }
    });
    units.close(kModel);
    units.close(kLog);
    r.log = readFile(log);
    std::remove(model.c_str());
    std::remove(log.c_str());
}

// The classified atoms of a model (coordinates about the geometric centre),
// read through the same reader.
struct Atoms {
    std::vector<double> x, y, z;
    std::vector<int> group, dummy;
};

Atoms readAtoms(const std::string& text) {
    const std::string model = tempPath("amplitudes_atoms.pdb");
    const std::string log = tempPath("amplitudes_atoms.log");
    std::ofstream(model, std::ios::binary) << text;
    fortio::Units& units = CHANNELS();
    units.open(kModel, model, fortio::Status::Old);
    units.open(kLog, log, fortio::Status::Replace);
    Atoms a;
    printed([&] {
        static ATOMMODEL M;
        ATRESET(M);
        CENTER(kModel, kLog, M.NATOM, M.XC, M.YC, M.ZC, M.EXTMAX, M.NAFLAG, M.RECORDS);
        ATREAD(kModel, kLog, false, M, [&](const ATOMBLOCK& B) {
            for (int k = 0; k < B.N; ++k) {
                a.x.push_back(B.X[k]);
                a.y.push_back(B.Y[k]);
                a.z.push_back(B.Z[k]);
                a.group.push_back(B.GROUP[k]);
                a.dummy.push_back(B.DUMMY[k]);
            }
        });
    });
    units.close(kLog);
    std::remove(model.c_str());
    std::remove(log.c_str());
    return a;
}

// The Debye double sum sum_i sum_k w_i w_k sin(s r_ik)/(s r_ik) at every s
// point, with the weights W(atom, j).
template <class Weight>
std::vector<double> debye(const Atoms& a, const Run& r, Weight w) {
    const std::size_t n = a.x.size();
    std::vector<double> I(r.NS, 0.0);
    std::vector<double> wi(r.NS), wk(r.NS);
    for (std::size_t i = 0; i < n; ++i) {
        for (int j = 0; j < r.NS; ++j) wi[j] = w(i, j);
        for (int j = 0; j < r.NS; ++j) I[j] += wi[j] * wi[j];
        for (std::size_t k = 0; k < i; ++k) {
            const double dx = a.x[i] - a.x[k], dy = a.y[i] - a.y[k], dz = a.z[i] - a.z[k];
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            for (int j = 0; j < r.NS; ++j) {
                const double x = r.SGRID[j] * d;
                const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
                I[j] += 2.0 * wi[j] * w(k, j) * sinc;
            }
        }
    }
    return I;
}

// A helix of C, N and O atoms 80 Å long followed by a chain of 12 C-alpha
// atoms (dummy residues) that continues along the axis.
std::string elongatedModel() {
    std::string t;
    const char* names[] = {" C  ", " N  ", " O  "};
    int res = 1;
    for (int k = 0; k < 240; ++k) {
        const double a = 0.6 * k;
        t += atom(names[k % 3], "UNK", res, 4.0 * std::cos(a), 4.0 * std::sin(a), -40.0 + k / 3.0);
        if (k % 3 == 2) ++res;
    }
    for (int k = 0; k < 12; ++k) t += atom(" CA ", "GLY", res++, 1.0, 0.5 * (k % 2), 41.0 + 3.8 * k);
    return t;
}

struct DebyeCase {
    const char* name;    // what the row holds
    const char* model;   // "1hel.pdb" or "elongated"
    int LM;
    double smax;
    int NS;
    bool volumes;        // excluded volume instead of the atoms in vacuo
};

void PrintTo(const DebyeCase& c, std::ostream* os) { *os << c.name; }

class Debye : public ::testing::TestWithParam<DebyeCase> {};

// The multipole intensity converges to the Debye double sum over the atom
// pairs once the order reaches s_max r_max + 5.
TEST_P(Debye, IntensityMatchesPairSum) {
    const DebyeCase c = GetParam();
    const std::string text =
        std::string(c.model) == "elongated" ? elongatedModel() : fixture(c.model);
    auto r = newRun(c.LM, 17, c.smax, c.NS);
    runModel(*r, text);
    ASSERT_FALSE(r->stopped) << r->out;
    const Atoms a = readAtoms(text);
    double rmax = 0;
    for (std::size_t i = 0; i < a.x.size(); ++i)
        rmax = std::max(rmax, std::sqrt(a.x[i] * a.x[i] + a.y[i] * a.y[i] + a.z[i] * a.z[i]));
    ASSERT_GE(c.LM, c.smax * rmax + 5) << "order too low for the check";

    std::vector<double> ref;
    const ALMARRAY* A;
    if (c.volumes) {
        ref = debye(a, *r, [&](std::size_t i, int) {
            return a.dummy[i] ? 0.0 : GROUPVOLUME(a.group[i]);
        });
        A = &r->EX;
    } else {
        ref = debye(a, *r, [&](std::size_t i, int j) {
            return a.dummy[i] ? r->W.FD[j] : r->W.FF.GFF[a.group[i] - 1][j];
        });
        A = &r->AT;
    }
    std::vector<double> I(c.NS);
    ALMSELF(*A, 0, c.LM, c.NS, I.data());
    for (int j = 0; j < c.NS; ++j)
        EXPECT_NEAR(I[j] / ref[j], 1.0, 3e-3) << "s = " << r->SGRID[j];
}

INSTANTIATE_TEST_SUITE_P(Models, Debye,
                         ::testing::Values(DebyeCase{"lysozyme_atoms", "1hel.pdb", 20, 0.5, 26, false},
                                           DebyeCase{"lysozyme_volumes", "1hel.pdb", 20, 0.5, 26, true},
                                           DebyeCase{"elongated_atoms", "elongated", 35, 0.3, 16, false},
                                           DebyeCase{"elongated_volumes", "elongated", 35, 0.3, 16, true}),
                         [](const ::testing::TestParamInfo<DebyeCase>& info) { return std::string(info.param.name); });

// At s = 0 only order 0 is reached: A_at(0,0) = sqrt(2/pi) sum f(0) / sqrt(4 pi)
// and A_ex(0,0) = sqrt(2/pi) sum V_g / sqrt(4 pi).
TEST(Amplitudes, ZeroAngleSums) {
    const std::string text = fixture("1hel.pdb");
    auto r = newRun(15, 17, 0.5, 51);
    runModel(*r, text);
    ASSERT_FALSE(r->stopped) << r->out;
    const Atoms a = readAtoms(text);
    double sf = 0, sv = 0;
    for (std::size_t i = 0; i < a.x.size(); ++i) {
        sf += a.dummy[i] ? r->W.FD[0] : r->W.FF.GFF[a.group[i] - 1][0];
        if (!a.dummy[i]) sv += GROUPVOLUME(a.group[i]);
    }
    const double k = std::sqrt(2.0 / kPi) / std::sqrt(4.0 * kPi);
    EXPECT_NEAR(r->AT.A[0][0].real(), k * sf, 1e-9 * k * sf);
    EXPECT_NEAR(r->EX.A[0][0].real(), k * sv, 1e-9 * k * sv);
    EXPECT_EQ(r->AT.A[0][0].imag(), 0.0);
    for (int s = 1; s < LMINDEX(15, 15); ++s) {
        EXPECT_LT(std::abs(r->AT.A[0][s]), 1e-12 * k * sf) << "slot " << s + 1;
        EXPECT_LT(std::abs(r->EX.A[0][s]), 1e-12 * k * sv) << "slot " << s + 1;
    }
    // The displaced volume of the model is the same sum of group volumes.
    EXPECT_NEAR(r->VEXCL, sv, 1e-9 * sv);
}

// Two carbons at z = +5 and -5 Å: order 0 is 2 f_C(s) j_0(5 s) / sqrt(4 pi)
// times sqrt(2/pi); the upper atom's envelope near the north pole is half
// its radius plus its projection; most rays meet no atom and are repaired.
TEST(Amplitudes, TwoCarbons) {
    auto r = newRun(10, 12, 0.5, 11);
    runModel(*r, atom(" C  ", "UNK", 1, 0, 0, 5) + atom(" C  ", "UNK", 2, 0, 0, -5));
    ASSERT_FALSE(r->stopped) << r->out;
    const double k = std::sqrt(2.0 / kPi) / std::sqrt(4.0 * kPi);
    for (int j = 0; j < r->NS; ++j) {
        const double s = r->SGRID[j];
        const double j0 = s == 0 ? 1.0 : std::sin(5 * s) / (5 * s);
        const double want = k * 2 * r->W.FF.GFF[0][j] * j0;
        EXPECT_NEAR(r->AT.A[j][0].real(), want, 1e-6 * std::fabs(r->W.FF.GFF[0][j])) << s;
    }
    const double rc = static_cast<double>(1.577f);
    const double c1 = r->T.GRID.COSTH[0];
    EXPECT_NEAR(r->ENVRAD[0], 0.5 * rc + 5 * c1, 1e-12);
    EXPECT_NEAR(r->RGEL, 5.0, 1e-12);
    // Rays within arcsin(3.127 / 5) of either pole carry an atom.
    const double cmin = std::cos(std::asin((rc + 1.55) / 5.0));
    int reached = 0;
    for (int i = 0; i < r->T.GRID.N; ++i)
        if (std::fabs(r->T.GRID.COSTH[i]) > cmin + 1e-9) ++reached;
    int zero = r->T.GRID.N - reached;
    char line[80];
    std::snprintf(line, sizeof line, " For%5d  zero directions radius %7.2f assumed\n", zero, 0.5);
    EXPECT_NE(r->out.find(line), std::string::npos) << r->out;
    EXPECT_NE(r->log.find(line), std::string::npos);
    EXPECT_DOUBLE_EQ(r->ENVRAD[r->T.GRID.N / 2], 0.5);
    EXPECT_NEAR(r->RMAX, 0.5 * rc + 5 * c1, 1e-12);
}

// A haem (chain A, residue 1) followed by the valine that starts chain B
// with the same number: each residue takes its own hydrogens, so the
// forward amplitude of the pair is the sum of those of the two alone.  The
// electron counts: the haem C34FeN4O4 (290) with 30 hydrogens (its two
// propionates ionised), the valine C5NO (45) with 9 inside a chain (NH,
// CA-H, CB-H and two methyls); f(0) is the electron count to about 0.01
// per atom.
TEST(Amplitudes, HaemThenAnotherChainWithTheSameNumber) {
    const char* const haem[] = {
        " O2D", " CGD", " O1D", " CBD", " CAD", " C3D", " C2D", " CMD", " C4D", " CHA", " ND ",
        " C1D", " CHD", "FE  ", " NB ", " C4B", " C3B", " CAB", " CBB", " C2B", " CMB", " C1B",
        " CHB", " NC ", " C4C", " C3C", " CAC", " CBC", " C2C", " CMC", " C1C", " CHC", " NA ",
        " C1A", " C4A", " C3A", " CMA", " C2A", " CAA", " CBA", " CGA", " O1A", " O2A"};
    const char* const valine[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG1", " CG2"};
    std::string hem, val;
    int k = 0;
    for (const char* n : haem) {
        hem += atom(n, "HEM", 1, 5.0 * std::cos(0.4 * k), 5.0 * std::sin(0.4 * k), 0.2 * k, 'A');
        ++k;
    }
    for (const char* n : valine) {
        val += atom(n, "VAL", 1, 12.0 + k % 3, 0.5 * k, -1.0 * (k % 4), 'B');
        ++k;
    }
    // Electrons from the forward amplitude A_00(0) = sqrt(2/pi) sum f(0) / sqrt(4 pi).
    const double k00 = std::sqrt(2.0 / kPi) / std::sqrt(4.0 * kPi);
    struct Case { const char* name; std::string model; double electrons; };
    const Case cases[] = {
        {"haem", hem, 320.0}, {"valine", val, 54.0}, {"pair", hem + val, 374.0}};
    double parts = 0.0;
    for (const Case& c : cases) {
        auto r = newRun(4, 10, 0.2, 3);
        runModel(*r, c.model);
        ASSERT_FALSE(r->stopped) << c.name << r->out;
        const double a = r->AT.A[0][0].real();
        EXPECT_NEAR(a / k00, c.electrons, 0.5) << c.name;
        if (c.name == std::string("pair"))
            EXPECT_NEAR(a, parts, 1e-12 * parts);
        else
            parts += a;
    }
}

// The note where the order cuts the curve: two carbons 10 Å from the centre
// hold the curve of order LM up to s = LM / 10; lysozyme (largest atom
// distance 26.45 Å) at order 15 up to s = 0.567.
TEST(Amplitudes, NoteWhereTheOrderCutsTheCurve) {
    const std::string pair = atom(" C  ", "UNK", 1, 0, 0, 10) + atom(" C  ", "UNK", 2, 0, 0, -10);
    struct Case { const char* name; std::string model; int LM; double smax; int noamp; const char* note; };
    const Case cases[] = {
        {"Past", pair, 5, 0.6, 0, " Warning -- Order LM = 5 holds the curve up to s = .500 1/A; a larger /lm extends it\n"},
        {"AtTheEnd", pair, 5, 0.5, 0, nullptr},
        {"Within", pair, 8, 0.6, 0, nullptr},
        {"EnvelopeOnly", pair, 5, 0.6, 1, nullptr},
        {"LysozymeDefaults", fixture("1hel.pdb"), 15, 0.5, 0, nullptr},
        {"LysozymeFurther", fixture("1hel.pdb"), 15, 0.6, 0, " Warning -- Order LM = 15 holds the curve up to s = .567 1/A; a larger /lm extends it\n"},
    };
    for (const Case& c : cases) {
        auto r = newRun(c.LM, 12, c.smax, 11);
        runModel(*r, c.model, c.noamp);
        ASSERT_FALSE(r->stopped) << c.name << r->out;
        for (const std::string* text : {&r->out, &r->log}) {
            if (c.note) {
                EXPECT_NE(text->find(c.note), std::string::npos) << c.name << *text;
            } else {
                EXPECT_EQ(text->find("Warning -- Order"), std::string::npos) << c.name << *text;
            }
        }
    }
}

// Envelope only: the amplitude arrays keep what they held.
TEST(Amplitudes, EnvelopeOnlyLeavesAmplitudes) {
    auto r = newRun(10, 12, 0.5, 11);
    r->AT.A[3][2] = {7.0, -1.0};
    r->EX.A[0][0] = {3.0, 2.0};
    runModel(*r, fixture("1hel.pdb"), 1);
    ASSERT_FALSE(r->stopped) << r->out;
    EXPECT_EQ(r->AT.A[3][2], std::complex<double>(7.0, -1.0));
    EXPECT_EQ(r->EX.A[0][0], std::complex<double>(3.0, 2.0));
    EXPECT_EQ(r->NATOM, 1001);
    EXPECT_GT(r->RMAX, 20.0);
    EXPECT_LT(r->RMAX, 40.0);
}

// Models and grids without a table range end with a message, not with the
// table builder's stop on equal abscissae.
struct StopCase {
    const char* name;
    std::string model;
    double smax;
    int NS;
    const char* message;
};

TEST(Amplitudes, DegenerateInputsStopWithMessage) {
    const std::string two = atom(" C  ", "UNK", 1, 1, 2, 3) + atom(" O  ", "UNK", 1, 2, 2, 3);
    const StopCase cases[] = {
        {"one atom", atom(" C  ", "UNK", 1, 1, 2, 3), 0.5, 11, "lie at one point"},
        {"coincident atoms", atom(" C  ", "UNK", 1, 1, 2, 3) + atom(" N  ", "UNK", 2, 1, 2, 3),
         0.5, 11, "lie at one point"},
        {"one s point", two, 0.5, 1, "s range is zero"},
        {"zero s range", two, 0.0, 11, "s range is zero"},
    };
    for (const StopCase& c : cases) {
        auto r = newRun(6, 10, c.smax, c.NS);
        runModel(*r, c.model);
        EXPECT_TRUE(r->stopped) << c.name;
        EXPECT_NE(r->out.find(c.message), std::string::npos) << c.name << "\n" << r->out;
        EXPECT_NE(r->log.find(c.message), std::string::npos) << c.name;
        EXPECT_EQ(r->out.find("equal abscissae"), std::string::npos) << c.name;
    }
    auto r = newRun(6, 10, 0.0, 11);
    std::fill(r->ENVRAD, r->ENVRAD + r->T.GRID.N, 10.0);
    bool stopped = false;
    const std::string out = printed([&] {
        try {
            SOLBOR(r->ENVRAD, 10.0, r->LM, r->SGRID, r->NS, r->SH, 3.0, r->T, r->W);
        } catch (const Stop&) {
            stopped = true;
        }
    });
    EXPECT_TRUE(stopped);
    EXPECT_NE(out.find("SOLBOR --E- The s range is zero"), std::string::npos) << out;
}

// Group form factors at s = 0 are the electrons of the group (a group with
// half a hydrogen has 7.5); the dummy residue is the average residue's
// 12.7847 e times the square root of its correction 0.999.
TEST(FormFactors, ForwardValuesAreElectronCounts) {
    static FORMFACTORS FF;
    const double s[2] = {0.0, 0.3};
    GRPFF(s, 2, FF);
    for (int g = 1; g <= NGROUP; ++g) {
        const double want = g == 20 ? 7.5 : GROUPTAB[g - 1].ELECTRONS;
        EXPECT_NEAR(FF.GFF[g - 1][0], want, 0.03 * std::sqrt(want)) << "group " << g;
        EXPECT_LT(FF.GFF[g - 1][1], FF.GFF[g - 1][0]) << "group " << g;
    }
    // A hydrogen group at s > 0: sqrt(f_C^2 + f_H^2 + 2 f_C f_H sinc(1.07 s)).
    const double fC = FF.EFF[1][1], fH = FF.EFF[0][1], x = static_cast<double>(1.07f) * 0.3;
    EXPECT_NEAR(FF.GFF[1][1], std::sqrt(fC * fC + fH * fH + 2 * fC * fH * std::sin(x) / x), 1e-12);
    double fd[3];
    const double sd[3] = {0.0, 0.0075, 1.5};
    DUMMYFF(sd, 3, fd);
    EXPECT_NEAR(fd[0], 12.7847 * std::sqrt(0.999), 1e-12);
    EXPECT_NEAR(fd[1], 0.5 * (12.7847 * std::sqrt(0.999) + 12.7873 * std::sqrt(0.998)), 1e-3);
    EXPECT_NEAR(fd[2], 12.7969 * std::sqrt(0.957), 1e-12);
}

// A spherical envelope of radius R: the shell of width D from R + 1 is a
// spherical layer, A_00(s) = sqrt(2/pi) sqrt(4 pi) [sin x - x cos x]/s^3
// between x = (R + 1) s and (R + 1 + D) s, (R_out^3 - R_in^3)/3 at s = 0;
// the higher orders vanish up to the quadrature of the grid.
struct ShellCase {
    double R, D, smax;
    int NS;
};

TEST(Shell, SphericalLayer) {
    const ShellCase cases[] = {{15.0, 3.0, 0.5, 51},   // table branch
                               {2.0, 3.0, 0.12, 25},   // outer arguments around 0.4
                               {30.0, 0.0, 0.5, 11}};  // no shell
    for (const ShellCase& c : cases) {
        auto r = newRun(12, 17, c.smax, c.NS);
        std::fill(r->ENVRAD, r->ENVRAD + r->T.GRID.N, c.R);
        const std::string out = printed([&] {
            SOLBOR(r->ENVRAD, c.R, r->LM, r->SGRID, r->NS, r->SH, c.D, r->T, r->W);
        });
        EXPECT_EQ(out.rfind(" Processing envelope:>", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '>'), 40) << out;
        const double ri = c.R + 1, ro = c.R + 1 + c.D, k = std::sqrt(2 / kPi) * std::sqrt(4 * kPi);
        for (int j = 0; j < c.NS; ++j) {
            const double s = r->SGRID[j];
            auto F = [s](double x) { return (std::sin(x) - x * std::cos(x)) / (s * s * s); };
            const double want =
                s == 0 ? k * (ro * ro * ro - ri * ri * ri) / 3 : k * (F(ro * s) - F(ri * s));
            const double scale = k * (ro * ro * ro - ri * ri * ri) / 3 + 1e-300;
            EXPECT_NEAR(r->SH.A[j][0].real(), want, 2e-5 * scale) << "R " << c.R << " s " << s;
            EXPECT_EQ(r->SH.A[j][0].imag(), 0.0);
            for (int q = 1; q < LMINDEX(12, 12); ++q)
                EXPECT_LT(std::abs(r->SH.A[j][q]), 2e-3 * scale + 1e-300) << s << " slot " << q + 1;
        }
    }
}

// Every amplitude of a carbon at (0, 4, 3) and an oxygen at (0, -4, -3) Å
// against the closed form sqrt(2/pi) i^l j_l(5 s) sum f Y*_lm(theta, phi),
// with the orthonormal harmonics (Condon-Shortley phase) of the standard
// library.  The azimuths pi/2 and 3 pi/2 lie on rows of the azimuth table.
TEST(Amplitudes, TwoAtomsEveryHarmonic) {
    const int LM = 8;
    auto r = newRun(LM, 12, 0.8, 9);
    runModel(*r, atom(" C  ", "UNK", 1, 0, 4, 3) + atom(" O  ", "UNK", 2, 0, -4, -3));
    ASSERT_FALSE(r->stopped) << r->out;
    const double th = std::acos(0.6);
    for (int j = 1; j < r->NS; ++j) {
        const double s = r->SGRID[j];
        const double fC = r->W.FF.GFF[0][j], fO = r->W.FF.GFF[8][j];
        for (int l = 0; l <= LM; ++l) {
            const std::complex<double> il = std::pow(std::complex<double>(0, 1), l);
            // Terms with 0.75 l - 2.7 >= s r are left out.
            const double jl = 0.75 * l - 2.7 >= 5 * s ? 0.0 : std::sph_bessel(l, 5 * s);
            for (int m = 0; m <= l; ++m) {
                const std::complex<double> yC =
                    std::sph_legendre(l, m, th) * std::polar(1.0, -m * kPi / 2);
                const std::complex<double> yO =
                    std::sph_legendre(l, m, kPi - th) * std::polar(1.0, -m * 3 * kPi / 2);
                const std::complex<double> want =
                    std::sqrt(2 / kPi) * il * jl * (fC * yC + fO * yO);
                const std::complex<double> got = r->AT.A[j][LMINDEX(l, m) - 1];
                EXPECT_LT(std::abs(got - want), 2e-4 * (fC + fO) * 0.8 / std::sqrt(4 * kPi))
                    << "s " << s << " l " << l << " m " << m << " got " << got << " want " << want;
            }
        }
    }
}

// A carbon A on the first grid ray at 6 Å and a carbon B 9 Å out along it
// but 2 Å off the ray (a third atom balances the centre): B wins the ray,
// A is its runner-up; since A wins other rays and lies closer to this one,
// the ray takes A's radius.
TEST(Amplitudes, RunnerUpOnTheRay) {
    auto r = newRun(4, 12, 0.5, 6);
    const double* u = r->DIRVEC[0];
    auto rounded = [](double v) { return std::round(v * 1000) / 1000; };
    double a[3], b[3], c[3], centre[3];
    for (int q = 0; q < 3; ++q) {
        a[q] = rounded(6 * u[q]);
        b[q] = rounded(9 * u[q] + (q == 1 ? 2.0 : 0.0));
        c[q] = -(a[q] + b[q]);
        centre[q] = (a[q] + b[q] + c[q]) / 3;
    }
    runModel(*r, atom(" C  ", "UNK", 1, a[0], a[1], a[2]) + atom(" C  ", "UNK", 2, b[0], b[1], b[2]) +
                     atom(" C  ", "UNK", 3, c[0], c[1], c[2]));
    ASSERT_FALSE(r->stopped) << r->out;
    const double half = 0.5 * static_cast<double>(1.577f);
    double pa = 0, pb = 0;
    for (int q = 0; q < 3; ++q) {
        pa += u[q] * (a[q] - centre[q]);
        pb += u[q] * (b[q] - centre[q]);
    }
    EXPECT_EQ(r->W.ENV.WINATOM[0], 2);
    EXPECT_EQ(r->W.ENV.RUNATOM[0], 1);
    EXPECT_NEAR(r->W.ENV.RUNNER[0], half + pa, 1e-9);
    EXPECT_NEAR(r->ENVRAD[0], half + pa, 1e-9);
    // Rays that B wins while A lies further from them keep B's radius.
    int keptB = 0;
    for (int i = 1; i < r->T.GRID.N; ++i)
        if (r->W.ENV.WINATOM[i] == 2 && r->W.ENV.RUND2[i] > r->W.ENV.WIND2[i]) {
            ++keptB;
            EXPECT_GT(r->ENVRAD[i], half + 6.5) << "ray " << i + 1;
        }
    EXPECT_GT(keptB, 0);
    EXPECT_GT(half + pb, r->ENVRAD[0] + 2.5);
}

}  // namespace

// The primary model from PDB atoms (selection rules, shift and box), the
// molecular weight and specific volume from the sequence, the lattice
// filling, the rough shell and the minibead radii.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "case_steps.h"
#include "filling.h"
#include "fixtures_for_tests.h"
#include "primary_model.h"
#include "row_names_for_tests.h"
#include "lib/test_support/files.h"
#include "shells.h"

namespace zorfatom {
namespace {

const std::string kPdbDir = kFixtures + "/pdb/";

// A context whose screen and log are scratch files, so that tests can read
// what was written there.
struct Quiet {
    Quiet() {
        ctx.units.open(kScreen, screen, fortio::Status::Replace);
        ctx.units.open(kLog, "", fortio::Status::Scratch);
        ctx.units.open(kResults, "", fortio::Status::Scratch);
    }
    ~Quiet() {
        ctx.units.closeAll();
        for (const std::string& f : files) std::remove(f.c_str());
        std::remove(screen.c_str());
    }
    std::string screenText() {
        if (std::FILE* f = ctx.units.stream(kScreen)) std::fflush(f);
        return readFile(screen);
    }
    // Opens a PDB text on the structure channel.
    void openPdb(const std::string& text) {
        const std::string f = tempFileName("zorfatom_pdb");
        writeFile(f, text);
        files.push_back(f);
        ctx.genfiles.strfile = f;
        ctx.units.open(kPdbFile, f, fortio::Status::Old);
    }
    void openPdbFile(const std::string& path) {
        ctx.genfiles.strfile = path;
        ctx.units.open(kPdbFile, path, fortio::Status::Old);
    }
    std::unique_ptr<Context> holder = std::make_unique<Context>();
    Context& ctx = *holder;
    std::string screen = tempFileName("zorfatom_screen");
    std::vector<std::string> files;
};

// A primary model of one sphere of radius RADIUS centred at (C, C, C) in
// the box from the origin to (2C, 2C, 2C).
void oneSphere(Primary& p, float c, float radius) {
    p.NPRIM = 1;
    p.XP = {c};
    p.YP = {c};
    p.ZP = {c};
    p.RP = {radius};
    p.box = {2 * c, 2 * c, 2 * c};
}

// An atom record with the name in columns 13-16, the alternate location in
// 17, the residue in 18-20, coordinates and an element in 77-78.
std::string atom(const char* rec, const char* name, char alt, const char* res, float x, float y,
                 float z, const char* element) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%-6s%5d %-4s%c%-3s A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s",
                  rec, 1, name, alt, res, x, y, z, element);
    return std::string(buf) + "\n";
}

// ------------------------------------------------------- primary model

TEST(PrimaryModel, SelectsHeavyAtomsOfTheFirstModelAndFirstLocation) {
    Quiet q;
    std::string pdb = "MODEL        1\n";
    pdb += atom("ATOM", " N  ", ' ', "ALA", 1, 2, 3, " N");       // taken
    pdb += atom("ATOM", " H  ", ' ', "ALA", 9, 9, 9, " H");       // hydrogen by column 14
    pdb += atom("ATOM", "HG21", ' ', "THR", 9, 9, 9, " H");       // hydrogen by its element
    pdb += atom("ATOM", "DG21", ' ', "THR", 9, 9, 9, " D");       // deuterium by its element
    pdb += atom("ATOM", " CB ", 'A', "ALA", 4, 2, 3, " C");       // first location: taken
    pdb += atom("ATOM", " CB ", 'B', "ALA", 9, 9, 9, " C");       // second location
    pdb += atom("HETATM", " O  ", ' ', "HOH", 9, 9, 9, " O");     // crystal water
    pdb += atom("HETATM", " O  ", ' ', "WAT", 1, 6, 3, " O");     // other water name: taken
    pdb += atom("HETATM", "ZN  ", ' ', " ZN", 1, 2, 8, "ZN");     // ion: taken
    pdb += atom("HETATM", " HO ", ' ', "SO4", 9, 9, 9, "  ");     // hydrogen by column 14
    pdb += "ENDMDL\nMODEL        2\n";
    pdb += atom("ATOM", " N  ", ' ', "ALA", 9, 9, 9, " N");       // second model
    pdb += "ENDMDL\n";
    q.openPdb(pdb);
    q.ctx.aer = 1.5f;
    pdbead(q.ctx);
    const Primary& p = q.ctx.primary;
    ASSERT_EQ(p.NPRIM, 4);
    // Shift: the lowest surface along each axis touches the plane.
    EXPECT_FLOAT_EQ(q.ctx.origin_shift[0], 1.0f - 1.5f);
    EXPECT_FLOAT_EQ(q.ctx.origin_shift[1], 2.0f - 1.5f);
    EXPECT_FLOAT_EQ(q.ctx.origin_shift[2], 3.0f - 1.5f);
    const float x[4] = {1, 4, 1, 1}, y[4] = {2, 2, 6, 2}, z[4] = {3, 3, 3, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p.XP[i], x[i] - 1.0f + 1.5f) << i;
        EXPECT_FLOAT_EQ(p.YP[i], y[i] - 2.0f + 1.5f) << i;
        EXPECT_FLOAT_EQ(p.ZP[i], z[i] - 3.0f + 1.5f) << i;
        EXPECT_EQ(p.RP[i], 1.5f);
    }
    // Box: the largest x + r, y + r, z + r after the shift.
    EXPECT_FLOAT_EQ(p.box[0], 3.0f + 3.0f);
    EXPECT_FLOAT_EQ(p.box[1], 4.0f + 3.0f);
    EXPECT_FLOAT_EQ(p.box[2], 5.0f + 3.0f);
}

TEST(PrimaryModel, CalphaModelTakesOneSpherePerResidue) {
    Quiet q;
    std::string pdb;
    pdb += atom("ATOM", " N  ", ' ', "ALA", 0, 0, 0, " N");
    pdb += atom("ATOM", " CA ", ' ', "ALA", 5, 0, 0, " C");
    pdb += atom("ATOM", " CA ", 'B', "ALA", 9, 9, 9, " C");
    pdb += atom("HETATM", "CA  ", ' ', " CA", 9, 9, 9, "CA");   // calcium ion
    pdb += atom("ATOM", " CA ", ' ', "GLY", 5, 4, 0, " C");
    q.openPdb(pdb);
    q.ctx.aer = 3.0f;
    pdbeadca(q.ctx);
    EXPECT_EQ(q.ctx.primary.NPRIM, 2);
    EXPECT_TRUE(q.ctx.primary.calpha);
}

struct PdbCount {
    const char* file;
    int heavy;     // heavy atoms of the first model, first location
    int calpha;
};
class RealPdb : public ::testing::TestWithParam<PdbCount> {};

TEST_P(RealPdb, AtomCountsOfTheReaders) {
    const PdbCount& c = GetParam();
    for (bool ca : {false, true}) {
        Quiet q;
        q.openPdbFile(kPdbDir + c.file);
        q.ctx.aer = 3.0f;
        if (ca)
            pdbeadca(q.ctx);
        else
            pdbead(q.ctx);
        EXPECT_EQ(q.ctx.primary.NPRIM, ca ? c.calpha : c.heavy) << c.file << (ca ? " C-alpha" : "");
    }
}

void PrintTo(const PdbCount& row, std::ostream* os) { *os << rowName(row.file); }

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealPdb,
    ::testing::Values(PdbCount{"1hel.pdb", 1001, 129},        // no waters, no alternates
                      PdbCount{"1ejg.pdb", 327, 46},          // crambin with hydrogens, altlocs
                      PdbCount{"1dpx.pdb", 1000, 129},        // 177 HOH skipped, 2 Cl kept
                      PdbCount{"bpti_2ptc.pdb", 454, 58},
                      PdbCount{"2k39_truncated.pdb", 78, 10}),
    [](const ::testing::TestParamInfo<PdbCount>& i) { return rowName(i.param.file); });   // first model only

TEST(PrimaryModel, MalformedInputGivesAClearStop) {
    {
        Quiet q;
        q.openPdb(atom("ATOM", " N  ", ' ', "ALA", 1, 2, 3, " N") +
                  "ATOM      2  CA  ALA A   1       2.000   x.yz0   3.000  1.00  0.00           C\n");
        q.ctx.aer = 3.0f;
        try {
            pdbead(q.ctx);
            FAIL() << "a coordinate that is not a number was taken";
        } catch (const fortio::Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("line 2"), std::string::npos) << m;
            EXPECT_NE(m.find("columns 39-46"), std::string::npos) << m;
        }
    }
    {
        Quiet q;
        q.openPdb("HEADER    NO ATOMS\nHETATM    1  O   HOH A   1       1.000   2.000   3.000\nEND\n");
        q.ctx.aer = 3.0f;
        EXPECT_THROW(pdbead(q.ctx), Stop);
        EXPECT_NE(q.screenText().find("is taken for the primary model"), std::string::npos);
    }
}

// ------------------------------------------- molecular weight, v-bar

TEST(Sequence, LysozymeFromItsSeqresRecords) {
    Quiet q;
    q.openPdbFile(kPdbDir + "1hel.pdb");
    Sequence seq;
    mwvbar(q.ctx, kPdbFile, kLog, "1hel.pdb", kResidueCapacity, seq);
    EXPECT_EQ(seq.error, 0);
    EXPECT_EQ(seq.count, 129);
    EXPECT_NEAR(seq.M, 14297.3f, 0.05f);
    EXPECT_NEAR(seq.vbar, 0.71546f, 5e-5f);
}

TEST(Sequence, ChainOverTwoRecordsAndAnUnknownCode) {
    Quiet q;
    q.openPdb(
        "SEQRES   1 B   20  GLY GLY GLY GLY GLY GLY GLY GLY GLY GLY GLY GLY GLY          \n"
        "SEQRES   2 B   20  GLY GLY GLY GLY GLY GLY XYZ                                  \n");
    Sequence seq;
    mwvbar(q.ctx, kPdbFile, kLog, "seq.pdb", kResidueCapacity, seq);
    ASSERT_EQ(seq.count, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(seq.number[i], i + 1);
        EXPECT_EQ(seq.chain[i], 'B');
    }
    EXPECT_EQ(seq.row[19], 22);   // the UNK row
    // 19 x 57.1 + 119.0, v-bar (19 x 57.1 x 0.638 + 119.0 x 0.718) / M
    EXPECT_NEAR(seq.M, 1203.9f, 0.01f);
    EXPECT_NEAR(seq.vbar, 0.645907f, 2e-6f);
    EXPECT_NE(q.screenText().find(" Aminoacid number  20 in chain B  code:XYZ NOT IDENTIFIED"),
              std::string::npos);
}

TEST(Sequence, ResidueCountThatIsNotANumberIsAClearInputFailure) {
    Quiet q;
    q.openPdb("SEQRES   1 A  1x9  LYS VAL PHE                                              \n");
    Sequence seq;
    try {
        mwvbar(q.ctx, kPdbFile, kLog, "seq.pdb", kResidueCapacity, seq);
        FAIL() << "a residue count that is not a number was taken";
    } catch (const fortio::Error& e) {
        EXPECT_NE(std::string(e.what()).find("line 1: the residue count of a SEQRES record (columns 15-17) '1x9'"),
                  std::string::npos)
            << e.what();
    }
}

struct Fallback {
    float aer;         // negative: C-alpha model
    float M, vbar;     // as given in the data file
    float Mexpected, vbarExpected;
    int flagM, flagV;
};
class EstimateWithoutSequence : public ::testing::TestWithParam<Fallback> {};

TEST_P(EstimateWithoutSequence, TypicalValuesReplaceOnlyTheNegativeOnes) {
    const Fallback& f = GetParam();
    Quiet q;
    q.openPdbFile(kPdbDir + "bpti_2ptc.pdb");   // no SEQRES, 454 heavy atoms, 58 residues
    q.ctx.aer = std::fabs(f.aer);
    if (f.aer < 0) pdbeadca(q.ctx); else pdbead(q.ctx);
    q.ctx.physdata2 = {f.M, f.vbar, 1.0f};
    estimate_mwvbar(q.ctx);
    EXPECT_FLOAT_EQ(q.ctx.physdata2.M, f.Mexpected);
    EXPECT_FLOAT_EQ(q.ctx.physdata2.vbar, f.vbarExpected);
    EXPECT_EQ(q.ctx.logicals.flag[0], f.flagM);
    EXPECT_EQ(q.ctx.logicals.flag[1], f.flagV);
    EXPECT_NE(q.screenText().find(" *** No SEQRES lines found in PDB file"), std::string::npos);
}

void PrintTo(const Fallback& row, std::ostream* os) { *os << rowName("aer", row.aer, "_M", row.M, "_vbar", row.vbar); }

INSTANTIATE_TEST_SUITE_P(
    Bpti, EstimateWithoutSequence,
    ::testing::Values(Fallback{3.0f, -1.0f, -1.0f, 14.0f * 454, 0.72f, 1, 1},
                      Fallback{-3.0f, -1.0f, -1.0f, 110.0f * 58, 0.72f, 1, 1},
                      Fallback{3.0f, 6500.0f, -1.0f, 6500.0f, 0.72f, 0, 1}),
    [](const ::testing::TestParamInfo<Fallback>& i) { return rowName("aer", i.param.aer, "_M", i.param.M, "_vbar", i.param.vbar); });

// ------------------------------------------------------------ filling

TEST(Filling, InsideTestIsStrict) {
    const float XP[2] = {0.0f, 10.0f}, YP[2] = {0.0f, 0.0f}, ZP[2] = {0.0f, 0.0f};
    const float RP[2] = {2.0f, 1.0f};
    struct {
        float x, y, z;
        int flag;
    } cases[] = {
        {2.0f, 0.0f, 0.0f, 0},     // on the surface
        {1.999f, 0.0f, 0.0f, 1},
        {0.0f, 0.0f, -2.0f, 0},
        {1.5f, 1.5f, 0.0f, 0},     // inside every axis band, outside the sphere
        {9.5f, 0.0f, 0.0f, 1},     // second sphere
        {5.0f, 0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        int flag = -1;
        pntprt(c.x, c.y, c.z, flag, 2, XP, YP, ZP, RP);
        EXPECT_EQ(flag, c.flag) << c.x << " " << c.y << " " << c.z;
    }
}

// A primary model that holds every lattice point of a 20 A box: the filling
// has as many beads as lattice points, each with the 4 sqrt(2) sigma^3 of
// its cell as volume.
struct LatticeCase {
    float sigma;
    int points;   // NX * NY * NZ
};
class LatticeOfABox : public ::testing::TestWithParam<LatticeCase> {};

TEST_P(LatticeOfABox, CountsAndClosePacking) {
    const LatticeCase& c = GetParam();
    Quiet q;
    Primary& p = q.ctx.primary;
    oneSphere(p, 10.0f, 100.0f);
    rfill(q.ctx, c.sigma, -1);
    const Filling& f = q.ctx.filling;
    EXPECT_EQ(f.NFILL, c.points);
    EXPECT_FLOAT_EQ(q.ctx.rescalfil.VOLFILL,
                    static_cast<float>(c.points * 4.0 * std::sqrt(2.0) * c.sigma * c.sigma * c.sigma));
    EXPECT_EQ(p.box[0], 20.0f);   // the box is restored
    // Close packing: the nearest neighbours of every bead are 2 sigma away.
    float dmin = 1e30f;
    for (int i = 0; i < f.NFILL; ++i)
        for (int j = i + 1; j < f.NFILL; ++j) {
            const float dx = f.XF[i] - f.XF[j], dy = f.YF[i] - f.YF[j], dz = f.ZF[i] - f.ZF[j];
            dmin = std::min(dmin, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    EXPECT_NEAR(dmin, 2.0f * c.sigma, 1e-4f * c.sigma);
    // An inner bead has the 12 neighbours of a close packing.
    std::vector<int> n;
    CellGrid grid;
    const float reach = 2.2f * c.sigma;
    countNeighbours(f.NFILL, f.XF.data(), f.YF.data(), f.ZF.data(), reach, reach * reach, n, grid);
    EXPECT_EQ(*std::max_element(n.begin(), n.end()), 13);
}

// NX = INT(22/(2s)), NY = INT(20/(sqrt(3) s)) + 1, NZ = INT(20/(sqrt(8/3) s)) + 1
void PrintTo(const LatticeCase& row, std::ostream* os) { *os << rowName("sigma", row.sigma); }

INSTANTIATE_TEST_SUITE_P(Box20, LatticeOfABox,
                         ::testing::Values(LatticeCase{1.0f, 11 * 12 * 13},
                                           LatticeCase{2.0f, 6 * 6 * 7},
                                           LatticeCase{1.5f, 7 * 8 * 9}),
    [](const ::testing::TestParamInfo<LatticeCase>& i) { return rowName("sigma", i.param.sigma); });

TEST(Filling, GyrationOfAFilledSphereAndAnEmptyFilling) {
    Quiet q;
    Primary& p = q.ctx.primary;
    oneSphere(p, 20.0f, 20.0f);
    rfill(q.ctx, 0.5f, -1);
    // A solid sphere: V = 4/3 pi R^3 (each lattice point stands for
    // 4 sqrt(2) sigma^3), Rg = sqrt(3/5) R, within the lattice's resolution.
    EXPECT_NEAR(q.ctx.filling.NFILL * 4.0f * std::sqrt(2.0f) * 0.125f, 33510.3f, 0.01f * 33510.3f);
    EXPECT_NEAR(q.ctx.rescalfil.Rg, 15.4919f, 0.01f * 15.4919f);
    // A radius larger than the sphere leaves no lattice point inside.
    rshell(q.ctx, 40.0f, -1);
    EXPECT_EQ(q.ctx.filling.NFILL, 0);
    EXPECT_EQ(q.ctx.coords.N, 0);
    EXPECT_EQ(q.ctx.rescalfil.VOLFILL, 0.0f);
    EXPECT_EQ(q.ctx.rescalfil.Rg, 0.0f);
}

TEST(Shell, TwelveBeadsWithinReachAreAShellBeadThirteenAreNot) {
    // A bead and its 12 close-packed neighbours at distance 2.
    std::vector<float> x{0}, y{0}, z{0};
    const float s3 = std::sqrt(3.0f), h = std::sqrt(8.0f / 3.0f);
    const float ring[6][2] = {{2, 0}, {-2, 0}, {1, s3}, {-1, s3}, {1, -s3}, {-1, -s3}};
    for (const auto& r : ring) { x.push_back(r[0]); y.push_back(r[1]); z.push_back(0); }
    const float tri[3][2] = {{0, 2 / s3}, {1, -1 / s3}, {-1, -1 / s3}};
    for (float layer : {h, -h})
        for (const auto& t : tri) { x.push_back(t[0]); y.push_back(t[1]); z.push_back(layer); }
    ASSERT_EQ(x.size(), 13u);
    std::vector<int> n;
    CellGrid grid;
    countNeighbours(13, x.data(), y.data(), z.data(), 2.2f, 2.2f * 2.2f, n, grid);
    EXPECT_EQ(n[0], 13);   // not at the surface
    countNeighbours(12, x.data(), y.data(), z.data(), 2.2f, 2.2f * 2.2f, n, grid);
    EXPECT_EQ(n[0], 12);   // one neighbour missing: a shell bead
}

TEST(Shell, CellSearchCountsAsThePairScan) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 30.0f);
    const int n = 3000;
    std::vector<float> x(n), y(n), z(n);
    for (int i = 0; i < n; ++i) { x[i] = u(gen); y[i] = u(gen) * 0.3f; z[i] = u(gen) * 2.0f; }
    const float reach = 2.2f;
    std::vector<int> count;
    CellGrid grid;
    countNeighbours(n, x.data(), y.data(), z.data(), reach, reach * reach, count, grid);
    for (int i = 0; i < n; ++i) {
        int c = 0;
        for (int j = 0; j < n; ++j) {
            const float dx = x[j] - x[i], dy = y[j] - y[i], dz = z[j] - z[i];
            if (dx * dx + dy * dy + dz * dz <= reach * reach) ++c;
        }
        ASSERT_EQ(count[i], c) << i;
    }
}

TEST(Shell, OverflowOfTheBeadCapacity) {
    Quiet q;
    Primary& p = q.ctx.primary;
    oneSphere(p, 10.0f, 10.0f);
    q.ctx.coords.NMAX = 50;
    rshell(q.ctx, 1.0f, -1);
    EXPECT_EQ(q.ctx.coords.N, -1);
    EXPECT_NE(q.screenText().find("NUMBER OF BEADS IN ROUGH SHELL MODEL GREATER THAN PROGRAM DIMENSION=    50"),
              std::string::npos);
}

// ------------------------------------------------------- minibead radii

TEST(Radii, SeriesFromTheLargestToTheSmallest) {
    struct {
        int n;
        float lo, hi;
        std::vector<float> sigmas;
    } cases[] = {
        {2, 1.0f, 2.0f, {2.0f, 1.0f}},
        {5, 1.0f, 3.0f, {3.0f, 2.5f, 2.0f, 1.5f, 1.0f}},
    };
    for (const auto& c : cases) {
        Extrap e;
        e.NSIGMA = c.n;
        e.SIGMAMIN = c.lo;
        e.SIGMAMAX = c.hi;
        sigmaSeries(e);
        for (int m = 0; m < c.n; ++m) EXPECT_FLOAT_EQ(e.SIGMA[m], c.sigmas[m]) << m;
    }
}

TEST(Radii, AutomaticSearchMeetsBothWindows) {
    Quiet q;
    q.openPdbFile(kPdbDir + "1hel.pdb");
    q.ctx.aer = 3.0f;
    pdbead(q.ctx);
    float s1 = 0, s2 = 0;
    int n1 = 0, n2 = 0;
    estsig(q.ctx, kWindow1Lower, kWindow1Upper, kWindow2Lower, kWindow2Upper, s1, s2, n1, n2);
    EXPECT_GT(n1, 400);
    EXPECT_LE(n1, 500);
    EXPECT_GT(n2, 1800);
    EXPECT_LE(n2, 2000);
    EXPECT_GT(s1, s2);
    // Each trial line reports the shell that the radius gives.
    rshell(q.ctx, s2, -1);
    EXPECT_EQ(q.ctx.coords.N, n2);
}

TEST(Radii, StartOfTheSearchFollowsTheCentresRadiusOfGyration) {
    Primary p;
    p.NPRIM = 4;
    p.XP = {0, 2, 0, 2};
    p.YP = {0, 0, 2, 2};
    p.ZP = {0, 0, 0, 0};
    // Centres at the corners of a square of side 2: Rg = sqrt(2).
    EXPECT_FLOAT_EQ(primaryRg(p), std::sqrt(2.0f));
}

}  // namespace
}  // namespace zorfatom

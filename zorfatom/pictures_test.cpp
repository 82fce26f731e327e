// Pictures of bead models (pseudo-PDB and VRML files, the picture requests
// and their scratch files) and the symmetric eigen-solver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "eigen.h"
#include "lib/test_support/files.h"
#include "lib/test_support/work_dir.h"
#include "pictures.h"

namespace zorfatom {
namespace {

// ------------------------------------------------------------- eigen

struct EigenCase {
    // Name and order together label the case: PrintTo and the instantiation's name generator both
    // join them, and values holds n eigenvalues while vectors holds n vectors of n entries each.
    const char* name;
    int n;
    std::vector<double> A;        // column by column
    std::vector<double> values;   // descending
    std::vector<double> vectors;  // eigenvector k: entries k*n .. k*n+n-1
};

// Found by argument-dependent lookup because it sits in the same namespace as EigenCase; gtest
// uses it to print a failing parameter, e.g. "second difference_7".
void PrintTo(const EigenCase& row, std::ostream* os) { *os << row.name << "_" << row.n; }

// Eigenpairs known in closed form: the second-difference matrix of order n
// has eigenvalues 2 - 2 cos(k pi/(n+1)) with eigenvectors sin(j k pi/(n+1)).
EigenCase secondDifference(int n) {
    // The matrix is tridiagonal and symmetric by construction: 2 at (i,i), -1 at (i+1,i) and at
    // (i,i+1), with entry (i,j) stored at i + n*j as the test expects.
    EigenCase c{"second difference", n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0), {}, {}};
    for (int i = 0; i < n; ++i) {
        c.A[static_cast<std::size_t>(i + n * i)] = 2.0;
        if (i + 1 < n) {
            c.A[static_cast<std::size_t>(i + 1 + n * i)] = -1.0;
            c.A[static_cast<std::size_t>(i + n * (i + 1))] = -1.0;
        }
    }
    const double pi = 3.14159265358979323846;
    // k runs from n down to 1 because 2 - 2cos(k pi/(n+1)) increases with k, so the values come
    // out descending; for n = 3 they are 2+sqrt(2), 2 and 2-sqrt(2).
    for (int k = n; k >= 1; --k) {
        c.values.push_back(2.0 - 2.0 * std::cos(k * pi / (n + 1)));
        // The sine vector is divided by its length so that its dot product with a unit eigenvector
        // from the solver is plus or minus one.
        double norm = 0.0;
        for (int j = 1; j <= n; ++j) norm += std::pow(std::sin(j * k * pi / (n + 1)), 2);
        for (int j = 1; j <= n; ++j) c.vectors.push_back(std::sin(j * k * pi / (n + 1)) / std::sqrt(norm));
    }
    return c;
}

// Four hand-written cases followed by second-difference matrices of order 3, 7 and 100; only the
// last exceeds the order of 10 above which the test loosens its tolerances.
std::vector<EigenCase> eigenCases() {
    const double r2 = std::sqrt(0.5);
    std::vector<EigenCase> cases = {
        // Already diagonal: only the sort, which exchanges the unit vectors.
        {"diag(1,3,2)", 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}, {3, 2, 1}, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
        {"2x2 one rotation", 2, {2, 1, 1, 2}, {3, 1}, {r2, r2, r2, -r2}},
        {"zero matrix", 2, {0, 0, 0, 0}, {0, 0}, {1, 0, 0, 1}},
        // Rank one: u u^T with u = (1, 2, 2)/3 has eigenvalue 1 along u.
        {"rank one", 3,
         {1.0 / 9, 2.0 / 9, 2.0 / 9, 2.0 / 9, 4.0 / 9, 4.0 / 9, 2.0 / 9, 4.0 / 9, 4.0 / 9},
         {1, 0, 0},
         {1.0 / 3, 2.0 / 3, 2.0 / 3, 0, 0, 0, 0, 0, 0}},
    };
    cases.push_back(secondDifference(3));
    cases.push_back(secondDifference(7));
    cases.push_back(secondDifference(100));
    return cases;
}

class Eigen : public ::testing::TestWithParam<EigenCase> {};

TEST_P(Eigen, DiannGivesDescendingEigenpairsAsRows) {
    const EigenCase& c = GetParam();
    const int n = c.n, ld = n + 2;   // a leading dimension larger than the order
    // Every slot starts at 99 and only rows 0..n-1 of each column are overwritten below, so the
    // two padding rows per column keep 99; the expected eigenpairs hold only if diann confines
    // itself to the leading n rows.
    std::vector<float> A(static_cast<std::size_t>(ld * n), 99.0f);
    // Entry (i,j) moves from stride n to stride ld: with n = 3 and ld = 5, entry (1,2) moves from
    // index 7 to index 11.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            A[static_cast<std::size_t>(i + ld * j)] = static_cast<float>(c.A[static_cast<std::size_t>(i + n * j)]);
    // V shares the leading dimension ld; the test reads eigenvector k as row k of V, at V[k +
    // ld*j].
    std::vector<float> values(static_cast<std::size_t>(n)), V(static_cast<std::size_t>(ld * n));
    ASSERT_TRUE(diann(A.data(), n, ld, values.data(), V.data()));
    // The data pass through single precision, so the order-100 case gets looser bounds for both
    // the values and the dot products.
    const double tol = n > 10 ? 2e-4 : 5e-6;
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(values[static_cast<std::size_t>(k)], c.values[static_cast<std::size_t>(k)], tol) << "k=" << k;
        // Eigenvectors of simple eigenvalues, up to their sign; the zero
        // eigenvalues of the rank-one case span a plane and are skipped.
        bool simple = true;
        // Only the rank-one case, with its repeated zero eigenvalue at n = 3, is marked not
        // simple; the zero matrix also repeats zero but is still compared, against the unit
        // vectors listed for it.
        for (int m = 0; m < n; ++m)
            if (m != k && std::fabs(c.values[static_cast<std::size_t>(m)] - c.values[static_cast<std::size_t>(k)]) < 1e-9 &&
                c.values[static_cast<std::size_t>(k)] == 0.0 && n == 3)
                simple = false;
        if (!simple) continue;
        // Both vectors have unit length, so |dot| near 1 means they are parallel, whichever sign
        // the solver chose.
        double dot = 0.0;
        for (int j = 0; j < n; ++j)
            dot += V[static_cast<std::size_t>(k + ld * j)] * c.vectors[static_cast<std::size_t>(k * n + j)];
        EXPECT_NEAR(std::fabs(dot), 1.0, n > 10 ? 1e-3 : 1e-5) << "k=" << k;
    }
}

INSTANTIATE_TEST_SUITE_P(KnownPairs, Eigen, ::testing::ValuesIn(eigenCases()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "diag(1,3,2)" with n = 3 becomes diag_1_3_2__3.
                             std::string s = std::string(info.param.name) + "_" + std::to_string(info.param.n);
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST(EigenSolver, ValuesOnlyModeLeavesTheVectorsAlone) {
    // Packed upper triangle of [[2,1],[1,2]].
    float a[3] = {2.0f, 1.0f, 2.0f};
    // R starts filled with 7 so any write to it in mode 1 shows up; the eigenvalues 3 and 1 are
    // expected, descending, in the diagonal slots a[0] and a[2].
    float R[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    eigen(a, R, 2, 1);
    EXPECT_NEAR(a[0], 3.0f, 1e-6);
    EXPECT_NEAR(a[2], 1.0f, 1e-6);
    for (float r : R) EXPECT_EQ(r, 7.0f);
}

// Three refusals: order 0, an order one above kEigenMaxOrder, and a leading dimension of 1 below
// the order 2; the one-element arrays serve all three calls, so each refusal must come before any
// entry past the first is read.
TEST(EigenSolver, RefusesOrdersBeyondItsStorage) {
    float A[1] = {1.0f}, v[1] = {0.0f}, V[1] = {0.0f};
    EXPECT_FALSE(diann(A, 0, 1, v, V));
    EXPECT_FALSE(diann(A, kEigenMaxOrder + 1, kEigenMaxOrder + 1, v, V));
    EXPECT_FALSE(diann(A, 2, 1, v, V));
}

// ------------------------------------------------------------- helpers

// A fresh working directory for the duration of a test, with a context
// whose screen is "screen.txt" and whose log is "log.txt".
class PictureDir : public ::testing::Test {
protected:
    // The working directory is made before the units are opened, and files() expects screen.txt
    // and log.txt among its names; job "job" is then padded to 30 characters with LEN 3.
    void SetUp() override {
        dir_ = std::make_unique<WorkDir>("zorfatom_pictures");
        ctx().units.open(kScreen, "screen.txt", fortio::Status::Replace);
        ctx().units.open(kLog, "log.txt", fortio::Status::Replace);
        setJob("job");
    }
    void TearDown() override {
        // The context is destroyed before the working directory, the reverse of the order in
        // SetUp.
        holder_.reset();
        dir_.reset();
    }
    Context& ctx() { return *holder_; }
    void setJob(const std::string& job) {
        // The job name is stored blank-padded to 30 characters and LEN is the length up to the
        // first blank: "abc def" gives LEN 3, thirty letters give LEN 30; a name longer than 30
        // gets no padding.
        ctx().genfiles.jobname = job + std::string(30 - std::min<std::size_t>(30, job.size()), ' ');
        const std::size_t blank = ctx().genfiles.jobname.find(' ');
        ctx().genfiles.LEN = blank == std::string::npos ? 30 : static_cast<int>(blank);
    }
    std::string screen() {
        // Units buffer their output, so every unit is flushed before the file is read back.
        ctx().units.flushAll();
        return readFile("screen.txt");
    }
    std::string log() {
        ctx().units.flushAll();
        return readFile("log.txt");
    }
    // The files written besides the screen and the log, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const std::string& n : dir_->names())
            if (n != "screen.txt" && n != "log.txt") out.push_back(n);
        return out;
    }

private:
    // A fresh context exists from construction, so ctx() is usable in SetUp; the working directory
    // comes only in SetUp.
    std::unique_ptr<Context> holder_ = std::make_unique<Context>();
    std::unique_ptr<WorkDir> dir_;
};

// Numbers of the VRML nodes: translation x, y, z and radius per bead.
struct Node {
    double x, y, z, r;
    std::string material;
};
// The parser assumes a header line followed by nine lines per bead, with the translation on the
// second line of a block, the radius on the fifth and the material on the sixth; a block is taken
// only if all nine lines exist, so one bead needs ten lines.
std::vector<Node> vrmlNodes(const std::string& text) {
    std::vector<Node> out;
    const std::vector<std::string> ls = textLines(text);
    for (std::size_t i = 1; i + 8 < ls.size() + 1; i += 9) {
        // A field sscanf cannot match is left at zero by the value-initialised node.
        Node n{};
        std::sscanf(ls[i + 1].c_str(), "  translation %lf %lf %lf", &n.x, &n.y, &n.z);
        std::sscanf(ls[i + 4].c_str(), "      geometry Sphere { radius %lf", &n.r);
        n.material = ls[i + 5];
        out.push_back(n);
    }
    return out;
}

// ------------------------------------------------------------- writers

TEST_F(PictureDir, PseudoPdbRecordsScaledToAtomsOfRadius14) {
    // Bead 1 of radius 2.8: coordinates halved.
    const float x[] = {10.0f, -1998.0f}, y[] = {-5.0f, 24.6912f}, z[] = {0.0f, 2.0E4f};
    const float r[] = {2.8f, 2.8f};
    const int colour[] = {3, 3};
    // Radius 2.8 gives scale 1.4/2.8 = 0.5: x = -1998 becomes -999.000, exactly eight columns; y =
    // 24.6912 becomes 12.346 after rounding; z = 20000 becomes 10000.000, nine columns, which
    // overflow F8.3 into asterisks.
    buildvisual(ctx(), kDisplayPdb, x, y, z, r, colour, 2, kPictureFile, "abc-pri");
    // Lines from gfortran with ('ATOM',I7,2X,A1,16X,3F8.3).
    EXPECT_EQ(readFile("abc-pri.bea"),
              "ATOM      1  O                   5.000  -2.500   0.000\n"
              "ATOM      2  O                -999.000  12.346********\n");
    EXPECT_NE(log().find("  * Type of graphics file: Pseudo-PDB\n   * Output file will be :abc-pri.bea"),
              std::string::npos);
    EXPECT_NE(log().find(" Visualization file has been generated:abc-pri.bea"), std::string::npos);
    // The screen line shows the file name in a 30-column field: the 11 characters of abc-pri.bea
    // plus 19 blanks.
    EXPECT_EQ(screen(), "   * Output file will be :abc-pri.bea" + std::string(19, ' ') + "\n");
}

struct UnequalCase {
    float e1, e2;
    bool warned;
};

TEST_F(PictureDir, UnequalBeadWarningAboveTenPercent) {
    // The warning appears once bead 2 differs from bead 1 by more than a tenth of bead 1: 1.09 and
    // 0.91 pass, 1.11 and 0.89 warn, and 1.7 is 15% below 2.
    const UnequalCase cases[] = {
        {1.0f, 1.09f, false}, {1.0f, 1.11f, true}, {1.0f, 0.91f, false}, {1.0f, 0.89f, true},
        {2.0f, 2.0f, false},  {2.0f, 1.7f, true},
        // A zero reference radius: coordinates unscaled, a differing bead warned.
        {0.0f, 0.0f, false},  {0.0f, 1.0f, true},
    };
    for (const UnequalCase& c : cases) {
        const float x[] = {1.0f, 2.0f}, y[] = {0.0f, 0.0f}, z[] = {0.0f, 0.0f};
        const float r[] = {c.e1, c.e2};
        const int colour[] = {3, 3};
        // The screen is replaced each round so the warning search sees only this round's output.
        std::remove("screen.txt");
        ctx().units.open(kScreen, "screen.txt", fortio::Status::Replace);
        buildvisual(ctx(), kDisplayPdb, x, y, z, r, colour, 2, kPictureFile, "u");
        const bool warned =
            screen().find(" * ---- WARNING: Unequal beads; all taken as bead 1\n") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.e1 << " " << c.e2;
        // Every bead is drawn at the scale of bead 1.
        const float scale = c.e1 > 0.0f ? 1.4f / c.e1 : 1.0f;
        const std::vector<std::string> ls = textLines(readFile("u.bea"));
        ASSERT_EQ(ls.size(), 2u);
        // Columns 31-38 of the second record hold its x coordinate: ATOM, I7, 2X, A1 and 16X take
        // the first 30 columns.
        EXPECT_NEAR(std::stod(ls[1].substr(30, 8)), 2.0 * scale, 1e-3);
    }
}

TEST_F(PictureDir, VrmlOfOneBeadIsASphereAtTheOriginOfRadius25) {
    const float x[] = {12.0f}, y[] = {-3.0f}, z[] = {7.5f}, r[] = {1.7f};
    const int colour[] = {3};
    // A lone bead of radius 1.7 spans a box of 3.4 on each side; scaled so the largest side is 5
    // and centred, it becomes a sphere of radius 2.5 at the origin, and colour 3 gives the yellow
    // material.
    buildvisual(ctx(), kDisplayVrml, x, y, z, r, colour, 1, kPictureFile, "one");
    // Lines from gfortran with the E13.5 fields and the A150 material text.
    const std::string yellow = "{ diffuseColor 1.0 1.0 0.0 }" + std::string(150 - 28, ' ');
    EXPECT_EQ(readFile("one.vrml"),
              "#VRML V2.0 utf8\n"
              "Transform {\n"
              "  translation   0.00000E+00   0.00000E+00   0.00000E+00\n"
              "  children [\n"
              "    Shape {\n"
              "      geometry Sphere { radius   0.25000E+01 }\n"
              "      appearance Appearance { material Material" + yellow + " }\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST_F(PictureDir, VrmlNumbersOfANegativeCoordinate) {
    // Two beads of radius 1 at x = -4 and 4: a box 10 long, halved.
    const float x[] = {-4.0f, 4.0f}, y[] = {0.0f, 0.0f}, z[] = {0.0f, 0.0f}, r[] = {1.0f, 1.0f};
    const int colour[] = {4, 4};
    buildvisual(ctx(), kDisplayVrml, x, y, z, r, colour, 2, kPictureFile, "two");
    const std::vector<std::string> ls = textLines(readFile("two.vrml"));
    ASSERT_EQ(ls.size(), 19u);
    // Lines from gfortran.
    EXPECT_EQ(ls[2], "  translation  -0.20000E+01   0.00000E+00   0.00000E+00");
    EXPECT_EQ(ls[5], "      geometry Sphere { radius   0.50000E+00 }");
    EXPECT_EQ(ls[14], "      geometry Sphere { radius   0.50000E+00 }");
    // Colour 4 gives the blue material; only the first 75 characters are compared, leaving out the
    // blank padding of the field.
    EXPECT_EQ(ls[6].substr(0, 75),
              "      appearance Appearance { material Material{ diffuseColor 0.0 0.0 1.0 }");
}

TEST_F(PictureDir, ElongatedModelTurnsItsLongAxisOntoXWithLargestSideFive) {
    // Five beads of radius 1 along z, 4 apart, and one bead off the axis
    // along y: the spread is largest along z, then y, then x.
    const float x[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float y[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f};
    const float z[] = {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f, 0.0f};
    const float r[] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float xo[6], yo[6], zo[6], ro[6];
    precondvrml(x, y, z, r, 6, xo, yo, zo, ro);
    // The extents start at plus and minus 1e9 so the first bead sets them; each extent is taken
    // over sphere surfaces, centre plus or minus radius.
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int i = 0; i < 6; ++i) {
        const double p[3] = {xo[i], yo[i], zo[i]};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k] - ro[i]);
            hi[k] = std::max(hi[k], p[k] + ro[i]);
        }
    }
    // A box of 18 by 4 by 2 before scaling by 5/18.
    EXPECT_NEAR(hi[0] - lo[0], 5.0, 1e-5);
    // z spans -9 to 9 (18), y spans -1 to 3 (4) and x spans -1 to 1 (2), so the ranks of the
    // spreads decide which input axis lands on which output axis.
    EXPECT_NEAR(hi[1] - lo[1], 4.0 * 5.0 / 18.0, 1e-5);
    EXPECT_NEAR(hi[2] - lo[2], 2.0 * 5.0 / 18.0, 1e-5);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(ro[i], 5.0 / 18.0, 1e-6);
    // The radius-weighted centre is at y = 1/3: the off-axis bead lies 5/3
    // from it, the axis beads 1/3 on the other side.
    EXPECT_NEAR(std::fabs(yo[5]), 5.0 / 3.0 * 5.0 / 18.0, 1e-5);
    // Bead 1 lies 8 from the centre along z, which becomes x; fabs is used because the sign of
    // each principal axis is not fixed.
    EXPECT_NEAR(std::fabs(xo[0]), 8.0 * 5.0 / 18.0, 1e-5);
}

TEST_F(PictureDir, BeadsWithoutSizeGiveFiniteScenes) {
    struct Case {
        const char* name;
        std::vector<float> x, y, z, r;
    };
    // The cases lack either any spread between centres or any radius, and every output must still
    // be finite.
    const Case cases[] = {
        {"one point, zero radii", {3, 3, 3}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
        {"one point, equal radii", {3, 3}, {1, 1}, {2, 2}, {1.5f, 1.5f}},
        {"spread, zero radii", {0, 0, 0}, {0, 0, 0}, {-1, 0, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.x.size());
        std::vector<float> xo(c.x.size()), yo(c.x.size()), zo(c.x.size()), ro(c.x.size());
        precondvrml(c.x.data(), c.y.data(), c.z.data(), c.r.data(), n, xo.data(), yo.data(), zo.data(),
                    ro.data());
        for (int i = 0; i < n; ++i)
            for (float v : {xo[i], yo[i], zo[i], ro[i]}) EXPECT_TRUE(std::isfinite(v)) << c.name;
        // Centred at the origin.
        EXPECT_NEAR(xo[0] + xo[static_cast<std::size_t>(n - 1)], 0.0f, 1e-6) << c.name;
    }
    // Zero-size beads spread along z still turn onto x, at their own length.
    const float x[] = {0, 0, 0}, y[] = {0, 0, 0}, z[] = {-1, 0, 1}, r[] = {0, 0, 0};
    float xo[3], yo[3], zo[3], ro[3];
    precondvrml(x, y, z, r, 3, xo, yo, zo, ro);
    // The length 2 from z = -1 to 1 is scaled to 5, so the end beads sit at plus or minus 2.5 on
    // x.
    EXPECT_NEAR(std::fabs(xo[0]), 2.5f, 1e-6);
    EXPECT_NEAR(yo[0], 0.0f, 1e-6);
}

// The scene of a model does not depend on its length unit: the model with
// every length multiplied by a power of two (exactly) gives the same
// scene, bit for bit.  In metres a protein's lengths are about 2^-33 of
// its lengths in Angstrom, in picometres 2^7 of them; 2^-60 and 2^40 carry
// it to where the squares of the second moments leave single precision.
struct SceneModel {
    const char* name;
    std::vector<float> x, y, z, r;
};

struct SceneUnitCase {
    SceneModel model;
    int exponent;   // lengths times 2^exponent
};

void PrintTo(const SceneUnitCase& c, std::ostream* os) { *os << c.model.name << " 2^" << c.exponent; }

class SceneInAnyUnit : public ::testing::TestWithParam<SceneUnitCase> {};

TEST_P(SceneInAnyUnit, IsTheSceneOfTheModelAsGiven) {
    const SceneModel& m = GetParam().model;
    const int e = GetParam().exponent;
    const std::size_t n = m.x.size();
    const int N = static_cast<int>(n);
    std::vector<float> x(n), y(n), z(n), r(n);
    // ldexp multiplies by 2^e exactly while the result stays within float range, so x, y, z and r
    // are the same model in another unit with no rounding.
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::ldexp(m.x[i], e);
        y[i] = std::ldexp(m.y[i], e);
        z[i] = std::ldexp(m.z[i], e);
        r[i] = std::ldexp(m.r[i], e);
    }
    std::vector<float> want[4], got[4];
    for (auto* v : {want, got})
        for (int k = 0; k < 4; ++k) v[k].assign(n, -1.0f);
    precondvrml(m.x.data(), m.y.data(), m.z.data(), m.r.data(), N, want[0].data(), want[1].data(),
                want[2].data(), want[3].data());
    precondvrml(x.data(), y.data(), z.data(), r.data(), N, got[0].data(), got[1].data(), got[2].data(),
                got[3].data());
    // EXPECT_EQ on floats demands identical values, not closeness.
    for (int k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(got[k][i], want[k][i]) << "coordinate " << k << " of bead " << i + 1;
    // The scene lies in its principal frame, the largest side along x: a
    // planar model has no depth along z.
    if (std::string(m.name) == "planar") {
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(got[2][i], 0.0f, 1e-6f) << "bead " << i + 1;
    }
}

// Four models: three beads in the plane z = 0, the elongated model above, a five-bead helical
// stretch with unequal radii, and beads of zero radius.
const SceneModel kSceneModels[] = {
    {"planar", {0.0f, 3.8f, 1.5f}, {0.0f, 0.0f, 3.1f}, {0.0f, 0.0f, 0.0f}, {1.9f, 1.9f, 1.6f}},
    {"elongated", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 2}, {-8, -4, 0, 4, 8, 0}, {1, 1, 1, 1, 1, 1}},
    {"helix",
     {12.0f, 10.8053656f, 7.45931959f, 2.61016324f, -2.7229202f},
     {0.0f, 5.21958637f, 9.39992332f, 11.7122546f, 11.6873169f},
     {-48.0f, -46.4f, -44.8f, -43.2f, -41.6f},
     {3.0f, 3.5f, 4.0f, 4.5f, 3.0f}},
    {"zero radii", {0.0f, 0.3f, 0.1f}, {0.0f, 1.0f, 0.2f}, {-1.0f, 0.0f, 1.0f}, {0, 0, 0}},
};

// Each model is paired with each of six exponents, 24 cases in all.
std::vector<SceneUnitCase> sceneUnitCases() {
    std::vector<SceneUnitCase> cases;
    for (const SceneModel& m : kSceneModels)
        for (int e : {-60, -33, -11, 7, 11, 40}) cases.push_back({m, e});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Units, SceneInAnyUnit, ::testing::ValuesIn(sceneUnitCases()),
                         [](const ::testing::TestParamInfo<SceneUnitCase>& i) {
                             std::string name = i.param.model.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             const int e = i.param.exponent;
                             // Test names cannot hold a minus sign, so "zero radii" at exponent
                             // -60 becomes zero_radii_times2tominus60.
                             return name + (e < 0 ? "_times2tominus" : "_times2to") + std::to_string(std::abs(e));
                         });

// ------------------------------------------------------------- requests

TEST_F(PictureDir, PictureNamesKeepTheirExtension) {
    struct Case {
        std::string job, suffix, bea, vrml;
    };
    const std::string long30(30, 'a');
    // The suffix goes after the first LEN characters of the job name: "abc def" keeps abc, and
    // thirty letters with no blank are kept whole.
    const Case cases[] = {
        {"abc", "-pri", "abc-pri.bea", "abc-pri.vrml"},
        {"abc", "", "abc.bea", "abc.vrml"},
        {"abc def", "-fil", "abc-fil.bea", "abc-fil.vrml"},
        {long30, "-pri", long30 + "-pri.bea", long30 + "-pri.vrml"},
        {long30, "", long30 + ".bea", long30 + ".vrml"},
    };
    for (const Case& c : cases) {
        setJob(c.job);
        const float x[] = {0.0f}, r[] = {1.0f};
        // One bead at the origin of radius 1, with x passed for all three coordinates.
        pictureRequest(ctx(), PictureModel::Primary, x, x, x, r, 0.0f, 1, 0, c.suffix);
        EXPECT_TRUE(pathExists(c.bea)) << c.bea;
        EXPECT_TRUE(pathExists(c.vrml)) << c.vrml;
        // Removing both files keeps a later case from passing on an earlier case's file.
        std::remove(c.bea.c_str());
        std::remove(c.vrml.c_str());
    }
    // The job name is left as it was.
    EXPECT_EQ(ctx().genfiles.jobname, long30);
}

TEST_F(PictureDir, RequestLinesAndBlueExtraBeads) {
    const float x[] = {1.0f, 2.0f, 3.0f, 4.0f}, y[] = {0.0f, 0.5f, 0.0f, 0.0f},
                z[] = {0.0f, 0.0f, 0.25f, 0.0f}, r[] = {1.0f, 1.0f, 1.5f, 1.5f};
    // With 4 beads and 2 in the next argument, beads 1 and 2 are expected yellow and beads 3 and 4
    // blue.
    pictureRequest(ctx(), PictureModel::Calculation, x, y, z, r, 0.0f, 4, 2, "");
    const std::vector<Node> nodes = vrmlNodes(readFile("job.vrml"));
    ASSERT_EQ(nodes.size(), 4u);
    const std::string blue = "{ diffuseColor 0.0 0.0 1.0 }", yellow = "{ diffuseColor 1.0 1.0 0.0 }";
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(nodes[static_cast<std::size_t>(i)].material.find(i < 2 ? yellow : blue), std::string::npos) << i;
    EXPECT_EQ(textLines(readFile("job.bea")).size(), 4u);
    const std::string lg = log();
    // The log lists bead 1 at (1,0,0) and bead 4 at (4,0,0) with radii 1.00 and 1.50, then names
    // the two scratch files coorcon.txt and colors.txt.
    EXPECT_NE(lg.find(" First and last beads; coord. and radius\n"
                      "    1    1.00    0.00    0.00      1.00\n"
                      "    4    4.00    0.00    0.00      1.50\n"
                      " Generated coords file for graphics: coorcon.txt\n"
                      " Generated colors file for graphics: colors.txt\n"
                      " Generating pseudo-PDB file\n"),
              std::string::npos)
        << lg;
    EXPECT_NE(screen().find(" Generating static VRML  file\n"), std::string::npos);
    // The scratch files are gone.
    EXPECT_EQ(files(), (std::vector<std::string>{"job.bea", "job.vrml"}));
}

TEST_F(PictureDir, TenThousandBeadsAreDrawnOneMoreAreNot) {
    // Beads are 2 apart along x; the run at 10001 reports the excess twice and leaves no picture
    // file, the run at 10000 reports nothing.
    for (int n : {10000, 10001}) {
        std::vector<float> x(static_cast<std::size_t>(n)), zero(static_cast<std::size_t>(n), 0.0f);
        for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 2.0f * static_cast<float>(i);
        std::remove("screen.txt");
        ctx().units.open(kScreen, "screen.txt", fortio::Status::Replace);
        pictureRequest(ctx(), PictureModel::Primary, x.data(), zero.data(), zero.data(), nullptr, 1.0f, n, 0,
                       "-pri");
        const std::string s = screen();
        std::size_t warnings = 0;
        for (std::size_t p = s.find("*** WARNING subroutine VISUALBEADS:"); p != std::string::npos;
             p = s.find("*** WARNING subroutine VISUALBEADS:", p + 1))
            ++warnings;
        if (n == 10000) {
            EXPECT_EQ(warnings, 0u);
            EXPECT_EQ(textLines(readFile("job-pri.bea")).size(), 10000u);
            EXPECT_EQ(vrmlNodes(readFile("job-pri.vrml")).size(), 10000u);
            // The files of the 10000 run are removed so the 10001 run's empty-directory check sees
            // only its own output.
            std::remove("job-pri.bea");
            std::remove("job-pri.vrml");
        } else {
            EXPECT_EQ(warnings, 2u);
            EXPECT_NE(s.find("  *** WARNING subroutine VISUALBEADS:\n"
                             "      Number of beads 10001 exceeds dimension 10000\n"
                             "      RETURN (Graphics file not generated)\n"),
                      std::string::npos)
                << s;
            EXPECT_TRUE(files().empty());
        }
    }
}

// Damaged scratch files: a message on the screen, no picture, no wait for
// an operator.
struct DamagedCase {
    // coords and colours are the full contents of the two scratch files, and message is a piece
    // expected on the screen.
    const char* name;
    const char* coords;
    const char* colours;
    const char* message;
};

void PrintTo(const DamagedCase& row, std::ostream* os) { *os << row.name; }

class DamagedScratch : public PictureDir, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedScratch, GivesAMessageAndNoPicture) {
    const DamagedCase& c = GetParam();
    // Both scratch files hold a count line, one line per bead led by its index, and a closing
    // connector count; each case damages one part of that layout.
    writeFile("coords.in", c.coords);
    writeFile("colours.in", c.colours);
    ctx().units.open(kCoordsScratch, "coords.in", fortio::Status::Old);
    ctx().units.open(kColoursScratch, "colours.in", fortio::Status::Old);
    EXPECT_FALSE(visualbeads(ctx(), kDisplayPdb, kCoordsScratch, kColoursScratch, kPictureFile, "bad"));
    EXPECT_FALSE(pathExists("bad.bea"));
    EXPECT_NE(screen().find(c.message), std::string::npos) << screen();
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedScratch,
    ::testing::Values(
        DamagedCase{"coords_index", " 2\n 1 0. 0. 0. 1.\n 3 1. 0. 0. 1.\n 0\n", " 2\n 1 3\n 2 3\n 0\n",
                    " ERROR in VisualBeads when reading coordinates of bead 2\n Found line with bead index 3\n"},
        DamagedCase{"colour_index", " 1\n 1 0. 0. 0. 1.\n 0\n", " 1\n 5 3\n 0\n",
                    " ERROR in VisualBeads when reading color of bead  1\n Found line with bead index 5\n"},
        DamagedCase{"bead_counts", " 1\n 1 0. 0. 0. 1.\n 0\n", " 2\n 1 3\n 2 3\n 0\n",
                    " *** ERROR in VisualBeads: Numbers of beads in the two files not equal 1 2\n"},
        DamagedCase{"connector_counts", " 1\n 1 0. 0. 0. 1.\n 0\n", " 1\n 1 3\n 4\n",
                    " *** ERROR in VisualBeads: Numbers of connectors in the two files not equal 0 4\n"},
        DamagedCase{"coords_end", " 3\n 1 0. 0. 0. 1.\n", " 3\n",
                    " ERROR in VisualBeads: End of file while reading coordinates file\n"},
        DamagedCase{"colours_end", " 1\n 1 0. 0. 0. 1.\n 0\n", " 1\n 1 3\n",
                    " ERROR in VisualBeads: End of file while reading colors file\n"},
        DamagedCase{"unreadable", " 1\n 1 0. zero 0. 1.\n 0\n", " 1\n 1 3\n 0\n",
                    " ERROR in VisualBeads: Unreadable line in the coordinates file\n"},
        DamagedCase{"unknown_colour", " 1\n 1 0. 0. 0. 1.\n 0\n", " 1\n 1 8\n 0\n",
                    " ERROR in VisualBeads: Unknown color 8 of bead 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureDir, PictureNeverReplacesTheStructuralFile) {
    // A bead-model case whose job name is the stem of its bead file.
    writeFile("tetra.bea", "bead file\n");
    // The structural file is tetra.bea and the job is tetra, so the pseudo-PDB picture of mode 11
    // would land on it; the test expects that file untouched, a message instead, and the VRML
    // picture with both beads still written.
    ctx().genfiles.strfile = "tetra.bea";
    setJob("tetra");
    ctx().settings.modezorfa.IMODE = 11;
    Coords& c = ctx().coords;
    c.N = 2;
    // x(1) and x(2) index beads from 1, while r is indexed from 0.
    c.x(1) = 0.0f;
    c.x(2) = 5.0f;
    c.r[0] = c.r[1] = 2.0f;
    graphbeads_1(ctx());
    EXPECT_EQ(readFile("tetra.bea"), "bead file\n");
    EXPECT_NE(screen().find(" *** Visualization file not generated: tetra.bea is the same file as input file tetra.bea"),
              std::string::npos);
    EXPECT_EQ(vrmlNodes(readFile("tetra.vrml")).size(), 2u);
}

TEST_F(PictureDir, WorkingModeDecidesTheFillingPictures) {
    struct Case {
        int IMODE, modepub;
        std::vector<std::string> files;
    };
    // Modes 21 and 25 name the pictures -pri, 31 and 34 -she, 11 and 41 use the bare job name;
    // modepub 1 adds the -fil pair in modes 21, 34 and 41 but not in mode 11.
    const Case cases[] = {
        {21, 0, {"job-pri.bea", "job-pri.vrml"}},
        {21, 1, {"job-fil.bea", "job-fil.vrml", "job-pri.bea", "job-pri.vrml"}},
        {25, 0, {"job-pri.bea", "job-pri.vrml"}},
        {31, 0, {"job-she.bea", "job-she.vrml"}},
        {34, 1, {"job-fil.bea", "job-fil.vrml", "job-she.bea", "job-she.vrml"}},
        {11, 1, {"job.bea", "job.vrml"}},
        {41, 1, {"job-fil.bea", "job-fil.vrml", "job.bea", "job.vrml"}},
    };
    Context& x = ctx();
    x.primary.NPRIM = 3;
    x.primary.XP = {1.0f, 2.0f, 3.0f};
    x.primary.YP = x.primary.ZP = {0.0f, 0.0f, 0.0f};
    x.primary.RP = {1.8f, 1.8f, 1.8f};
    x.filling.NFILL = 2;
    x.filling.XF = {0.0f, 1.0f};
    x.filling.YF = x.filling.ZF = {0.0f, 0.0f};
    x.filling.RF = {0.5f, 0.5f};
    x.coords.N = 1;
    x.coords.r[0] = 0.5f;
    for (const Case& c : cases) {
        x.settings.modezorfa.IMODE = c.IMODE;
        x.settings.modepub = c.modepub;
        // Modes 11 and 41 go through graphbeads_1, the others through graphbeads_2.
        if (c.IMODE == 11 || c.IMODE == 41)
            graphbeads_1(x);
        else
            graphbeads_2(x);
        EXPECT_EQ(files(), c.files) << c.IMODE << " " << c.modepub;
        // Each case's files are removed so the next comparison sees only that case's pictures.
        for (const std::string& f : files()) std::remove(f.c_str());
    }
    // The primary model is drawn with the radius of its first atom.
    x.settings.modezorfa.IMODE = 21;
    x.settings.modepub = 0;
    graphbeads_2(x);
    const std::vector<Node> nodes = vrmlNodes(readFile("job-pri.vrml"));
    ASSERT_EQ(nodes.size(), 3u);
    // Atoms 1 apart along x, radius 1.8: box 5.6 long.
    EXPECT_NEAR(nodes[0].r, 1.8 * 5.0 / 5.6, 1e-4);   // five digits written
    EXPECT_EQ(textLines(readFile("job-pri.bea")).size(), 3u);
}

}  // namespace
}  // namespace zorfatom

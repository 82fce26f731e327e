// The intensity of a model and its output files: the excluded-volume factor
// and its tail, the total intensity against the net amplitudes, the slope
// radius, the intensity title, summary line, deletion table and amplitude
// file; then whole models through the program's file path: the in-vacuo
// column against a Debye double sum, the values at s = 0, the radius of
// gyration of lysozyme, a restart from the save file and the deletions.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "context.h"
#include "file_names.h"
#include "intensity.h"
#include "model.h"
#include "model_data.h"
#include "model_setup.h"
#include "output_files.h"
#include "libtresk/stop.h"
#include "test_support/files.h"
#include "test_support/printed.h"
#include "test_support/standard_input.h"
#include "test_support/work_dir.h"

#ifndef VORTAN_FIXTURES
#error "VORTAN_FIXTURES must name the folder of the PDB fixtures"
#endif

namespace vortan {
namespace {

std::int32_t int32At(const std::string& b, std::size_t pos) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[pos + k]);
    return static_cast<std::int32_t>(v);
}

// ------------------------------------------------------ intensity formulas

TEST(ExcludedFactor, GaussianUpToSOne) {
    const double E = std::pow(4.1887902047863905 * std::pow(1.62, 3), 0.6666666);
    double s[51], iee[51], f[51];
    for (int j = 0; j < 51; ++j) {
        s[j] = 0.02 * j;   // up to exactly 1.0: no tail
        iee[j] = 1e6 * std::exp(-s[j] * s[j] * 40.0);
    }
    excludedFactor(s, 51, iee, 0.334, 17.9, E, f);
    for (int j = 0; j < 51; ++j)
        EXPECT_DOUBLE_EQ(f[j], 0.334 * 17.9 * std::exp(-s[j] * s[j] * E / (4 * M_PI))) << j;
}

TEST(ExcludedFactor, TailFallsAsInverseSquareBeyondItsMaximum) {
    const double E = 4.0;
    const int ns = 201;
    double s[ns], iee[ns], f[ns];
    for (int j = 0; j < ns; ++j) {
        s[j] = 0.01 * j;   // up to 2.0
        iee[j] = 1e6;
    }
    excludedFactor(s, ns, iee, 0.334, 20.0, E, f);
    // The point of the tail: the largest exp(-s^2 E/(4 pi)) s^2 sqrt(I_ee)
    // from the last point below 1.0 on.
    int k = 0;
    double best = 0;
    for (int j = 99; j < ns; ++j) {
        const double v = std::exp(-s[j] * s[j] * E / (4 * M_PI)) * s[j] * s[j] * std::sqrt(iee[j]);
        if (v >= best) best = v, k = j;
    }
    ASSERT_GT(k, 100);
    ASSERT_LT(k, ns - 1);
    for (int j = 0; j <= k; ++j)
        EXPECT_DOUBLE_EQ(f[j], 0.334 * 20.0 * std::exp(-s[j] * s[j] * E / (4 * M_PI)));
    const double at = f[k] * std::sqrt(iee[k]) * s[k] * s[k];
    for (int j = k + 1; j < ns; ++j)
        EXPECT_NEAR(f[j] * std::sqrt(iee[j]) * s[j] * s[j], at, 1e-12 * at) << j;
}

TEST(TotalIntensity, EqualsTheIntensityOfTheNetAmplitudes) {
    auto md = std::make_unique<ModelData>();
    const int LM = 6, NS = 9;
    for (int j = 0; j < NS; ++j) {
        md->SGRID[j] = 0.05 * j;
        for (int s = 0; s < LMINDEX(LM, LM); ++s) {
            md->ALM_AT.A[j][s] = {std::sin(1.0 + s + j), std::cos(2.0 * s - j)};
            md->ALM_EX.A[j][s] = {0.3 * std::cos(s * 0.7 + j), 0.2 * std::sin(s * 1.3)};
            md->ALM_SH.A[j][s] = {5.0 * std::sin(s * 0.4), -4.0 * std::cos(j + 0.5 * s)};
        }
        md->C.F[j] = 0.9 + 0.1 * j;
    }
    partialIntensities(*md, LM, NS, md->C);
    for (double dro : {0.0, 0.03, -0.2}) {
        totalIntensity(md->C, NS, dro, md->C.I);
        netAmplitudes(*md, LM, NS, dro);
        double direct[NS];
        ALMSELF(md->ALM_NET, 0, LM, NS, direct);
        for (int j = 0; j < NS; ++j) EXPECT_NEAR(md->C.I[j], direct[j], 1e-10 * direct[j]) << dro;
    }
    // No shell and no excluded volume: the atoms alone.
    std::fill(md->C.F, md->C.F + NS, 0.0);
    totalIntensity(md->C, NS, 0.0, md->C.I);
    for (int j = 0; j < NS; ++j) EXPECT_EQ(md->C.I[j], md->C.IAA[j]);
}

TEST(SlopeRadius, OfAGuinierCurve) {
    for (double rg : {5.0, 14.0, 40.0}) {
        const double s[2] = {0.0, 0.01};
        const double i[2] = {3e6, 3e6 * std::exp(-s[1] * s[1] * rg * rg / 3)};
        EXPECT_NEAR(slopeRg(s, i), rg, 1e-9 * rg);
    }
    // A rising curve gives a negative radius; zero intensities stay finite.
    const double s[2] = {0.0, 0.1};
    const double up[2] = {1.0, 2.0};
    EXPECT_LT(slopeRg(s, up), 0.0);
    const double zero[2] = {0.0, 0.0};
    EXPECT_TRUE(std::isfinite(slopeRg(s, zero)));
}

// ----------------------------------------------------------- file layouts

TEST(IntensityFile, TitleLine) {
    // Reference lines written by gfortran with the same format.
    EXPECT_EQ(intensityTitle("6lyz.pdb", 0.03, 1.6241, 13.48, 11269.4),
              " Dif/Atom/Shape/Bord 6lyz.pdb     Dro:  0.030 Ra: 1.6241 Rg:13.48 Vtot:  11269.   "
              "        ");
    EXPECT_EQ(intensityTitle("averyveryverylongname.pdb", -0.1, 12.5, 123.4, 1.5e8),
              " Dif/Atom/Shape/Bord averyveryver Dro: -0.100 Ra:12.5000 Rg:***** Vtot:********   "
              "        ");
}

TEST(SummaryLine, WithAndWithoutFit) {
    EXPECT_EQ(summaryLine("averyveryverylongname.pdb", 14.123, true, 1.2345),
              " PDB file: averyveryverylongnam  Theoretical Rg:  14.12     Chi:  1.234");
    EXPECT_EQ(summaryLine("averyveryverylongname.pdb", 14.123, true, 1234.5),
              " PDB file: averyveryverylongnam  Theoretical Rg:  14.12     Chi:*******");
    EXPECT_EQ(summaryLine("1hel.pdb", 14.126, false, 0.0),
              " PDB file: 1hel.pdb              Theoretical Rg:  14.13");
}

TEST(Deletions, ByFitAndOption) {
    using V = std::vector<std::string>;
    EXPECT_EQ(deletedExtensions(true, 0), (V{".sav", ".flm", ".alm", ".int"}));
    EXPECT_EQ(deletedExtensions(true, 2), (V{".alm", ".int"}));
    EXPECT_EQ(deletedExtensions(false, 0), (V{".sav", ".flm"}));
    EXPECT_EQ(deletedExtensions(false, 2), V{});
}

class AmplitudeFile : public ::testing::Test {
protected:
    void SetUp() override {
        a = std::make_unique<ALMARRAY>();
        b = std::make_unique<ALMARRAY>();
        for (int j = 0; j < 300 && j < ALM_NS; ++j) {
            s[j] = 0.01 * j;
            for (int q = 0; q < NSLOTS; ++q) a->A[j][q] = {0.1 * q + j, -1.0 / (1 + q + j)};
        }
    }
    WorkDir dir;
    OutputGate gate;
    std::unique_ptr<ALMARRAY> a, b;
    double s[ALM_NS];
};

TEST_F(AmplitudeFile, RecordsAndRoundTrip) {
    std::string title = "   1hel.pdb " + std::string(243, ' ');
    int lmax = 15, npts = 51, ierr = 1;
    LOALMS("WRITE", 3, "x.alm", title, lmax, npts, s, *a, ierr, gate);
    ASSERT_EQ(ierr, 0);
    const std::string f = readFile("x.alm");
    // 3 + 136 records: n_t, title with LMAX and NPTS, s, one per slot.
    std::size_t pos = 0;
    int records = 0;
    const int sizes[] = {4, 8 + 8, 51 * 4};
    while (pos < f.size()) {
        const int len = int32At(f, pos);
        ASSERT_EQ(int32At(f, pos + 4 + len), len);
        EXPECT_EQ(len, records < 3 ? sizes[records] : 51 * 8) << records;
        pos += 8 + len;
        ++records;
    }
    EXPECT_EQ(records, 3 + 136);
    EXPECT_EQ(int32At(f, 4), 8);
    EXPECT_EQ(f.substr(16, 8), "1hel.pdb");

    std::string back(20, ' ');
    double s2[ALM_NS];
    int lm2 = 0, np2 = 0;
    LOALMS("read", 3, "x.alm", back, lm2, np2, s2, *b, ierr, gate);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(back, "1hel.pdb" + std::string(12, ' '));
    EXPECT_EQ(lm2, 15);
    EXPECT_EQ(np2, 51);
    for (int j = 0; j < 51; ++j) {
        EXPECT_EQ(s2[j], static_cast<float>(s[j]));
        for (int q = 0; q < 136; ++q) {
            ASSERT_EQ(b->A[j][q].real(), static_cast<float>(a->A[j][q].real()));
            ASSERT_EQ(b->A[j][q].imag(), static_cast<float>(a->A[j][q].imag()));
        }
    }
}

TEST_F(AmplitudeFile, ReadingCutsPointsToTheArrays) {
    // A file of 300 points, written record by record.
    fortio::Units& u = CHANNELS();
    u.open(3, "big.alm", fortio::Status::Unknown, fortio::Form::Unformatted);
    fortio::RecordWriter r;
    u.writeUnformatted(3, r.put(std::int32_t(1)));
    r.clear();
    u.writeUnformatted(3, r.putText("t", 1).put(std::int32_t(1)).put(std::int32_t(300)));
    r.clear();
    for (int j = 0; j < 300; ++j) r.put(static_cast<float>(j));
    u.writeUnformatted(3, r);
    for (int q = 0; q < 3; ++q) {
        r.clear();
        for (int j = 0; j < 300; ++j) r.put(static_cast<float>(q)).put(static_cast<float>(j));
        u.writeUnformatted(3, r);
    }
    u.close(3);
    std::string title(1, ' ');
    int lmax = 0, npts = 0, ierr = 1;
    const std::string out =
        printed([&] { LOALMS("READ", 3, "big.alm", title, lmax, npts, s, *b, ierr, gate); });
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(npts, 256);
    EXPECT_EQ(out, "  LOALMS ---W-: number of points reduced to 256\n");
    EXPECT_EQ(s[255], 255.0);
    EXPECT_EQ(b->A[255][2], std::complex<double>(2.0, 255.0));
}

TEST_F(AmplitudeFile, FailuresGiveTheirStatus) {
    std::string title = "t";
    int lmax = 15, npts = 51, ierr = 0;
    std::string out =
        printed([&] { LOALMS("WRITE", 3, "  ", title, lmax, npts, s, *a, ierr, gate); });
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(out, "  LOALMS ---E- Error opening data file \" \".\n");
    out = printed([&] { LOALMS("READ", 3, "none.alm", title, lmax, npts, s, *a, ierr, gate); });
    EXPECT_EQ(ierr, -1);
    // The system's reason follows.
    EXPECT_EQ(out, "  LOALMS ---E- Error opening data file \"none.alm\".\n"
                   "  Error -- cannot open file 'none.alm' (unit 3): No such file or directory\n");
    std::ofstream("short.alm", std::ios::binary) << std::string("\4\0\0\0\1\0\0\0\4\0\0\0", 12);
    out = printed([&] { LOALMS("READ", 3, "short.alm", title, lmax, npts, s, *a, ierr, gate); });
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(out, "  LOALMS ---E-: Fatal error in Alms file.\n");
    npts = 257;
    printed([&] { LOALMS("WRITE", 3, "x.alm", title, lmax, npts, s, *a, ierr, gate); });
    EXPECT_EQ(ierr, -2);
}

// ------------------------------------------------------------ whole models

// Columns of an intensity file: s, I, I_aa, f^2 I_ee, DRO^2 I_bb.
struct IntFile {
    std::string title;
    std::vector<std::array<double, 5>> rows;
};

IntFile readInt(const std::string& name) {
    IntFile f;
    std::istringstream in(readFile(name));
    std::getline(in, f.title);
    for (std::string l; std::getline(in, l);) {
        std::array<double, 5> r{};
        std::istringstream ls(l);
        for (double& v : r) ls >> v;
        f.rows.push_back(r);
    }
    return f;
}

class WholeModel : public ::testing::Test {
protected:
    void TearDown() override {
        for (int u : {kWork, kLog}) ctx.units.close(u);
        modelStages().atoms = atoms;
    }
    // One model in batch mode; the outputs are kept unless KEEP is 'N'.
    // FAILS: the model is expected to be abandoned at its end (an output
    // that could not be written).
    std::string run(const std::string& name, char keep = 'Y', bool fails = false) {
        ctx.batch = true;
        ctx.KEEPOUT = keep;
        ctx.inputName = name;
        ctx.OPTION = upperExtension(name) == "SAV" ? 2 : 0;
        if (ctx.NS == 0) ctx.NS = 51;
        std::string out;
        try {
            out = printed([&] {
                try {
                    runModel(ctx, name);
                    if (fails) ADD_FAILURE() << "model not abandoned";
                } catch (const ModelFailed&) {
                    if (!fails) ADD_FAILURE() << "model abandoned";
                }
            });
        } catch (const Stop& s) {
            ADD_FAILURE() << "stop " << s.status << " " << s.text;
        }
        return out;
    }
    // Directories in the way of the output names NAMES, put there once the
    // model's serial is chosen (an existing name would take the serial).
    void blockOnceNamed(const std::vector<std::string>& names) {
        modelStages().atoms = [this, names](Context& c, ModelData& md, int lm, int ns, int noamp) {
            for (const std::string& n : names) EXPECT_EQ(::mkdir(n.c_str(), 0755), 0) << n;
            atoms(c, md, lm, ns, noamp);
        };
    }
    void copyFixture(const std::string& name) {
        std::ofstream(name, std::ios::binary) << readFile(std::string(VORTAN_FIXTURES) + "/" + name);
    }
    WorkDir dir;
    Context ctx;
    decltype(ModelStages::atoms) atoms = modelStages().atoms;
};

// Gaussian coefficients a1 b1 .. a4 b4 c of C, N, O, S (International
// Tables, Vol. C, Table 6.1.1.4).
double elementFactor(char e, double s) {
    static const double C[] = {2.31, 20.8439, 1.02, 10.2075, 1.5886, 0.5687, 0.865, 51.6512, 0.2156};
    static const double N[] = {12.2126, 0.0057, 3.1322, 9.8933, 2.0125, 28.9975, 1.1663, 0.5826, -11.529};
    static const double O[] = {3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.867, 32.9089, 0.2508};
    static const double S[] = {6.9053, 1.4679, 5.2034, 22.2151, 1.4379, 0.2536, 1.5863, 56.172, 0.8669};
    const double* k = e == 'C' ? C : e == 'N' ? N : e == 'O' ? O : S;
    const double q2 = (s / (4 * M_PI)) * (s / (4 * M_PI));
    double f = k[8];
    for (int i = 0; i < 4; ++i) f += k[2 * i] * std::exp(-k[2 * i + 1] * q2);
    return f;
}

struct Atom {
    char e;
    double x, y, z;
    double radius;
};

// Ten atoms of a ligand whose residue carries no implicit hydrogens (UNL,
// the unknown ligand, has no row in the table).
const Atom kLigand[] = {
    {'C', 0.0, 0.0, 0.0, 1.577},  {'C', 1.5, 0.2, -0.3, 1.577}, {'N', -1.2, 1.4, 0.8, 0.84},
    {'O', 2.6, -1.1, 1.9, 1.30},  {'S', -3.0, -2.2, -1.5, 1.68}, {'C', 4.1, 2.7, -2.4, 1.577},
    {'O', -2.2, 3.9, 3.1, 1.30},  {'N', 0.7, -4.2, 2.6, 0.84},  {'C', 3.3, 3.6, 3.9, 1.577},
    {'C', -4.6, 0.9, -3.8, 1.577},
};

void writeLigand(const std::string& name) {
    std::ostringstream pdb;
    int n = 0;
    for (const Atom& a : kLigand) {
        ++n;
        char line[81];
        std::snprintf(line, sizeof line, "HETATM%5d  %c%-2d UNL A   1    %8.3f%8.3f%8.3f  1.00  0.00",
                      n, a.e, n, a.x, a.y, a.z);
        pdb << line << "\n";
    }
    std::ofstream(name) << pdb.str() << "END\n";
}

TEST_F(WholeModel, InVacuoColumnAgreesWithDebyeSumAndValuesAtZero) {
    const auto& model = kLigand;
    writeLigand("lig.pdb");
    // Keep the envelope for the shell volume at s = 0.
    std::vector<double> env;
    modelStages().atoms = [&](Context& c, ModelData& md, int lm, int ns, int noamp) {
        atoms(c, md, lm, ns, noamp);
        env.assign(md.ENVRAD, md.ENVRAD + md.T.GRID.N);
    };
    run("lig.pdb");
    const IntFile f = readInt("lig00.int");
    ASSERT_EQ(f.rows.size(), 51u);
    for (const auto& r : f.rows) {
        double debye = 0;
        for (const Atom& a : model) {
            for (const Atom& b : model) {
                const double d = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
                const double x = r[0] * d;
                debye += elementFactor(a.e, r[0]) * elementFactor(b.e, r[0]) *
                         (x == 0 ? 1.0 : std::sin(x) / x);
            }
        }
        EXPECT_NEAR(r[2], debye, 5e-4 * debye) << "s = " << r[0];
    }
    // At s = 0: the electrons, the solvent displaced by the atoms' volumes
    // and the shell of unit density from 1 to 4 angstrom outside the envelope.
    double electrons = 0, volume = 0;
    for (const Atom& a : model) {
        electrons += elementFactor(a.e, 0.0);
        volume += 4.1887902047863905 * std::pow(a.radius, 3);
    }
    double shell = 0;
    for (double F : env) shell += std::pow(F + 4.0, 3) - std::pow(F + 1.0, 3);
    shell *= 4 * M_PI / (3.0 * env.size());
    const double rho = static_cast<double>(0.334f), dro = 0.03;
    const auto& z = f.rows[0];
    EXPECT_NEAR(z[2], electrons * electrons, 1e-5 * z[2]);
    EXPECT_NEAR(z[3], std::pow(rho * volume, 2), 1e-5 * z[3]);
    EXPECT_NEAR(z[4], std::pow(dro * shell, 2), 1e-5 * z[4]);
    EXPECT_NEAR(z[1], std::pow(electrons - rho * volume + dro * shell, 2), 1e-5 * z[1]);
}

// Guinier radius of the in-vacuo column over the points with s Rg < 0.7.
double guinier(const IntFile& f, double rgGuess) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (const auto& r : f.rows) {
        if (r[0] * rgGuess >= 0.7) break;
        const double x = r[0] * r[0], y = std::log(r[2]);
        sx += x, sy += y, sxx += x * x, sxy += x * y, ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return std::sqrt(-3.0 * slope);
}

using Shift = std::array<double, 3>;

// Electron-weighted radius of gyration of the heavy atoms of a PDB text
// (C 6, N 7, O 8, S 16 electrons), one copy for every shift.
double electronRg(const std::string& text, const std::vector<Shift>& shifts) {
    double sz = 0, sx = 0, sy = 0, szz = 0, sr2 = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l.compare(0, 4, "ATOM") != 0 || l.compare(17, 3, "HOH") == 0) continue;
        const char e = l[13];
        const double z = e == 'C' ? 6 : e == 'N' ? 7 : e == 'O' ? 8 : 16;
        for (const Shift& d : shifts) {
            const double x = std::stod(l.substr(30, 8)) + d[0], y = std::stod(l.substr(38, 8)) + d[1],
                         w = std::stod(l.substr(46, 8)) + d[2];
            sz += z, sx += z * x, sy += z * y, szz += z * w, sr2 += z * (x * x + y * y + w * w);
        }
    }
    return std::sqrt(sr2 / sz - (sx * sx + sy * sy + szz * szz) / (sz * sz));
}

TEST_F(WholeModel, RadiusOfGyrationOfLysozymeAndOfFourCopies) {
    const std::string one = readFile(std::string(VORTAN_FIXTURES) + "/1hel.pdb");
    // Four copies at the corners of a tetrahedron of edge 57 angstrom.
    const std::vector<Shift> shifts = {
        Shift{20, 20, 20}, Shift{20, -20, -20}, Shift{-20, 20, -20}, Shift{-20, -20, 20}};
    std::ostringstream four;
    std::istringstream in(one);
    for (const Shift& d : shifts) {
        in.clear();
        in.seekg(0);
        for (std::string l; std::getline(in, l);) {
            if (l.compare(0, 4, "ATOM") != 0) continue;
            char xyz[25];
            std::snprintf(xyz, sizeof xyz, "%8.3f%8.3f%8.3f", std::stod(l.substr(30, 8)) + d[0],
                          std::stod(l.substr(38, 8)) + d[1], std::stod(l.substr(46, 8)) + d[2]);
            four << l.substr(0, 30) << xyz << l.substr(54) << "\n";
        }
    }
    std::ofstream("lyso.pdb") << one;
    std::ofstream("four.pdb") << four.str();
    struct Case {
        const char* name;
        double rg;
        double unused;
    };
    const Case cases[] = {
        {"lyso.pdb", electronRg(one, {Shift{0, 0, 0}}), 0.0},
        {"four.pdb", electronRg(one, shifts), 0.0},
    };
    for (const Case& c : cases) {
        ctx.RUNPAR.SMAX = 1.4 / c.rg;
        ctx.NS = 51;
        run(c.name);
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        EXPECT_NEAR(guinier(readInt(stem + "00.int"), c.rg), c.rg, 0.3) << c.name;
    }
}

TEST_F(WholeModel, RestartFromTheSaveFileGivesTheSameCurveAndAmplitudes) {
    copyFixture("1hel.pdb");
    run("1hel.pdb");
    // The save file carries the model; its restart writes the next serial.
    run("1hel00.sav");
    EXPECT_EQ(readFile("1hel01.int"), readFile("1hel00.int"));
    EXPECT_EQ(readFile("1hel01.alm"), readFile("1hel00.alm"));
    EXPECT_FALSE(fileExists("1hel01.sav"));
    EXPECT_FALSE(fileExists("1hel01.flm"));
    // A restart without keep deletes nothing: the input save file stays.
    run("1hel00.sav", 'N');
    for (const char* kept : {"1hel00.sav", "1hel02.log", "1hel02.int", "1hel02.alm"})
        EXPECT_TRUE(fileExists(kept)) << kept;
}

TEST_F(WholeModel, PredictionWithoutKeepDeletesSaveAndCoefficients) {
    copyFixture("1hel.pdb");
    const std::string out = run("1hel.pdb", 'N');
    for (const char* kept : {"1hel00.log", "1hel00.int", "1hel00.alm"}) EXPECT_TRUE(fileExists(kept));
    for (const char* gone : {"1hel00.sav", "1hel00.flm"}) EXPECT_FALSE(fileExists(gone));
    EXPECT_NE(out.find(" Intensities    saved to file 1hel00.int"), std::string::npos);
    const std::string log = readFile("1hel00.log");
    for (const char* line : {" Coefficients   saved to file 1hel00.flm\n",
                             " VORTAN data    saved to file 1hel00.sav\n",
                             " Intensities    saved to file 1hel00.int\n",
                             " Net amplitudes saved to file 1hel00.alm\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.substr(log.rfind("   V O R T A N")).size(), 91u);
}

TEST_F(WholeModel, UnwritableResultsAreNotReportedAsSaved) {
    copyFixture("1hel.pdb");
    // Directories in the way of the save, intensity and amplitude files.
    blockOnceNamed({"1hel00.sav", "1hel00.int", "1hel00.alm"});
    const std::string out = run("1hel.pdb", 'Y', true);
    const std::string log = readFile("1hel00.log");
    EXPECT_NE(out.find(" Warning: Error writing file 1hel00.sav"), std::string::npos);
    EXPECT_NE(log.find(" Warning: error saving data to the file 1hel00.int"), std::string::npos);
    for (const char* word : {"data    saved", "Intensities    saved", "amplitudes saved"}) {
        EXPECT_EQ(out.find(word), std::string::npos) << word;
        EXPECT_EQ(log.find(word), std::string::npos) << word;
    }
    EXPECT_NE(log.find(" Coefficients   saved to file 1hel00.flm"), std::string::npos);
    // The model is recorded as failed (the summary file, when open, gets
    // the same line); what was in the way of the outputs stays.
    EXPECT_NE(out.find("  Error -- The model 1hel.pdb failed: its output files 1hel00.sav "
                       "1hel00.int 1hel00.alm could not be written\n"),
              std::string::npos)
        << out;
    for (const char* d : {"1hel00.sav", "1hel00.int", "1hel00.alm"})
        EXPECT_TRUE(std::filesystem::is_directory(d)) << d;
}

TEST_F(WholeModel, AnyUnwritableResultAbandonsTheModelAfterTheOthers) {
    copyFixture("1hel.pdb");
    const char* const outputs[] = {"1hel00.sav", "1hel00.flm", "1hel00.int", "1hel00.alm"};
    for (const char* blocked : outputs) {
        blockOnceNamed({blocked});
        run("1hel.pdb", 'Y', true);
        ASSERT_EQ(::rmdir(blocked), 0);
        for (const char* other : outputs) {
            if (std::string(other) != blocked) {
                EXPECT_TRUE(fileExists(other)) << blocked << " " << other;
            }
            ::unlink(other);
        }
        ::unlink("1hel00.log");
    }
    modelStages().atoms = atoms;
    run("1hel.pdb");  // and a model with every output written is not abandoned
}

TEST_F(WholeModel, ContrastOrDensityThatOverflowTheIntensityAbandonTheModel) {
    copyFixture("1hel.pdb");
    const std::pair<double, double> cases[] = {{0.334, 1e200}, {1e200, 0.03}, {-1e160, 0.03}};
    for (const auto& c : cases) {
        ctx.RUNPAR.DNS = c.first;
        ctx.RUNPAR.DRO = c.second;
        const std::string out = run("1hel.pdb", 'Y', true);
        EXPECT_NE(out.find(" Error -- The computed intensity is not a finite number"),
                  std::string::npos)
            << c.first << " " << c.second;
    }
    for (const char* name : {"1hel00.int", "1hel01.int", "1hel02.int"}) EXPECT_FALSE(fileExists(name));
}

TEST_F(WholeModel, AnOutputThatLeadsToTheInputIsRefused) {
    copyFixture("1hel.pdb");
    const std::string before = readFile("1hel.pdb");
    // A link of an earlier name takes its serial: the model writes 1hel01.*.
    ASSERT_EQ(::symlink("1hel.pdb", "1hel00.int"), 0);
    run("1hel.pdb");
    EXPECT_TRUE(fileExists("1hel01.int"));
    EXPECT_EQ(readFile("1hel.pdb"), before);
    // One that appears once the serial is chosen is refused before it is
    // written through.
    modelStages().atoms = [this](Context& c, ModelData& md, int lm, int ns, int noamp) {
        EXPECT_EQ(::symlink("1hel.pdb", "1hel02.int"), 0);
        atoms(c, md, lm, ns, noamp);
    };
    const std::string out = run("1hel.pdb", 'Y', true);
    EXPECT_NE(out.find(" Error -- Output file 1hel02.int leads to the input file 1hel.pdb"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile("1hel.pdb"), before);
}

TEST_F(WholeModel, EveryOutputNameIsCheckedBeforeTheFirstIsWritten) {
    copyFixture("1hel.pdb");
    const std::string before = readFile("1hel.pdb");
    auto md = std::make_unique<ModelData>();
    md->BASENAME = "1hel00";
    ctx.batch = true;
    ctx.inputName = "1hel.pdb";
    ctx.OPTION = 0;
    for (const char* link : {"1hel00.alm", "1hel00.fit", "1hel00.sav", "1hel00.flm", "1hel00.int"}) {
        ASSERT_EQ(::symlink("1hel.pdb", link), 0);
        const std::string out = printed([&] { EXPECT_THROW(openLog(ctx, *md), ModelFailed); });
        EXPECT_NE(out.find(std::string(" Error -- Output file ") + link +
                           " leads to the input file 1hel.pdb"),
                  std::string::npos)
            << out;
        EXPECT_FALSE(fileExists("1hel00.log")) << link;
        EXPECT_EQ(readFile("1hel.pdb"), before);
        ASSERT_EQ(::unlink(link), 0);
    }
}

// A model in a folder of a long path keeps its own name; a name that the
// file specification cannot take whole refuses the model, and no output
// with a cut name (such as "00.log") is written.
TEST_F(WholeModel, LongModelPathsKeepTheirNameOrRefuseTheModel) {
    const std::string folder = std::string(150, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeLigand(folder + "/lig.pdb");
    run(folder + "/lig.pdb");
    EXPECT_TRUE(fileExists("lig00.int"));
    EXPECT_TRUE(fileExists("lig00.log"));

    const std::string name = std::string(140, 'n') + ".pdb";
    writeLigand(name);
    const std::string out = run(name, 'Y', true);
    EXPECT_NE(out.find(" Error -- No output file name can be formed from the model file name " +
                       name),
              std::string::npos)
        << out;
    for (const char* cut : {"00.log", "00.int", "00.alm", "00.sav", "00.flm"})
        EXPECT_FALSE(fileExists(cut)) << cut;
}

// The dialog: the answers of one model on standard input.
std::string dialog(Context& ctx, const std::string& answers) {
    StandardInput in;
    in.feed(answers);
    ctx.batch = false;
    ctx.KEEPOUT = 'Y';
    ctx.OPTION = 0;
    ctx.NS = 0;
    return printed([&] { runModel(ctx, std::string()); });
}

TEST_F(WholeModel, DialogPredictionWithDefaultsEqualsTheBatchRun) {
    copyFixture("1hel.pdb");
    run("1hel.pdb");
    Context d;
    // Option 0, the model, defaults for LM, IORD, SMAX, NS and hydrogens, no
    // fit, defaults for the four parameters.
    const std::string out = dialog(d, "0\n1hel\n\n\n\n\n\nn\n\n\n\n\n");
    EXPECT_NE(out.find("Intensities    saved to file 1hel01.int"), std::string::npos) << out;
    EXPECT_EQ(readFile("1hel01.int"), readFile("1hel00.int"));
    EXPECT_EQ(readFile("1hel01.alm"), readFile("1hel00.alm"));
    d.units.close(kLog);
}

// A solvent density below 0 is refused as the keyword refuses it, and the
// question comes back with the earlier default: Enter then takes 0.334.
TEST_F(WholeModel, DialogRefusesANegativeSolventDensityAndKeepsTheDefault) {
    copyFixture("1hel.pdb");
    run("1hel.pdb");
    Context d;
    const std::string out = dialog(d, "0\n1hel\n\n\n\n\n\nn\n-1\n\n\n\n\n");
    d.units.close(kLog);
    const std::string prompt = " Electron density of the solvent, e/A**3  <       0.3340 >: ";
    const std::size_t first = out.find(prompt);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(prompt, first + 1), first + prompt.size()) << out;
    EXPECT_EQ(d.RUNPAR.DNS, static_cast<double>(0.334f));
    EXPECT_EQ(readFile("1hel01.int"), readFile("1hel00.int"));
}

TEST_F(WholeModel, DialogOptionOneStopsAfterTheCoefficients) {
    copyFixture("1hel.pdb");
    Context d;
    // A wrong option is asked again.
    try {
        dialog(d, "7\n1\n1hel.pdb\n\n\n");
        ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.status, 0);
    }
    d.units.close(kLog);
    EXPECT_TRUE(fileExists("1hel00.flm"));
    for (const char* none : {"1hel00.sav", "1hel00.int", "1hel00.alm"}) EXPECT_FALSE(fileExists(none));
    const std::string log = readFile("1hel00.log");
    EXPECT_EQ(log.find("Reciprocal space grid"), std::string::npos);
    EXPECT_NE(log.find(" Coefficients   saved to file 1hel00.flm\n \n -- VORTAN terminated at "),
              std::string::npos)
        << log;
}

TEST_F(WholeModel, DialogRestartAsksAgainForAnUnreadableSaveFile) {
    copyFixture("1hel.pdb");
    run("1hel.pdb");
    std::ofstream("bad.sav") << "not a save file";
    Context d;
    const std::string out = dialog(d, "2\nbad.sav\n1hel00.sav\nn\n\n\n\n\n");
    EXPECT_NE(out.find(" Error opening or reading file bad.sav"), std::string::npos);
    EXPECT_EQ(readFile("1hel01.int"), readFile("1hel00.int"));
    d.units.close(kLog);
}

TEST_F(WholeModel, OrdersAndPointsAreLimited) {
    writeLigand("lig.pdb");
    struct Case {
        int LM, IORD, NS;
        const char* warning;
        int lm, iord, ns;
    };
    const Case cases[] = {
        {15, 5, 51, " Warning: IORD increased to ", 15, 10, 51},
        {15, 25, 51, " Warning: IORD increased to ", 15, 18, 51},
        {15, 10, 300, " Warning: Max number of points", 15, 10, 256},
        {60, 10, 51, " Warning: LM reduced to ", 50, 10, 51},
    };
    for (const Case& c : cases) {
        ctx.RUNPAR.LM = c.LM;
        ctx.RUNPAR.IORD = c.IORD;
        ctx.NS = c.NS;
        const std::string out = run("lig.pdb");
        EXPECT_NE(out.find(c.warning), std::string::npos) << c.warning;
        EXPECT_EQ(ctx.RUNPAR.LM, c.lm);
        EXPECT_EQ(ctx.RUNPAR.IORD, c.iord);
        EXPECT_EQ(ctx.NS, c.ns);
        // The grid of the limited number of points ends at SMAX.
        const std::string name = "lig" + serialText(static_cast<int>(&c - cases)) + ".int";
        EXPECT_EQ(readInt(name).rows.size(), static_cast<std::size_t>(c.ns));
    }
}

TEST_F(WholeModel, DialogWideAngleDefaultsAfterAHighOrder) {
    writeLigand("lig.pdb");
    Context d;
    // LM 60: limited to 50; the grid order and SMAX then default to 18 and
    // 1.0, and the number of points to 101.
    const std::string out = dialog(d, "0\nlig\n60\n\n\n\n\nn\n\n\n\n\n");
    d.units.close(kLog);
    EXPECT_NE(out.find(" Warning: LM reduced to "), std::string::npos);
    EXPECT_EQ(d.RUNPAR.LM, 50);
    EXPECT_EQ(d.RUNPAR.IORD, 18);
    EXPECT_EQ(d.RUNPAR.SMAX, 1.0);
    EXPECT_EQ(d.NS, 101);
    const IntFile f = readInt("lig00.int");
    ASSERT_EQ(f.rows.size(), 101u);
    EXPECT_DOUBLE_EQ(f.rows.back()[0], 1.0);
}

}  // namespace
}  // namespace vortan

// The fit of an experimental curve: unit factors, rebinning grids, the tail
// intensity, the fitting range, the summary text and the low-angle
// extension of the fit file; recovery of known grid nodes from curves made
// by the lysozyme model itself; and whole runs of the program on short
// curves, curves in 1/nm, the fit file's extension rows and the title lines
// of curves.

#include "fit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "context.h"
#include "intensity.h"
#include "libgr/gnuplot/gnuplot_driver.h"
#include "libtresk/shown_names.h"
#include "lysozyme_run_for_tests.h"
#include "model.h"
#include "model_data.h"
#include "test_support/files.h"
#include "test_support/printed.h"
#include "test_support/program_run.h"
#include "test_support/standard_input.h"
#include "test_support/work_dir.h"

#ifndef VORTAN_EXE
#error "VORTAN_EXE must name the vortan program"
#endif
#ifndef VORTAN_FIXTURES
#error "VORTAN_FIXTURES must name the folder of the vortan fixtures"
#endif

namespace vortan {
namespace {

std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// ------------------------------------------------------------ small parts

struct UnitCase {
    bool given;
    int code;
    double slast;
    double factor;
};

TEST(Units, FactorFromCodeOrFromTheLastAbscissa) {
    const UnitCase cases[] = {
        {false, 0, 0.45, 1.0},                       // 1/A kept
        {false, 0, 3.0, static_cast<double>(0.1f)},  // taken as 1/nm
        {false, 0, 1.0, 1.0},                        // s = 1 is not beyond 1
        {true, 1, 3.0, 1.0},                         // "/un 1" wins
        {true, 2, 0.3, static_cast<double>(0.1f)},
        {true, 3, 0.1, 6.283185307179586},   // 2 sin(theta)/lambda, 1/A
        {true, 4, 0.1, 0.6283185307179586},  // the same in 1/nm
        {true, 7, 3.0, 1.0},                 // no such code
    };
    for (const UnitCase& c : cases) {
        EXPECT_EQ(unitFactor(batchUnitCode(c.given, c.code, c.slast)), c.factor)
            << c.given << " " << c.code << " " << c.slast;
    }
}

struct RebinCase {
    int n;
    int m;        // 0: not rebinned
    double step;  // of the new grid, s from 0.01 to 0.41
};

TEST(Rebinning, PointCountsAndSteps) {
    const RebinCase cases[] = {
        {201, 0, 0.0},          {202, 201, 0.4 / 200},  {1000, 201, 0.4 / 200},
        {2010, 201, 0.4 / 200}, {2020, 202, 0.4 / 201}, {2048, 204, 0.4 / 203},
    };
    std::vector<double> x(kCurveCapacity);
    for (const RebinCase& c : cases) {
        const int m = rebinGrid(c.n, 0.01, 0.41, x.data());
        EXPECT_EQ(m, c.m) << c.n;
        if (m == 0) continue;
        EXPECT_EQ(x[0], 0.01);
        EXPECT_NEAR(x[1] - x[0], c.step, 1e-15) << c.n;
        EXPECT_NEAR(x[m - 1], 0.41, 1e-14) << c.n;
    }
}

TEST(TailIntensity, MeanOfTheLastTenthOrFivePoints) {
    std::vector<double> I(100);
    for (int k = 0; k < 100; ++k) I[k] = k + 1;  // 1..100
    struct Case {
        int m;
        char csub;
        double tail;
    } const cases[] = {
        {100, 'Y', 95.5},                   // last 10: 91..100
        {100, 'y', 95.5},                   // lower case counts as yes
        {100, 'N', 0.0},  {30, 'Y', 28.0},  // at least 5: 26..30
        {55, 'Y', 53.0},                    // int(5.5) = 5: 51..55
        {5, 'Y', 3.0},    {4, 'Y', 0.0},    // fewer points than the tail needs
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tailIntensity(I.data(), c.m, c.csub), c.tail) << c.m;
}

TEST(FittingRange, PointsBelowTheLimitAndEnclosingGridPoints) {
    std::vector<double> grid(51);
    for (int j = 0; j < 51; ++j) grid[j] = 0.01 * j;
    const double x[] = {0.015, 0.05, 0.105, 0.2, 0.33, 0.41};
    struct Case {
        double sfit;
        int mf, jlo, jhi;
        double sfitAfter;
    } const cases[] = {
        {0.41, 6, 2, 42, 0.41},  // the last point: all of them
        {0.9, 6, 2, 42, 0.41},   // beyond the last point: cut to it
        {0.3, 4, 2, 31, 0.3},    // 0.015 .. 0.2
        {0.05, 1, 2, 6, 0.05},   // the point at the limit is not below it
    };
    for (const Case& c : cases) {
        double sf = c.sfit;
        const FitRange r = fittingRange(x, 6, grid.data(), 51, sf);
        EXPECT_EQ(r.MF, c.mf) << c.sfit;
        EXPECT_EQ(r.JLO, c.jlo) << c.sfit;
        EXPECT_EQ(r.JHI, c.jhi) << c.sfit;
        EXPECT_EQ(r.NC, c.jhi - c.jlo + 1) << c.sfit;
        EXPECT_DOUBLE_EQ(sf, c.sfitAfter) << c.sfit;
    }
}

// Golden lines written by gfortran from the same format and values (the
// input name is a 255-character text, so A8 takes its first 8 characters).
TEST(FitSummary, TitleOfTheFitFile) {
    EXPECT_EQ(fitSummaryText("lysozyme_model.pdb", 0.0453, 1.62, 15.514, 15.52, 17414.4, 1.2345),
              "lysozyme  Dro:0.045  Ra:1.620  RGE:15.51  RGT:15.52  Vol: 17414.  Chi:1.234");
    EXPECT_EQ(fitSummaryText("a.pdb", 0.0, 1.4, 0.0, 123.4, 1234567.8, 12.5),
              "a.pdb     Dro:0.000  Ra:1.400  RGE: 0.00  RGT:*****  Vol:*******  Chi:*****");
}

TEST(FitFile, LowAngleExtensionAbscissae) {
    double t[ALM_NS];
    // First point 0.0225, next 0.0275: d = 0.005 and int(4.5 + 1) = 5 rows.
    ASSERT_EQ(lowAngleExtension(0.0225, 0.0275, t), 5);
    const double want[] = {1e-8, 0.005, 0.01, 0.015, 0.02};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(t[k], want[k], 1e-15) << k;
    // Steps below 0.002 are widened to it.
    ASSERT_EQ(lowAngleExtension(0.01, 0.0101, t), 6);
    EXPECT_NEAR(t[5], 0.01, 1e-15);
    // 0.6 / 0.002 + 1 rows would be 301: 256 rows of 0.6 / 256.
    ASSERT_EQ(lowAngleExtension(0.6, 0.601, t), 256);
    EXPECT_DOUBLE_EQ(t[255], 255 * 0.6 / 256);
    // A curve that started at s = 0 has no extension.
    EXPECT_EQ(lowAngleExtension(static_cast<double>(1e-8f), 0.01, t), 0);
}

// ------------------------------------------------- recovery of grid nodes

// The lysozyme model computed once in this process (batch, 51 points up to
// s = 0.5, no fit): its partial intensities stay in the model record.
class Lysozyme : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new WorkDir;
        Context ctx;
        prepareLysozymeRun(ctx, VORTAN_FIXTURES);
        printed([&] { runModel(ctx, ctx.inputName); });
        rho0_ = ctx.RUNPAR.DNS;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static WorkDir* dir_;
    static double rho0_;
};

WorkDir* Lysozyme::dir_ = nullptr;
double Lysozyme::rho0_ = 0;

struct NodeCase {
    int iv, ir, id;  // grid indices of V (0..30), r0 (0..20), DRO (0..30)
    double scale;
    char csub;
    double background;  // relative, with constant subtraction
};

TEST_F(Lysozyme, CurveOfTheModelAtAGridNodeGivesThatNode) {
    const NodeCase cases[] = {
        {15, 10, 12, 2.5, 'N', 0.0}, {9, 13, 20, 1e3, 'N', 0.0},
        {0, 0, 0, 0.7, 'N', 0.0},     // the lowest corner of the grid
        {30, 20, 30, 4.0, 'Y', 0.2},  // the highest corner, with a background
        {22, 4, 7, 1.5, 'Y', -0.3},
    };
    ModelData& md = modelData();
    const int NS = 51;
    const int NA = md.ENV.NATOM;
    ASSERT_GT(NA, 1000);
    auto F = std::make_unique<EXPFIT>();
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iv << " " << c.ir << " " << c.id);
        CURVES C = md.C;
        FitLimits lim = defaultLimits(md.VEX, 0.0);
        const double vol = lim.volMin + c.iv * ((lim.volMax - lim.volMin) / 30);
        const double ra = lim.raMin + c.ir * ((lim.raMax - lim.raMin) * 0.05);
        const double dro = lim.droMin + c.id * ((lim.droMax - lim.droMin) / 30);
        excludedFactor(md.SGRID, NS, C.IEE, rho0_, vol / NA, gaussianWidth(ra), C.F);
        totalIntensity(C, NS, dro, C.I);

        // Data on the grid points 0.01 .. 0.49: scale times the model plus
        // the background times the tail mean, which for the data's own
        // tail T is T = scale <y>_tail / (1 - background).
        const int m = 49;
        double tailModel = 0;
        for (int k = m - 5; k < m; ++k) tailModel += C.I[k + 1] / 5;
        const double T = c.csub == 'Y' ? c.scale * tailModel / (1 - c.background) : 0.0;
        for (int k = 0; k < m; ++k) {
            F->x[k] = F->s[k] = md.SGRID[k + 1];
            F->Ir[k] = F->I[k] = c.scale * C.I[k + 1] + c.background * T;
            const double sig = 0.01 * F->Ir[k];
            F->wr[k] = F->w[k] = 1 / (sig * sig);
        }
        F->m = F->n = m;
        F->T = tailIntensity(F->Ir, m, c.csub);
        ASSERT_NEAR(F->T, T, 1e-9 * std::fabs(T) + 1e-300);

        lim.sFit = F->x[m - 1];
        const FitRange r = fittingRange(F->x, m, md.SGRID, NS, lim.sFit);
        const SearchResult res =
            gridSearch(C, md.SGRID, NA, rho0_, lim, r, F->x, F->Ir, F->wr, F->T, *F);
        ASSERT_TRUE(res.found);
        EXPECT_EQ(res.nodes, 31 * 21 * 31);
        EXPECT_EQ(res.failed, 0);
        EXPECT_EQ(res.best.VOL, vol);
        EXPECT_EQ(res.best.RA, ra);
        EXPECT_EQ(res.best.DRO, dro);
        EXPECT_NEAR(res.best.C1, c.scale, 1e-7 * c.scale);
        if (c.csub == 'Y') {
            EXPECT_NEAR(res.best.C2, c.background, 1e-7);
        }
        EXPECT_LT(res.best.CHI2, 1e-12);

        // The evaluation on the points as read: the same scale and chi
        // near 0 (the last point, at the limit, is not fitted).
        F->fit = res.best;
        F->NRG = 10;
        ASSERT_TRUE(evaluateFit(C, md.SGRID, NS, NA, rho0_, lim.sFit, -0.5, 0.5, *F));
        EXPECT_EQ(F->mo, m - 1);
        EXPECT_NEAR(F->fit.C1, c.scale, 1e-6 * c.scale);
        EXPECT_LT(F->CHI, 1e-5);
        for (int k = 0; k < m; ++k) EXPECT_NEAR(F->modelFit[k], F->expFit[k], 1e-6 * F->Ir[k]);
        EXPECT_NEAR(F->plotTheo[0], 0.0, 1e-12);  // normalised to the model at s = 0
    }
}

TEST_F(Lysozyme, FailedSolvesAreSkippedAndCounted) {
    ModelData& md = modelData();
    auto F = std::make_unique<EXPFIT>();
    CURVES C = md.C;
    const int m = 49;
    for (int k = 0; k < m; ++k) {
        F->x[k] = md.SGRID[k + 1];
        F->Ir[k] = md.C.I[k + 1];
        F->wr[k] = 1e4 / (F->Ir[k] * F->Ir[k]);
    }
    FitLimits lim = defaultLimits(md.VEX, F->x[m - 1]);
    lim.bckMin = 0.5;  // above its maximum: no node can be solved
    lim.bckMax = -0.5;
    const FitRange r = fittingRange(F->x, m, md.SGRID, 51, lim.sFit);
    SearchResult res;
    const std::string out = printed([&] {
        res = gridSearch(C, md.SGRID, md.ENV.NATOM, rho0_, lim, r, F->x, F->Ir, F->wr, 0.0, *F);
    });
    EXPECT_FALSE(res.found);
    EXPECT_EQ(res.failed, 31 * 21 * 31);
    EXPECT_NE(out.find("F04BVLLS -E- Inconsistent bounds on X."), std::string::npos);
}

// The dialog of the fit: constant subtraction, a plot (through a recording
// stand-in for gnuplot), a search with new limits and parameters by hand;
// each evaluation has its log line and the last one makes the fit file.
TEST_F(Lysozyme, DialogPlotsSearchesWithNewLimitsAndTakesParametersByHand) {
    ModelData& md = modelData();
    {
        CURVES C = md.C;
        excludedFactor(md.SGRID, 51, C.IEE, rho0_, md.VEX / md.ENV.NATOM, gaussianWidth(1.6), C.F);
        totalIntensity(C, 51, 0.02, C.I);
        std::ofstream out("dlg.dat");
        out << "Lysozyme for the dialog\n";
        for (int j = 1; j < 50; ++j)
            out << md.SGRID[j] << " " << 2 * C.I[j] + 1e4 << " " << 0.01 * C.I[j] << "\n";
    }
    writeFile("gp.sh",
              "#!/bin/sh\necho \"$@\" > rec_args.txt\ncat wqgnuplo.tmp > rec_plot.txt\n"
              "cat \"$1\" > rec_screen.txt\n");
    std::filesystem::permissions("gp.sh", std::filesystem::perms::owner_all);
    const std::string savedGnuplot = gnuplotProgram();
    gnuplotProgram() = std::filesystem::current_path().string() + "/gp.sh";

    Context ctx;
    ctx.batch = false;
    ctx.NS = 51;
    ctx.inputName = "1hel.pdb";
    ctx.units.open(kLog, "dialog.log", fortio::Status::Replace);
    StandardInput in;
    in.feed(std::string("dlg.dat\nY\n1\n\n") +             // file, subtraction, units, density
            "\nY\nY\n" +                                   // plot, another set, new limits
            "1.5\n1.7\n\n0.01\n0.05\n\n\n\n-0.2\n0.3\n" +  // the limits
            "N\nY\nN\n" +                                  // no plot, another set, by hand
            "0.0333\n1.55\n17000\n\n" +                    // DRO, r0, volume, tail
            "N\nN\n");                                     // no plot, no other set
    const std::string out = printed([&] { fitExperimentalCurve(ctx, md); });
    gnuplotProgram() = savedGnuplot;
    ctx.units.close(kLog);

    EXPECT_EQ(readFile("rec_args.txt"), "wqgnucmd.tmp wqgnupri.tmp\n");
    const std::string plot = readFile("rec_plot.txt");
    EXPECT_NE(plot.find("\"wqgnu001.tmp\""), std::string::npos) << plot;
    EXPECT_NE(plot.find("\"wqgnu002.tmp\""), std::string::npos) << plot;
    EXPECT_NE(readFile("rec_screen.txt").find("set title 'Dro: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("wqgnu001.tmp"));

    std::vector<std::string> results;
    const std::string log = readFile("dialog.log");
    for (const std::string& l : textLines(log))
        if (l.size() > 46 && l[46] == '|' && l.find("DroMin") == std::string::npos)
            results.push_back(l);
    ASSERT_EQ(results.size(), 3u) << log;
    EXPECT_EQ(results[0].substr(0, 46), " 0.000 0.075   1.40 1.80  16108.  18720. 0.490");
    EXPECT_EQ(results[1].substr(0, 46), " 0.010 0.050   1.50 1.70  16108.  18720. 0.490");
    EXPECT_EQ(results[2].substr(46, 21), "|0.033 1.550  17000. ");
    // The first search finds the parameters and the background of the curve.
    EXPECT_EQ(results[0].substr(46, 28), "|0.020 1.600  17414. 0.000 0");
    EXPECT_NE(log.find("; BCK0 (rel/abs) :  0.155 /  0.100E+05"), std::string::npos);
    EXPECT_NE(log.find("  -- RelBCK limits:-0.200 0.300; BCK0 (rel/abs) : "), std::string::npos);
    EXPECT_DOUBLE_EQ(ctx.RUNPAR.DRO, 0.0333);
    EXPECT_EQ(textLines(readFile(md.BASENAME + ".fit")).at(0).substr(0, 36),
              "1hel.pdb  Dro:0.033  Ra:1.550  RGE:1");
    EXPECT_NE(out.find("Data fit       saved to file " + md.BASENAME + ".fit"), std::string::npos);
}

// The dialog asks again for an excluded volume that is not positive, or a
// solvent density below 0, each time with the earlier default, and refuses
// parameters by hand whose intensity overflows: the last good fit stays.
TEST_F(Lysozyme, DialogRefusesImpossibleVolumesAndOverflowingIntensities) {
    ModelData& md = modelData();
    {
        CURVES C = md.C;
        excludedFactor(md.SGRID, 51, C.IEE, rho0_, md.VEX / md.ENV.NATOM, gaussianWidth(1.6), C.F);
        totalIntensity(C, 51, 0.02, C.I);
        std::ofstream out("bad.dat");
        out << "Lysozyme for the dialog\n";
        for (int j = 1; j < 50; ++j)
            out << md.SGRID[j] << " " << 2 * C.I[j] << " " << 0.01 * C.I[j] << "\n";
    }
    Context ctx;
    ctx.batch = false;
    ctx.NS = 51;
    ctx.inputName = "1hel.pdb";
    ctx.units.open(kLog, "bad.log", fortio::Status::Replace);
    StandardInput in;
    in.feed(std::string("bad.dat\nN\n1\n-0.1\n\n") +  // file, no subtraction, units, density
            "N\nY\nY\n" +                                     // no plot, another set, new limits
            "1.5\n1.7\n\n0.01\n0.05\n-1e4\n0\n16500\n-1e5\n18500\nN\n" +  // the limits
            "N\nY\nN\n" + "1e200\n1.55\n17000\n" +           // by hand: contrast too large
            "N\nY\nN\n" + "0.0333\n1.55\n-5\n17000\n" +     // by hand: volume asked again
            "N\nN\n");
    const std::string out = printed([&] { fitExperimentalCurve(ctx, md); });
    ctx.units.close(kLog);

    const auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Minimum excluded volume"), 3) << out;
    EXPECT_EQ(count("Maximum excluded volume"), 2) << out;
    EXPECT_EQ(count("Excluded volume "), 3) << out;
    // Each question asked again shows the default it showed first.
    const auto prompts = [&](const std::string& what) {
        std::vector<std::string> shown;
        for (std::size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1))
            shown.push_back(out.substr(p, out.find(':', p) - p));
        return shown;
    };
    for (const char* q : {"Electron density of the solvent", "Minimum excluded volume",
                          "Maximum excluded volume", "Excluded volume "}) {
        const std::vector<std::string> shown = prompts(q);
        ASSERT_GE(shown.size(), 2u) << q;
        for (const std::string& p : shown) EXPECT_EQ(p, shown[0]) << q;
    }
    EXPECT_EQ(count("Electron density of the solvent"), 2) << out;
    EXPECT_EQ(ctx.RUNPAR.DNS, static_cast<double>(0.334f));
    EXPECT_EQ(count(" Error -- The computed intensity is not a finite number (solvent density or "
                    "shell contrast too large)"),
              1)
        << out;

    std::vector<std::string> results;
    const std::string log = readFile("bad.log");
    for (const std::string& l : textLines(log))
        if (l.size() > 46 && l[46] == '|' && l.find("DroMin") == std::string::npos)
            results.push_back(l);
    ASSERT_EQ(results.size(), 3u) << log;
    EXPECT_EQ(results[1].substr(0, 46), " 0.010 0.050   1.50 1.70  16500.  18500. 0.490");
    EXPECT_EQ(results[2].substr(46, 20), "|0.033 1.550  17000.");
    EXPECT_DOUBLE_EQ(ctx.RUNPAR.DRO, 0.0333);
}

// ------------------------------------------------------- whole program runs

ProgramRun runVortan(const std::vector<std::string>& args, const std::string& dir) {
    return runProgram(VORTAN_EXE, args, dir);
}

// The intensity file of a run: its s and I columns.
void readIntensities(const std::string& name, std::vector<double>& s, std::vector<double>& I) {
    const std::vector<std::string> l = textLines(readFile(name));
    for (std::size_t k = 1; k < l.size(); ++k) {
        const std::vector<double> v = numbers(l[k]);
        s.push_back(v.at(0));
        I.push_back(v.at(1));
    }
}

// I at S by log-linear interpolation of the table (S inside it).
double logLinear(const std::vector<double>& s, const std::vector<double>& I, double S) {
    std::size_t j = 0;
    while (j + 2 < s.size() && s[j + 1] < S) ++j;
    const double t = (S - s[j]) / (s[j + 1] - s[j]);
    return std::exp(std::log(I[j]) * (1 - t) + std::log(I[j + 1]) * t);
}

class Runs : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(std::string(VORTAN_FIXTURES) + "/1hel.pdb",
                                   dir.path() + "/1hel.pdb");
        // The model's own intensity (default parameters, no fit).
        ProgramRun r = runVortan({"1hel.pdb", "/kp", "y"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        readIntensities(dir.path() + "/1hel00.int", s, I);
        ASSERT_EQ(s.size(), 51u);
    }

    // A curve file of the model intensity times 3 at the abscissae S
    // (written multiplied by UNIT), with a header and 2 % errors.
    void writeCurve(const std::string& name, const std::vector<double>& S, double unit,
                    int columns = 3) {
        std::ofstream out(dir.path() + "/" + name);
        out << "Lysozyme, computed\n# s  I  sigma\nsample 17 of run 4: s in 1/A or 1/nm\n";
        char buf[128];
        for (double x : S) {
            const double y = 3 * logLinear(s, I, x);
            if (columns == 2)
                std::snprintf(buf, sizeof buf, "%.8e %.8e\n", x * unit, y);
            else
                std::snprintf(buf, sizeof buf, "%.8e %.8e %.8e\n", x * unit, y, 0.02 * y);
            out << buf;
        }
    }

    WorkDir dir;
    std::vector<double> s, I;
};

TEST_F(Runs, CurveInNanometresFitsAsInAngstroms) {
    std::vector<double> S;
    for (int k = 0; k < 300; ++k) S.push_back(0.015 + k * 0.0015);  // 300 points: rebinned
    writeCurve("ang.dat", S, 1.0);
    writeCurve("nm.dat", S, 10.0);
    const ProgramRun a = runVortan({"1hel.pdb", "ang.dat"}, dir.path());
    const ProgramRun b = runVortan({"1hel.pdb", "nm.dat"}, dir.path());
    const ProgramRun c = runVortan({"1hel.pdb", "nm.dat", "/un", "2"}, dir.path());
    for (const ProgramRun* r : {&a, &b, &c}) ASSERT_EQ(r->status, 0) << r->out << r->err;
    EXPECT_NE(a.out.find("Angular units multiplied by ........................... : 1.000"),
              std::string::npos);
    EXPECT_NE(b.out.find("Angular units multiplied by ........................... : 0.1000"),
              std::string::npos);
    EXPECT_NE(a.out.find("Number of points after regriding ...................... : 201"),
              std::string::npos);
    const std::vector<std::string> fa = textLines(readFile(dir.path() + "/1hel01.fit"));
    const std::vector<std::string> fb = textLines(readFile(dir.path() + "/1hel02.fit"));
    const std::vector<std::string> fc = textLines(readFile(dir.path() + "/1hel03.fit"));
    ASSERT_GT(fa.size(), 300u);
    EXPECT_EQ(fa[0], fb[0]);
    EXPECT_EQ(fa[0], fc[0]);
    ASSERT_EQ(fa.size(), fb.size());
    for (std::size_t k = 1; k < fa.size(); ++k) {
        const std::vector<double> va = numbers(fa[k]), vb = numbers(fb[k]);
        ASSERT_EQ(va.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(va[i], vb[i], 1e-4 * std::fabs(va[i]) + 1e-12);
    }
    // A curve made from the model (interpolated between its grid points,
    // with 2 % errors): chi well below 1.
    const std::size_t chi = fa[0].find("Chi:");
    ASSERT_NE(chi, std::string::npos);
    EXPECT_LT(std::stod(fa[0].substr(chi + 4)), 0.3) << fa[0];
}

// A link at an output name, even one that leads nowhere, takes its
// serial: nothing is written through it (no folder is made for it) and
// the models write the next serials.
TEST_F(Runs, ADanglingLinkAtAFitNameTakesItsSerial) {
    std::vector<double> S;
    for (int k = 0; k < 90; ++k) S.push_back(0.0225 + k * 0.005);
    writeCurve("ext.dat", S, 1.0);
    ASSERT_EQ(::symlink("nowhere/1hel01.fit", (dir.path() + "/1hel01.fit").c_str()), 0);
    const ProgramRun r = runVortan({"1hel.pdb", "1hel.pdb", "ext.dat", "/kp", "y"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/1hel01.int"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/1hel01.fit"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/nowhere"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/1hel02.fit"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/1hel03.fit"));
}

// A curve wholly beyond the computed one fails its model; the next model
// is still computed and the run ends with status 1.
TEST_F(Runs, CurveBeyondTheComputedRangeFailsTheModelAndTheNextGoesOn) {
    std::vector<double> S;
    for (int k = 0; k < 30; ++k) S.push_back(0.6 + 0.01 * k);
    writeCurve("far.dat", S, 1.0);
    std::filesystem::copy_file(std::string(VORTAN_FIXTURES) + "/1ejg.pdb",
                               dir.path() + "/1ejg.pdb");
    const ProgramRun r = runVortan({"1hel.pdb", "1ejg.pdb", "far.dat"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string message = " Error -- Increase maximum scattering vector ";
    const std::size_t first = r.out.find(message);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(message, first + 1), std::string::npos) << r.out;
    const std::string summary = readFile(dir.path() + "/vortan_summary.txt");
    EXPECT_NE(summary.find(message.substr(1)), std::string::npos) << summary;
    EXPECT_NE(summary.find("1ejg.pdb"), std::string::npos) << summary;
}

TEST_F(Runs, FitFileExtendsTheCurveTowardsZero) {
    std::vector<double> S;
    for (int k = 0; k < 90; ++k) S.push_back(0.0225 + k * 0.005);
    writeCurve("ext.dat", S, 1.0);
    const ProgramRun r = runVortan({"1hel.pdb", "ext.dat", "/kp", "y"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> fit = textLines(readFile(dir.path() + "/1hel01.fit"));
    ASSERT_EQ(fit.size(), 1u + 5u + 90u);
    std::vector<double> fs, fI;
    readIntensities(dir.path() + "/1hel01.int", fs, fI);  // the fitted model on the grid
    const std::vector<double> first = numbers(fit[6]);
    EXPECT_NEAR(first[0], 0.0225, 1e-9);
    // Rows t = 0, 0.005, 0.01, 0.015, 0.02: the tenth of the first
    // intensity, and the scaled model, which at the grid points 0, 0.01 and
    // 0.02 is the intensity file's value times one common scale.
    const double want[] = {0.0, 0.005, 0.01, 0.015, 0.02};
    std::vector<double> ratio;
    for (int k = 0; k < 5; ++k) {
        const std::vector<double> v = numbers(fit[1 + k]);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[0], want[k], 1e-12);
        EXPECT_NEAR(v[1], 0.1 * first[1], 1e-6 * first[1]);
        if (k % 2 == 0) ratio.push_back(v[2] / fI[k / 2]);
        if (k > 0) {
            EXPECT_LT(v[2], numbers(fit[k])[2]);  // falling from s = 0
        }
    }
    EXPECT_NEAR(ratio[0], 3.0, 0.3);
    EXPECT_NEAR(ratio[1], ratio[0], 1e-5 * ratio[0]);
    EXPECT_NEAR(ratio[2], ratio[0], 1e-5 * ratio[0]);
    // The log reports the search and the fit file.
    const std::string log = readFile(dir.path() + "/1hel01.log");
    EXPECT_NE(log.find(" No regriding. Number of exp points kept"), std::string::npos);
    EXPECT_NE(log.find(" Data fit       saved to file 1hel01.fit"), std::string::npos);
}

// A run on a full disk: every file that the program writes is limited to
// LIMIT bytes, with SIGXFSZ ignored, so that a write beyond it fails as on
// a full device.  Standard output goes to /dev/null, which has no size.
ProgramRun runVortanOnFullDisk(const std::vector<std::string>& args, const std::string& dir,
                               rlim_t limit) {
    std::vector<std::string> sh{"-c", "exec \"$0\" \"$@\" >/dev/null", VORTAN_EXE};
    sh.insert(sh.end(), args.begin(), args.end());
    return runProgram("/bin/sh", sh, dir, limit);
}

// Outputs whose write fails on a full disk are removed, not left partial
// under their names; the model is recorded as failed in the summary (no
// chi) and the run ends with status 1; the next model is still computed.
TEST_F(Runs, FailedWritesOnAFullDiskAreRemovedAndRecordedAsFailures) {
    std::vector<double> S;
    for (int k = 0; k < 150; ++k) S.push_back(0.02 + k * 0.003);
    writeCurve("a.dat", S, 1.0);
    struct Case {
        rlim_t limit;
        std::vector<std::string> written, failed;
        std::vector<std::string> serials;  // of the two models
    };
    // The save file is 334 kB, the amplitudes 57 kB, the coefficients and
    // the fit 7 kB, the intensities 3.7 kB and the log 3.2 kB.  With every
    // output removed, the second model takes the first one's serial again.
    const Case cases[] = {
        {20000, {"flm", "fit", "int", "log"}, {"sav", "alm"}, {"01", "02"}},
        {2000, {}, {"flm", "sav", "fit", "int", "alm", "log"}, {"01", "01"}},
    };
    for (const Case& c : cases) {
        for (const char* ext : {"log", "sav", "flm", "int", "fit", "alm"})
            for (const char* serial : {"01", "02"})
                std::filesystem::remove(dir.path() + "/1hel" + serial + "." + ext);
        std::filesystem::remove(dir.path() + "/vortan_summary.txt");
        const ProgramRun r =
            runVortanOnFullDisk({"1hel.pdb", "1hel.pdb", "a.dat", "/kp", "y"}, dir.path(), c.limit);
        EXPECT_EQ(r.status, 1) << c.limit << r.err;
        const std::string summary = readFile(dir.path() + "/vortan_summary.txt");
        std::string lines;
        for (const std::string& serial : c.serials) {
            std::string names;
            for (const std::string& ext : c.failed) {
                const std::string name = "1hel" + serial + "." + ext;
                names += " " + name;
                EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + name)) << name;
            }
            for (const std::string& ext : c.written) {
                const std::string name = "1hel" + serial + "." + ext;
                EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + name)) << name;
            }
            lines += "  Error -- The model 1hel.pdb failed: its output files" + names +
                     " could not be written\n";
        }
        // The two failures, and no line of a model done.
        ASSERT_GE(summary.size(), lines.size());
        EXPECT_EQ(summary.substr(summary.size() - lines.size()), lines) << c.limit << "\n" << summary;
        EXPECT_EQ(summary.find("PDB file:"), std::string::npos) << summary;
        // Nor are they left under the temporary names they were written as.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
    }
}

// Standard output that cannot be written ends the run with status 2.
TEST_F(Runs, StandardOutputThatCannotBeWrittenEndsWithStatusTwo) {
    const ProgramRun r = runProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", VORTAN_EXE, "1hel.pdb"}, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("vortan: error writing standard output"), std::string::npos) << r.err;
}

// Two data files: the model once, then one fit per curve on its save file,
// each with its summary line.
TEST_F(Runs, MultiDataBatchFitsEveryCurve) {
    std::vector<double> S1, S2;
    for (int k = 0; k < 40; ++k) S1.push_back(0.02 + k * 0.01);
    for (int k = 0; k < 250; ++k) S2.push_back(0.015 + k * 0.0018);
    writeCurve("e1.dat", S1, 1.0);
    writeCurve("e2.dat", S2, 10.0);   // in 1/nm
    std::filesystem::remove(dir.path() + "/vortan_summary.txt");
    const ProgramRun r = runVortan({"1hel.pdb", "e1.dat", "e2.dat"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string summary = readFile(dir.path() + "/vortan_summary.txt");
    int fits = 0;
    for (const std::string& l : textLines(summary)) {
        const std::size_t chi = l.find("     Chi:");
        if (l.rfind(" PDB file: 1hel.pdb", 0) != 0 || chi == std::string::npos) continue;
        ++fits;
        EXPECT_LT(std::stod(l.substr(chi + 9)), 0.3) << l;
    }
    EXPECT_EQ(fits, 2) << summary;
}

// A save file named beside the model is kept and fitted too; the model's
// earlier save file (kept with /kp y) is deleted, and the screen says so.
TEST_F(Runs, MultiDataKeepsANamedSaveFileAndFitsIt) {
    std::vector<double> S;
    for (int k = 0; k < 40; ++k) S.push_back(0.02 + k * 0.01);
    writeCurve("a.dat", S, 1.0);
    writeCurve("b.dat", S, 1.0);
    std::filesystem::copy_file(dir.path() + "/1hel00.sav", dir.path() + "/1hel05.sav");
    std::filesystem::remove(dir.path() + "/vortan_summary.txt");
    const ProgramRun r = runVortan({"1hel.pdb", "1hel05.sav", "a.dat", "b.dat"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  Deleting the earlier save file 1hel00.sav of the model 1hel.pdb\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/1hel05.sav"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/1hel00.sav"));
    int fits = 0;
    for (const std::string& l : textLines(readFile(dir.path() + "/vortan_summary.txt")))
        fits += l.rfind(" PDB file: 1hel.pdb", 0) == 0 && l.find("     Chi:") != std::string::npos;
    EXPECT_EQ(fits, 4);  // the new save file and the named one, on both curves
}

// Curves of 202 points or more are rebinned to a tenth (at least 201).
TEST_F(Runs, LongCurvesAreRebinned) {
    struct Case {
        int n;
        const char* line;
    } const cases[] = {
        {201, " No regriding. Number of exp points kept ............... : 201"},
        {202, " Number of points after regriding ...................... : 201"},
        {2048, " Number of points after regriding ...................... : 204"},
    };
    for (const Case& c : cases) {
        std::vector<double> S;
        for (int k = 0; k < c.n; ++k) S.push_back(0.012 + k * (0.48 / c.n));
        const std::string name = "n" + std::to_string(c.n) + ".dat";
        writeCurve(name, S, 1.0);
        const ProgramRun r = runVortan({"1hel.pdb", name, "/kp", "y"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        bool found = false;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            if (e.path().extension() != ".log") continue;
            const std::string log = readFile(e.path().string());
            if (log.find("Data file name ......................................... : " + name) ==
                std::string::npos)
                continue;
            found = true;
            EXPECT_NE(log.find(c.line), std::string::npos) << c.n << "\n" << log;
        }
        EXPECT_TRUE(found) << c.n;
    }
}

// Curves that give no fit end the model with a message (to standard output
// and the summary file) and no fit file; a curve without an error column
// is fitted with estimated errors.
TEST_F(Runs, CurvesTooShortAreRefusedWithAMessage) {
    struct Case {
        const char* name;
        std::vector<double> s;
        int columns;
        int status;
        const char* message;
    };
    std::vector<double> oneInterval, twoColumns;
    for (int k = 0; k < 12; ++k) oneInterval.push_back(0.0105 + k * 0.0008);  // 0.01 .. 0.02
    for (int k = 0; k < 60; ++k) twoColumns.push_back(0.02 + k * 0.007);
    const Case cases[] = {
        {"four.dat",
         {0.05, 0.1, 0.15, 0.2},
         3,
         1,
         " Error -- Too few experimental points to fit: 4 inside the computed range, at least 10 "
         "are needed"},
        // Points beyond the computed curve (s = 0.5) do not count.
        {"beyond.dat",
         {0.1, 0.2, 0.3, 0.4, 0.45, 0.5, 0.55, 0.6, 0.7, 0.8, 0.9, 0.95},
         3,
         1,
         " Error -- Too few experimental points to fit: 5 inside"},
        // Every line at one angle, inside the computed range: one point.
        {"same.dat", std::vector<double>(20, 0.05), 3, 1,
         " Error -- Too few experimental points to fit: 1 inside"},
        {"zero.dat", std::vector<double>(51, 0.0), 3, 1,
         " Error -- Too few experimental points to fit: 1 inside"},
        {"sameFar.dat", std::vector<double>(20, 0.7), 3, 1,
         " Error -- Increase maximum scattering vector "},
        // All points inside one interval of the computed curve: two knots.
        {"narrow.dat", oneInterval, 3, 1, " Error -- The fitting range is too short"},
        {"twocol.dat", twoColumns, 2, 0, "Data fit       saved to file 1hel"},
    };
    const auto fitFiles = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            n += e.path().extension() == ".fit";
        return n;
    };
    for (const Case& c : cases) {
        writeCurve(c.name, c.s, 1.0, c.columns);
        const ProgramRun r = runVortan({"1hel.pdb", c.name}, dir.path());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(fitFiles(), c.status == 0 ? 1 : 0) << c.name;
        if (c.status != 0) {
            EXPECT_NE(readFile(dir.path() + "/vortan_summary.txt").find(c.message + 1),
                      std::string::npos)
                << c.name;
        }
    }
}

// A line that ends the data block inside a curve (here a comment line in
// another syntax after 78 of 197 points) ends the reading: the curve is the
// lines before it, and a warning on the screen and in the log says where
// and how many lines were left.
TEST_F(Runs, CurveCutAtAnOddLineIsReported) {
    std::vector<double> S;
    for (int k = 0; k < 197; ++k) S.push_back(0.012 + k * 0.0024);
    writeCurve("cut.dat", S, 1.0);
    std::vector<std::string> lines = textLines(readFile(dir.path() + "/cut.dat"));
    lines.insert(lines.begin() + 3 + 78, "# second frame");  // line 82
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    writeFile(dir.path() + "/cut.dat", text);
    const ProgramRun r = runVortan({"1hel.pdb", "cut.dat"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string warning =
        " LOADATS --W- Reading stopped at line 82; 119 lines after it were not read.\n";
    EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Number of experimental points ......................... : 78"),
              std::string::npos)
        << r.out;
    EXPECT_NE(readFile(dir.path() + "/1hel01.log").find(warning), std::string::npos);
}

// The title of a curve is a line of its file: the screen shows its control
// characters and the bytes that are no UTF-8 escaped (\t, \xNN), the log
// keeps it as read; printable UTF-8 is shown as it is.  A line end ends the
// title there.
struct TitleBytes {
    const char* name;
    std::string line;     // the first line of the curve file, without its end
    std::string title;    // the title read
    std::string shown;    // the title on the screen
};

void PrintTo(const TitleBytes& t, std::ostream* os) { *os << t.name; }

class CurveTitles : public Runs, public ::testing::WithParamInterface<TitleBytes> {};

TEST_P(CurveTitles, AreEscapedOnTheScreenAndKeptInTheLog) {
    const TitleBytes& t = GetParam();
    std::vector<double> S;
    for (int k = 0; k < 40; ++k) S.push_back(0.02 + k * 0.01);
    writeCurve("t.dat", S, 1.0);
    const std::string curve = readFile(dir.path() + "/t.dat");
    writeFile(dir.path() + "/t.dat", t.line + curve.substr(curve.find('\n')));

    const ProgramRun r = runVortan({"1hel.pdb", "t.dat"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string* text : {&r.out, &r.err})
        for (const char c : *text)
            ASSERT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f') << *text;
    // The line of 79 characters: the title in 71, blank-padded.
    const std::string blanks(71 - t.title.size(), ' ');
    EXPECT_NE(r.out.find("\n Title: " + t.shown + blanks + "\n"), std::string::npos) << r.out;
    const std::string log = readFile(dir.path() + "/1hel01.log");
    EXPECT_NE(log.find("\n Title: " + t.title + blanks + "\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CurveTitles,
    ::testing::Values(
        TitleBytes{"escape_sequences", "Ly\x1b[31mso\x1b[0m \x1b]0;owned\x07",
                   "Ly\x1b[31mso\x1b[0m \x1b]0;owned\x07", "Ly\\x1b[31mso\\x1b[0m \\x1b]0;owned\\x07"},
        TitleBytes{"tab_and_delete", "a\tb\x7f" "c", "a\tb\x7f" "c", "a\\tb\\x7fc"},
        TitleBytes{"nul", std::string("a\0b", 3), std::string("a\0b", 3), "a\\x00b"},
        TitleBytes{"line_end", "ab\rcd", "ab", "ab"},
        // A letter of UTF-8 is kept; a byte that is no UTF-8 and a raw C1
        // control (CSI) are escaped.
        TitleBytes{"bytes_above_0x7f", "caf\xc3\xa9 \xff\x9b", "caf\xc3\xa9 \xff\x9b", "caf\xc3\xa9 \\xff\\x9b"}),
    [](const testing::TestParamInfo<TitleBytes>& info) { return std::string(info.param.name); });

// A model whose name holds a C1 control (U+0085 as UTF-8): no raw control
// byte, C0, DEL or C1, nor any byte of no well-formed UTF-8, reaches the
// whole screen of its fit, of a restart from its save file or of a fit
// from that save file (the fit's summary line, the lines that tell the
// files saved, the model name that the save file holds).
struct C1NameCase {
    const char* name;
    std::vector<std::string> args;   // "M" the model, "S" its save file
};

void PrintTo(const C1NameCase& c, std::ostream* os) { *os << c.name; }

class ModelNameWithAC1Control : public Runs, public ::testing::WithParamInterface<C1NameCase> {};

TEST_P(ModelNameWithAC1Control, LeavesNoRawControlByteOnTheScreen) {
    const std::string model = "m\xc2\x85q.pdb";
    std::filesystem::copy_file(dir.path() + "/1hel.pdb", dir.path() + "/" + model);
    std::vector<double> S;
    for (int k = 0; k < 40; ++k) S.push_back(0.02 + k * 0.01);
    writeCurve("a.dat", S, 1.0);
    const ProgramRun saved = runVortan({model, "/kp", "y"}, dir.path());
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    std::vector<std::string> args;
    for (const std::string& w : GetParam().args) args.push_back(w == "M" ? model : w == "S" ? "m\xc2\x85q00.sav" : w);
    const ProgramRun r = runVortan(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("saved to file m\\xc2\\x85q01."), std::string::npos) << r.out;
    EXPECT_EQ(shownLines(r.out), r.out);
    EXPECT_EQ(shownLines(r.err), r.err);
}

INSTANTIATE_TEST_SUITE_P(Runs, ModelNameWithAC1Control,
                         ::testing::Values(C1NameCase{"fit", {"M", "a.dat"}},
                                           C1NameCase{"restart_from_the_save_file", {"S"}},
                                           C1NameCase{"fit_from_the_save_file", {"S", "a.dat"}}),
                         [](const ::testing::TestParamInfo<C1NameCase>& info) { return std::string(info.param.name); });

// Files without line ends (a device of zeros) as the model or the curve
// are refused with the reason, in bounded memory.
TEST_F(Runs, LinesWithoutEndAreRefused) {
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/zero.pdb").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/zero.dat").c_str()), 0);
    ProgramRun r = runVortan({"zero.pdb"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(" ERROR: line longer than 1048576 characters on unit 3 (file 'zero.pdb', "
                         "record 1)\n"),
              std::string::npos)
        << r.out;
    r = runVortan({"1hel.pdb", "zero.dat"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(" I05RSL --E- line longer than 1048576 characters on unit 2 (file "
                         "'zero.dat', record 1)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" Error -- The experimental curve cannot be read from zero.dat"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace vortan

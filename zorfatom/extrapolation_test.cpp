// Least-squares polynomial fits, the fit report and the case results taken
// from the extrapolation to zero minibead radius.

#include "extrapolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "case_steps.h"
#include "row_names_for_tests.h"
#include "lib/test_support/files.h"

namespace zorfatom {
namespace {

// Expected coefficients, sd and correlation of one hand-solved fit, kept in double for the
// comparisons.
struct FitCase {
    const char* name;
    std::vector<float> x, y;
    int degree;
    std::vector<double> coef;   // constant term first
    double sd, corr;
};
class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, CoefficientsDeviationAndCorrelation) {
    const FitCase& c = GetParam();
    fortio::Units u;
    u.open(kScreen, "", fortio::Status::Scratch);
    const int M = c.degree + 1;
    const int NP = static_cast<int>(c.x.size());
    // C needs 121 floats because ajuste indexes it with leading dimension 11 for any M; YC has
    // room for more points than any row uses.
    float A[11], B[11], C[121], YC[50], sd = -1, corr = -1;
    // The -1 sentinels show that ajuste wrote every output.
    int singular = -1;
    ajuste(u, c.x.data(), c.y.data(), NP, M, A, B, C, YC, sd, corr, singular);
    ASSERT_EQ(singular, 0);
    // Tolerance relative to each coefficient, with an absolute floor of 1e-5 near zero.
    for (int k = 0; k < M; ++k) EXPECT_NEAR(A[k], c.coef[k], 1e-5 * (1.0 + std::fabs(c.coef[k]))) << k;
    EXPECT_NEAR(sd, c.sd, 1e-5);
    EXPECT_NEAR(corr, c.corr, 1e-5);
}

// Hand-solved fits: the line through two points; the parabola through
// three; a constant (no variance: correlation 1); the line of four points
// x = 1..4, y = 1, 3, 2, 5: slope Sxy/Sxx = 5.5/5, intercept 0, residual sum
// 2.7, sd = sqrt(2.7/3), correlation sqrt(1 - 0.9/(8.75/4)).
void PrintTo(const FitCase& row, std::ostream* os) { *os << std::string(row.name); }

// Parabola 2 - x + x²/2 gives 1.5, 2 and 3.5 at x = 1, 2, 3; the constant row is fitted at degree
// 1 and must find slope 0.
INSTANTIATE_TEST_SUITE_P(
    HandSolved, Fit,
    ::testing::Values(FitCase{"TwoPoints", {1.0f, 2.0f}, {3.0f, 5.0f}, 1, {1.0, 2.0}, 0.0, 1.0},
                      FitCase{"ParabolaThroughThree", {1.0f, 2.0f, 3.0f}, {1.5f, 2.0f, 3.5f}, 2,
                              {2.0, -1.0, 0.5}, 0.0, 1.0},
                      FitCase{"Constant", {3.0f, 2.0f, 1.0f}, {5.0f, 5.0f, 5.0f}, 1, {5.0, 0.0}, 0.0, 1.0},
                      FitCase{"FourPointsLine", {1, 2, 3, 4}, {1, 3, 2, 5}, 1, {0.0, 1.1},
                              0.9486833, 0.7671841}),
    [](const ::testing::TestParamInfo<FitCase>& p) { return std::string(p.param.name); });

// Three equal x make C = [[3, 6], [6, 12]], whose determinant is 0, so the degree-1 system has no
// solution.
TEST(Fit, SingularSystemIsReported) {
    const std::string screen = tempFileName("zorfatom_fit");
    {
        fortio::Units u;
        u.open(kScreen, screen, fortio::Status::Replace);
        const float x[3] = {2.0f, 2.0f, 2.0f}, y[3] = {1.0f, 2.0f, 3.0f};
        float A[11], B[11], C[121], YC[3], sd, corr;
        int singular = 0;
        ajuste(u, x, y, 3, 2, A, B, C, YC, sd, corr, singular);
        EXPECT_EQ(singular, 1);
        // The coefficients are zeroed rather than left undefined.
        EXPECT_EQ(A[0], 0.0f);
    }
    EXPECT_EQ(readFile(screen), " AVISO**********EL SISTEMA DE AJUSTE ES INDETERMINADO\n");
    std::remove(screen.c_str());
}

TEST(Fit, ReportLayout) {
    const std::string file = tempFileName("zorfatom_fit");
    {
        fortio::Units u;
        u.open(11, file, fortio::Status::Replace);
        const float A[2] = {1.0f, 2.0f}, x[2] = {1.0f, 2.0f}, y[2] = {3.0f, 5.0f};
        // YC is passed as y so every residual prints as zero; M = 2 prints as degree 1.
        writ(u, 11, " TRASLATIONAL DIFFUSION COEFFI", 2, A, 2, x, y, y, 0.0f, 1.0f);
    }
    // Written by gfortran from the same format lists.
    EXPECT_EQ(readFile(file),
              "          ------------------------------------------------------------\n"
              "           TRASLATIONAL DIFFUSION COEFFI\n"
              "\n"
              "          FITTING DATA TO POLYNOMIAL OF DEGREE 1\n"
              "                              COEFFICIENTS\n"
              "          A 0 = 1.0000E+00\n"
              "          A 1 = 2.0000E+00\n"
              "\n"
              "                    X              Y           YCAL         YCAL-Y\n"
              "           1.0000E+00     3.0000E+00     3.0000E+00     0.0000E+00\n"
              "           2.0000E+00     5.0000E+00     5.0000E+00     0.0000E+00\n"
              "\n"
              "          CORRELATION COEFFICIENT= 1.00000\n"
              "          STANDARD DEVIATION= 0.0000E+00\n"
              "          ------------------------------------------------------------\n"
              "\n");
    std::remove(file.c_str());
}

// Property p at sigma: p (1 + p sigma) + sigma^2 / 2 for the degree-2 case,
// p (1 + p sigma) for degree 1: the value at sigma = 0 is p either way.
class CaseResults : public ::testing::TestWithParam<int> {};

// Each property is built so that its value at sigma = 0 is its own index p and its coefficient of
// sigma is p², so each store field shows which property it came from.
TEST_P(CaseResults, EachPositionTakesItsProperty) {
    const int degree = GetParam();
    auto ctx = std::make_unique<Context>();
    fortio::Units& u = ctx->units;
    u.open(kScreen, "", fortio::Status::Scratch);
    // shellextrap prints to the screen, log and results channels, so all three are opened as
    // scratch.
    u.open(kLog, "", fortio::Status::Scratch);
    u.open(kResults, "", fortio::Status::Scratch);
    ctx->settings.modeorder = degree;
    ctx->genfiles.jobname = "fit";
    ctx->genfiles.LEN = 3;
    Extrap& e = ctx->extrap;
    // Four distinct radii exceed both tested degrees, so every fit has a solution.
    e.NSIGMA = 4;
    e.SIGMA = {2.0f, 1.5f, 1.0f, 0.5f};
    e.NPROP = 11;
    for (int p = 1; p <= 11; ++p)
        for (int m = 1; m <= 4; ++m) {
            const float s = e.SIGMA[m - 1];
            // Degree 2 adds s²/2, which only the degree-2 fit reproduces exactly; the degree-1
            // data are exact lines.
            e.prop(p, m) = p * (1.0f + p * s) + (degree == 2 ? 0.5f * s * s : 0.0f);
        }
    shellextrap(*ctx);
    EXPECT_EQ(e.NORDER, degree);
    const Store& st = ctx->store;
    // Dt, Dr, Rg, V, tau1..tau5 from properties 1-9, s from 11, [eta] from 10.
    const float got[11] = {st.Dt,     st.Dr,     st.Rg,     st.V, st.tau[0], st.tau[1],
                           st.tau[2], st.tau[3], st.tau[4], st.s, st.eta_intr};
    // Positions 10 and 11 are crossed because st.s comes from property 11 and [eta] from property
    // 10.
    const float want[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10};
    for (int k = 0; k < 11; ++k) EXPECT_NEAR(got[k], want[k], 2e-4f * want[k]) << k;
    // coef(p, degree, 2) is the coefficient of sigma, p · p in both forms of the data.
    for (int p = 1; p <= 11; ++p) EXPECT_NEAR(e.coef(p, degree, 2), p * p, 2e-4f * p * p) << p;
}

INSTANTIATE_TEST_SUITE_P(Degrees, CaseResults, ::testing::Values(1, 2),
    [](const ::testing::TestParamInfo<int>& i) { return rowName("degree", i.param); });

}  // namespace
}  // namespace zorfatom

#include "libquib/curve_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support/printed.h"

namespace {

// ------------------------------------------------------------------ Guinier

struct Curve {
    std::vector<double> s, i, sig;
};

// n points s = step, 2 step, ... of I = c s^-k exp(-r^2 s^2 / (3 - k)), the
// Guinier law of a globular (k = 0), rod-like (1) or flat (2) particle,
// errors rel * I.
Curve guinier(int n, double step, int k, double r, double c, double rel) {
    Curve cv;
    for (int j = 1; j <= n; ++j) {
        const double s = j * step;
        const double v = c * std::pow(s, -k) * std::exp(-r * r * s * s / (3 - k));
        cv.s.push_back(s);
        cv.i.push_back(v);
        cv.sig.push_back(rel * v);
    }
    return cv;
}

struct GuinierResult {
    int nrg;
    double rg, srg, i0, si0, q;
    std::string out;
};

GuinierResult estrg(const Curve& cv, int nrg, int itype) {
    GuinierResult r{nrg, -9, -9, -9, -9, -9, ""};
    r.out = printed([&] {
        ESTRG(static_cast<int>(cv.s.size()), cv.s.data(), cv.i.data(), cv.sig.data(), r.nrg, itype,
              r.rg, r.srg, r.i0, r.si0, r.q);
    });
    return r;
}

TEST(Estrg, ExactGuinierCurvesGiveTheirRadiusAndForwardIntensity) {
    struct Case {
        const char* name;
        int k;
        double rg, i0;
        int nrgIn, nrgOut;
    };
    // s = 0.001 .. 0.1; the automatic range keeps s < 1.3/R
    const Case cases[] = {
        {"globular, automatic", 0, 30, 1000, 0, 43},
        {"rod, automatic", 1, 12, 50, 0, 100},     // 1.3/12: beyond the curve
        {"flat, automatic", 2, 40, 2.5, 0, 32},
        {"globular, range given", 0, 30, 1000, 20, 20},
    };
    for (const auto& c : cases) {
        const GuinierResult r = estrg(guinier(100, 0.001, c.k, c.rg, c.i0, 0.01), c.nrgIn, c.k);
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.nrg, c.nrgOut) << c.name;
        EXPECT_NEAR(r.rg, c.rg, 1e-9 * c.rg) << c.name;
        EXPECT_NEAR(r.i0, c.i0, 1e-9 * c.i0) << c.name;
        EXPECT_NEAR(r.q, 1.0, 1e-12) << c.name;
    }
}

TEST(Estrg, ErrorsFromTheWeightedFit) {
    // 43 points s = 0.001 j with relative errors rel: sigma_b = rel /
    // sqrt(sum (x - mean x)^2), sigma_a = rel sqrt(1/n + mean x^2 / that
    // sum), x = s^2; SRG = 1.5 sigma_b / Rg, SI0 = sigma_a I0 (mpmath).
    // Relative errors of 1e-4 are scaled up inside and must come out the
    // same way.
    const struct {
        double rel;
        int nrg;
        double srg, si0;
    } cases[] = {
        {0.01, 0, 0.135408910203324952091, 2.30454667553516510555},
        {0.0001, 43, 0.00135408910203324952091, 0.0230454667553516510555},
    };
    for (const auto& c : cases) {
        const GuinierResult r = estrg(guinier(100, 0.001, 0, 30, 1000, c.rel), c.nrg, 0);
        EXPECT_EQ(r.nrg, 43);
        EXPECT_NEAR(r.srg / c.srg, 1.0, 1e-9) << c.rel;
        EXPECT_NEAR(r.si0 / c.si0, 1.0, 1e-9) << c.rel;
    }
}

TEST(Estrg, RangeLimitsAndTheirWarning) {
    struct Case {
        const char* name;
        int n;
        double step;
        int nrgIn, nrgOut;
        const char* line;
    };
    const Case cases[] = {
        {"range below 5", 100, 0.001, 3, 5, " ESTRG -W- : Nrg =   3 estimated,   5  taken\n"},
        {"estimate above 500", 600, 0.0001, 0, 500,
         " ESTRG -W- : Nrg = 600 estimated, 500  taken\n"},
        {"range beyond the curve", 8, 0.001, 20, 8, " ESTRG -W- : Nrg =  20 estimated,   8  taken\n"},
        // fewer than 10 points: the first line uses those there are
        {"short curve, automatic", 7, 0.001, 0, 7, ""},
    };
    for (const auto& c : cases) {
        const double rg = c.step == 0.0001 ? 10 : 30;
        const Curve cv = guinier(c.n, c.step, 0, rg, 1000, 0.01);
        const GuinierResult r = estrg(cv, c.nrgIn, 0);
        EXPECT_EQ(r.out, c.line) << c.name;
        EXPECT_EQ(r.nrg, c.nrgOut) << c.name;
        EXPECT_NEAR(r.rg, rg, 1e-8 * rg) << c.name;
        EXPECT_NEAR(r.i0, 1000, 1e-8 * 1000) << c.name;
    }
}

TEST(Estrg, RisingCurvesAndRefusals) {
    // a rising curve with the range given: negative RG
    Curve up = guinier(50, 0.001, 0, 20, 7, 0.01);
    for (std::size_t j = 0; j < up.s.size(); ++j) {
        up.i[j] = 7 * std::exp(100 * up.s[j] * up.s[j]);
        up.sig[j] = 0.01 * up.i[j];
    }
    GuinierResult r = estrg(up, 20, 0);
    EXPECT_NEAR(r.rg, -std::sqrt(300.0), 1e-8);
    EXPECT_NEAR(r.i0, 7, 1e-8);
    // ... and with the automatic range: no result, NRG stays 0
    r = estrg(up, 0, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.nrg, 0);
    EXPECT_EQ(r.rg, 0.0);
    EXPECT_EQ(r.i0, 0.0);
    EXPECT_EQ(r.q, -1.0);

    const Curve cv = guinier(100, 0.001, 0, 30, 1000, 0.01);
    r = estrg(cv, 0, 3);
    EXPECT_EQ(r.out, "  ESTRG -E- : iType =  3 not supported\n");
    EXPECT_EQ(r.q, -1.0);
    EXPECT_EQ(r.rg, 0.0);
    EXPECT_EQ(r.srg, 0.0);
    EXPECT_EQ(r.si0, 0.0);

    // too few points for a line: zero results, nothing read past the curve
    const Curve two = guinier(2, 0.001, 0, 30, 1000, 0.01);
    r = estrg(two, 0, 0);
    EXPECT_EQ(r.q, -1.0);
    EXPECT_EQ(r.rg, 0.0);
    r = estrg(two, 4, 0);
    EXPECT_EQ(r.out, " ESTRG -W- : Nrg =   4 estimated,   2  taken\n");
    EXPECT_EQ(r.q, -1.0);
}

TEST(Estrg, ZeroErrorFitsUnweightedAndNonPositiveIntensityIsDiscounted) {
    Curve cv = guinier(100, 0.001, 0, 30, 1000, 0.01);
    cv.sig[4] = 0.0;
    GuinierResult r = estrg(cv, 30, 0);
    EXPECT_NEAR(r.rg, 30, 1e-8);
    EXPECT_NEAR(r.q, 1.0, 1e-12);   // still from the incomplete gamma function
    EXPECT_LT(r.srg, 1e-6);         // unweighted: errors from the scatter, here none

    // point 3 read as twice its intensity: a positive reading pulls the
    // line, a negative one of the same size has its error raised by 5 and
    // hardly counts
    cv = guinier(100, 0.001, 0, 30, 1000, 0.01);
    cv.i[2] *= 2;
    const double pulled = estrg(cv, 30, 0).rg;
    cv.i[2] = -cv.i[2];
    const double discounted = estrg(cv, 30, 0).rg;
    EXPECT_GT(std::fabs(pulled - 30), 0.1);
    EXPECT_LT(std::fabs(discounted - 30), 1e-4);
}

// ---------------------------------------------------------------- smoothing

TEST(Smoerr, CubicsAreReproducedExactly) {
    // a cubic on uneven abscissae is its own smoothed curve, at the centres
    // and on the first and last K points alike
    for (int k : {2, 3, 7}) {
        for (int n : {2 * k + 1, 2 * k + 2, 40}) {
            std::vector<double> x, y, sig(n, 0.5), ys(n), sys(n);
            for (int j = 0; j < n; ++j) {
                x.push_back(0.01 * j + 0.001 * j * j);
                y.push_back(((3 * x[j] - 2) * x[j] + 1) * x[j] - 4);
            }
            SMOERR(n, k, x.data(), y.data(), sig.data(), ys.data(), sys.data());
            for (int j = 0; j < n; ++j) {
                EXPECT_NEAR(ys[j], y[j], 1e-11) << "k=" << k << " n=" << n << " j=" << j;
                EXPECT_GT(sys[j], 0.0);
                EXPECT_LT(sys[j], 0.5);   // a fit of 2k+1 points beats one point
            }
        }
    }
}

TEST(Smoerr, CentreErrorOfTheFiveDyadicPoints) {
    // window t = -1, -1/2, 0, 1/2, 1 with unit errors: the centre's error
    // is sqrt(17/35) (inverse of the Vandermonde normal matrix)
    const double x[] = {-1, -0.5, 0, 0.5, 1, 1.5};
    const double y[] = {0, 0, 0, 0, 0, 0};
    const double sig[] = {1, 1, 1, 1, 1, 1};
    double ys[6], sys[6];
    SMOERR(6, 2, x, y, sig, ys, sys);
    EXPECT_NEAR(sys[2], std::sqrt(17.0 / 35.0), 1e-13);
    EXPECT_NEAR(sys[3], std::sqrt(17.0 / 35.0), 1e-13);
}

TEST(Smoerr, WideAndShortWindows) {
    const int n = 600;
    std::vector<double> x(n), y(n), sig(n, 1.0), ys(n), sys(n);
    for (int j = 0; j < n; ++j) {
        x[j] = j;
        y[j] = 0.5 * j - 3;
    }
    EXPECT_EQ(printed([&] { SMOERR(n, 300, x.data(), y.data(), sig.data(), ys.data(), sys.data()); }),
              "  SMOERR -W- Number of neighbours reduced to 256\n");
    for (int j = 0; j < n; j += 37) EXPECT_NEAR(ys[j], y[j], 1e-9) << j;
    // a window wider than the curve is narrowed to it; a curve of fewer
    // than 5 points comes back unchanged
    SMOERR(9, 20, x.data(), y.data(), sig.data(), ys.data(), sys.data());
    for (int j = 0; j < 9; ++j) EXPECT_NEAR(ys[j], y[j], 1e-11) << j;
    const double y4[] = {1, 5, 2, 8};
    const double s4[] = {0.1, 0.2, 0.3, 0.4};
    double ys4[4], sys4[4];
    SMOERR(4, 2, x.data(), y4, s4, ys4, sys4);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(ys4[j], y4[j]);
        EXPECT_EQ(sys4[j], s4[j]);
    }
}

}  // namespace

namespace {

// ------------------------------------------------------- error estimation

// Reproducible standard normal deviates (64-bit LCG and Box-Muller).
class Noise {
public:
    double next() {
        if (has_) {
            has_ = false;
            return spare_;
        }
        const double u1 = uniform(), u2 = uniform();
        const double r = std::sqrt(-2 * std::log(u1));
        spare_ = r * std::sin(2 * M_PI * u2);
        has_ = true;
        return r * std::cos(2 * M_PI * u2);
    }

private:
    double uniform() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return ((state_ >> 11) + 0.5) / 9007199254740992.0;
    }
    unsigned long long state_ = 12345;
    double spare_ = 0;
    bool has_ = false;
};

struct Estimate {
    double result;
    std::vector<double> err;
    std::string out;
};

Estimate errest(const std::vector<double>& s, const std::vector<double>& i) {
    Estimate e{0, std::vector<double>(i.size(), -1.0), ""};
    e.out = printed([&] { e.result = ERREST(static_cast<int>(i.size()), s.data(), i.data(), e.err.data()); });
    return e;
}

const char kSmoothingLine[] = "  ERREST ----- Errors estimated by polynimial smoothing\n";

TEST(Errest, NoisySmoothCurveGetsErrorsOfTheNoise) {
    // 400 points of a smooth decaying curve with 1 % Gaussian noise; the
    // smoothed |residual| estimates the mean absolute deviation of the
    // noise, sqrt(2/pi) sigma
    Noise noise;
    std::vector<double> s, i, sigma;
    for (int j = 1; j <= 400; ++j) {
        const double sj = 0.001 * j;
        const double v = 1000 * std::exp(-50 * sj * sj) + 20;
        s.push_back(sj);
        sigma.push_back(0.01 * v);
        i.push_back(v + sigma.back() * noise.next());
    }
    const Estimate e = errest(s, i);
    EXPECT_EQ(e.out, kSmoothingLine);
    double sumErr = 0, sumI = 0, ratio = 0;
    for (std::size_t j = 0; j < i.size(); ++j) {
        sumErr += e.err[j] * e.err[j];
        sumI += i[j] * i[j];
        ratio += e.err[j] / sigma[j];
    }
    ratio /= i.size();
    EXPECT_NEAR(ratio, std::sqrt(2 / M_PI), 0.1);
    EXPECT_GT(e.result, 0.0);
    EXPECT_NEAR(e.result, sumErr / sumI, 1e-15);
    EXPECT_LT(e.result, 1e-3);
}

TEST(Errest, SystematicResidualsFallBackToThreePercent) {
    // an oscillation of 40 points' period, as wide as the smoothing window
    // (K1 = 20): the residuals come in long runs of one sign
    std::vector<double> s, i;
    for (int j = 1; j <= 400; ++j) {
        s.push_back(0.001 * j);
        i.push_back(100 + 30 * std::sin(2 * M_PI * j / 40.0));
    }
    const Estimate e = errest(s, i);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.result, -9e-4);
    for (std::size_t j = 0; j < i.size(); ++j) EXPECT_DOUBLE_EQ(e.err[j], 0.03 * i[j]) << j;
}

TEST(Errest, ShortCurves) {
    // fewer than 20 points: the runs test writes its error line and
    // accepts; the errors come from the smoothing (here of an exact
    // exponential, so they are tiny)
    std::vector<double> s, i;
    for (int j = 1; j <= 12; ++j) {
        s.push_back(0.01 * j);
        i.push_back(50 * std::exp(-3 * s.back()));
    }
    Estimate e = errest(s, i);
    EXPECT_NE(e.out.find("G02WALD1 -E- Number of data points less than 20."), std::string::npos) << e.out;
    EXPECT_EQ(e.out.substr(e.out.size() - sizeof kSmoothingLine + 1), kSmoothingLine);
    EXPECT_GE(e.result, 0.0);
    for (double v : e.err) EXPECT_TRUE(v > 0 && v < 1e-6) << v;

    // too short for the smallest window: the fallback, nothing read past
    // the curve
    s.resize(5);
    i = {4, -2, 1, 0, 3};
    e = errest(s, i);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.result, -9e-4);
    const double expected[] = {0.12, 0.06, 0.03, 1e-20, 0.09};
    for (int j = 0; j < 5; ++j) EXPECT_DOUBLE_EQ(e.err[j], expected[j]) << j;
}

}  // namespace

/*
 * Checks the interpolation routines against values worked out by hand or taken from exact
 * polynomials. It covers HUNT from good, bad and outside guesses in both directions, REGRID's
 * margins and warnings, POLCOE above its fixed buffer, SPLINE's end conditions, RESPLINE's
 * reproduction of a quadratic and its knot limits, and SPLINT's pause prompt. Output is captured
 * with printed, so each warning must appear exactly once per call as a whole line.
 */
#include "libnrc/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libtresk/stop.h"
#include "test_support/printed.h"
#include "test_support/standard_input.h"

namespace {

// The message texts gain a leading blank and a line end when they are written.
const char kRegridWarning[] = " REGRID ---W- Out of abscissa range.\n";
const char kResplineWarning[] = " RESPLINE --W- Out of abscissa range.\n";

// Returns n values from, from + step, and so on; range(1.0, 1.0, 10) is 1..10.
std::vector<double> range(double from, double step, int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = from + i * step;
    return v;
}

TEST(Hunt, BracketsFromAnyGuess) {
    const std::vector<double> up = range(1.0, 1.0, 10);     // 1..10
    const std::vector<double> down = range(10.0, -1.0, 10);  // 10..1
    const struct {
        const std::vector<double>* xx;
        double x;
        int guess, want;
    } cases[] = {
        {&up, 3.5, 0, 3},   {&up, 3.5, 11, 3},  {&up, 3.5, 3, 3},  {&up, 3.5, 1, 3},
        {&up, 3.5, 10, 3},  {&up, 9.5, 1, 9},   {&up, 0.5, 5, 0},  {&up, 0.5, 0, 0},
        {&up, 10.5, 2, 10}, {&up, 10.5, 0, 10}, {&up, 10.0, 10, 10}, {&up, 4.0, 4, 4},
        {&down, 3.5, 0, 7}, {&down, 3.5, 2, 7}, {&down, 3.5, 9, 7}, {&down, 11.0, 5, 0},
        {&down, 0.5, 1, 10},
    };
    // Guesses 0 and 11 lie outside 1..10 and bisect; X = 0.5 gives 0, and X = 10.5 or 10.0 gives
    // 10. In the descending table 10..1, 3.5 lies between element 7 (4) and element 8 (3), which
    // gives 7.
    for (const auto& c : cases) {
        int jlo = c.guess;
        HUNT(c.xx->data(), 10, c.x, jlo);
        EXPECT_EQ(jlo, c.want) << "x=" << c.x << " guess=" << c.guess;
    }
}

TEST(Regrid, LinearInsideAndInTheMargins) {
    const std::vector<double> x = range(0.0, 1.0, 11);  // 0..10
    std::vector<double> y;
    for (double v : x) y.push_back(v * v);
    const double xnew[] = {2.5, 0.0, 10.0, 7.25, -0.05, 10.05, 3.0, 0.5};
    // Chords of x^2; the margins extend the end chords (slopes 1 and 19).
    const double want[] = {6.5, 0.0, 100.0, 52.75, -0.05, 100.95, 9.0, 0.5};
    double ynew[8];
    // The range 0..10 gives margins of 0.1, so -0.05 and 10.05 are inside and no warning is
    // printed; -0.05 follows the first chord, slope 1, down to -0.05.
    EXPECT_EQ(printed([&] { REGRID(11, x.data(), y.data(), 8, xnew, ynew); }), "");
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(ynew[i], want[i], 1e-12) << xnew[i];
}

TEST(Regrid, OutsidePointsAreZeroWithOneWarningPerCall) {
    const std::vector<double> x = range(0.0, 1.0, 11);
    const std::vector<double> y = range(1.0, 2.0, 11);
    const double xnew[] = {-0.11, 5.0, 10.2, -3.0};
    double ynew[4];
    // The second call prints the warning again because the count starts over in each call; y = 1 +
    // 2x gives 11 at x = 5, and -0.11 lies just past the margin of 0.1.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(printed([&] { REGRID(11, x.data(), y.data(), 4, xnew, ynew); }), kRegridWarning);
        EXPECT_EQ(ynew[0], 0.0);
        EXPECT_DOUBLE_EQ(ynew[1], 11.0);
        EXPECT_EQ(ynew[2], 0.0);
        EXPECT_EQ(ynew[3], 0.0);
    }
}

TEST(Regrid, TablesOfOneOrNoPoint) {
    const double x[] = {2.0};
    const double y[] = {5.0};
    const double xnew[] = {2.0, 2.5};
    double ynew[2] = {-1, -1};
    // A single point has margin 0, so 2.0 gives Y(1) and 2.5 is outside.
    EXPECT_EQ(printed([&] { REGRID(1, x, y, 2, xnew, ynew); }), kRegridWarning);
    EXPECT_EQ(ynew[0], 5.0);
    EXPECT_EQ(ynew[1], 0.0);
    // With no table, every point is zero and one warning is written.
    EXPECT_EQ(printed([&] { REGRID(0, x, y, 2, xnew, ynew); }), kRegridWarning);
    EXPECT_EQ(ynew[0], 0.0);
}

TEST(Polcoe, CoefficientsOfTheInterpolatingPolynomial) {
    // 2 - 3x + 0.5x^2 through three points.
    const double x3[] = {-1.0, 0.5, 4.0};
    double y3[3], c3[3];
    for (int i = 0; i < 3; ++i) y3[i] = 2 - 3 * x3[i] + 0.5 * x3[i] * x3[i];
    // The coefficients come back lowest power first.
    POLCOE(x3, y3, 3, c3);
    EXPECT_NEAR(c3[0], 2.0, 1e-14);
    EXPECT_NEAR(c3[1], -3.0, 1e-14);
    EXPECT_NEAR(c3[2], 0.5, 1e-14);

    // More points than the routine's small buffer: 1 + 2x - x^3 on 17
    // points of [-1, 1]; every other coefficient is 0.
    const std::vector<double> x = range(-1.0, 0.125, 17);
    std::vector<double> y, c(17);
    for (double v : x) y.push_back(1 + 2 * v - v * v * v);
    // Seventeen points exceed the 16-entry buffer, so the routine switches to its grown vector.
    POLCOE(x.data(), y.data(), 17, c.data());
    for (int k = 0; k < 17; ++k) {
        const double want = k == 0 ? 1.0 : k == 1 ? 2.0 : k == 3 ? -1.0 : 0.0;
        EXPECT_NEAR(c[static_cast<std::size_t>(k)], want, 1e-7) << k;
    }
}

TEST(Spline, NaturalAndClampedEnds) {
    // Natural spline through (0,0), (1,1), (2,0): y'' = 0, -3, 0.
    const double x[] = {0.0, 1.0, 2.0};
    const double y[] = {0.0, 1.0, 0.0};
    double y2[3];
    // Natural ends with unit spacing leave (2/3) y''(1) = -1 - 1, so the middle value is -3.
    SPLINE(x, y, 3, 1e30, 1e30, y2);
    EXPECT_NEAR(y2[0], 0.0, 1e-15);
    EXPECT_NEAR(y2[1], -3.0, 1e-14);
    EXPECT_NEAR(y2[2], 0.0, 1e-15);
    // 9.9e29 itself is a slope: both ends clamped.
    SPLINE(x, y, 3, SPLINE_NATURAL, SPLINE_NATURAL, y2);
    EXPECT_NE(y2[0], 0.0);
    EXPECT_NE(y2[2], 0.0);
    // Clamped to the true end slopes, a spline reproduces a cubic.
    auto cubic = [](double t) { return 0.5 + t - 2 * t * t + 0.3 * t * t * t; };
    auto slope = [](double t) { return 1 - 4 * t + 0.9 * t * t; };
    const double xs[] = {-1.0, -0.2, 0.7, 1.5, 3.0, 3.2};
    double ys[6], y2s[6];
    for (int i = 0; i < 6; ++i) ys[i] = cubic(xs[i]);
    // Clamped to the exact end slopes, the spline's second derivatives equal the cubic's, -4 +
    // 1.8x, at every knot.
    SPLINE(xs, ys, 6, slope(-1.0), slope(3.2), y2s);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(y2s[i], -4 + 1.8 * xs[i], 1e-12) << i;
    // The points include both ends and one just inside the last knot.
    for (double t : {-1.0, -0.9, 0.0, 0.7, 2.2, 3.1999, 3.2}) {
        double v = 0;
        SPLINT(xs, ys, y2s, 6, t, v);
        EXPECT_NEAR(v, cubic(t), 1e-12) << t;
    }
}

TEST(Respline, ReproducesAQuadraticAndItsEndSlopes) {
    auto quad = [](double t) { return 3 - t + 0.25 * t * t; };
    const double x[] = {0.0, 0.5, 1.7, 2.0, 3.5, 5.0, 6.1};
    double y[7];
    for (int i = 0; i < 7; ++i) y[i] = quad(x[i]);
    const double xnew[] = {0.0, 0.2, 1.0, 2.75, 4.4, 6.1, -0.06, 6.16};
    double ynew[8];
    // The end parabolas through three points of a quadratic are the quadratic itself, so the end
    // slopes are exact and the spline reproduces it. The range 6.1 gives a margin of 0.061, which
    // admits -0.06 and 6.16.
    EXPECT_EQ(printed([&] { RESPLINE(7, x, y, 8, xnew, ynew); }), "");
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(ynew[i], quad(xnew[i]), 1e-12) << xnew[i];

    const double outside[] = {1.0, 7.0, -1.0};
    // 7.0 and -1.0 lie beyond the margin and give 0 with a single warning, while 1.0 is
    // interpolated.
    EXPECT_EQ(printed([&] { RESPLINE(7, x, y, 3, outside, ynew); }), kResplineWarning);
    EXPECT_EQ(ynew[1], 0.0);
    EXPECT_EQ(ynew[2], 0.0);
}

TEST(Respline, KnotCountLimits) {
    std::vector<double> x = range(0.0, 0.01, 501);
    std::vector<double> y;
    for (double v : x) y.push_back(std::sin(v));
    const double xnew[] = {0.123, 4.567};
    double ynew[2];
    // The first 500 points end at 4.99, so both abscissae are inside.
    RESPLINE(500, x.data(), y.data(), 2, xnew, ynew);
    EXPECT_NEAR(ynew[0], std::sin(0.123), 1e-10);
    EXPECT_NEAR(ynew[1], std::sin(4.567), 1e-10);
    try {
        // 501 knots throw before anything is interpolated, with status 0.
        RESPLINE(501, x.data(), y.data(), 2, xnew, ynew);
        ADD_FAILURE() << "501 knots accepted";
    } catch (const Stop& s) {
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.text, " Respline -E- # knots exceeds 500");
    }
    // Two knots: the straight line.
    const double inside = 0.004;
    // Two knots take natural ends, so 0.004 lies on the chord from (0, sin 0) to (0.01, sin 0.01).
    RESPLINE(2, x.data(), y.data(), 1, &inside, ynew);
    EXPECT_NEAR(ynew[0], y[0] + (y[1] - y[0]) * (inside - x[0]) / (x[1] - x[0]), 1e-15);
}

// SPLINT at two equal abscissae: the pause prompt, answered from a file on
// standard input.
TEST(SplintPause, GoOnOrEnd) {
    StandardInput input;
    // Bisection for 0.5 ends on the first interval, which has no width.
    const double xa[] = {1.0, 1.0, 2.0};
    const double ya[] = {2.0, 4.0, 0.0};
    const double y2a[] = {0.0, 0.0, 0.0};
    const char prompt[] =
        " PAUSE bad xa input in splint\n"
        " To resume execution, type go.  Other input will terminate the job.\n";
    // Answering "go" resumes, and y becomes the mean of 2 and 4, which is 3.
    input.feed("go\n");
    double y = -1;
    EXPECT_EQ(printed([&] { SPLINT(xa, ya, y2a, 3, 0.5, y); }), prompt);
    EXPECT_EQ(y, 3.0);

    // Any other answer ends the job, which shows here as a Stop with status 1.
    input.feed("stop\n");
    int status = -1;
    printed([&] {
        try {
            SPLINT(xa, ya, y2a, 3, 0.5, y);
        } catch (const Stop& s) {
            status = s.status;
        }
    });
    EXPECT_EQ(status, 1);
}

}  // namespace

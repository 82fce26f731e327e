/*
 * Interpolates tabulated curves onto new abscissae, either linearly or by cubic spline. REGRID and
 * RESPLINE both pass their points through onNewAbscissae, which screens each point against the
 * table range plus a 1 % margin and calls back for its value. REGRID's callback brackets the point
 * with HUNT. RESPLINE's callback evaluates SPLINT after SPLINE has solved for the second
 * derivatives once, using end slopes taken from POLCOE parabolas. Index arithmetic in HUNT, SPLINT
 * and POLCOE is 1-based, with an explicit -1 on each array access.
 */
#include "libnrc/interpolation.h"

#include <array>
#include <vector>

#include "libplon/pause.h"
#include "libtresk/messages.h"
#include "libtresk/stop.h"

void HUNT(const double* XX, int N, double X, int& JLO) {
    if (N < 1) {
        JLO = 0;
        return;
    }
    // 1-based access to the table.
    auto xx = [XX](int i) { return XX[i - 1]; };
    // Direction is read from the two ends only; a table whose ends are equal counts as descending.
    const bool ascnd = xx(N) > xx(1);
    int jhi = 0;
    // With no usable guess the bracket is the whole table, 0..N+1, and bisection does the rest.
    if (JLO <= 0 || JLO > N) {
        JLO = 0;
        jhi = N + 1;
    } else {
        int inc = 1;
        // Hunt up with steps 1, 2, 4, ...: in 1..10 with guess 1 and X = 9.5, jhi tries 2, 4, 8
        // and then 16, which is past N, so bisection finishes on 8..11 and gives 9.
        if ((X >= xx(JLO)) == ascnd) {
            for (;;) {
                jhi = JLO + inc;
                if (jhi > N) {
                    jhi = N + 1;
                    break;
                }
                if ((X >= xx(jhi)) != ascnd) break;
                JLO = jhi;
                inc += inc;
            }
        } else {
            // Hunt down the same way; JLO = 0 marks a point below the table.
            jhi = JLO;
            for (;;) {
                JLO = jhi - inc;
                if (JLO < 1) {
                    JLO = 0;
                    break;
                }
                if ((X < xx(JLO)) != ascnd) break;
                jhi = JLO;
                inc += inc;
            }
        }
    }
    // Bisection narrows the bracket until jhi = JLO + 1.
    while (jhi - JLO > 1) {
        const int jm = (jhi + JLO) / 2;
        if ((X > xx(jm)) == ascnd) JLO = jm; else jhi = jm;
    }
}

namespace {

// The new abscissae of REGRID and RESPLINE: those within 1 % of the range
// beyond either end are passed to VALUE, the others get 0 and the first of
// them in the call writes WARNING.
template <class Value>
void onNewAbscissae(int N, const double* X, int M, const double* XNEW, double* YNEW,
                    const char* warning, Value value) {
    // For X from 0 to 10 the margin is 0.1, so -0.1..10.1 is admitted; a one-point table has
    // margin 0 and admits only its own abscissa.
    const double margin = 0.01 * (X[N - 1] - X[0]);
    const double lo = X[0] - margin;
    const double hi = X[N - 1] + margin;
    int outside = 0;
    for (int i = 0; i < M; ++i) {
        if (XNEW[i] < lo || XNEW[i] > hi) {
            YNEW[i] = 0.0;
            // The counter is local, so each call warns at most once, and warns again on every new
            // call.
            if (++outside == 1) I05MES(warning);
        } else {
            YNEW[i] = value(XNEW[i]);
        }
    }
}

}  // namespace

void REGRID(int N, const double* X, const double* Y, int M, const double* XNEW, double* YNEW) {
    if (N < 1) {  // no table: every point is outside
        for (int i = 0; i < M; ++i) YNEW[i] = 0.0;
        if (M > 0) I05MES("REGRID ---W- Out of abscissa range.");
        return;
    }
    // jlo persists across the callback's calls, so each search hunts from the previous bracket,
    // which is quick when XNEW is sorted.
    int jlo = 1;
    onNewAbscissae(N, X, M, XNEW, YNEW, "REGRID ---W- Out of abscissa range.", [&](double x) {
        if (N == 1) return Y[0];  // a one-point table admits its abscissa only
        HUNT(X, N, x, jlo);
        // Clamping to 1..N-1 makes margin points extrapolate along the end intervals: for y = x^2
        // on 0..10, the point 10.05 uses j = 9 and gives 81 + 19 x 1.05 = 100.95.
        if (jlo < 1) jlo = 1;
        if (jlo > N - 1) jlo = N - 1;
        const int j = jlo - 1;
        return Y[j] + (Y[j + 1] - Y[j]) * (x - X[j]) / (X[j + 1] - X[j]);
    });
}

void RESPLINE(int N, const double* X, const double* Y, int M, const double* XNEW, double* YNEW) {
    // Both count checks come before y2, which holds 500 values, is filled.
    if (N > SPLINE_MAXKNOTS) throw Stop(0, " Respline -E- # knots exceeds 500");
    if (N < 2) throw Stop(0, " Respline -E- # knots below 2");
    // 1e30 exceeds SPLINE_NATURAL, so a two-knot table keeps natural ends, and natural ends make
    // the spline the chord.
    double yp1 = 1e30;
    double ypn = 1e30;
    if (N >= 3) {
        double c[3];
        POLCOE(X, Y, 3, c);
        // This is the derivative at X(1) of the parabola c0 + c1 x + c2 x^2 through the first
        // three knots; the last three knots give the slope at X(N) the same way.
        yp1 = 2.0 * c[2] * X[0] + c[1];
        POLCOE(X + N - 3, Y + N - 3, 3, c);
        ypn = 2.0 * c[2] * X[N - 1] + c[1];
    }
    std::array<double, SPLINE_MAXKNOTS> y2;
    SPLINE(X, Y, N, yp1, ypn, y2.data());
    onNewAbscissae(N, X, M, XNEW, YNEW, "RESPLINE --W- Out of abscissa range.", [&](double x) {
        double y = 0.0;
        SPLINT(X, Y, y2.data(), N, x, y);
        return y;
    });
}

void SPLINE(const double* X, const double* Y, int N, double YP1, double YPN, double* Y2) {
    if (N > SPLINE_MAXKNOTS) throw Stop(0, " SPLINE -E- # knots exceeds 500");
    if (N < 2) return;
    std::array<double, SPLINE_MAXKNOTS> u;
    // The test is strictly greater, so an end slope of exactly 9.9e29 is clamped.
    if (YP1 > SPLINE_NATURAL) {
        Y2[0] = 0.0;
        u[0] = 0.0;
    } else {
        Y2[0] = -0.5;
        u[0] = (3.0 / (X[1] - X[0])) * ((Y[1] - Y[0]) / (X[1] - X[0]) - YP1);
    }
    // Forward sweep of the tridiagonal system, in which Y2 holds the elimination factors for now
    // and u the reduced right-hand sides. For knots (0,0), (1,1), (2,0) with natural ends, i = 1
    // gives sig = 0.5, p = 2, Y2 = -0.25 and u = -3.
    for (int i = 1; i < N - 1; ++i) {
        const double sig = (X[i] - X[i - 1]) / (X[i + 1] - X[i - 1]);
        const double p = sig * Y2[i - 1] + 2.0;
        Y2[i] = (sig - 1.0) / p;
        u[i] = (6.0 * ((Y[i + 1] - Y[i]) / (X[i + 1] - X[i]) - (Y[i] - Y[i - 1]) / (X[i] - X[i - 1])) /
                    (X[i + 1] - X[i - 1]) -
                sig * u[i - 1]) /
               p;
    }
    double qn = 0.0;
    double un = 0.0;
    if (!(YPN > SPLINE_NATURAL)) {
        qn = 0.5;
        un = (3.0 / (X[N - 1] - X[N - 2])) * (YPN - (Y[N - 1] - Y[N - 2]) / (X[N - 1] - X[N - 2]));
    }
    Y2[N - 1] = (un - qn * u[N - 2]) / (qn * Y2[N - 2] + 1.0);
    // Back substitution turns the factors into second derivatives; in the example Y2(2) = -0.25 x
    // 0 - 3 = -3, and both ends stay 0.
    for (int k = N - 2; k >= 0; --k) Y2[k] = Y2[k] * Y2[k + 1] + u[k];
}

void SPLINT(const double* XA, const double* YA, const double* Y2A, int N, double X, double& Y) {
    if (N < 1) {
        Y = 0.0;
        return;
    }
    int klo = 1;
    int khi = N;
    // Each call bisects over the whole table; an X outside the knots ends in the first or last
    // interval and is extrapolated by that interval's cubic.
    while (khi - klo > 1) {
        const int k = (khi + klo) / 2;
        if (XA[k - 1] > X) khi = k; else klo = k;
    }
    const int lo = klo - 1;
    const int hi = khi - 1;
    const double h = XA[hi] - XA[lo];
    // Reached only when the bracketing interval has zero width; if PAUSE returns, the mean of the
    // two table values is used.
    if (h == 0.0) {
        PAUSE("bad xa input in splint");
        Y = 0.5 * (YA[lo] + YA[hi]);
        return;
    }
    const double a = (XA[hi] - X) / h;
    const double b = (X - XA[lo]) / h;
    Y = a * YA[lo] + b * YA[hi] + ((a * a * a - a) * Y2A[lo] + (b * b * b - b) * Y2A[hi]) * (h * h) / 6.0;
}

void POLCOE(const double* X, const double* Y, int N, double* COF) {
    if (N < 1) return;
    // Coefficients s(1..N) of the master polynomial prod (x - X(i)); a
    // small fixed buffer serves the usual few points.
    std::array<double, 16> fixed;
    std::vector<double> grown;
    double* buf = fixed.data();
    if (N > static_cast<int>(fixed.size())) {
        grown.resize(static_cast<std::size_t>(N));
        buf = grown.data();
    }
    auto s = [buf](int i) -> double& { return buf[i - 1]; };
    for (int i = 1; i <= N; ++i) {
        s(i) = 0.0;
        COF[i - 1] = 0.0;
    }
    // s ends holding the coefficient of x^(k-1) of prod (x - X(i)) at s(k), with the leading 1
    // left implicit; each pass multiplies in one more factor in place.
    s(N) = -X[0];
    for (int i = 2; i <= N; ++i) {
        for (int j = N + 1 - i; j <= N - 1; ++j) s(j) = s(j) - X[i - 1] * s(j + 1);
        s(N) = s(N) - X[i - 1];
    }
    for (int j = 1; j <= N; ++j) {
        double phi = N;
        // phi is the derivative of the master polynomial at X(j), that is the product of X(j) -
        // X(k) over k != j, evaluated by Horner's rule.
        for (int k = N - 1; k >= 1; --k) phi = k * s(k + 1) + X[j - 1] * phi;
        const double ff = Y[j - 1] / phi;
        double b = 1.0;
        // Synthetic division of the master polynomial by (x - X(j)) gives the coefficients of
        // point j's basis polynomial; weighting them by Y(j)/phi adds that point's term to COF.
        for (int k = N; k >= 1; --k) {
            COF[k - 1] = COF[k - 1] + b * ff;
            b = s(k) + X[j - 1] * b;
        }
    }
}

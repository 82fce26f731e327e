// The Wald-Wolfowitz runs test and its distributions.

#include "libtresk/runs_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "libtresk/conversion.h"
#include "libtresk/gamma_functions.h"
#include "libtresk/machine_constants.h"
#include "libtresk/messages.h"

namespace {

// A message line of at most 80 characters.
void say(const std::string& msg) { I05MES(msg.substr(0, 80)); }

// X with NI integer and NF fraction digits in precision KIND, format code 1:
// the characters the conversion reports as used.
std::string number(double x, int ni, int nf, int kind) {
    int nch = 0;
    int st = 0;
    const std::string t = R02R2C2(x, ni, nf, nch, kind, 1, st);
    // A negative nch is clamped to 0, so a failed conversion gives an empty string instead of a
    // wrong substr length.
    return t.substr(0, static_cast<std::size_t>(std::max(nch, 0)));
}

// Like number(), this keeps only the characters R02I2C2 reports as used, with len passed through
// as R02I2C2's last argument.
std::string integer(int n, int len) {
    int nch = 0;
    int st = 0;
    const std::string t = R02I2C2(n, nch, st, len);
    return t.substr(0, static_cast<std::size_t>(std::max(nch, 0)));
}

// Wichura's rational approximations of the normal quantile, algorithm AS 241
// (PPND16), Applied Statistics 37 (1988) 477-484, coefficients as published
// (numerators and denominators from the constant term up).
const double AS241A[8] = {
    3.387132872796366608,   133.14166789178437745, 1971.5909503065514427,
    13731.693765509461125,  45921.953931549871457, 67265.770927008700853,
    33430.575583588128105,  2509.0809287301226727,
};
// Each denominator table (B, D and F) starts with a constant term of 1.
const double AS241B[8] = {
    1.0,                    42.313330701600911252, 687.1870074920579083,
    5394.1960214247511077,  21213.794301586595867, 39307.89580009271061,
    28729.085735721942674,  5226.495278852545925,
};
// S15IND uses C over D in the tails for r = sqrt(-ln min(P, 1 - P)) up to 5, evaluated at r - 1.6.
// E over F covers larger r, evaluated at r - 5.
const double AS241C[8] = {
    1.42343711074968357734,  4.6303378461565452959,  5.7694972214606914055,
    3.64784832476320460504,  1.27045825245236838258, 0.24178072517745061177,
    0.0227238449892691845833, 7.7454501427834140764e-4,
};
const double AS241D[8] = {
    1.0,                     2.05319162663775882187,  1.6763848301838038494,
    0.68976733498510000455,  0.14810397642748007459,  0.0151986665636164571966,
    5.475938084995344946e-4, 1.05075007164441684324e-9,
};
const double AS241E[8] = {
    6.6579046435011037772,   5.4637849111641143699,   1.7848265399172913358,
    0.29656057182850489123,  0.026532189526576123093, 0.0012426609473880784386,
    2.71155556874348757815e-5, 2.01033439929228813265e-7,
};
const double AS241F[8] = {
    1.0,                      0.59983220655588793769,   0.13692988092273580531,
    0.0148753612908506148525, 7.868691311456132591e-4,  1.8463183175100546818e-5,
    1.4215117583164458887e-7, 2.04426310338993978564e-15,
};

// Ratio of two polynomials of degree 7 with coefficients from the constant
// term up, by Horner's rule.
double ratio7(const double* num, const double* den, double r) {
    // Numerator and denominator are evaluated in the same loop, starting from the highest
    // coefficient. Each takes seven multiply-adds, and only one division is done at the end.
    double n = num[7];
    double d = den[7];
    for (int i = 6; i >= 0; --i) {
        n = n * r + num[i];
        d = d * r + den[i];
    }
    return n / d;
}

// Constants of the inverse incomplete beta ratio.
struct IbetaConstants {
    double eps;
    double eps4;
    double eps10;
    double eps1000;
    int itmax;
    double lnLimit;  // 2 - ln SAFE: below it ln x means x = 0
};

// The constants are built once, on the first call, inside a function-local static. bisectIbeta and
// S14IBETA share them, and every later call returns the same object.
const IbetaConstants& ibetaConstants() {
    static const IbetaConstants k = [] {
        IbetaConstants c;
        c.eps = X02RMDC(2);
        c.eps4 = 4.0 * c.eps;
        c.eps10 = 10.0 * c.eps;
        c.eps1000 = 1000.0 * c.eps;
        c.itmax = 100;
        c.lnLimit = 2.0 - std::log(X02RMDC(5));
        return c;
    }();
    return k;
}

// A bisection for I_x(A, B) = P from x = 0.5 on [0, 1].
struct BisectionEnd {
    double x;
    double residual;  // |I_x(A, B) - P| at x; infinite when not evaluated
    bool converged;
};

// STRICT: only the convergence test of the bracket within 4 eps and the
// residual within 10 eps ends it early (converged); otherwise it also ends
// when the bracket is within eps x or the residual no longer changes.  A
// negative status of S14BFRI ends it (not converged).
BisectionEnd bisectIbeta(double P, double A, double B, bool strict) {
    const IbetaConstants& k = ibetaConstants();
    double lo = 0.0;
    double hi = 1.0;
    double x = 0.5;
    // If the very first S14BFRI call fails, the caller receives x = 0.5 with an infinite residual.
    // S14IBETA then ranks that result below any finite residual.
    BisectionEnd end{x, std::numeric_limits<double>::infinity(), false};
    // previous starts infinite, so on the first pass |r - previous| is infinite and the change
    // test cannot end the search.
    double previous = std::numeric_limits<double>::infinity();
    for (int i = 0; i < k.itmax; ++i) {
        int st = 0;
        const double r = S14BFRI(x, A, B, st) - P;
        if (st < 0) return end;
        end.x = x;
        end.residual = std::fabs(r);
        // x - lo is half the current bracket, since x is its midpoint. Convergence therefore needs
        // both a bracket narrower than 8 eps and a small residual.
        if (x - lo <= k.eps4 && std::fabs(r) <= k.eps10) {
            end.converged = true;
            return end;
        }
        if (!strict && (x - lo <= k.eps * x || std::fabs(r - previous) < k.eps4 * std::fabs(r))) {
            return end;
        }
        previous = r;
        // I_x grows with x, so a positive residual means x is too large and becomes the upper end.
        // For example, if I_0.5 > P, the next point is 0.25.
        if (r > 0.0) hi = x; else lo = x;
        x = 0.5 * (lo + hi);
    }
    return end;
}

// One step of the iteration for the inverse incomplete beta ratio: the
// continued-fraction factor h of I_x(p, q) = x^p (1-x)^q h / (p B(p, q)).
double continuedFraction(double x, double p, double q, double s) {
    // s is p + q. f sets how many terms the backward recurrence takes. At S14IBETA's starting
    // point x = p/s, s*x - p is 0, so f = 0.7 (ln(s + 15))^2; for s = 5 that is about 6.3, giving
    // 6 terms.
    const double lg = std::log(s + 15.0);
    const double f = std::max(s * x - p, 0.0) + 0.7 * lg * lg;
    const double g = 2.0 * f + p;
    const double hh = 1.0 - s * x / g;
    // The recurrence starts from a closed-form tail value. A negative discriminant makes it NaN,
    // and that NaN reaches x in S14IBETA.
    double h = 2.0 / (hh + std::sqrt(hh * hh - 4.0 * x * f * (f - q) / (g * g)));
    for (int k = static_cast<int>(f); k >= 1; --k) {
        const double j = p + k - 1.0;
        const double k2 = p + 2.0 * k;
        h = 1.0 / (1.0 - j * x * (j + q) / ((k2 - 1.0 + h * k * x * (q - k) / k2) * (k2 - 2.0)));
    }
    return h;
}

}  // namespace

// ---------------------------------------------------------------- runs test

bool G02WALD1(const double* X, const int& N, const double& ALPHA, double& STAT,
              double& LOW, double& HIGH, int& IFAIL) {
    // Below 20 points the result is true and STAT, LOW and HIGH are left as they were. This is
    // unlike G02WALD2, which sets them.
    IFAIL = 0;
    if (N < 20) {
        say(" G02WALD1 -E- Number of data points less than 20.");
        IFAIL = -1;
        return true;
    }
    double sum = 0.0;
    for (int j = 0; j < N; ++j) sum += X[j];
    // The mean becomes REF. G02WALD2 checks N again, but that check cannot fail here.
    const double ref = sum / N;
    return G02WALD2(X, N, ref, ALPHA, STAT, LOW, HIGH, IFAIL);
}

bool G02WALD2(const double* X, const int& N, const double& REF, const double& ALPHA,
              double& STAT, double& LOW, double& HIGH, int& IFAIL) {
    IFAIL = 0;
    if (N < 20) {
        say(" G02WALD2 -E- Number of data points less than 20.");
        STAT = X02RMDC(5);
        LOW = 0.0;
        HIGH = 0.0;
        IFAIL = -1;
        return false;
    }
    if (ALPHA <= 0.0 || ALPHA >= 1.0) {
        say(" G02WALD2 -E- Wrong significance level specified: " + number(ALPHA, 1, 5, 1));
        say("              Must be in the range (0,1).");
        IFAIL = -2;
        STAT = -1.0;
        LOW = -1.0;
        HIGH = -1.0;
        return false;
    }

    // Runs of the signs of REF - X(j); an element equal to REF never starts
    // a run and counts as upper only in the first position.
    double delta = REF - X[0];
    // upper counts the elements with REF - X(j) > 0. Only the first element also counts when it is
    // equal to REF, and it sets the starting side to +1.
    int upper = delta >= 0.0 ? 1 : 0;
    int side = delta >= 0.0 ? 1 : -1;
    int runs = 1;
    for (int j = 1; j < N; ++j) {
        delta = REF - X[j];
        // A zero delta makes side*delta zero, so it never flips the side. For REF = 0 and X = 0,
        // -1, 0, -1, this gives one run.
        if (side * delta < 0.0) {
            ++runs;
            side = -side;
        }
        if (delta > 0.0) ++upper;
    }
    const int ns = std::min(upper, N - upper);
    const int nl = std::max(upper, N - upper);
    // With a group of at most one element, or only one or two runs, no test is made and IFAIL is
    // 1.
    if (ns <= 1 || runs <= 2) {
        STAT = 1.0;
        LOW = 0.0;
        HIGH = 0.0;
        IFAIL = 1;
        return false;
    }

    // The test is two-sided, so each tail gets half of ALPHA. For ALPHA = 0.05, p is 0.025, and
    // RUNSEXACT gives (7, 14) for groups of 10 and 10.
    const double p = ALPHA / 2.0;
    const double ratio = static_cast<double>(ns) / nl;
    const double n = N;
    const double v = 2.0 * ns * static_cast<double>(nl);
    if (nl <= 50 || ratio <= 0.05) {
        int low = 0;
        int high = 0;
        RUNSEXACT(ns, nl, p, low, high);
        STAT = runs;
        LOW = low;
        HIGH = high;
    } else if (ratio > 0.2) {
        // The mean number of runs is 1 + v/n, so STAT is the standardised run count, and the
        // 0.5/sigma terms widen both quantiles. For 60 and 90 elements, n = 150, v = 10800 and the
        // mean is 73. sigma is sqrt(10800*10650/(22500*149)), about 5.857, so 60 runs give about
        // -2.219.
        const double sigma = std::sqrt(v * (v - n) / (n * n * (n - 1.0)));
        STAT = (runs - 1.0 - v / n) / sigma;
        int st = 0;
        LOW = S15IND(p, st) - 0.5 / sigma;
        HIGH = S15IND(1.0 - p, st) + 0.5 / sigma;
    } else {
        // This equals 1 - v/(n(n - 1)) and does not depend on the number of runs. For 8 and 60
        // elements it is 1 - 960/4556, about 0.7893.
        STAT = 1.0 + v / ((1.0 - n) * n);
        const double b = runs - 2.0;
        const double c = (v - n) * (n - 1.0) /
                             (nl * (nl - 1.0) + ns * (ns - 1.0)) - b;
        int st = 0;
        LOW = S14IBETA(p, b, c + 1.0, st);
        // The upper quantile comes from the symmetry I_x(a, b) = 1 - I_(1-x)(b, a), with the beta
        // parameters exchanged.
        HIGH = 1.0 - S14IBETA(p, c, b + 1.0, st);
    }
    // The inequalities are strict. In the exact test, a run count equal to LOW or HIGH is
    // rejected.
    return LOW < STAT && STAT < HIGH;
}

double RUNSPROB(int NS, int NL, int R) {
    int st = 0;
    const double c = 1.0 / S03NOC(NS + NL, NS, st);
    // For even R = 2l, the result is 2 C(ns-1, l-1) C(nl-1, l-1) / C(n, ns). For example, ns = nl
    // = 5 and R = 2 give 2/252, about 0.0079.
    if (R % 2 == 0) {
        const int l = R / 2;
        return 2.0 * S03NOC(NS - 1, l - 1, st) * S03NOC(NL - 1, l - 1, st) * c;
    }
    // For odd R = 2l + 1, the usual sum C(ns-1, l-1) C(nl-1, l) + C(ns-1, l) C(nl-1, l-1) factors
    // into C(ns-1, l-1) C(nl-1, l-1) (n/l - 2). R must stay within 2 to the largest run count;
    // otherwise S03NOC prints an argument message.
    const int l = (R - 1) / 2;
    return (static_cast<double>(NS + NL) / l - 2.0) * S03NOC(NS - 1, l - 1, st) *
           S03NOC(NL - 1, l - 1, st) * c;
}

void RUNSEXACT(const int& N1, const int& N2, const double& P, int& LOW, int& HIGH) {
    // The group sizes are copied locally, so the swap never changes the caller's N1 and N2.
    int ns = N1;
    int nl = N2;
    if (nl < ns) SWAPI(ns, nl);
    LOW = 1;
    // The largest run count is 2ns + 1 when the groups differ in size and 2ns when they are equal.
    // An empty group gives 1, which returns LOW = HIGH = 1 at once.
    HIGH = ns < nl ? 2 * ns + 1 : 2 * ns;
    if (HIGH < 2) return;
    const int most = HIGH;
    double f = 0.0;
    // f accumulates P(runs <= r). For (1, 9) at P = 0.025: r = 2 adds 0.2, so LOW = 2. r = 3 adds
    // 0.8, and f = 1 > 0.975, so HIGH = 2.
    for (int r = 2; r <= most; ++r) {
        f += RUNSPROB(ns, nl, r);
        if (LOW == 1 && f >= P) LOW = r;
        if (f > 1.0 - P) {
            HIGH = r - 1;
            break;
        }
    }
}

void SWAPI(int& I, int& J) { std::swap(I, J); }

double S03NOC(const int& M, const int& N, int& IFAIL) {
    static const double rmin = X02RMDC(3);
    static const double rmax = X02RMDC(4);
    static const double largest = X02IMDC(12);
    IFAIL = 0;
    if (M < N || M < 0 || N < 0) {
        IFAIL = -1;
        say("S03NOC ---E- For C(m,n) must be  m >= n, m > 0, n > 0:");
        say("             m = " + integer(M, 32) + ", n = " + integer(N, 32));
        return 0.0;
    }
    // Because C(M, N) = C(M, M-N), the loop runs only min(N, M-N) times.
    const int k = std::min(N, M - N);
    if (k == 0) return 1.0;
    if (k == 1) return M;
    const double mk = M - k;
    double a = mk + 1.0;
    // a starts as C(mk+1, 1), and each step multiplies it by (mk+f)/f, so a becomes C(mk+f, f).
    // For C(10, 3), mk is 7: a goes 8, then 36, then 120.
    for (int f = 2; f <= k; ++f) {
        // The loop stops before a grows too large: when a*mk is so big that f/(a*mk) falls below
        // rmin, or a*mk is infinite and the quotient is 0. The negated comparison also catches a
        // NaN.
        if (!(f / (a * mk) >= rmin)) {
            say("S03NOC --E- Float-point overflow for C(" + integer(M, 32) + "," +
                integer(N, 32) + ")");
            IFAIL = -3;
            return rmax;
        }
        a = a + a * mk / f;
    }
    // A value too large for an int is still returned in full, with IFAIL -2 as a warning.
    if (a > largest) IFAIL = -2;
    return a;
}

// ---------------------------------------------------------------- normal

double S15IND(const double& P, int& IFAIL) {
    static const double sqrtSafe = std::sqrt(X02RMDC(5));
    IFAIL = 0;
    if (P <= 0.0) {
        say("S15IND ---E- Probability value .LE. zero.");
        IFAIL = -1;
        return -sqrtSafe;
    }
    if (P >= 1.0) {
        say("S15IND ---E- Probability value .GE. 1.0.");
        IFAIL = -1;
        return sqrtSafe;
    }
    const double q = P - 0.5;
    if (std::fabs(q) <= 0.425) {
        // 0.180625 is 0.425 squared, so r goes from 0.180625 at the centre down to 0 at the edge
        // of the central region.
        const double r = 0.180625 - q * q;
        return q * ratio7(AS241A, AS241B, r);
    }
    // The tail uses the smaller of P and 1 - P, and the sign is restored from q. For P = 0.975, r
    // = sqrt(-ln 0.025), about 1.92, so C and D are used.
    double r = std::sqrt(-std::log(std::min(P, 1.0 - P)));
    const double z = r <= 5.0 ? ratio7(AS241C, AS241D, r - 1.6) : ratio7(AS241E, AS241F, r - 5.0);
    return q < 0.0 ? -z : z;
}

// ---------------------------------------------------------------- beta

double S14BFRI(const double& X, const double& A, const double& B, int& IFAIL) {
    struct Limits {
        double eps;
        double lnEps;
        double sml;
        double lnSml;
    };
    static const Limits k = [] {
        Limits l;
        l.eps = X02RMDC(2);
        l.lnEps = std::log(l.eps);
        l.sml = 100.0 * X02RMDC(3);
        l.lnSml = std::log(l.sml);
        return l;
    }();
    if (X < 0.0 || X > 1.0) {
        say("S14BFRI --E- X is not in the range (0.0,1.0).");
        IFAIL = -1;
        return 0.0;
    }
    if (A <= 0.0 || B <= 0.0) {
        say("S14BFRI --E- Both Beta parameters must be greater than 0.0.");
        IFAIL = -2;
        return 0.0;
    }
    int st = 0;
    double p = A;
    double q = B;
    double y = X;
    // In the complemented case the ratio is computed as 1 - I_(1-X)(B, A), with the arguments
    // exchanged. For example, X = 0.9, A = 2, B = 3 evaluate p = 3, q = 2, y = 0.1.
    const bool complement = X >= 0.2 && (A < B || X >= 0.8);
    if (complement) {
        p = B;
        q = A;
        y = 1.0 - X;
    }

    double value = 0.0;
    // For tiny y, only the leading term y^p/(p B(p, q)) is kept. max(y, sml) keeps the log finite,
    // and y = 0 leaves the value at 0. X = 1e-20, A = 2, B = 5 gives 1e-40 * 30/2 = 1.5e-39.
    if ((p + q) * y / (p + 1.0) < k.eps) {
        const double t = p * std::log(std::max(y, k.sml)) - std::log(p) - S14LBETA(p, q, st);
        if (t > k.lnSml && y != 0.0) value = std::exp(t);
    } else {
        // Series part.
        double ps = q - std::trunc(q);
        if (ps == 0.0) ps = 1.0;
        const double lny = std::log(y);
        const double t = p * lny - S14LBETA(ps, p, st) - std::log(p);
        double s1 = 0.0;
        if (t >= k.lnSml) {
            s1 = std::exp(t);
            if (ps != 1.0) {
                // n is the number of terms needed for y^n to fall to eps, with at least 4.
                const int n = std::max(4, static_cast<int>(k.lnEps / lny));
                double u = p * s1;
                for (int i = 1; i <= n; ++i) {
                    u = u * y * (i - ps) / i;
                    s1 += u / (i + p);
                }
            }
        }
        // Finite part.
        double s2 = 0.0;
        if (q > 1.0) {
            const double c = 1.0 / (1.0 - y);
            const double terms = std::ceil(q) - 1.0;
            const double u = p * lny - std::log(q) + q * std::log(1.0 - y) - S14LBETA(p, q, st);
            // The finite-sum term is kept as w times sml^n, so very small terms do not underflow.
            // Whenever w passes 1, one factor sml moves into w. A term is added to the sum only
            // once n is 0.
            int n = std::max(static_cast<int>(u / k.lnSml), 0);
            double w = std::exp(u - n * k.lnSml);
            // When c q/(p + q - 1) is at most 1, the terms never grow. The sum can then stop once
            // s2 reaches w/eps, since further terms are too small to change it.
            const bool decreasing = c * q / (p + q - 1.0) <= 1.0;
            for (double i = 1.0; i <= terms; i += 1.0) {
                if (decreasing && s2 >= w / k.eps) break;
                w = w * c * (q + 1.0 - i) / (p + q - i);
                if (w > 1.0) {
                    --n;
                    w *= k.sml;
                }
                if (n == 0) s2 += w;
            }
        }
        value = s1 + s2;
    }
    if (complement) value = 1.0 - value;
    // IFAIL takes the status of the last S14LBETA call.
    IFAIL = st;
    return std::min(std::max(value, 0.0), 1.0);
}

double S14IBETA(const double& P, const double& A, const double& B, int& IFAIL) {
    const IbetaConstants& k = ibetaConstants();
    IFAIL = 0;
    if (P < 0.0 || P > 1.0) {
        say("S14IBETA --E- P lies outside [0,1].");
        IFAIL = -1;
        return 0.0;
    }
    if (std::min(A, B) <= 0.0) {
        say("S14IBETA --E- One of the Beta parameters <= 0.");
        IFAIL = -2;
        return 0.0;
    }

    // Bisection where the distribution is neither too skew nor too wide.
    if (std::min(A, B) > 1.0 && std::max(A, B) < 10.0 * std::min(A, B)) {
        const BisectionEnd end = bisectIbeta(P, A, B, true);
        if (end.converged) return end.x;
    }
    if (P == 0.0) {
        say("S14IBETA --W- P = 0.0 case, returns X = 0.0.");
        IFAIL = 1;
        return 0.0;
    }
    if (P == 1.0) {
        say("S14IBETA --W- P = 1.0 case, returns X = 1.0.");
        IFAIL = 2;
        return 1.0;
    }

    // Newton iteration on ln I_x(p, q) in the lower tail.
    const bool lower = P <= 0.5;
    const double p = lower ? A : B;
    const double q = lower ? B : A;
    const double lambda = lower ? std::log(P) : std::log(1.0 - P);
    const double s = p + q;
    int st = 0;
    // The first six terms sum algebraically to ln p, so kk = ln p - (S14LGAM(s) - S14LGAM(p) -
    // S14LGAM(q)). This is the x-free constant of the log equation.
    const double kk = s * std::log(s) - q * std::log(1.0 + p / q) - p * std::log(1.0 + q / p) -
                      0.5 * std::log(q / p) - (p - 0.5) * std::log(p) - (q - 0.5) * std::log(q) -
                      (S14LGAM(s, st) - S14LGAM(p, st) - S14LGAM(q, st));
    double x = p / s;
    for (int it = 0; it < k.itmax; ++it) {
        const double h = continuedFraction(x, p, q, s);
        if (std::log(x) <= k.lnLimit) {
            x = 0.0;
            break;
        }
        // d is the relative step that moves ln of the continued-fraction form of I_x toward
        // lambda. x is multiplied by (1 + d).
        double d = (lambda - std::log(h) - p * std::log(x) - q * std::log(1.0 - x) + kk) *
                   (1.0 - x) * h / p;
        // The clamp keeps the new x between 0.01x and (1 + x)/2. That stays above 0 and below 1
        // whenever x is.
        d = std::min(std::max(d, -0.99), 0.5 / x - 0.5);
        x = x * (1.0 + d);
        // A failed step (a negative discriminant or logarithm) leaves the
        // answer to the bisection below.
        if (!std::isfinite(x)) break;
        if (std::fabs(d) < k.eps10) break;
    }
    if (!lower) x = 1.0 - x;
    double residual = std::numeric_limits<double>::infinity();
    if (std::isfinite(x)) {
        residual = std::fabs(S14BFRI(x, A, B, st) - P);
        // x is accepted at once when its relative residual is within 1000 eps. Otherwise the
        // non-strict bisection competes with it.
        if (residual <= k.eps1000 * P) return x;
    }

    // Fallback bisection.
    const BisectionEnd end = bisectIbeta(P, A, B, false);
    // The result with the smaller residual is kept. IFAIL 3 only records that the bisection lost.
    if (end.residual > residual) {
        IFAIL = 3;
    } else {
        x = end.x;
        residual = end.residual;
    }

    // The precision warning replaces IFAIL 3 and applies only when x lies away from the ends of
    // [0, 1].
    if (residual / P > 0.1 && x > k.eps && x < 1.0 - k.eps1000) {
        IFAIL = 4;
        const auto num = [](double v) { return number(v, 1, 4, 2); };
        say("S14IBETA --W- Severe loss of precision at the arguments:");
        say("              P = " + num(P) + ", a = " + num(A) + ", b = " + num(B));
        say("              IBETA(P,a,b) = " + num(x));
    }
    return x;
}

/*
 * Computes the upper regularised incomplete gamma function Q(a, x) and ln Gamma(x). GAMMQ checks
 * its arguments and chooses between two evaluators by comparing x with a + 1. GSER and GAMQCF each
 * call GAMMLN first and pass its value back through GLN. Error texts go to standard output through
 * the channel writer, and each routine still returns a number after writing one.
 */
#include "libnrc/incomplete_gamma.h"

#include <cmath>

#include "libtresk/channels.h"

namespace {

constexpr int kStdout = 6;

void writeLine(const char* text) { CHANNELS().printList(kStdout, text); }

}  // namespace

double GAMMQ(double A, double X) {
    // X = 0 is accepted; only negative X or non-positive A are refused, and 0 is returned after
    // the message.
    if (X < 0.0 || A <= 0.0) {
        writeLine(" GAMMQ ---E- Bad arguments.");
        return 0.0;
    }
    double gln;
    // Below a + 1 the series is used and Q is its complement, so X = 0 lands here and gives Q = 1.
    if (X < A + 1.0) {
        double gamser;
        GSER(gamser, A, X, gln);
        return 1.0 - gamser;
    }
    double gammcf;
    GAMQCF(gammcf, A, X, gln);
    return gammcf;
}

void GSER(double& GAMSER, double A, double X, double& GLN) {
    constexpr int kMaxTerms = 100;
    constexpr double kEps = 3e-16;
    // GLN is set before the X <= 0 exit, so the caller gets it on every path.
    GLN = GAMMLN(A);
    if (X <= 0.0) {
        if (X < 0.0) writeLine(" GSER ----E- Negative argument.");
        GAMSER = 0.0;
        return;
    }
    double ap = A;
    double del = 1.0 / A;
    double sum = del;
    for (int n = 1; n <= kMaxTerms; ++n) {
        ap += 1.0;
        // Each pass multiplies in one more factor, so after n terms del is x^n / (a (a+1) ...
        // (a+n)).
        del *= X / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * kEps) {
            GAMSER = sum * std::exp(-X + A * std::log(X) - GLN);
            return;
        }
    }
    writeLine(" GSER ----E- A too large, ITMAX too small in gser");
    GAMSER = sum * std::exp(-X + A * std::log(X) - GLN);
}

void GAMQCF(double& GAMMCF, double A, double X, double& GLN) {
    constexpr int kMaxSteps = 200;
    constexpr double kEps = 3e-16;
    constexpr double kFloor = 1e-200;
    GLN = GAMMLN(A);
    double b = X + 1.0 - A;
    // The Lentz start: c begins huge and d at 1/b, so h holds the leading term of the fraction.
    double c = 1.0 / kFloor;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= kMaxSteps; ++i) {
        const double an = -i * (i - A);
        b += 2.0;
        d = an * d + b;
        // Replacing a near-zero denominator with the floor keeps 1/d and an/c finite.
        if (std::fabs(d) < kFloor) d = kFloor;
        c = b + an / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < kEps) break;
    }
    // After 200 steps without convergence the last h is used, and no message is written.
    GAMMCF = std::exp(-X + A * std::log(X) - GLN) * h;
}

double GAMMLN(double X) {
    static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                  24.01409824083091,     -1.231739572450155,
                                  0.001208650973866179, -5.395239384953e-6};
    double y = X;
    double tmp = X + 5.5;
    // tmp becomes (x+5.5) - (x+0.5) ln(x+5.5); the result adds the log of the series over x to
    // -tmp.
    tmp -= (X + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    for (double c : cof) {
        y += 1.0;
        ser += c / y;
    }
    return -tmp + std::log(2.5066282746310007 * ser / X);
}

#include "libquib/curve_analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "libnrc/incomplete_gamma.h"
#include "libnrc/line_and_cubic_fit.h"
#include "libnrc/vector_norms.h"
#include "libtresk/channels.h"
#include "libtresk/messages.h"
#include "libtresk/runs_test.h"
#include "libtresk/special_functions.h"

namespace {

constexpr int kStdout = 6;

// Guinier work arrays: at most kGuinierRange points are used.
constexpr int kGuinierCapacity = 508;
constexpr int kGuinierRange = 500;
// Points of the first line of the automatic range.
constexpr int kFirstRange = 10;
// Fewest points of a line with a goodness of fit.
constexpr int kLinePoints = 3;

// Shortest curve with the smallest smoothing window (K1 = 2) of ERREST.
constexpr int kErrestPoints = 6;
// Relative error of the fallback and the result that marks it (-0.03^2).
constexpr double kFallbackError = 0.03;
constexpr double kFallbackResult = -9e-4;

// Widest smoothing window: 2 * kMaxNeighbours + 1 points.
constexpr int kMaxNeighbours = 256;

}  // namespace

void ESTRG(int NPTS, const double* S, const double* I, const double* SIG, int& NRG, int ITYPE,
           double& RG, double& SRG, double& I0, double& SI0, double& Q) {
    static double x[kGuinierCapacity];
    static double y[kGuinierCapacity];
    static double e[kGuinierCapacity];

    RG = SRG = I0 = SI0 = 0.0;
    Q = -1.0;
    if (ITYPE < 0 || ITYPE > 2) {
        CHANNELS().printList(kStdout, " ESTRG -E- : iType = ", ITYPE, " not supported");
        return;
    }
    const int k = ITYPE;
    int mwt = 1;
    int prepared = 0;
    // Abscissa s^2, ordinate ln(s^k I) and relative error of point j.
    auto prepare = [&](int j) {
        const double absI = std::fabs(I[j]) + 1e-20;
        x[j] = S[j] * S[j];
        y[j] = (k == 0 ? 0.0 : k * std::log(std::fabs(S[j]) + 1e-20)) + std::log(absI);
        e[j] = SIG[j] / absI;
        if (I[j] <= 0.0) e[j] += 5.0;
        if (SIG[j] <= 0.0) mwt = 0;
    };
    // Relative errors far below the ordinates are scaled up by one factor f.
    auto scaleErrors = [&](int n) {
        double f = 1.0;
        if (mwt == 1) {
            f = VNORM2(y, n) / VNORM2(e, n);
            if (f > 1000.0) {
                for (int j = 0; j < n; ++j) e[j] *= f;
            } else {
                f = 1.0;
            }
        }
        return f;
    };
    double a, b, siga, sigb, chi2, q;

    if (NRG == 0) {
        const int n = std::min(NPTS, kFirstRange);
        if (n < kLinePoints) return;
        for (; prepared < n; ++prepared) prepare(prepared);
        scaleErrors(n);
        LINFIT(x, y, n, e, mwt, a, b, siga, sigb, chi2, q);
        if (b > 0.0) return;
        const double r = std::sqrt(std::fabs(b) * (3 - k));
        FINDPOS(S, NPTS, 1.3 / r, NRG);
    }
    const int estimated = NRG;
    NRG = std::min(std::max(NRG, 5), std::min(NPTS, kGuinierRange));
    if (NRG != estimated) {
        CHANNELS().print(kStdout, "( ' ESTRG -W- : Nrg = ',i3,' estimated, ',i3,'  taken' )",
                         estimated, NRG);
    }
    if (NRG < kLinePoints) return;
    for (; prepared < NRG; ++prepared) prepare(prepared);
    const double f = scaleErrors(NRG);
    LINFIT(x, y, NRG, e, mwt, a, b, siga, sigb, chi2, q);
    Q = GAMMQ((NRG - 2) / 2.0, f * f * chi2 / 2.0);
    const double r = std::sqrt(std::fabs(b) * (3 - k));
    RG = b < 0.0 ? r : -r;
    SRG = (3 - k) / 2.0 * (sigb / f) / (std::fabs(RG) + 1e-20);
    I0 = std::exp(std::min(a, 100.0));
    SI0 = (siga / f) * I0;
}

double ERREST(int N, const double* S, const double* I, double* ERR) {
    if (N < kErrestPoints) {
        for (int i = 0; i < N; ++i) ERR[i] = std::fabs(kFallbackError * I[i]) + 1e-20;
        return kFallbackResult;
    }
    const int k1 = std::min(std::max(static_cast<int>(std::sqrt(static_cast<double>(N))), 2),
                            std::min(N / 2 - 1, 51));
    const int k2 = std::max(k1 / 2, 2);
    std::vector<double> work(5 * static_cast<std::size_t>(N));
    double* const logI = work.data();
    double* const smooth = logI + N;
    double* const smoothErr = smooth + N;
    double* const smooth2 = smoothErr + N;
    double* const resid = smooth2 + N;

    for (int i = 0; i < N; ++i) {
        logI[i] = std::log(std::fabs(I[i]) + 1e-20);
        ERR[i] = 1.0;
    }
    SMOERR(N, k1, S, logI, ERR, smooth, smoothErr);
    SMOERR(N, k2, S, smooth, smoothErr, smooth2, logI);   // logI: errors, not used
    for (int i = 0; i < N; ++i) resid[i] = std::exp(smooth2[i]) - I[i];

    double stat, low, high;
    int ifail;
    if (G02WALD1(resid, N, 0.01, stat, low, high, ifail)) {
        for (int i = 0; i < N; ++i) resid[i] = std::fabs(resid[i]);
        // unit errors for the smoothing of |R|; its errors are not used
        double* const unit = smooth;
        std::fill(unit, unit + N, 1.0);
        SMOERR(N, k1, S, resid, unit, ERR, smoothErr);
        double sumErr = 0.0;
        double sumI = 0.0;
        for (int i = 0; i < N; ++i) {
            ERR[i] = std::fabs(ERR[i]) + 1e-20;
            sumErr += ERR[i] * ERR[i];
            sumI += I[i] * I[i];
        }
        CHANNELS().printList(kStdout, " ERREST ----- Errors estimated by polynimial smoothing");
        return sumI > 0.0 ? sumErr / sumI : 0.0;
    }
    for (int i = 0; i < N; ++i) ERR[i] = std::fabs(kFallbackError * I[i]) + 1e-20;
    return kFallbackResult;
}

void SMOERR(int N, int K, const double* X, const double* Y, const double* SIG, double* YS,
            double* SYS) {
    int k = K;
    if (k > kMaxNeighbours) {
        I05MES(" SMOERR -W- Number of neighbours reduced to 256");
        k = kMaxNeighbours;
    }
    k = std::min(k, (N - 1) / 2);
    if (k < 2) {
        std::copy(Y, Y + std::max(N, 0), YS);
        std::copy(SIG, SIG + std::max(N, 0), SYS);
        return;
    }
    const int width = 2 * k + 1;
    double t[2 * kMaxNeighbours + 1];
    double c[4];
    double cov[16];
    // Abscissae of the window first..first+2k (0-based), centred on
    // `centre` and divided by the window's width.
    auto normalise = [&](int first, int centre) {
        const double r = 1.0 / (X[first + width - 1] - X[first]);
        for (int m = 0; m < width; ++m) t[m] = (X[first + m] - X[centre]) * r;
    };

    normalise(0, k);
    CUBFIT(k, k + 1, t, Y, SIG, c, cov);
    for (int i = 0; i <= k; ++i) {
        YS[i] = CUBVAL(t[i], c);
        SYS[i] = CUBERR(t[i], cov);
    }
    // centres K+2 .. N-K (1-based)
    for (int i = k + 1; i < N - k; ++i) {
        normalise(i - k, i);
        CUBFIT(k, i + 1, t, Y, SIG, c, cov);
        YS[i] = CUBVAL(0.0, c);
        SYS[i] = CUBERR(0.0, cov);
    }
    // the last K points on the last window's cubic
    for (int i = N - k; i < N; ++i) {
        const int m = width - N + i;   // 0-based position in the last window
        YS[i] = CUBVAL(t[m], c);
        SYS[i] = CUBERR(t[m], cov);
    }
}

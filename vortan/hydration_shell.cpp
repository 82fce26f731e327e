#include "vortan/hydration_shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fortio/fortio.h"
#include "libtresk/channels.h"
#include "libtresk/messages.h"
#include "libtresk/special_functions.h"
#include "libtresk/stop.h"

namespace {

// 4 pi sqrt(2/pi).
constexpr double kShellFactor = 10.026513098524001;
// Outer arguments up to this value take the power series of j_l.
constexpr double kSeriesLimit = 0.4;

// The radial integral of orders 0..TOP between R_in and R_out from three
// terms of the power series of j_l; XO, XI the arguments s R_out, s R_in.
void seriesIntegrals(double Rout, double Rin, double xo, double xi, int top,
                     const FACTORIALS& F, double* c) {
    double po[LMAXH + 5], pi[LMAXH + 5];
    po[0] = pi[0] = 1.0;
    for (int k = 1; k <= top + 4; ++k) {
        po[k] = po[k - 1] * xo;
        pi[k] = pi[k - 1] * xi;
    }
    const double ro3 = Rout * Rout * Rout, ri3 = Rin * Rin * Rin;
    for (int l = 0; l <= top; ++l)
        c[l] = (ro3 * po[l] - ri3 * pi[l]) / ((l + 3) * F.DFACT[l]) -
               0.5 * (ro3 * po[l + 2] - ri3 * pi[l + 2]) / ((l + 5) * F.DFACT[l + 1]) +
               0.125 * (ro3 * po[l + 4] - ri3 * pi[l + 4]) / ((l + 7) * F.DFACT[l + 2]);
}

}  // namespace

void SOLBOR(const double* ENVRAD, double RMAX, int LM, const double* SGRID, int NS,
            ALMARRAY& ALM_SH, double D, const HARMTABLES& T, AMPWORK& W) {
    if (LM < 0 || LM > LMAXH || LM > T.LEG.LM || LM > T.AZI.LM || T.GRID.N < 1)
        throw Stop(1, " SOLBOR -E- Harmonic tables not built for the order asked");
    if (NS < 1 || NS > ALM_NS) throw Stop(1, " SOLBOR -E- Number of s points out of range");
    const int N = T.GRID.N;
    TYNOCR(" Processing envelope: ", "IBMPC");
    CLEARALM(ALM_SH, LM, NS);

    // The table must reach the outermost shell radius.
    const double reach = std::max(RMAX, *std::max_element(ENVRAD, ENVRAD + N));
    const double h = (2.0 + reach + D) * 0.00050005 * SGRID[NS - 1];
    if (!(h > 0.0) || !std::isfinite(h)) {
        CHANNELS().print(6, "(A)", "");
        I05MES("SOLBOR --E- The s range is zero: shell amplitudes need a positive last s point");
        throw Stop(1);
    }
    double cum = 0.0;
    FILLRADTAB(W.RAD, LM, h, [h, &cum](int l, int k) {
        if (k == 1) return cum = 0.0;
        const double mu = (k - 1.5) * h;
        return cum += h * (mu * mu) * SPHBESJ(l, mu);
    });
    HARMNORMS(T.FACTS, W);
    const RADTAB& RAD = W.RAD;

    double rs3[ALM_NS];
    for (int j = 0; j < NS; ++j) {
        const double s = SGRID[j];
        rs3[j] = s > 0.0 ? 1.0 / (s * s * s) : 0.0;
    }

    const int nsl = LMINDEX(LM, LM);
    const int perRun = std::max(1, AMPWORK::NYBUF / nsl);
    const int every = N / 40;
    double c[LMAXH + 1];
    for (int first = 0; first < N; first += perRun) {
        const int n = std::min(perRun, N - first);
        for (int k = 0; k < n; ++k)
            CONJHARM(T.GRID.COSTH[first + k], T.GRID.PHI[first + k], LM, T, W,
                     W.YBUF + static_cast<std::size_t>(2 * nsl) * k);
        for (int j = 0; j < NS; ++j) {
            const double s = SGRID[j];
            double* A = reinterpret_cast<double*>(ALM_SH.A[j]);
            for (int k = 0; k < n; ++k) {
                const double Rin = ENVRAD[first + k] + 1.0;
                const double Rout = ENVRAD[first + k] + 1.0 + D;
                const double xo = Rout * s;
                const int top = TOPORDER(xo, LM);
                if (top < 0) continue;
                const double xi = std::max(xo - D * s, 0.0);
                if (xo > kSeriesLimit) {
                    const int ko = std::min(static_cast<int>(xo * RAD.RH + 1.0), NRAD - 1);
                    const int ki = std::min(static_cast<int>(xi * RAD.RH + 1.0), NRAD - 1);
                    const double(*lo)[2] = RAD.LINE[ko - 1];
                    const double(*li)[2] = RAD.LINE[ki - 1];
                    for (int l = 0; l <= top; ++l)
                        c[l] = ((lo[l][0] * xo + lo[l][1]) - (li[l][0] * xi + li[l][1])) * rs3[j];
                } else {
                    seriesIntegrals(Rout, Rin, xo, xi, top, T.FACTS, c);
                }
                ADDORDERS(A, W.YBUF + static_cast<std::size_t>(2 * nsl) * k, c, top);
            }
        }
        // Progress: one mark per fortieth of the directions.
        for (int i = first + 1; i <= first + n; ++i) {
            if (every < 1 || i % every == 0) TYNOCR(">", "IBMPC");
            std::fflush(stdout);
        }
    }

    SCALEALM(ALM_SH, LM, NS, kShellFactor / N, T.FACTS);
    CHANNELS().print(6, "(A)", "");
}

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

    // The table must reach the outermost shell radius.
    const double reach = std::max(RMAX, *std::max_element(ENVRAD, ENVRAD + N));
    const double h = (2.0 + reach + D) * 0.00050005 * SGRID[NS - 1];
    if (!(h > 0.0) || !std::isfinite(h)) {
        CHANNELS().print(6, "(A)", "");
        I05MES("SOLBOR --E- The s range is zero: shell amplitudes need a positive last s point");
        throw Stop(1);
    }
    // j_l at the midpoints (k - 1.5) h of the intervals, k = 2..2001.
    double mid[NRAD - 1];
    for (int k = 2; k <= NRAD; ++k) mid[k - 2] = (k - 1.5) * h;
    SPHBESJTAB(LM, NRAD - 1, mid, nullptr, W.VAL, NRAD);
    double cum = 0.0;
    FILLRADTAB(W.RAD, LM, h, [h, &cum, &W](int l, int k) {
        if (k == 1) return cum = 0.0;
        const double mu = (k - 1.5) * h;
        return cum += h * (mu * mu) * W.VAL[l * NRAD + k - 2];
    });
    HARMNORMS(T.FACTS, W);
    const RADTAB& RAD = W.RAD;

    double rs3[ALM_NS];
    for (int j = 0; j < NS; ++j) {
        const double s = SGRID[j];
        rs3[j] = s > 0.0 ? 1.0 / (s * s * s) : 0.0;
    }

    const RUNLAYOUT run = RUNSETUP(LM, NS, 1, W);
    const int every = N / 40;
    double c[LMAXH + 1];
    for (int first = 0; first < N; first += run.KC) {
        const int n = std::min(run.KC, N - first);
        for (int k = 0; k < n; ++k) {
            const int i = first + k;
            RUNHARM(run, k, T.GRID.COSTH[i], T.GRID.PHI[i], T, W);
            const double Rin = ENVRAD[i] + 1.0;
            const double Rout = ENVRAD[i] + 1.0 + D;
            double xo[ALM_NS], xi[ALM_NS];
            int top[ALM_NS], ko[ALM_NS], ki[ALM_NS];
            bool series[ALM_NS];
            for (int j = 0; j < NS; ++j) {
                const double s = SGRID[j];
                xo[j] = Rout * s;
                xi[j] = std::max(xo[j] - D * s, 0.0);
                series[j] = !(xo[j] > kSeriesLimit);
                ko[j] = std::min(static_cast<int>(xo[j] * RAD.RH + 1.0), NRAD - 1) - 1;
                ki[j] = std::min(static_cast<int>(xi[j] * RAD.RH + 1.0), NRAD - 1) - 1;
            }
            TOPORDERS(xo, NS, LM, top);
            // By point: the orders the table serves (none for the series),
            // then by order into the run.
            double* wt = W.VAL;   // free once the table is built
            const int nl = LM + 1;
            int ttop[ALM_NS];
            for (int j = 0; j < NS; ++j) ttop[j] = series[j] ? -1 : top[j];
            SHELLWEIGHTS(RAD, NS, xo, ko, xi, ki, rs3, ttop, wt);
            int jf = 0;
            for (int l = 0; l <= LM; ++l) {
                jf = FIRSTPOINT(top, NS, l, jf);
                double* w = RUNWEIGHTS(run, W, 0, l, k);
                RUNZEROS(w, jf);
                for (int j = jf; j < NS; ++j) w[j] = wt[j * nl + l];
                RUNFIRST(run, W, l, k) = jf;
            }
            // Small outer arguments: the power series.
            for (int j = 0; j < NS; ++j) {
                if (!series[j] || top[j] < 0) continue;
                seriesIntegrals(Rout, Rin, xo[j], xi[j], top[j], T.FACTS, c);
                for (int l = 0; l <= top[j]; ++l) RUNWEIGHTS(run, W, 0, l, k)[j] = c[l];
            }
        }
        ADDRUN(run, n, W);
        // Progress: one mark per fortieth of the directions.
        for (int i = first + 1; i <= first + n; ++i) {
            if (every < 1 || i % every == 0) TYNOCR(">", "IBMPC");
            std::fflush(stdout);
        }
    }
    STORERUN(run, 0, ALM_SH, W);

    SCALEALM(ALM_SH, LM, NS, kShellFactor / N, T.FACTS);
    CHANNELS().print(6, "(A)", "");
}

#include "vortan/angular_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libtresk/special_functions.h"
#include "libtresk/stop.h"

void FIBGRD(int P, int& N, double* THETA, double* PHI, int NMAX) {
    // F = F_P and G = F_(P-1); the numbers are not carried beyond the
    // capacity, where the grid stops anyway.
    int f = 1;
    int g = 0;
    if (P >= 1) {
        g = 1;
        for (int k = 2; k <= P && f < NMAX; ++k) {
            const int next = f + g;
            g = f;
            f = next;
        }
    }
    if (f >= NMAX) throw Stop(0, " FIBGRD -E-: too high order of Fibonacci number");

    const double rf = 1.0 / f;
    const double step = rf * -2.0;
    int c = 0;
    for (int i = 1; i <= f; ++i) {
        double t = 1.0 + i * step;
        if (std::fabs(t) > 1.0) t = t > 0.0 ? 1.0 : -1.0;
        THETA[i] = std::acos(t);
        c = (c + g) % f;
        PHI[i] = c * rf * 6.2831853072;
    }
    THETA[0] = 0.5 * THETA[1];
    PHI[0] = 0.0;
    N = f + 1;
    THETA[N - 1] = 0.5 * (THETA[N - 1] + THETA[N - 2]);
}

namespace {

// Rows of length FROM become rows of length TO in place, each keeping its
// first KEEP elements.
template <class V>
void restride(V* a, int rows, int from, int to, int keep) {
    if (keep <= 0 || from == to) return;
    const std::size_t n = sizeof(V) * keep;
    if (to < from)
        for (int k = 0; k < rows; ++k)
            std::memmove(a + static_cast<std::size_t>(k) * to, a + static_cast<std::size_t>(k) * from, n);
    else
        for (int k = rows - 1; k >= 0; --k)
            std::memmove(a + static_cast<std::size_t>(k) * to, a + static_cast<std::size_t>(k) * from, n);
}

}  // namespace

void ANGTABS(int LM, int IORD, HARMTABLES& T) {
    LM = std::min(LM, LMAXH);
    if (LM < 0) LM = -1;
    if (T.IORD == IORD && T.LEG.LM == LM && T.AZI.LM == LM && T.GRID.N > 0) return;

    DIRGRID& grid = T.GRID;
    FIBGRD(IORD, grid.N, grid.COSTH, grid.PHI, NDIRMAX);
    for (int i = 0; i < grid.N; ++i) grid.COSTH[i] = std::cos(grid.COSTH[i]);
    T.IORD = IORD;

    // The values of an order do not depend on the order the tables are
    // built for: those of the orders up to KEEP, built before, stay (moved
    // to the new row length), and only the orders above are formed.
    LEGTAB& leg = T.LEG;
    EIMPHI& azi = T.AZI;
    const int keep = std::min({leg.LM, azi.LM, LM});

    // Legendre table: per abscissa and m, one recurrence over l = m..LM.
    const int nfill = LM >= 0 ? LMINDEX(LM, LM) : 0;
    restride(leg.P, NLEGX, leg.NSLOT, nfill, keep >= 0 ? LMINDEX(keep, keep) : 0);
    leg.NSLOT = nfill;
    double column[LMAXH + 1];
    for (int k = 1; k <= NLEGX && LM > keep; ++k) {
        const double x = -1.0 + (k - 1) * LEGSTEP;
        double* row = leg.P + static_cast<std::size_t>(k - 1) * nfill;
        for (int m = 0; m <= LM; ++m) {
            for (int l = m; l <= keep; ++l) column[l - m] = row[LMINDEX(l, m) - 1];
            PLGNDRSFROM(LM, m, x, keep, column);
            for (int l = std::max(m, keep + 1); l <= LM; ++l) row[LMINDEX(l, m) - 1] = column[l - m];
        }
    }
    leg.LM = LM;

    // Azimuth table.
    restride(azi.E, NAZI, azi.NM, LM + 1, keep + 1);
    azi.NM = LM + 1;
    for (int k = 1; k <= NAZI && LM > keep; ++k) {
        const double phi = (k - 1) * AZISTEP;
        std::complex<double>* row = azi.E + static_cast<std::size_t>(k - 1) * azi.NM;
        for (int m = keep + 1; m <= LM; ++m) {
            const double a = m * phi;
            row[m] = {std::sin(a), std::cos(a)};
        }
    }
    azi.LM = LM;
}

void FACTAB(FACTORIALS& F) {
    F.FACT[0] = 1.0;
    F.DFACT[0] = 1.0;
    for (int k = 1; k < NFACT; ++k) {
        F.FACT[k] = k * F.FACT[k - 1];
        F.DFACT[k] = (2 * k + 1) * F.DFACT[k - 1];
    }
    F.IPOW[0] = {1.0, 0.0};
    for (int l = 1; l < NIPOW; ++l) F.IPOW[l] = {-F.IPOW[l - 1].imag(), F.IPOW[l - 1].real()};
}

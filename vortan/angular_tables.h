// The angular tables of the multipole expansion: the Fibonacci direction
// grid, the tabulated associated Legendre functions, the azimuth factors,
// the factorial tables and the packed (l, m) index.
//
// The records are plain structs of fixed size (several megabytes: the
// owner keeps them in static or heap storage, never on the stack).  They
// are filled once per model by FACTAB and ANGTABS and only read afterwards.

#ifndef VORTAN_ANGULAR_TABLES_H
#define VORTAN_ANGULAR_TABLES_H

#include <complex>
#include <cstddef>

// Largest harmonic order.
constexpr int LMAXH = 50;
// Packed (l, m) slots of the orders 0..50: LMINDEX(50, 50).
constexpr int NSLOTS = 1326;
// Largest number of directions of the grid (order 18 gives exactly this).
constexpr int NDIRMAX = 4182;
// Legendre table: abscissae -1 + (k - 1) LEGSTEP, k = 1..NLEGX.
constexpr int NLEGX = 1001;
constexpr double LEGSTEP = 0.00199999999;
// Azimuth table: angles (k - 1) AZISTEP, k = 1..NAZI, covering 0..2 pi.
constexpr int NAZI = 2001;
constexpr double AZISTEP = 0.0031415926535897933;
// Factorial tables k! and (2k + 1)!! for k = 0..NFACT-1, powers i^l for
// l = 0..NIPOW-1.
constexpr int NFACT = 136;
constexpr int NIPOW = 101;

// Packed slot of (L, M), 0 <= M <= L: L(L + 1)/2 + M + 1 (1-based).  A set
// of coefficients up to order L fills the slots 1..LMINDEX(L, L).
constexpr int LMINDEX(int L, int M) { return L * (L + 1) / 2 + M + 1; }

// The direction grid: cos theta and the azimuth phi (radians, 0 <= phi <
// 2 pi) of directions 1..N at COSTH[i - 1], PHI[i - 1].
struct DIRGRID {
    double COSTH[NDIRMAX];
    double PHI[NDIRMAX];
    int N;
};

// P_l^m (with the sign factor (-1)^m, no normalisation) at the abscissa
// x_k = -1 + (k - 1) LEGSTEP: one row per abscissa, the NSLOT =
// LMINDEX(LM, LM) filled slots of a row contiguous (row k - 1 at P + (k - 1)
// NSLOT), so that the table of a small order is small.  Slots of l > LM
// read as zero.
struct LEGTAB {
    double P[NLEGX * NSLOTS];
    int LM;      // order filled (-1: none)
    int NSLOT;   // slots per row

    // Row K (0-based), slots 0..NSLOT-1.
    const double* row(int K) const { return P + static_cast<std::size_t>(K) * NSLOT; }
    // P of the 0-based slot S in row K (0 beyond the filled orders).
    double at(int K, int S) const { return S < NSLOT ? row(K)[S] : 0.0; }
};

// (sin m phi_k, cos m phi_k), that is i e^(-i m phi_k), with phi_k =
// (k - 1) AZISTEP, for m = 0..LM: one row per angle, NM = LM + 1 orders
// per row (row k - 1 at E + (k - 1) NM).  Orders above LM read as zero.
struct EIMPHI {
    std::complex<double> E[NAZI * (LMAXH + 1)];
    int LM;    // order filled (-1: none)
    int NM;    // orders per row

    // Row K (0-based), orders 0..NM-1.
    const std::complex<double>* row(int K) const { return E + static_cast<std::size_t>(K) * NM; }
    // The pair of order M in row K (0 above the filled orders).
    std::complex<double> at(int K, int M) const { return M < NM ? row(K)[M] : std::complex<double>(); }
};

// k! in FACT[k] and (2k + 1)!! in DFACT[k] (k = 0..135), i^l in IPOW[l]
// (l = 0..100).
struct FACTORIALS {
    double FACT[NFACT];
    double DFACT[NFACT];
    std::complex<double> IPOW[NIPOW];
};

// All tables of the multipole work, as one record for the owner.  IORD is
// the grid order the angular tables were built for (-1: not built).
struct HARMTABLES {
    FACTORIALS FACTS;
    DIRGRID GRID;
    LEGTAB LEG;
    EIMPHI AZI;
    int IORD = -1;

    // All tables zero, nothing built.
    HARMTABLES() : FACTS{}, GRID{}, LEG{}, AZI{} {
        LEG.LM = -1;
        AZI.LM = -1;
    }
};

// Fibonacci grid of order P: F = F_P points (F_0 = F_1 = 1) with the polar
// angles arccos(1 - 2i/F) and azimuths (i F_(P-1) mod F) 2 pi / F, plus one
// direction near the north pole, the last one pulled half way back to its
// neighbour; N = F + 1 directions into THETA and PHI (capacity NMAX).
// F >= NMAX stops the program (Stop, status 0) with
// " FIBGRD -E-: too high order of Fibonacci number".
void FIBGRD(int P, int& N, double* THETA, double* PHI, int NMAX);

// Fills the grid of order IORD (cos theta and phi), the Legendre table and
// the azimuth table for the orders 0..LM (LM taken into 0..50; a negative
// LM fills no order).  Building again with the same LM and IORD leaves the
// tables as they are.
void ANGTABS(int LM, int IORD, HARMTABLES& T);

// Fills the factorial tables and the powers of i.
void FACTAB(FACTORIALS& F);

// Table look-ups of the amplitude builders.

// Row (1-based) of the azimuth table nearest to PHI (0 <= PHI < 2 pi).
inline int AZIROW(double PHI) { return static_cast<int>(PHI * 318.30988618379064 + 1.5); }

// Position of cos theta = C in the Legendre table for linear
// interpolation: row K (1-based, at most 1000) and fraction T.
struct LEGPOS {
    int K;
    double T;
};
inline LEGPOS LEGPOSITION(double C) {
    const double h = (C + 1.0) * 500.0000025;
    int k = static_cast<int>(h + 1.0001);
    if (k > NLEGX - 1) k = NLEGX - 1;
    if (k < 1) k = 1;
    return {k, h + 1.0 - k};
}

// Interpolated Legendre value of the 1-based SLOT at the position POS.
inline double LEGVALUE(const LEGTAB& LEG, const LEGPOS& POS, int SLOT) {
    const double lo = LEG.at(POS.K - 1, SLOT - 1);
    const double hi = LEG.at(POS.K, SLOT - 1);
    return lo + (hi - lo) * POS.T;
}

#endif

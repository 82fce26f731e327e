// Spherical-harmonic coefficients of functions on the direction grid and
// the intensity sums over multipole amplitude arrays.

#ifndef VORTAN_HARMONICS_H
#define VORTAN_HARMONICS_H

#include <complex>

#include "vortan/angular_tables.h"

// Largest number of s points of an amplitude array.
constexpr int ALM_NS = 256;

// Multipole amplitudes A_lm(s_j), m >= 0 only: element (slot, j) at
// A[j - 1][slot - 1], slot = LMINDEX(l, m); one s point is a block of
// NSLOTS complex numbers (slot fastest).  About 5.4 MB: the owner keeps it
// in static or heap storage.
struct ALMARRAY {
    std::complex<double> A[ALM_NS][NSLOTS];
};

// Coefficient of order (L, M) of the function W (one value per grid
// direction): (4 pi / N) sum_i W_i Y*_LM(theta_i, phi_i) with orthonormal
// harmonics, Y*_LM from the Legendre table (read at 1 + cos theta_i through
// ARBFF) and the nearest azimuth row.  Needs FACTAB and ANGTABS (L <= LM).
std::complex<double> SHCOEF(int L, int M, const double* W, const HARMTABLES& T);

// Coefficients of W up to order LMAX (at most 50): F(s) = SHCOEF / SCALE
// for the slots s = 1..NCOEF = LMINDEX(LMAX, LMAX), KFLAG(s) = 1 there and
// 0 up to 1326; PFLAG(2s - 1) = 1 (real part free) and PFLAG(2s) = 1 for
// m >= 1, 0 for m = 0.  F and PFLAG beyond NCOEF are left alone.  Arrays
// 1-based as described, passed as pointers to their first element (KFLAG
// and F 1326 elements, PFLAG 2652).
void ENVHARM(const double* W, int LMAX, int& NCOEF, int* KFLAG, double SCALE, std::complex<double>* F,
             int* PFLAG, const HARMTABLES& T);

// OUT(j) = 2 pi^2 sum_(l=L1..L2) [|A_l0|^2 + 2 sum_(m>=1) |A_lm|^2] for the s
// points j = 1..NS (at most 256; orders at most 50).
void ALMSELF(const ALMARRAY& A, int L1, int L2, int NS, double* OUT);

// OUT(j) = 4 pi^2 sum_(l=L1..L2) [Re(A_l0 conj B_l0) + 2 sum_(m>=1)
// Re(A_lm conj B_lm)] for j = 1..NS.
void ALMCROSS(const ALMARRAY& A, const ALMARRAY& B, int L1, int L2, int NS, double* OUT);

#endif

// Bounded-variable least squares: minimise ||A x - b|| subject to
// BL <= x <= BU by the active-set algorithm BVLS of Stark and Parker.
//
// The fit of the experimental curve solves, tens of thousands of times per
// grid search, a two-unknown problem (scale and relative background) with
// this routine; it allocates nothing and works in the caller's arrays.
//
// Arrays are 1-based in the descriptions and passed as pointers to their
// first element; they belong to the caller.  Matrices are stored by columns
// with row capacity MDIM: element (i, j) at position i + (j - 1) MDIM.

#ifndef VORTAN_BVLS_H
#define VORTAN_BVLS_H

// KEY     0: start with every variable at its lower bound; other values:
//         start from the caller's ISTATE (held variables at their bounds,
//         free ones at the middle of their intervals).
// A       M x N matrix (read only); B the M values of b (read only).
// BL, BU  the N bounds (BL(j) = BU(j) fixes x_j).
// X       the N values of the solution (out).
// W       the N values of the dual vector A^T (b - A x) (out); on a normal
//         return W(1) is replaced by the residual norm ||b - A x||.
// ACT     work matrix of MDIM rows and min(M, N) + 2 columns.
// ZZ      work vector of M values.
// ISTATE  N + 1 integers: entries 1..nb the variables held at a bound (+j
//         at its upper, -j at its lower bound), entries nb+1..N the free
//         variables (j), ISTATE(N + 1) = nb.  Read with KEY != 0; written.
// LOOP    the outer-iteration counter (out).
// IERR    0, or minus the code of the error met, whose line is written with
//         I05MES on standard output ("F04BVLLS -E- ..."):
//           1 dimensions (M < 1, N < 1 or MDIM < M),   2 no convergence,
//           3 BU(j) < BL(j),   4 no variable with BU(j) > BL(j),
//           5 a start with too many free variables (or an unusable ISTATE),
//           6 too many free variables.
//         X then holds what the iteration had reached.
void F04BVLLS(int KEY, int MDIM, int M, int N, const double* A, const double* B,
              const double* BL, const double* BU, double* X, double* W, double* ACT,
              double* ZZ, int* ISTATE, int& LOOP, int& IERR);

// Unconstrained least squares of the M x N matrix A (row capacity MDIM) and
// the M values B by Householder QR, columns in order; A and B are
// overwritten by the factorisation.  X = the N solution values; RESQ = the
// residual sum of squares, or -2 when M < N, or -1 when a column of the
// remaining matrix has norm 0 or a diagonal element of the factor is 0
// (X then incomplete).
void BVLSQR(int MDIM, int M, int N, double* A, double* B, double* X, double& RESQ);

#endif

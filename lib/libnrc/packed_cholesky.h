// Inversion of a symmetric positive-definite matrix in packed storage.
//
// A packed symmetric (or lower-triangular) matrix of order N holds its lower
// triangle by rows: element (i, j), j <= i, 1-based, at position
// i(i - 1)/2 + j, N(N + 1)/2 elements in all.  Each routine may write its
// result over its input (the same array passed twice).

#ifndef LIBNRC_PACKED_CHOLESKY_H
#define LIBNRC_PACKED_CHOLESKY_H

// AINV = A^-1 by CHOLPK, then TRIINV and TRIMUL in place on the factor.
void SPDINV(const double* A, double* AINV, int N);

// Cholesky factor L of A = L L^T, column by column:
//   L(i,i) = sqrt(A(i,i) - sum_{k<i} L(i,k)^2),
//   L(j,i) = (A(j,i) - sum_{k<i} L(i,k) L(j,k)) / L(i,i),  j > i.
// A column whose diagonal A(i,i) is 0, or whose pivot A(i,i) - sum is not
// positive (a singular or indefinite matrix), becomes 0.
void CHOLPK(const double* A, double* L, int N);

// LINV = L^-1 of a lower-triangular L, from the last row upwards; a
// non-positive diagonal element has a zero reciprocal.
void TRIINV(const double* L, double* LINV, int N);

// AINV = LINV^T LINV: AINV(i,j) = sum_{k=i..N} LINV(k,i) LINV(k,j), j <= i,
// rows in increasing order.
void TRIMUL(const double* LINV, double* AINV, int N);

#endif

// Eigenvalues and eigenvectors of small symmetric matrices by threshold
// Jacobi rotations, in single precision.  Used to orient bead models for the
// VRML pictures and by the rotational-anisotropy analysis.

#ifndef ZORFATOM_EIGEN_H
#define ZORFATOM_EIGEN_H

namespace zorfatom {

// Largest order that `diann` accepts.
constexpr int kEigenMaxOrder = 100;

// Threshold Jacobi diagonalisation in place.
//   a     packed upper triangle of a symmetric matrix of order n, column by
//         column: element (i, j), 1 <= i <= j <= n, at a[i + j(j-1)/2 - 1].
//         On return the eigenvalues stand on its diagonal, descending.
//   R     n x n eigenvector matrix, column by column (R[i-1 + n(k-1)] is
//         component i of eigenvector k); written only in mode 0.
//   mode  0: eigenvalues and eigenvectors; 1: eigenvalues only (R unused).
// A matrix without off-diagonal elements is only sorted.  n < 1 does
// nothing.
void eigen(float* a, float* R, int n, int mode);

// Eigenvalues (descending) and eigenvectors of the symmetric matrix A of
// order n stored column by column with leading dimension ld (A(k, j) at
// A[k-1 + ld(j-1)]; the upper triangle is read).  Eigenvector k goes into
// row k of the ld x n matrix V: V[k-1 + ld(j-1)] is its component j.
// Returns false, touching nothing, when n is outside 1..kEigenMaxOrder or
// ld < n.
bool diann(const float* A, int n, int ld, float* values, float* V);

}  // namespace zorfatom

#endif

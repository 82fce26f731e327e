// The LAPACK routines zorfatom calls, through their Fortran interface
// (single precision, upper triangle, 32-bit integers, hidden string lengths).

#ifndef ZORFATOM_LAPACK_H
#define ZORFATOM_LAPACK_H

#include <cstddef>

extern "C" {

// Cholesky factorisation of a symmetric positive-definite matrix in full
// column-major storage.
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info,
             std::size_t uplo_len);
// Inverse from the Cholesky factor, full storage.
void spotri_(const char* uplo, const int* n, float* a, const int* lda, int* info,
             std::size_t uplo_len);
// Solution of A X = B from the Cholesky factor, full storage.
void spotrs_(const char* uplo, const int* n, const int* nrhs, const float* a, const int* lda,
             float* b, const int* ldb, int* info, std::size_t uplo_len);
// The same two steps on a packed triangle.
void spptrf_(const char* uplo, const int* n, float* ap, int* info, std::size_t uplo_len);
void spptri_(const char* uplo, const int* n, float* ap, int* info, std::size_t uplo_len);

}

#endif

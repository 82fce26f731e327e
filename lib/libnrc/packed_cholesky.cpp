#include "libnrc/packed_cholesky.h"

#include <cmath>

namespace {

// 0-based position of the 1-based element (i, j), j <= i.
inline int at(int i, int j) { return i * (i - 1) / 2 + j - 1; }

inline double reciprocal(double d) { return d > 0.0 ? 1.0 / d : 0.0; }

}  // namespace

void SPDINV(const double* A, double* AINV, int N) {
    CHOLPK(A, AINV, N);
    TRIINV(AINV, AINV, N);
    TRIMUL(AINV, AINV, N);
}

void CHOLPK(const double* A, double* L, int N) {
    for (int i = 1; i <= N; ++i) {
        double pivot = A[at(i, i)];
        if (pivot != 0.0) {
            for (int k = 1; k < i; ++k) pivot -= L[at(i, k)] * L[at(i, k)];
        }
        if (!(pivot > 0.0)) {
            for (int j = i; j <= N; ++j) L[at(j, i)] = 0.0;
            continue;
        }
        const double lii = std::sqrt(pivot);
        L[at(i, i)] = lii;
        for (int j = i + 1; j <= N; ++j) {
            double s = A[at(j, i)];
            for (int k = 1; k < i; ++k) s -= L[at(i, k)] * L[at(j, k)];
            L[at(j, i)] = s / lii;
        }
    }
}

void TRIINV(const double* L, double* LINV, int N) {
    // Row i of LINV from X L = I: X(i,j) = -(sum_{k=j+1..i} X(i,k) L(k,j))
    // / L(j,j), j = i-1 down to 1.  The rows above i are still those of L,
    // so the inverse may overwrite the factor.
    for (int i = N; i >= 1; --i) {
        const double xii = reciprocal(L[at(i, i)]);
        for (int j = i - 1; j >= 1; --j) {
            double s = xii * L[at(i, j)];
            for (int k = j + 1; k < i; ++k) s += LINV[at(i, k)] * L[at(k, j)];
            LINV[at(i, j)] = -s * reciprocal(L[at(j, j)]);
        }
        LINV[at(i, i)] = xii;
    }
}

void TRIMUL(const double* LINV, double* AINV, int N) {
    for (int i = 1; i <= N; ++i) {
        for (int j = 1; j <= i; ++j) {
            double s = 0.0;
            for (int k = i; k <= N; ++k) s += LINV[at(k, i)] * LINV[at(k, j)];
            AINV[at(i, j)] = s;
        }
    }
}

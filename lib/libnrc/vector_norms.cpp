/*
 * Computes the overflow-safe Euclidean norm and an unrolled dot product. VNORM2 scales by the
 * largest magnitude before squaring. VDOT groups the products by five.
 */
#include "libnrc/vector_norms.h"

#include <cmath>

#include "libtresk/machine_constants.h"

double VNORM2(const double* X, int N) {
    // Being static, tau is computed on the first call only.
    static const double tau = std::pow(X02RMDC(2), 0.15);
    if (N <= 0) return 0.0;
    if (N == 1) return std::fabs(X[0]);
    double d = 0.0;
    for (int i = 0; i < N; ++i) d = std::fmax(d, std::fabs(X[i]));
    if (d == 0.0) return 0.0;
    const double r = 1.0 / d;
    double large = 0.0;
    double small = 0.0;
    for (int i = 0; i < N; ++i) {
        const double v = std::fabs(r * X[i]);
        if (v >= tau) large += v * v;
        else small += v * v;
    }
    return std::sqrt(large + small) / r;
}

double VDOT(const double* X, const double* Y, int N) {
    double sum = 0.0;
    if (N < 1) return sum;
    const int m = N % 5;
    for (int i = 0; i < m; ++i) sum = sum + X[i] * Y[i];
    // After the N mod 5 leading products, the remaining count is a multiple of five, so i + 4
    // stays below N. For example, with N = 8 there are 3 single products, then one group covering
    // 3..7.
    for (int i = m; i < N; i += 5) {
        sum = sum + X[i] * Y[i] + X[i + 1] * Y[i + 1] + X[i + 2] * Y[i + 2] +
              X[i + 3] * Y[i + 3] + X[i + 4] * Y[i + 4];
    }
    return sum;
}

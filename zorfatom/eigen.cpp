// Threshold Jacobi diagonalisation of a packed symmetric matrix and its
// driver for a full matrix.

#include "eigen.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace zorfatom {

namespace {

// Packed position (0-based) of element (i, j), i <= j, 1-based indices.
inline std::size_t packed(int i, int j) {
    // Columns are stored one after another, so (i, j) follows the j(j-1)/2 elements of columns
    // 1..j-1: (1,1) -> 0, (1,2) -> 1, (2,2) -> 2, (1,3) -> 3.
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * (j - 1) / 2 - 1;
}
inline std::size_t sym(int i, int j) { return i <= j ? packed(i, j) : packed(j, i); }

// Sweeps at one threshold repeat while they rotate.  Each rotation zeroes
// its element up to rounding, so a handful of sweeps suffices; the bound
// keeps rounding that never lets an element fall below the threshold from
// looping without end.
constexpr int kMaxSweepsPerThreshold = 100;

}  // namespace

void eigen(float* a, float* R, int n, int mode) {
    if (n < 1) return;
    const std::size_t nn = static_cast<std::size_t>(n);
    // In mode 0 R starts as the identity and takes every rotation, so its columns end as the
    // eigenvectors; any other mode never reads or writes R.
    if (mode == 0)
        for (std::size_t j = 0; j < nn; ++j)
            for (std::size_t i = 0; i < nn; ++i) R[i + nn * j] = i == j ? 1.0f : 0.0f;

    // Only the strict upper triangle is summed; the factor 1.414 below (about sqrt 2) counts the
    // lower triangle too, giving the off-diagonal norm of the full matrix.
    float anorm = 0.0f;
    for (int j = 2; j <= n; ++j)
        for (int i = 1; i < j; ++i) anorm += a[packed(i, j)] * a[packed(i, j)];

    if (anorm > 0.0f) {
        anorm = 1.414f * std::sqrt(anorm);
        // For n = 3 and anorm = 3 the thresholds run 1, 1/3, 1/9, ..., and the last pass is the
        // first whose threshold is at or below 1e-6.
        const float anrmx = anorm * 1.0E-6f / static_cast<float>(n);
        float thr = anorm;
        do {
            thr = thr / static_cast<float>(n);
            int sweeps = 0;
            bool rotated;
            do {
                rotated = false;
                for (int l = 1; l <= n - 1; ++l) {
                    for (int m = l + 1; m <= n; ++m) {
                        const std::size_t lm = packed(l, m);
                        // The negated >= skips a NaN element as well, since every comparison with
                        // NaN is false.
                        if (!(std::fabs(a[lm]) >= thr)) continue;
                        rotated = true;
                        const std::size_t ll = packed(l, l), mm = packed(m, m);
                        const float x = 0.5f * (a[ll] - a[mm]);
                        // y is sin 2θ of the rotation that zeroes a[lm], signed by x so that cos
                        // 2θ = sqrt(1 - y²) stays non-negative and |θ| <= 45°; equal diagonals (x
                        // = 0) give y = -sign(a[lm]), θ = ±45°.
                        float y = -a[lm] / std::sqrt(a[lm] * a[lm] + x * x);
                        if (x < 0.0f) y = -y;
                        // sin θ = sin 2θ / (2 cos θ), with 2 cos θ = sqrt(2(1 + cos 2θ)).
                        const float sinx = y / std::sqrt(2.0f * (1.0f + std::sqrt(1.0f - y * y)));
                        const float sinx2 = sinx * sinx;
                        const float cosx = std::sqrt(1.0f - sinx2);
                        const float cosx2 = cosx * cosx;
                        const float sincs = sinx * cosx;
                        for (int i = 1; i <= n; ++i) {
                            if (i != l && i != m) {
                                const std::size_t il = sym(i, l), im = sym(i, m);
                                const float t = a[il] * cosx - a[im] * sinx;
                                a[im] = a[il] * sinx + a[im] * cosx;
                                a[il] = t;
                            }
                            if (mode == 0) {
                                float& rl = R[static_cast<std::size_t>(i - 1) + nn * (l - 1)];
                                float& rm = R[static_cast<std::size_t>(i - 1) + nn * (m - 1)];
                                const float t = rl * cosx - rm * sinx;
                                rm = rl * sinx + rm * cosx;
                                rl = t;
                            }
                        }
                        // The new diagonal values and the new a[lm] all use the old a[ll], a[mm]
                        // and a[lm], so a[ll] and a[mm] are overwritten only after a[lm]; the new
                        // a[lm] is zero up to rounding.
                        const float t = 2.0f * a[lm] * sincs;
                        const float newll = a[ll] * cosx2 + a[mm] * sinx2 - t;
                        const float newmm = a[ll] * sinx2 + a[mm] * cosx2 + t;
                        a[lm] = (a[ll] - a[mm]) * sincs + a[lm] * (cosx2 - sinx2);
                        a[ll] = newll;
                        a[mm] = newmm;
                    }
                }
            } while (rotated && ++sweeps < kMaxSweepsPerThreshold);
        } while (thr > anrmx);
    }

    // Eigenvalues in descending order, with their eigenvectors.
    for (int i = 1; i <= n; ++i) {
        // Exchange sort: after the inner loop a[i,i] holds the largest remaining diagonal value;
        // the strict < leaves equal values in place.
        for (int j = i; j <= n; ++j) {
            float& ai = a[packed(i, i)];
            float& aj = a[packed(j, j)];
            if (ai < aj) {
                const float t = ai;
                ai = aj;
                aj = t;
                if (mode == 0)
                    for (std::size_t k = 0; k < nn; ++k) {
                        const float r = R[k + nn * (i - 1)];
                        R[k + nn * (i - 1)] = R[k + nn * (j - 1)];
                        R[k + nn * (j - 1)] = r;
                    }
            }
        }
    }
}

// Copies the upper triangle of A into packed form, diagonalises it in mode 0, and transposes R
// into V, so column k of R (eigenvector k) becomes row k of V.
bool diann(const float* A, int n, int ld, float* values, float* V) {
    if (n < 1 || n > kEigenMaxOrder || ld < n) return false;
    std::array<float, kEigenMaxOrder*(kEigenMaxOrder + 1) / 2> packedA;
    std::array<float, kEigenMaxOrder * kEigenMaxOrder> R;
    const std::size_t lds = static_cast<std::size_t>(ld), nn = static_cast<std::size_t>(n);
    for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= j; ++k)
            packedA[packed(k, j)] = A[static_cast<std::size_t>(k - 1) + lds * (j - 1)];
    eigen(packedA.data(), R.data(), n, 0);
    for (int k = 1; k <= n; ++k) {
        values[k - 1] = packedA[packed(k, k)];
        for (std::size_t j = 0; j < nn; ++j)
            V[static_cast<std::size_t>(k - 1) + lds * j] = R[j + nn * (k - 1)];
    }
    return true;
}

}  // namespace zorfatom

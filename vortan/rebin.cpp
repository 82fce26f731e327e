#include "rebin.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vortan {

namespace {

// Area under the straight line through (P, VP) and (Q, VQ) between LO and
// HI, P <= LO < HI <= Q.
double pieceArea(double P, double VP, double Q, double VQ, double LO, double HI) {
    const double slope = (VQ - VP) / (Q - P);
    const double vlo = VP + slope * (LO - P);
    const double vhi = VP + slope * (HI - P);
    return (HI - LO) * (vlo + vhi) * 0.5;
}

}  // namespace

int REBINEX(int N, const double* S, const double* I, const double* SIG, int M, const double* SNEW,
            double* INEW, double* SIGNEW) {
    if (N < 2 || M < 2 || M > kRebinBins) return -1;

    // Bin edges e(1..M+1) and the edge after the last followed bin.
    std::vector<double> edge(static_cast<std::size_t>(M) + 1);
    for (int k = 0; k + 1 < M; ++k) edge[k] = SNEW[k] - (SNEW[k + 1] - SNEW[k]) * 0.5;
    const double last = SNEW[M - 1] - SNEW[M - 2];
    edge[M - 1] = SNEW[M - 1] - last * 0.5;
    edge[M] = SNEW[M - 1] + last * 0.5;
    const double followed = edge[M] + (kRebinBins - M) * last;

    std::vector<double> wsum(M, 0.0), isum(M, 0.0), qsum(M, 0.0);
    int first = 0;  // first bin whose right edge lies beyond the current triangle's start
    for (int i = 0; i < N; ++i) {
        const double a = i > 0 ? S[i - 1] : 2.0 * S[0] - S[1];
        const double c = S[i];
        const double b = i + 1 < N ? S[i + 1] : 2.0 * S[N - 1] - S[N - 2];
        if (!(b > a)) continue;      // no width, no area
        if (b > followed) continue;  // reaches past the followed bins
        const double h = 2.0 / (b - a);
        while (first < M && edge[first + 1] <= a) ++first;
        for (int k = first; k < M && edge[k] < b; ++k) {
            const double lo = std::max(edge[k], a);
            const double hi = std::min(edge[k + 1], b);
            double w = 0.0;
            if (c > a && std::min(hi, c) > lo) w += pieceArea(a, 0.0, c, h, lo, std::min(hi, c));
            if (b > c && hi > std::max(lo, c)) w += pieceArea(c, h, b, 0.0, std::max(lo, c), hi);
            if (w == 0.0) continue;
            wsum[k] += w;
            isum[k] += w * I[i];
            qsum[k] += w * SIG[i] * SIG[i];
        }
    }
    for (int k = 0; k < M; ++k) {
        if (wsum[k] == 0.0) {
            INEW[k] = 0.0;
            SIGNEW[k] = 0.0;
        } else {
            INEW[k] = isum[k] / wsum[k];
            SIGNEW[k] = std::sqrt(std::fabs(qsum[k])) / wsum[k];
        }
    }
    return 0;
}

}  // namespace vortan

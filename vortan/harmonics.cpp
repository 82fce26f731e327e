#include "vortan/harmonics.h"

#include <algorithm>
#include <cmath>

#include "libtresk/special_functions.h"
#include "libtresk/vector_units.h"

namespace {

// Sums R(s) + i J(s) = sum_i W_i P_s(cos theta_i) e^(-i m_s phi_i) for the
// 0-based slots s = S0..S1-1, each over the directions in grid order; the
// directions go outermost so that the slots (independent sums) form the
// inner loop.
VECTOR_CLONES void gridSums(
    const double* W, int S0, int S1, const HARMTABLES& T, double* __restrict R,
    double* __restrict J) {
    std::fill(R + S0, R + S1, 0.0);
    std::fill(J + S0, J + S1, 0.0);
    for (int i = 0; i < T.GRID.N; ++i) {
        const std::complex<double>* azi = T.AZI.row(AZIROW(T.GRID.PHI[i]) - 1);
        int c = 0;
        double d = 0.0;
        if (!ARBFFPOS(NLEGX, LEGSTEP, 1.0 + T.GRID.COSTH[i], c, d)) {
            for (int s = S0; s < S1; ++s) ARBFFWARN();  // each look-up warns; the value is 0
            continue;
        }
        const double* __restrict lo = T.LEG.row(c);
        const double* __restrict hi = T.LEG.row(c + 1);
        const double w = W[i];
        // Order by order, so that the azimuth factors of m = 0..l are read
        // in turn.
        for (int l = 0, s0 = 0; s0 < S1; s0 += ++l) {
            const int a = std::max(S0, s0), b = std::min(S1, s0 + l + 1);
            for (int s = a; s < b; ++s) {
                const double wp = w * ARBFFVAL(lo[s], hi[s], d, LEGSTEP);
                const std::complex<double> e = azi[s - s0];
                R[s] = R[s] + wp * e.imag();
                J[s] = J[s] - wp * e.real();
            }
        }
    }
}

// The normalised coefficient of order (L, M) from its grid sums.
std::complex<double> coefficient(int L, int M, double R, double J, const HARMTABLES& T) {
    const double norm =
        std::sqrt((2 * L + 1) * 12.566370614359172 * T.FACTS.FACT[L - M] / T.FACTS.FACT[L + M]);
    const double n = T.GRID.N;
    return {R * norm / n, J * norm / n};
}

}  // namespace

std::complex<double> SHCOEF(int L, int M, const double* W, const HARMTABLES& T) {
    const int s = LMINDEX(L, M) - 1;
    double r[NSLOTS];
    double j[NSLOTS];
    gridSums(W, s, s + 1, T, r, j);
    return coefficient(L, M, r[s], j[s], T);
}

void ENVHARM(const double* W, int LMAX, int& NCOEF, int* KFLAG, double SCALE, std::complex<double>* F,
             int* PFLAG, const HARMTABLES& T) {
    LMAX = std::max(-1, std::min(LMAX, LMAXH));
    NCOEF = LMINDEX(LMAX, LMAX);
    double r[NSLOTS];
    double j[NSLOTS];
    gridSums(W, 0, NCOEF, T, r, j);
    for (int l = 0; l <= LMAX; ++l) {
        for (int m = 0; m <= l; ++m) {
            const int s = LMINDEX(l, m) - 1;
            const std::complex<double> c = coefficient(l, m, r[s], j[s], T);
            F[s] = {c.real() / SCALE, c.imag() / SCALE};
            KFLAG[s] = 1;
            PFLAG[2 * s] = 1;
            PFLAG[2 * s + 1] = m >= 1 ? 1 : 0;
        }
    }
    std::fill(KFLAG + NCOEF, KFLAG + NSLOTS, 0);
}

namespace {

// FACTOR x sum_(l=L1..L2) [t(l,0) + 2 sum_(m>=1) t(l,m)] per s point, the
// m >= 1 sum of an order formed first.  TERM(j, s) is the term of the
// 0-based s point j and 0-based slot s.  A block of s points is summed side
// by side: every point keeps its own order of summation.
template <class Term>
void multipoleSum(int L1, int L2, int NS, double FACTOR, double* OUT, Term term) {
    L1 = std::max(L1, 0);
    L2 = std::min(L2, LMAXH);
    NS = std::min(NS, ALM_NS);
    constexpr int kBlock = 8;
    for (int j0 = 0; j0 < NS; j0 += kBlock) {
        const int nb = std::min(kBlock, NS - j0);
        double total[kBlock] = {};
        for (int l = L1; l <= L2; ++l) {
            const int s0 = LMINDEX(l, 0) - 1;
            double sm[kBlock] = {};
            for (int m = 1; m <= l; ++m)
                for (int b = 0; b < nb; ++b) sm[b] = sm[b] + term(j0 + b, s0 + m);
            for (int b = 0; b < nb; ++b) total[b] = total[b] + term(j0 + b, s0) + 2.0 * sm[b];
        }
        for (int b = 0; b < nb; ++b) OUT[j0 + b] = FACTOR * total[b];
    }
}

}  // namespace

void ALMSELF(const ALMARRAY& A, int L1, int L2, int NS, double* OUT) {
    multipoleSum(L1, L2, NS, 19.739208802178716, OUT, [&A](int j, int s) {
        const std::complex<double> a = A.A[j][s];
        return a.real() * a.real() + a.imag() * a.imag();
    });
}

void ALMCROSS(const ALMARRAY& A, const ALMARRAY& B, int L1, int L2, int NS, double* OUT) {
    multipoleSum(L1, L2, NS, 39.47841760435743, OUT, [&A, &B](int j, int s) {
        const std::complex<double> a = A.A[j][s];
        const std::complex<double> b = B.A[j][s];
        return a.real() * b.real() + a.imag() * b.imag();
    });
}

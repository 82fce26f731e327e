#include "libtresk/special_functions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "libtresk/channels.h"
#include "libtresk/machine_constants.h"
#include "libtresk/stop.h"
#include "libtresk/vector_units.h"

void FINDPOS(const double* X, int N, double V, int& J) {
    int lo = 0;
    int hi = N + 1;
    if (N >= 1) {
        const double first = X[0];
        const double last = X[N - 1];
        while (hi - lo > 1) {
            const int mid = (hi + lo) / 2;
            if (last > first) {
                if (V > X[mid - 1]) lo = mid; else hi = mid;
            } else if (last < first) {
                if (V < X[mid - 1]) lo = mid; else hi = mid;
            } else {
                hi = mid;
            }
        }
    }
    J = lo;
}

void MINMAX(int N, const double* X, double& XMIN, double& XMAX) {
    XMIN = X[0];
    XMAX = X[0];
    for (int i = 1; i < N; ++i) {
        if (X[i] < XMIN) {
            XMIN = X[i];
        } else if (X[i] > XMAX) {
            XMAX = X[i];
        }
    }
}

void ANGLIN(double* XY, int N) {
    if (N < 2) return;
    for (int i = 0; i < N - 1; ++i) {
        double* p = XY + 2 * i;  // (x_i, y_i), becomes (a_i, b_i)
        const double* q = p + 2;  // (x_(i+1), y_(i+1)), still the input
        const double d = q[0] - p[0];
        if (d == 0.0) throw Stop(0, " ANGLIN ==> Fatal error: two equal abscissae");
        const double a = (q[1] - p[1]) / d;
        p[0] = a;
        p[1] = q[1] - a * q[0];
    }
    XY[2 * (N - 1)] = XY[2 * (N - 2)];
    XY[2 * (N - 1) + 1] = XY[2 * (N - 2) + 1];
}

namespace {

// Machine constants of the Bessel recurrences, fetched on the first call.
struct BesselConstants {
    double u;      // unit roundoff
    double f;      // B^(-1/4), the rescaling factor of the recurrence values
    double g;      // B^(-1/2), the matching factor of the sum
    double t;      // B^(1/2), the sum above which both are rescaled
    int digits;    // decimal digits of double precision

    BesselConstants() {
        u = X02RMDC(1);
        const double b = X02RMDC(5);
        digits = X02IMDC(4);
        f = std::sqrt(std::sqrt(1.0 / b));
        g = 1.0 / std::sqrt(b);
        t = std::sqrt(b);
    }
};

const BesselConstants& besselConstants() {
    static const BesselConstants c;
    return c;
}

}  // namespace

double SPHBESJ(int L, double X) {
    const BesselConstants& mc = besselConstants();
    const double a = std::fabs(X);
    if (L < 0) L = 0;  // no negative orders: read as order 0 in every regime

    if (a < 1.0) {
        if (a == 0.0) return L == 0 ? 1.0 : 0.0;
        double t0 = __builtin_powi(a, L);
        for (int i = 1; i <= L; ++i) t0 = t0 / (2 * i + 1);
        if (t0 == 0.0) return 0.0;
        const double half = a * a / 2.0;
        double sum = 0.0;
        double t = 1.0;
        for (int k = 1; k <= 30; ++k) {
            t = -t * half / (k * (2 * L + 2 * k + 1));
            if (std::fabs(t) < mc.u * std::fabs(sum)) break;
            sum = sum + t;
        }
        return t0 * (1.0 + sum);
    }

    if (a > L) {
        const double s = std::sin(a);
        const double c = std::cos(a);
        double j1 = s / a;  // j_0
        if (L <= 0) return j1;
        double j2 = c / a;  // j_(-1)
        for (int k = 1; k <= L; ++k) {
            const double jk = ((2 * k - 1) / a) * j1 - j2;
            j2 = j1;
            j1 = jk;
        }
        return j1;
    }

    // 1 <= a <= L: downward from an order far above L, normalised by
    // sum (2k + 1) j_k^2 = 1.
    const int m = static_cast<int>(L + mc.digits * std::sqrt(static_cast<double>(L)));
    double j2 = 0.0;   // j_(k+2)
    double j1 = mc.f;  // j_(k+1)
    double sum = (2 * m - 1) * (mc.f * mc.f);
    double kept = 0.0;
    for (int k = m - 2; k >= 0; --k) {
        if (sum > mc.t) {
            j1 = j1 * mc.f;
            j2 = j2 * mc.f;
            kept = kept * mc.f;
            sum = sum * mc.g;
        }
        const double jk = ((2 * k + 3) / a) * j1 - j2;
        sum = sum + (2 * k + 1) * (jk * jk);
        if (k == L) kept = jk;
        j2 = j1;
        j1 = jk;
    }
    return kept / std::sqrt(sum);
}

namespace {

// The downward recurrence of SPHBESJ for order L at the arguments A[0..7]
// (all 1 <= A <= L), the eight side by side with the same operations per
// argument; the results into OUT[0..7].
typedef double V8 __attribute__((vector_size(64), aligned(8), may_alias));

__attribute__((always_inline)) inline void besselDown8(int L, const double* A, double* OUT) {
    const BesselConstants& mc = besselConstants();
    const int m = static_cast<int>(L + mc.digits * std::sqrt(static_cast<double>(L)));
    const V8 a = *reinterpret_cast<const V8*>(A);
    const V8 zero = {};
    V8 j2 = zero;
    V8 j1 = zero + mc.f;
    V8 sum = zero + (2 * m - 1) * (mc.f * mc.f);
    V8 kept = zero;
    for (int k = m - 2; k >= 0; --k) {
        const auto big = sum > mc.t;
        j1 = big ? j1 * mc.f : j1;
        j2 = big ? j2 * mc.f : j2;
        kept = big ? kept * mc.f : kept;
        sum = big ? sum * mc.g : sum;
        const V8 jk = (static_cast<double>(2 * k + 3) / a) * j1 - j2;
        sum = sum + static_cast<double>(2 * k + 1) * (jk * jk);
        if (k == L) kept = jk;
        j2 = j1;
        j1 = jk;
    }
    for (int q = 0; q < 8; ++q) OUT[q] = kept[q] / std::sqrt(sum[q]);
}

// Order L at the N arguments A (1 <= A <= L) into OUT.
__attribute__((always_inline)) inline void besselDownRun(int L, int N, const double* A, double* OUT) {
    for (int i = 0; i < N; i += 8) besselDown8(L, A + i, OUT + i);
}

VECTOR_AVX512 void besselDownAvx512(int L, int N, const double* A, double* OUT) {
    besselDownRun(L, N, A, OUT);
}

VECTOR_AVX2 void besselDownAvx2(int L, int N, const double* A, double* OUT) {
    besselDownRun(L, N, A, OUT);
}

void besselDownBase(int L, int N, const double* A, double* OUT) { besselDownRun(L, N, A, OUT); }

// N a multiple of 8.
void besselDown(int L, int N, const double* A, double* OUT) {
    switch (VECTORBITS()) {
        case 512: besselDownAvx512(L, N, A, OUT); break;
        case 256: besselDownAvx2(L, N, A, OUT); break;
        default: besselDownBase(L, N, A, OUT);
    }
}

}  // namespace

void SPHBESJTAB(int LMAX, int N, const double* X, const int* FROM, double* OUT, int LDO) {
    auto from = [FROM](int l) { return FROM ? std::max(0, FROM[l]) : 0; };
    auto at = [OUT, LDO](int l, int i) -> double& {
        return OUT[static_cast<std::size_t>(l) * LDO + i];
    };
    // Arguments below 1 (power series) point by point; from 1 on, the
    // orders below the argument from one upward recurrence.
    for (int i = 0; i < N; ++i) {
        const double a = std::fabs(X[i]);
        if (!(a >= 1.0)) {
            for (int l = 0; l <= LMAX; ++l)
                if (i >= from(l)) at(l, i) = SPHBESJ(l, X[i]);
            continue;
        }
        const double s = std::sin(a);
        const double c = std::cos(a);
        double j1 = s / a;  // j_0
        if (i >= from(0)) at(0, i) = j1;
        double j2 = c / a;  // j_(-1)
        for (int k = 1; k <= LMAX && a > k; ++k) {
            const double jk = ((2 * k - 1) / a) * j1 - j2;
            j2 = j1;
            j1 = jk;
            if (i >= from(k)) at(k, i) = jk;
        }
    }
    // The orders at or above the argument: downward, eight arguments at a
    // time.
    std::vector<double> a, v;
    std::vector<int> idx;
    for (int l = 1; l <= LMAX; ++l) {
        a.clear();
        idx.clear();
        for (int i = from(l); i < N; ++i) {
            const double ai = std::fabs(X[i]);
            if (ai >= 1.0 && !(ai > l)) {
                a.push_back(ai);
                idx.push_back(i);
            }
        }
        const std::size_t n = a.size();
        if (n == 0) continue;
        a.resize((n + 7) / 8 * 8, 1.0);
        v.resize(a.size());
        besselDown(l, static_cast<int>(a.size()), a.data(), v.data());
        for (std::size_t q = 0; q < n; ++q) at(l, idx[q]) = v[q];
    }
}

namespace {

// The first step of the upward recurrence in l: P_(M+1)^M from P_M^M.
inline double legendreSecond(int M, double X, double pmm) { return X * (2 * M + 1) * pmm; }

// The general step: P_l^M from P_(l-1)^M (PM1) and P_(l-2)^M (PMM).
inline double legendreNext(int l, int M, double X, double pm1, double pmm) {
    return (X * (2 * l - 1) * pm1 - (l + M - 1) * pmm) / (l - M);
}

// Upward recurrence in l of P_l^M(X) from P_M^M; STORE(l, value) sees every
// order from M to L.  Returns P_L^M.
template <class Store>
double legendreUp(int L, int M, double X, Store store) {
    if (M < 0 || M > L || std::fabs(X) > 1.0) throw Stop(0, " PLGNDR --E-: bad arguments ");
    double pmm = 1.0;
    if (M > 0) {
        const double root = std::sqrt((1.0 + X) * (1.0 - X));
        for (int i = 1; i <= M; ++i) pmm = pmm * (-(2 * i - 1) * root);
    }
    store(M, pmm);
    if (L == M) return pmm;
    double pm1 = legendreSecond(M, X, pmm);
    store(M + 1, pm1);
    if (L == M + 1) return pm1;
    double pl = 0.0;
    for (int l = M + 2; l <= L; ++l) {
        pl = legendreNext(l, M, X, pm1, pmm);
        store(l, pl);
        pmm = pm1;
        pm1 = pl;
    }
    return pl;
}

}  // namespace

double PLGNDR(int L, int M, double X) {
    return legendreUp(L, M, X, [](int, double) {});
}

void PLGNDRS(int LMAX, int M, double X, double* P) {
    legendreUp(LMAX, M, X, [P, M](int l, double v) { P[l - M] = v; });
}

void PLGNDRSFROM(int LMAX, int M, double X, int LFROM, double* P) {
    if (LFROM < M) {
        PLGNDRS(LMAX, M, X, P);
        return;
    }
    int l = LFROM + 1;
    if (l > LMAX) return;
    if (l == M + 1) {
        P[1] = legendreSecond(M, X, P[0]);
        ++l;
    }
    for (; l <= LMAX; ++l) P[l - M] = legendreNext(l, M, X, P[l - 1 - M], P[l - 2 - M]);
}

double SINCX(double X) {
    if (X > 0.01) return std::sin(X) / X;
    const double x2 = X * X;
    return 1.0 + x2 * (x2 / 120.0 - 1.0 / 6.0);
}

bool ARBFFPOS(int N, double H, double S, int& C, double& D) {
    const double a = std::fabs(S);
    const double q = a / H;
    // c = int(q) with c + 1 < N, written so that a step that is not
    // positive or an abscissa that is not a number falls outside as well.
    if (!(H > 0.0 && q < N - 1)) return false;
    C = static_cast<int>(q);
    D = a - C * H;
    return true;
}

void ARBFFWARN() { CHANNELS().printList(6, "ARBFF ==> Warning: out of range"); }

double ARBFF(const double* F, int N, double H, double S) {
    int c = 0;
    double d = 0.0;
    if (!ARBFFPOS(N, H, S, c, d)) {
        ARBFFWARN();
        return 0.0;
    }
    return ARBFFVAL(F[c], F[c + 1], d, H);
}

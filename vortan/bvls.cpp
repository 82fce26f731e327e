#include "vortan/bvls.h"

#include <cmath>
#include <cstdlib>

#include "libnrc/vector_norms.h"
#include "libtresk/machine_constants.h"
#include "libtresk/messages.h"

namespace {

const char* const kMessages[] = {
    "",
    "F04BVLLS -E- Check dimensions.",
    "F04BVLLS -E- Fails to converge. Exit on iteration count.",
    "F04BVLLS -E- Inconsistent bounds on X.",
    "F04BVLLS -E- No free variables - check input bounds.",
    "F04BVLLS -E- Too many active variables in starting solution!",
    "F04BVLLS -E- Too many free variables.",
};

void fail(int code, int& IERR) {
    I05MES(kMessages[code]);
    IERR = -code;
}

// y(1..M) += s * x(1..M)
inline void axpy(int M, double s, const double* x, double* y) {
    for (int i = 0; i < M; ++i) y[i] += s * x[i];
}

// A start state of the caller is usable when its held count and every entry
// name variables 1..N (free entries positively) and the free variables fit
// the problem's rank.
bool usableStart(const int* ISTATE, int N, int mm) {
    const int nb = ISTATE[N];
    if (nb < 0 || nb > N || N - nb > mm) return false;
    for (int k = 0; k < N; ++k) {
        const int e = ISTATE[k];
        if (e == 0 || std::abs(e) > N || (k >= nb && e < 0)) return false;
    }
    return true;
}

}  // namespace

void F04BVLLS(int KEY, int MDIM, int M, int N, const double* A, const double* B,
              const double* BL, const double* BU, double* X, double* W, double* ACT,
              double* ZZ, int* ISTATE, int& LOOP, int& IERR) {
    static const double eps = X02RMDC(2);
    IERR = 0;
    if (M < 1 || N < 1 || MDIM < M) return fail(1, IERR);
    double widest = 0.0;
    for (int j = 0; j < N; ++j) {
        if (BU[j] < BL[j]) return fail(3, IERR);
    }
    for (int j = 0; j < N; ++j) widest = std::fmax(widest, BU[j] - BL[j]);
    if (!(widest > 0.0)) return fail(4, IERR);

    const int mm = M < N ? M : N;
    auto column = [&](int j) { return A + static_cast<long>(j - 1) * MDIM; };   // 1-based j
    double* const resid = ACT + static_cast<long>(mm) * MDIM;   // r' (column mm + 1)
    double* const rhs = resid + MDIM;                           // its copy for the solve

    int nb;
    const bool warm = KEY != 0;
    if (!warm) {
        for (int j = 1; j <= N; ++j) ISTATE[j - 1] = -j;
        nb = N;
    } else {
        if (!usableStart(ISTATE, N, mm)) return fail(5, IERR);
        nb = ISTATE[N];
    }
    for (int k = 0; k < N; ++k) {
        const int e = ISTATE[k];
        const int j = std::abs(e) - 1;
        if (k < nb) X[j] = e < 0 ? BL[j] : BU[j];
        else X[j] = (BL[j] + BU[j]) / 2;
    }
    LOOP = 1;
    const double tau = eps * VNORM2(B, M);

    // The outer steps are also counted on their own: the iteration count
    // proper advances only when a shortened step holds every variable, and
    // in floating point an active-set iteration can cycle.
    const long maxOuterSteps = 100 + 10L * N;
    long outerSteps = 0;

    enum class Step { Residual, Choose, Solve };
    Step step = Step::Residual;
    bool firstPass = true;
    double obj = 0.0;
    int justFreed = 0;   // variable freed for the coming solve, side it came from
    int fromSide = 0;
    int lastBack = 0;    // variable that the last solve sent back to its bound

    for (;;) {
        if (step == Step::Residual) {
            if (++outerSteps > maxOuterSteps) return fail(2, IERR);
            for (int j = 0; j < N; ++j) W[j] = 0.0;
            for (int i = 0; i < M; ++i) resid[i] = B[i];
            for (int j = 1; j <= N; ++j) axpy(M, -X[j - 1], column(j), resid);
            for (int j = 1; j <= N; ++j) W[j - 1] = VDOT(column(j), resid, M);
            obj = VNORM2(resid, M);
            if (obj <= tau || (LOOP > 1 && nb == 0)) break;
            // Right-hand side of the free subproblem: b minus the held part.
            for (int k = nb; k < N; ++k) axpy(M, X[ISTATE[k] - 1], column(ISTATE[k]), resid);
            lastBack = 0;
            // A caller's start is solved at once, on the first pass only.
            step = (warm && firstPass) ? Step::Solve : Step::Choose;
            firstPass = false;
            continue;
        }

        if (step == Step::Choose) {
            int it = -1;
            for (;;) {
                double best = 0.0;
                it = -1;
                for (int k = 0; k < nb; ++k) {
                    const int e = ISTATE[k];
                    const double v = e < 0 ? -W[-e - 1] : W[e - 1];
                    if (v < best) {
                        best = v;
                        it = k;
                    }
                }
                if (it < 0) break;
                const int j = std::abs(ISTATE[it]);
                if (j != lastBack) break;
                W[j - 1] = 0.0;
            }
            if (it < 0) break;   // the optimality conditions hold
            const int e = ISTATE[it];
            const int j = std::abs(e);
            ISTATE[it] = ISTATE[nb - 1];
            --nb;
            ISTATE[nb] = j;
            if (N - nb > mm) return fail(6, IERR);
            axpy(M, X[j - 1], column(j), resid);
            justFreed = j;
            fromSide = e < 0 ? -1 : 1;
            step = Step::Solve;
            continue;
        }

        // Step::Solve: least squares of the free columns against r'.
        const int nact = N - nb;
        for (int k = 0; k < nact; ++k) {
            const double* src = column(ISTATE[nb + k]);
            double* dst = ACT + static_cast<long>(k) * MDIM;
            for (int i = 0; i < M; ++i) dst[i] = src[i];
        }
        for (int i = 0; i < M; ++i) rhs[i] = resid[i];
        double resq;
        BVLSQR(MDIM, M, nact, ACT, rhs, ZZ, resq);

        int back = 0;   // variable to return to its bound, with its side
        int backSide = 0;
        if (justFreed != 0) {
            int pos = -1;
            for (int k = 0; k < nact; ++k)
                if (ISTATE[nb + k] == justFreed) pos = k;
            const int j = justFreed - 1;
            if (pos >= 0 && (resq < 0.0 || (fromSide > 0 && ZZ[pos] > BU[j]) ||
                             (fromSide < 0 && ZZ[pos] < BL[j]))) {
                back = justFreed;
                backSide = fromSide;
            }
        }
        bool resolve = false;
        if (back == 0 && resq < 0.0 && nact > 0) {
            // Dependent columns without a freshly freed variable (a caller's
            // start): the last free variable goes to its lower bound and the
            // others are solved again.
            back = ISTATE[N - 1];
            backSide = -1;
            resolve = true;
        }
        justFreed = 0;
        if (back != 0) {
            int pos = nb;
            while (ISTATE[pos] != back) ++pos;
            ISTATE[pos] = ISTATE[nb];
            ISTATE[nb] = backSide * back;
            ++nb;
            const int j = back - 1;
            X[j] = backSide > 0 ? BU[j] : BL[j];
            axpy(M, -X[j], column(back), resid);
            W[j] = 0.0;
            lastBack = back;
            if (!resolve) step = Step::Choose;
            else step = nb < N ? Step::Solve : Step::Residual;
            continue;
        }

        bool feasible = true;
        for (int k = 0; k < nact; ++k) {
            const int j = ISTATE[nb + k] - 1;
            if (ZZ[k] < BL[j] || ZZ[k] > BU[j]) feasible = false;
        }
        if (feasible) {
            for (int k = 0; k < nact; ++k) X[ISTATE[nb + k] - 1] = ZZ[k];
            step = Step::Residual;
            continue;
        }

        // Shortened step to the first bound met on the way to z.
        double alpha = 2.0;
        int limiting = 0;
        int limitSide = 0;
        for (int k = 0; k < nact; ++k) {
            const int j = ISTATE[nb + k] - 1;
            const double x = X[j];
            const double z = ZZ[k];
            if (z > BU[j]) {
                const double a = (BU[j] - x) / (z - x);
                if (a < alpha) {
                    alpha = a;
                    limiting = j + 1;
                    limitSide = 1;
                }
            } else if (z < BL[j]) {
                const double a = (BL[j] - x) / (z - x);
                if (a < alpha) {
                    alpha = a;
                    limiting = j + 1;
                    limitSide = -1;
                }
            }
        }
        for (int k = 0; k < nact; ++k) {
            const int j = ISTATE[nb + k] - 1;
            X[j] += alpha * (ZZ[k] - X[j]);
        }
        for (int k = nb; k < N; ++k) {
            const int v = ISTATE[k];
            const int j = v - 1;
            int side = 0;
            if (X[j] >= BU[j] || (v == limiting && limitSide > 0)) side = 1;
            else if (X[j] <= BL[j] || (v == limiting && limitSide < 0)) side = -1;
            if (side == 0) continue;
            X[j] = side > 0 ? BU[j] : BL[j];
            axpy(M, -X[j], column(v), resid);
            ISTATE[k] = ISTATE[nb];
            ISTATE[nb] = side * v;
            ++nb;
        }
        if (nb < N) {
            step = Step::Solve;
            continue;
        }
        if (LOOP == 3 * N) return fail(2, IERR);
        ++LOOP;
        step = Step::Residual;
    }

    W[0] = obj;
    ISTATE[N] = nb;
    IERR = 0;
}

void BVLSQR(int MDIM, int M, int N, double* A, double* B, double* X, double& RESQ) {
    if (M < N) {
        RESQ = -2.0;
        return;
    }
    auto col = [&](int j) { return A + static_cast<long>(j - 1) * MDIM; };   // 1-based j
    for (int j = 1; j <= N; ++j) {
        double* cj = col(j);
        const double nu = VNORM2(cj + (j - 1), M - j + 1);
        if (nu == 0.0) {
            RESQ = -1.0;
            return;
        }
        const double d = cj[j - 1] >= 0.0 ? -nu : nu;
        const double u = cj[j - 1] - d;
        cj[j - 1] = d;
        const double beta = std::fabs(u * d);
        // Reflection I - v v^T / beta, v = (u, A(j+1..M, j)).
        auto reflect = [&](double* y) {
            const double g = (u * y[j - 1] + VDOT(cj + j, y + j, M - j)) / beta;
            y[j - 1] -= g * u;
            for (int i = j; i < M; ++i) y[i] -= g * cj[i];
        };
        for (int k = j + 1; k <= N; ++k) reflect(col(k));
        reflect(B);
    }
    for (int i = N; i >= 1; --i) {
        const double aii = col(i)[i - 1];
        if (aii == 0.0) {
            RESQ = -1.0;
            return;
        }
        double s = B[i - 1];
        for (int k = i + 1; k <= N; ++k) s -= col(k)[i - 1] * X[k - 1];
        X[i - 1] = s / aii;
    }
    double resq = 0.0;
    for (int i = N; i < M; ++i) resq += B[i] * B[i];
    RESQ = resq;
}

// The iterative method: Gauss-Seidel solutions of the supermatrix for the
// forces of the six unit rigid motions, friction about the volume-weighted
// centre, diffusion tensors and relaxation times, block after block until
// Dt, the mean rotational coefficient and the relaxation times settle.

#include "iterative.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "direct_method.h"
#include "driver.h"
#include "supermatrix.h"

namespace zorfatom {

namespace {

// Gauss-Seidel sweeps on A x = b.  V is float for one system, or a vector
// of eight floats for eight independent systems swept together (element i
// of each in one V): every system gets exactly the sweeps it would get
// alone, and every packed column is read once per sweep for all of them.
//
// In the packed upper storage, column j holds A(0..j, j): the terms of row
// j below the diagonal (i < j) are that column, the terms above it
// (k > j) sit in later columns.  So each sweep keeps, for every row, the
// sum q_i = sum_{k > i} A(i,k) x_k of the values not yet updated; column j
// first gives the dot product with the new values x_0..x_{j-1}, then, once
// x_j is new, adds its terms to the sums of the next sweep.  With
// `sumsGiven` q already holds the sums of the start vector (those the
// previous sweeps of the same x left); at the end q holds the sums of the
// result.
template <class V>
inline __attribute__((always_inline)) void sweepPacked(const float* __restrict ap, int n,
                                                       const V* __restrict b, V* __restrict x,
                                                       V* q, V* qn, int sweeps, bool sumsGiven) {
    const V zero = V{} * 0.0f;
    V* const sums = q;
    if (!sumsGiven) {
        std::fill(q, q + n, zero);
        for (int j = 1; j < n; ++j) {
            const float* __restrict col = ap + packedColumn(j);
            const V xj = x[j];
            V* __restrict qq = q;
            for (int i = 0; i < j; ++i) qq[i] += col[i] * xj;
        }
    }
    for (int s = 0; s < sweeps; ++s) {
        std::fill(qn, qn + n, zero);
        V* __restrict qq = qn;
        for (int j = 0; j < n; ++j) {
            const float* __restrict col = ap + packedColumn(j);
            // Two partial sums halve the chain of dependent additions.
            V a0 = zero, a1 = zero;
            int i = 0;
            for (; i + 1 < j; i += 2) {
                a0 += col[i] * x[i];
                a1 += col[i + 1] * x[i + 1];
            }
            if (i < j) a0 += col[i] * x[i];
            const V xj = (b[j] - (a0 + a1) - q[j]) / col[j];
            x[j] = xj;
            for (int k = 0; k < j; ++k) qq[k] += col[k] * xj;
        }
        std::swap(q, qn);
    }
    if (q != sums) std::copy(q, q + n, sums);
}

// Six motions in slots of eight (two empty) of one vector per row.
constexpr int kSlots = 8;
constexpr int kMotions = 6;
typedef float Slots __attribute__((vector_size(kSlots * sizeof(float))));

// Rows of slots on 64-byte boundaries (the 256-bit code loads whole
// aligned vectors), cleared.
class SlotRows {
public:
    explicit SlotRows(int n) {
        const std::size_t bytes = (static_cast<std::size_t>(n) * sizeof(Slots) + 63) / 64 * 64;
        p_ = static_cast<Slots*>(std::aligned_alloc(64, bytes == 0 ? 64 : bytes));
        if (!p_) throw std::bad_alloc();
        std::memset(static_cast<void*>(p_), 0, bytes);
    }
    ~SlotRows() { std::free(p_); }
    SlotRows(const SlotRows&) = delete;
    SlotRows& operator=(const SlotRows&) = delete;
    Slots& operator[](std::size_t i) { return p_[i]; }
    Slots* data() { return p_; }

private:
    Slots* p_;
};

// The sweeps of the six motions, compiled also for processors with 256-bit
// vectors (a row's eight slots in one register), chosen at start-up.
__attribute__((target_clones("avx2", "default"))) void sweepMotions(const float* ap, int n,
                                                                   const Slots* b, Slots* x,
                                                                   Slots* q, Slots* qn, int sweeps,
                                                                   bool sumsGiven) {
    sweepPacked<Slots>(ap, n, b, x, q, qn, sweeps, sumsGiven);
}

// The right-hand side of motion m (0-2 translation along axis m, 3-5
// rotation about axis m-3 through the origin) for bead i at (x, y, z).
void rigidVelocity(int m, float x, float y, float z, float v[3]) {
    v[0] = v[1] = v[2] = 0.0f;
    switch (m) {
        case 0: v[0] = 1.0f; break;
        case 1: v[1] = 1.0f; break;
        case 2: v[2] = 1.0f; break;
        case 3: v[1] = -z; v[2] = y; break;
        case 4: v[0] = z; v[2] = -x; break;
        default: v[0] = -y; v[1] = x; break;
    }
}

}  // namespace

void gausseidel(const float* packed, const float* b, float* x, std::size_t capacity, int n,
                int sweeps) {
    if (n < 0 || packedSize(n) > static_cast<std::int64_t>(capacity))
        throw std::length_error("gausseidel: the matrix does not fit its storage");
    std::vector<float> q(static_cast<std::size_t>(n)), qn(static_cast<std::size_t>(n));
    sweepPacked<float>(packed, n, b, x, q.data(), qn.data(), sweeps, false);
}

bool syssol(Context& ctx, const float* ap, std::size_t capacity, const float* X, int nmx, int N,
            int flag, int IVOLR, float dtt[9], float drt[9], int ncall, const Iter& iter,
            std::size_t ldf, float* F) {
    const int n = 3 * N;
    if (packedSize(n) > static_cast<std::int64_t>(capacity) || ldf < static_cast<std::size_t>(n))
        throw std::length_error("syssol: the model does not fit the supermatrix or the force table");
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);
    SlotRows b(n), sol(n), q(n), qn(n);

    const bool fromDiagonal = ncall == 1 && flag == 0;
    for (int i = 0; i < N; ++i) {
        for (int m = 0; m < kMotions; ++m) {
            float v[3];
            rigidVelocity(m, x[i], y[i], z[i], v);
            for (int k = 0; k < 3; ++k) {
                const std::size_t row = 3 * static_cast<std::size_t>(i) + k;
                b[row][m] = v[k];
                sol[row][m] =
                    fromDiagonal ? v[k] / ap[packedColumn(row) + row] : F[m * ldf + row];
            }
        }
    }
    // A later block starts from the vectors the previous one left: the sums
    // of their terms above the diagonal are those it ended with.
    For& fr = ctx.forces;
    const std::size_t slots = static_cast<std::size_t>(n) * kSlots;
    const bool sumsGiven = ncall > 1 && fr.sumsValid && fr.sums.size() == slots;
    if (sumsGiven) std::memcpy(static_cast<void*>(q.data()), fr.sums.data(), slots * sizeof(float));
    fr.sumsValid = false;
    if (iter.sweeps != 0) {
        sweepMotions(ap, n, b.data(), sol.data(), q.data(), qn.data(), iter.sweeps, sumsGiven);
        fr.sums.resize(slots);
        std::memcpy(fr.sums.data(), static_cast<const void*>(q.data()), slots * sizeof(float));
        fr.sumsValid = F == fr.FORCES.data();
    }

    // Forces back into the table; friction sums about the volume-weighted
    // centre c0, as in the direct method: the forces of a rotation about c0
    // are those of the rotation about the origin less those of the
    // translation along e_k x c0, and the torques are taken about c0, so
    // that a model far from the origin loses no digits to the lever arms.
    float c0[3];
    fieldReference(ctx, c0);
    for (int m = 0; m < kMotions; ++m) {
        float* f = F + m * ldf;
        for (int row = 0; row < n; ++row) f[row] = sol[row][m];
    }
    double fri[9] = {}, cou[9] = {}, frr[9] = {};
    for (int m = 0; m < kMotions; ++m) {
        const float* f = F + m * ldf;
        const int c = m % 3;
        // w = e_c x c0 for a rotation about axis c.
        double w[3] = {0.0, 0.0, 0.0};
        w[(c + 2) % 3] = c0[(c + 1) % 3];
        w[(c + 1) % 3] = -static_cast<double>(c0[(c + 2) % 3]);
        for (int i = 0; i < N; ++i) {
            double fv[3] = {f[3 * i], f[3 * i + 1], f[3 * i + 2]};
            if (m >= 3)
                for (int a = 0; a < 3; ++a)
                    for (int k = 0; k < 3; ++k) fv[k] -= w[a] * F[a * ldf + 3 * i + k];
            const double px = static_cast<double>(x[i]) - c0[0];
            const double py = static_cast<double>(y[i]) - c0[1];
            const double pz = static_cast<double>(z[i]) - c0[2];
            const double t[3] = {py * fv[2] - pz * fv[1], pz * fv[0] - px * fv[2],
                                 px * fv[1] - py * fv[0]};
            if (m < 3) {
                for (int k = 0; k < 3; ++k) fri[k + 3 * c] += fv[k];
                for (int k = 0; k < 3; ++k) cou[k + 3 * c] += t[k];
            } else {
                for (int k = 0; k < 3; ++k) frr[k + 3 * c] += t[k];
            }
        }
    }
    float ffri[9], fcou[9], ffrr[9];
    for (int k = 0; k < 9; ++k) {
        ffri[k] = static_cast<float>(fri[k]);
        fcou[k] = static_cast<float>(cou[k]);
        ffrr[k] = static_cast<float>(frr[k]);
    }
    return frictionToDiffusion(ctx, IVOLR, ffri, fcou, ffrr, c0, dtt, drt);
}

bool trv_d_it(Context& ctx, int IND, int nmx, int N, const float* X, const float* e,
              std::size_t capacity, float* packed, int flag, std::size_t ldf, float* F) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    const Iter& it = s.iter;
    const int IVOLG = s.ivolcorr.IVOLG;
    const int IVOLR = s.ivolcorr.IVOLR;
    const int IP = s.ivolcorr.IP;
    if (IP != 0) {
        u.print(kScreen,
                "(/,/,' SUBROUTINE TRV_D_IT HAS ENTERED',/,' VALUES OF THE CONTROL PARAMETERS',/,"
                "'  IND   IP',/,2I5)",
                IND, IP);
        printBeads_d(ctx, nmx, N, X, e);
    }
    if (!validBeads_d(ctx, nmx, N, X, e)) return false;

    ctx.forces.sumsValid = false;
    cenrad_d(ctx, IVOLG, IP, nmx, N, X, e);
    auto& tv = ctx.travis.v;
    for (int k = 5; k < 10; ++k) tv[k] = 0.0f;   // no viscosity from this method
    u.print(kLog,
            "(' Enter iterative Gauss-Siedel procedure',/,"
            "'    Previous estimates of forces/torques 0-No 1-Yes? :',I4,/,"
            "'    Tolerance:',1P,E8.1,/,'    Build 3Nx3N supermatrix',/,"
            "'    Properties listed: DT, DR, TAUH, TAU1-TAU5')",
            flag, it.tolerance);

    int ci = 0, cj = 0;
    if (build_d(packed, capacity, IND, nmx, N, X, e, &ci, &cj) != 0) {
        u.print(kScreen, "(' ***ERROR: Beads',I6,' and',I6,' are at the same position')", ci, cj);
        ctx.failure = "beads " + std::to_string(ci) + " and " + std::to_string(cj) +
                      " are at the same position";
        return false;
    }

    const auto& rv = ctx.rot.v;
    const char* after = "('    After',I4,' blocks of',I4,' iterations :',/,4X,9(E10.4,1X))";
    auto current = [&](float v[7]) {
        v[0] = tv[0];
        v[1] = rv[3];
        for (int k = 0; k < 5; ++k) v[2 + k] = rv[10 + k];
    };
    auto logAfter = [&](int ncall) {
        u.print(kLog, after, ncall, it.sweeps, tv[0], rv[3], 1.0f / (6.0f * rv[3]), rv[10], rv[11],
                rv[12], rv[13], rv[14]);
    };
    if (s.modepub == 1 && !u.isOpen(kIterationTable))
        openOutput(ctx, kIterationTable, kIterationTableFile);

    float previous[7] = {};
    bool converged = false;
    bool finite = true;
    int ncall = 1;
    for (; ncall <= it.maxblocks; ++ncall) {
        float dtt[9], drt[9];
        if (!syssol(ctx, packed, capacity, X, nmx, N, flag, IVOLR, dtt, drt, ncall, it, ldf, F)) {
            ctx.failure = kNoRotationalFriction;
            return false;
        }
        float c0[3];
        fieldReference(ctx, c0);
        cendif_d(ctx, IP, dtt, drt, c0);
        int ier = 0;
        rotrlx_d(ctx, IP, ier);
        if (ier == 1) u.print(kScreen, "(' ERROR IN DIAGONALIZING DIR')");
        logAfter(ncall);
        if (s.modepub == 1)
            u.print(kIterationTable, "(1X,I5,1X,I5,9(2X,E10.4))", ncall, it.sweeps, tv[0], rv[3],
                    1.0f / (6.0f * rv[3]), rv[10], rv[11], rv[12], rv[13], rv[14]);
        float now[7];
        current(now);
        finite = std::all_of(now, now + 7, [](float v) { return std::isfinite(v); });
        if (!finite) break;
        if (ncall > 1) {
            bool below = true;
            for (int k = 0; k < 7; ++k) {
                // A previous value of 0 gives no relative change.
                if (previous[k] == 0.0f || !(std::fabs((now[k] - previous[k]) / previous[k]) < it.tolerance))
                    below = false;
            }
            if (below) {
                converged = true;
                for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                    u.print(unit, "(' Convergence after',I4,' blocks of',I4,' iterations with tolerance',1P,E8.1)",
                            ncall, it.sweeps, it.tolerance);
                if (s.modezorfa.IMODE == 11)
                    u.print(kResults,
                            "('  Succesive GS iterations before check: ',I2,/,"
                            "'                             Tolerance:',1P,E11.3,/,"
                            "'  Convergence after a number of blocks:',I3,/)",
                            it.sweeps, it.tolerance, ncall);
                break;
            }
        }
        std::copy(now, now + 7, previous);
    }
    if (!finite) {
        u.print(kScreen, "(' ***ERROR: The iterative method gave no finite result')");
        ctx.failure = "the iterative method gave no finite result";
        return false;
    }
    if (!converged) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit,
                    "(' *** WARNING: Maximum number:',I4,' of blocks of',I4,' iterations has been reached')",
                    it.maxblocks, it.sweeps);
    }
    if (it.maxblocks < 1) {
        // Without a block there are no results of this model to report.
        u.print(kScreen, "(' ***ERROR: The iterative method ran no block of iterations')");
        ctx.failure = "the iterative method ran no block of iterations";
        return false;
    }
    logAfter(ncall);
    if (!converged) ++ctx.unconverged;
    return true;
}

}  // namespace zorfatom

// The double-sum approximation: translational diffusion by the Kirkwood
// formula, rotational diffusion from the independent-bead friction with a
// first-order pair correction, intrinsic viscosity by the Tsuda formula.

#include "double_sum.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "direct_method.h"
#include "working_lengths.h"

namespace zorfatom {

namespace {

inline float& at(float* m, int k, int l) { return m[k + 3 * l]; }

// The pair sums over the unordered pairs of beads: see, se2e2r, seerr,
// sumtsu and the six distinct elements of the symmetric pair correction b
// (11, 22, 33, 12, 13, 23).
enum PairSum { kSee, kSe2e2r, kSeerr, kSumtsu, kB11, kB22, kB33, kB12, kB13, kB23, kPairSums };

// Sums of the pairs (i, j) for j = j0 .. N-1 (relative coordinates and
// radii in separate arrays).  The terms of
// neighbouring j go to separate partial sums (lanes), added at the end:
// the compiler can then work on several pairs at once, and the partial sums
// lose fewer digits than one running sum.  `minr2` is the smallest squared
// distance met.
constexpr int kLanes = 8;

struct PairTerms {
    float sum[kPairSums][kLanes];
    float minr2[kLanes];
};

inline __attribute__((always_inline)) void pairTerm(PairTerms& t, int lane, float xi, float yi, float zi, float ei, float xj,
                     float yj, float zj, float ej) {
    const float dx = xi - xj, dy = yi - yj, dz = zi - zj;
    const float r2 = dx * dx + dy * dy + dz * dz;
    const float rij = std::sqrt(r2);
    const float coc = (ei * ei + ej * ej) / r2;
    const float eiejpr = ei * ej / rij;
    const float sx = xi * xj, sy = yi * yj, sz = zi * zj;
    const float s = sx + sy + sz;
    // w = r_i x r_j = r_j x (r_i - r_j): formed from the difference, it
    // keeps its digits for the close pairs, whose position vectors are
    // nearly parallel.
    const float w0 = yj * dz - zj * dy;
    const float w1 = zj * dx - xj * dz;
    const float w2 = xj * dy - yj * dx;
    t.sum[kSee][lane] += eiejpr;
    t.sum[kSe2e2r][lane] += eiejpr * ei * ej;
    t.sum[kSeerr][lane] += eiejpr * s;
    // 4 s (rho_i^2 + rho_j^2) - rho_i^2 rho_j^2 - 7 s^2 = 4 s r_ij^2 - |w|^2
    // (rho_i^2 + rho_j^2 = r_ij^2 + 2 s and rho_i^2 rho_j^2 = s^2 + |w|^2):
    // the same sum without the cancellation of terms of order rho^4 that
    // single precision cannot afford for close pairs far from the centre.
    const float ww = w0 * w0 + w1 * w1 + w2 * w2;
    t.sum[kSumtsu][lane] += eiejpr * (4.0f * s * r2 - ww) / (10.0f * r2);
    const float p1 = 1.0f + coc / 3.0f;
    const float q1 = 1.0f - coc;
    const float f = 0.75f * eiejpr;
    const float g = 2.0f * q1 / r2;
    // P(k,n) + P(n,k) = x_ik x_jn + x_in x_jk - 2 delta_kn s; on the
    // diagonal -2 times the other two products of s.
    t.sum[kB11][lane] -= f * (p1 * (-2.0f * (sy + sz)) - g * w0 * w0);
    t.sum[kB22][lane] -= f * (p1 * (-2.0f * (sx + sz)) - g * w1 * w1);
    t.sum[kB33][lane] -= f * (p1 * (-2.0f * (sx + sy)) - g * w2 * w2);
    t.sum[kB12][lane] -= f * (p1 * (xi * yj + yi * xj) - g * w0 * w1);
    t.sum[kB13][lane] -= f * (p1 * (xi * zj + zi * xj) - g * w0 * w2);
    t.sum[kB23][lane] -= f * (p1 * (yi * zj + zi * yj) - g * w1 * w2);
    if (r2 < t.minr2[lane]) t.minr2[lane] = r2;
}

struct Beads {
    std::vector<float> x, y, z, e;
};

// Adds the pairs (i, j > i) of every bead i to `total`; returns the smallest
// squared distance of a pair.  Compiled also for processors with 256-bit
// vectors (eight lanes in one register), chosen at start-up; the lanes
// give the same sums either way.
__attribute__((target_clones("avx2", "default"))) float pairSums(const Beads& b, int N,
                                                                float total[kPairSums]) {
    float minr2 = std::numeric_limits<float>::infinity();
    const float* x = b.x.data();
    const float* y = b.y.data();
    const float* z = b.z.data();
    const float* e = b.e.data();
    for (int i = 0; i + 1 < N; ++i) {
        PairTerms t;
        for (int k = 0; k < kPairSums; ++k)
            for (int l = 0; l < kLanes; ++l) t.sum[k][l] = 0.0f;
        for (int l = 0; l < kLanes; ++l) t.minr2[l] = std::numeric_limits<float>::infinity();
        const float xi = x[i], yi = y[i], zi = z[i], ei = e[i];
        int j = i + 1;
        for (; j + kLanes <= N; j += kLanes)
            for (int l = 0; l < kLanes; ++l)
                pairTerm(t, l, xi, yi, zi, ei, x[j + l], y[j + l], z[j + l], e[j + l]);
        for (int l = 0; j < N; ++j, ++l)
            pairTerm(t, l, xi, yi, zi, ei, x[j], y[j], z[j], e[j]);
        for (int k = 0; k < kPairSums; ++k) {
            float row = 0.0f;
            for (int l = 0; l < kLanes; ++l) row += t.sum[k][l];
            total[k] += row;
        }
        for (int l = 0; l < kLanes; ++l)
            if (t.minr2[l] < minr2) minr2 = t.minr2[l];
    }
    return minr2;
}

bool fail(Context& ctx, const char* screen, const std::string& why) {
    ctx.units.print(kScreen, screen);
    ctx.failure = why;
    return false;
}

const char* const kUncorrected =
    "('    DOUBLE SUM UNCORRECTED, REDUCED QUANTITIES: DT,DR,','TIM1,TIM2,TIM3,TIM4,TIM5, VIS',/,"
    "4X,9(E10.4,1X))";
const char* const kCorrected =
    "('    DOUBLE SUM   CORRECTED, REDUCED QUANTITIES: DT,DR,','TIM1,TIM2,TIM3,TIM4,TIM5, VIS',/,"
    "4X,9(E10.4,1X))";

void logReduced(Context& ctx, const char* fmt) {
    const auto& tv = ctx.travis.v;
    const auto& rv = ctx.rot.v;
    ctx.units.print(kLog, fmt, tv[0], rv[3], rv[10], rv[11], rv[12], rv[13], rv[14], tv[5]);
}

}  // namespace

bool approx(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IP, int nmx, int N,
            const float* X, const float* modelE, float* work) {
    fortio::Units& u = ctx.units;
    if (IP != 0) {
        u.print(kScreen, "(/,/,' SUBROUTINE APPROX')");
        printBeads_d(ctx, nmx, N, X, modelE);
    }
    if (!validBeads_d(ctx, nmx, N, X, modelE)) return false;

    // The sums in the working unit (they hold powers of lengths up to the
    // sixth); every result goes back into the model's unit as it is stored.
    const WorkingSpheres ws(SphereSet{N, X, X + nmx, X + 2 * static_cast<std::size_t>(nmx), modelE});
    const float* x = ws.set.x;
    const float* y = ws.set.y;
    const float* z = ws.set.z;
    const float* e = ws.set.r;

    // Approximate hydrodynamic centre (weights e), volume-weighted centre
    // (weights e^3) and volume.
    float se = 0.0f, se3 = 0.0f;
    float rh[3] = {0.0f, 0.0f, 0.0f}, c[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < N; ++i) {
        const float e3 = e[i] * e[i] * e[i];
        se += e[i];
        se3 += e3;
        rh[0] += e[i] * x[i];
        rh[1] += e[i] * y[i];
        rh[2] += e[i] * z[i];
        c[0] += e3 * x[i];
        c[1] += e3 * y[i];
        c[2] += e3 * z[i];
    }
    auto& tv = ctx.travis.v;
    auto& ov = ctx.other.v;
    for (int k = 0; k < 3; ++k) {
        rh[k] /= se;
        c[k] /= se3;
        tv[2 + k] = ws.toModel(rh[k]);
        ov[k] = ws.toModel(c[k]);
    }
    const float V = se3 * 4.0f * 3.14159f / 3.0f;
    ov[4] = ws.toModel(V, 3);

    float sg = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float dx = x[i] - c[0], dy = y[i] - c[1], dz = z[i] - c[2];
        float d2 = dx * dx + dy * dy + dz * dz;
        if (IVOLG != 0) d2 = d2 + 0.6f * e[i] * e[i];
        sg += e[i] * e[i] * e[i] * d2;
    }
    ov[3] = ws.toModel(std::sqrt(sg / se3));
    if (IP != 0) {
        u.print(kScreen, "(/,' VOLUME=',F10.2,'  RADIUS OF GYRATION=',F10.4)", ov[4], ov[3]);
        u.print(kScreen, "(/,' CENTER OF MASS (UNIFORM DENSITY)',3X,3F10.4)", ov[0], ov[1], ov[2]);
        u.print(kScreen, "(/,' APPROXIMATE HYDRODYNAMIC CENTER ',3X,3F10.4)", tv[2], tv[3], tv[4]);
    }

    // Coordinates relative to the hydrodynamic centre, in a copy: the
    // caller's table stays exactly as it is.
    Beads b;
    b.x.resize(N);
    b.y.resize(N);
    b.z.resize(N);
    b.e.assign(e, e + N);
    float se2 = 0.0f, sex2[3] = {0.0f, 0.0f, 0.0f}, a[9] = {};
    for (int i = 0; i < N; ++i) {
        const float xi = x[i] - rh[0], yi = y[i] - rh[1], zi = z[i] - rh[2];
        b.x[i] = xi;
        b.y[i] = yi;
        b.z[i] = zi;
        work[i] = std::sqrt(xi * xi + yi * yi + zi * zi);
        se2 += e[i] * e[i];
        sex2[0] += e[i] * xi * xi;
        sex2[1] += e[i] * yi * yi;
        sex2[2] += e[i] * zi * zi;
        at(a, 0, 1) -= e[i] * xi * yi;
        at(a, 0, 2) -= e[i] * xi * zi;
        at(a, 1, 2) -= e[i] * yi * zi;
    }

    float ps[kPairSums] = {};
    const float minr2 = pairSums(b, N, ps);
    if (N > 1 && !(minr2 > 0.0f)) {
        // Find the first pair at one position for the message.
        for (int i = 0; i < N; ++i)
            for (int j = i + 1; j < N; ++j)
                if (b.x[i] == b.x[j] && b.y[i] == b.y[j] && b.z[i] == b.z[j]) {
                    u.print(kScreen, "(' ***ERROR: Beads',I6,' and',I6,' are at the same position')",
                            j + 1, i + 1);
                    ctx.failure = "beads " + std::to_string(j + 1) + " and " +
                                  std::to_string(i + 1) + " are at the same position";
                    return false;
                }
    }
    const float see = ps[kSee], se2e2r = ps[kSe2e2r], seerr = ps[kSeerr], sumtsu = ps[kSumtsu];
    float bm[9];
    at(bm, 0, 0) = ps[kB11];
    at(bm, 1, 1) = ps[kB22];
    at(bm, 2, 2) = ps[kB33];
    at(bm, 0, 1) = at(bm, 1, 0) = ps[kB12];
    at(bm, 0, 2) = at(bm, 2, 0) = ps[kB13];
    at(bm, 1, 2) = at(bm, 2, 1) = ps[kB23];

    // Translational diffusion.
    tv[0] = ws.toModel((1.0f + 2.0f * see / se) / se, -1);
    tv[1] = ws.toModel((se3 + 2.0f * se2e2r) / (se2 * se2), -1);

    // Independent-bead rotational friction and its inverse A.
    const float corr = IVOLR != 0 ? V / 3.14159f : 0.0f;
    at(a, 0, 0) = sex2[1] + sex2[2] + corr;
    at(a, 1, 1) = sex2[0] + sex2[2] + corr;
    at(a, 2, 2) = sex2[0] + sex2[1] + corr;
    at(a, 1, 0) = at(a, 0, 1);
    at(a, 2, 0) = at(a, 0, 2);
    at(a, 2, 1) = at(a, 1, 2);
    int kdet = 0;
    spin(a, 3, 3, kdet);
    if (kdet != 0)
        return fail(ctx, "(' ***ERROR: The rotational friction of the independent beads is singular')",
                    "the rotational friction of the independent beads is singular");

    // Drr = A + A b A.
    float ab[9], aba[9];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            at(ab, k, l) = at(a, k, 0) * at(bm, 0, l) + at(a, k, 1) * at(bm, 1, l) +
                           at(a, k, 2) * at(bm, 2, l);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            at(aba, k, l) = at(ab, k, 0) * at(a, 0, l) + at(ab, k, 1) * at(a, 1, l) +
                            at(ab, k, 2) * at(a, 2, l);
    float* drr = &ctx.tens.v[9];
    for (int k = 0; k < 9; ++k) drr[k] = ws.toModel(a[k] + aba[k], -3);
    // The approximation has a scalar translational coefficient and no
    // coupling: the translational tensor is Dt times the unit tensor and the
    // coupling tensor is zero, so that no tensor of an earlier calculation
    // is left in `tens`.
    for (int k = 0; k < 9; ++k) {
        ctx.tens.v[k] = k % 4 == 0 ? tv[0] : 0.0f;
        ctx.tens.v[18 + k] = 0.0f;
    }
    if (IP != 0) {
        u.print(kScreen,
                "(/,' TRANSLATIONAL DIFFUSION COEFFICIENTS',/,' KIRKWOOD FORMULA:',F9.4,/,"
                "' BLOOMFIELD FORMULA:',F9.4)",
                tv[0], tv[1]);
        u.print(kScreen, "(/,' ROTATIONAL DIFFUSION TENSOR',/,3(4X,F12.6))", drr[0], drr[3], drr[6],
                drr[1], drr[4], drr[7], drr[2], drr[5], drr[8]);
    }

    int ier = 0;
    rotrlx(ctx, IP, ier);
    if (ier == 1)
        return fail(ctx, "(' ERROR IN DIAGONALIZING DIR')",
                    "the rotational diffusion tensor has no real eigenvalues");

    // Intrinsic viscosity: the Tsuda formula and the second pair formula.
    float ser2 = 0.0f;
    for (int i = 0; i < N; ++i) ser2 += e[i] * work[i] * work[i];
    const float corrvis = IVOLV != 0 ? 2.5f * ov[4] : 0.0f;
    const float vistsu =
        ws.toModel(3.14159f * ser2 * ser2 / (ser2 + 1.5f * seerr + 1.5f * sumtsu), 3);
    const float visfg = ws.toModel(3.14159f * ser2 * ser2 / (ser2 + 2.0f * seerr), 3);
    tv[5] = vistsu + corrvis;
    tv[7] = visfg + corrvis;
    // A cube root that keeps the sign, as in the direct method.
    const float arg = tv[5] * 6.023E23f / 100.0f;
    const float root = arg >= 0.0f ? std::pow(arg, 1.0f / 3.0f) : -std::pow(-arg, 1.0f / 3.0f);
    tv[6] = root * tv[0] / 18.84954f;
    if (IP != 0)
        u.print(kScreen,
                "(/,' INTRINSIC VISCOSITY',/,' TSUDA FORMULA:',1P,E12.4,/,"
                "' SECOND FORMULA (PAIR SUM):',1P,E12.4,/,"
                "' SCHERAGA-MANDELKERN PARAMETER:',1P,E12.4,' (TSUDA)')",
                tv[5], tv[7], tv[6]);
    return true;
}

bool dobsum(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IP, int nmx, int N,
            const float* X, const float* e, float* work) {
    if (!approx(ctx, IVOLG, IVOLR, IVOLV, IP, nmx, N, X, e, work)) return false;
    logReduced(ctx, kUncorrected);

    // A factor that is not positive asks for one derived during the run; a
    // calculation that no such derivation precedes applies none (1.0).
    const Dobsumfacs& f = ctx.settings.dobsumfacs;
    const float ft = f.FACTORT > 0.0f ? f.FACTORT : 1.0f;
    const float fr = f.FACTORR > 0.0f ? f.FACTORR : 1.0f;
    const float fv = f.FACTORV > 0.0f ? f.FACTORV : 1.0f;
    auto& tv = ctx.travis.v;
    auto& rv = ctx.rot.v;
    tv[0] /= ft;
    tv[1] /= ft;
    for (int k = 0; k < 9; ++k) ctx.tens.v[k] /= ft;
    for (int k = 9; k < 18; ++k) ctx.tens.v[k] /= fr;
    for (int k = 0; k < 5; ++k) rv[k] /= fr;       // D1, D2, D3, mean D, anisotropy
    for (int k = 10; k < 15; ++k) rv[k] *= fr;     // relaxation times
    tv[5] *= fv;

    ctx.units.print(kLog, "('     FACTORT,FACTORR,FACTORV: ',3F8.3)", ft, fr, fv);
    logReduced(ctx, kCorrected);
    return true;
}

void rotrlx(Context& ctx, int IP, int& IER) {
    float* d = &ctx.tens.v[9];
    const float d11 = at(d, 0, 0), d22 = at(d, 1, 1), d33 = at(d, 2, 2);
    // A nearly isotropic tensor is moved apart: its relative differences
    // are compared by magnitude, so only a tensor whose three diagonal
    // elements nearly agree is changed.
    if (d22 != 0.0f && std::fabs((d11 - d22) / d22) < 0.005f &&
        std::fabs((d33 - d22) / d22) < 0.001f) {
        at(d, 0, 0) = d11 * 0.99f;
        at(d, 2, 2) = d33 * 1.01f;
    }
    rotrlx_d(ctx, IP, IER, "(/,' RELAXATION CONSTANSTS',/,' INDEX',11X,5(6X,I2,4X))");
}

}  // namespace zorfatom

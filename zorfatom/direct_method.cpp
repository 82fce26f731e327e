// The direct method: centre and size of the beads, friction of the rigid
// body from the inverse supermatrix, diffusion tensors at the centre of
// diffusion, rotational relaxation and intrinsic viscosity.

#include "direct_method.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "supermatrix.h"

namespace zorfatom {

namespace {

// 3x3 matrices, column by column: m[k + 3*l] is element (k, l), 0-based.
inline float& at(float* m, int k, int l) { return m[k + 3 * l]; }
inline float at(const float* m, int k, int l) { return m[k + 3 * l]; }

// Skew matrix U(r): U(r) v = r x v.
void skew(float x, float y, float z, float* u) {
    u[0] = 0.0f; u[3] = -z;   u[6] = y;
    u[1] = z;    u[4] = 0.0f; u[7] = -x;
    u[2] = -y;   u[5] = x;    u[8] = 0.0f;
}

// c = a * b
void mul(const float* a, const float* b, float* c) {
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            at(c, k, l) = at(a, k, 0) * at(b, 0, l) + at(a, k, 1) * at(b, 1, l) +
                          at(a, k, 2) * at(b, 2, l);
}

// c = a^T * b
// y = A v for a 3x3 matrix stored column by column.
void mulVec(const float* a, const float* v, float* y) {
    for (int k = 0; k < 3; ++k) y[k] = at(a, k, 0) * v[0] + at(a, k, 1) * v[1] + at(a, k, 2) * v[2];
}

void mulTN(const float* a, const float* b, float* c) {
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            at(c, k, l) = at(a, 0, k) * at(b, 0, l) + at(a, 1, k) * at(b, 1, l) +
                          at(a, 2, k) * at(b, 2, l);
}

// c = a * b^T
void mulNT(const float* a, const float* b, float* c) {
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            at(c, k, l) = at(a, k, 0) * at(b, l, 0) + at(a, k, 1) * at(b, l, 1) +
                          at(a, k, 2) * at(b, l, 2);
}

// The three packed columns of bead column-block j (1-based) and the block
// accessors of the upper triangle: block (i, j) with i <= j.
struct ColumnBlock {
    const float* col[3];
    std::size_t K1;   // first row/column of bead j, 0-based

    ColumnBlock(const float* ap, int j) : K1(3 * static_cast<std::size_t>(j - 1)) {
        for (int l = 0; l < 3; ++l) col[l] = ap + packedColumn(K1 + l);
    }
    // Block (i, j), i < j.
    void upper(int i, float* b) const {
        const std::size_t r = 3 * static_cast<std::size_t>(i - 1);
        for (int l = 0; l < 3; ++l) {
            b[0 + 3 * l] = col[l][r];
            b[1 + 3 * l] = col[l][r + 1];
            b[2 + 3 * l] = col[l][r + 2];
        }
    }
    // Block (j, j), completed from its stored upper half.
    void diagonal(float* b) const {
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 3; ++k)
                b[k + 3 * l] = k <= l ? col[l][K1 + k] : col[k][K1 + l];
    }
};


void printTensor(fortio::Units& u, const float* t) {
    for (int k = 0; k < 3; ++k)
        u.print(kScreen, "(3(4X,F12.6))", at(t, k, 0), at(t, k, 1), at(t, k, 2));
}

}  // namespace

// ------------------------------------------------------------------ trv_d

bool trv_d(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IND, int IP, int nmx, int N,
           float* X, const float* e, std::size_t capacity, float* ap) {
    fortio::Units& u = ctx.units;
    if (N < 1 || N > nmx) throw std::length_error("trv_d: bead count outside the table");
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);

    if (IP != 0) {
        u.print(kScreen,
                "(/,/,' SUBROUTINE TRV HAS ENTERED',/,' VALUES OF THE CONTROL PARAMETERS',/,"
                "'  IND   IP',/,2I5)",
                IND, IP);
        u.print(kScreen, "(/,' CARTESIAN COORDINATES AND RADII OF THE ELEMENTS')");
        for (int i = 1; i <= N; ++i)
            u.print(kScreen, "(I4,4F13.4)", i, x[i - 1], y[i - 1], z[i - 1], e[i - 1]);
    }

    // A bead needs a positive radius and a position; without them the
    // mobilities have no value.
    for (int i = 1; i <= N; ++i) {
        if (!(e[i - 1] > 0.0f) || !std::isfinite(e[i - 1]) || !std::isfinite(x[i - 1]) ||
            !std::isfinite(y[i - 1]) || !std::isfinite(z[i - 1])) {
            u.print(kScreen, "(' ***ERROR: Bead',I6,' has no valid position or radius')", i);
            ctx.failure = "bead " + std::to_string(i) + " has no valid position or radius";
            return false;
        }
    }

    cenrad_d(ctx, IVOLG, IP, nmx, N, X, e);

    int info1 = 0, info2 = 0;
    const int n = 3 * N;
    if (packedSize(n) > static_cast<std::int64_t>(capacity))
        throw std::length_error("trv_d: the model does not fit the supermatrix");
    if (IND == 9) {
        // No interaction: the inverse is diagonal, e_i for the three
        // coordinates of bead i.
        for (int c = 0; c < n; ++c) {
            float* col = ap + packedColumn(c);
            for (int r = 0; r < c; ++r) col[r] = 0.0f;
            col[c] = e[c / 3];
        }
    } else {
        int ci = 0, cj = 0;
        if (build_d(ap, capacity, IND, nmx, N, X, e, &ci, &cj) != 0) {
            u.print(kScreen, "(' ***ERROR: Beads',I6,' and',I6,' are at the same position')",
                    ci, cj);
            ctx.failure = "beads " + std::to_string(ci) + " and " + std::to_string(cj) +
                          " are at the same position";
            return false;
        }
        invsto_d(ap, capacity, n, info1, info2, &ctx.supermatrix.work);
    }
    if (info1 != 0 || info2 != 0) {
        u.print(kScreen, "(' ERROR: INFO1=',I1,' INFO2=',I1,' . SEE INSTRUCTIONS FOR INVSTO_D SUBROUTINE')",
                info1, info2);
        ctx.failure = "the interaction supermatrix could not be inverted (INFO1=" +
                      std::to_string(info1) + ", INFO2=" + std::to_string(info2) + ")";
        return false;
    }

    bool ok = true;
    float dtt[9], drt[9];
    if (!origin_d(ctx, IVOLR, ap, capacity, nmx, N, X, dtt, drt)) {
        ok = false;
        ctx.failure = "the 6x6 friction matrix is singular";
    }
    if (!cendif_d(ctx, IP, dtt, drt) && ok) {
        ok = false;
        ctx.failure = "the centre of diffusion has no solution";
    }
    int ier = 0;
    rotrlx_d(ctx, IP, ier);
    if (ier == 1) {
        u.print(kScreen, "(' ERROR IN DIAGONALIZING DIR')");
        if (ok) ctx.failure = "the rotational diffusion tensor has no real eigenvalues";
        ok = false;
    }
    if (!viscos_d(ctx, IVOLV, IP, ap, capacity, nmx, N, X) && ok) {
        ok = false;
        ctx.failure = "the viscosity centre has no solution";
    }
    return ok;
}

// --------------------------------------------------------------- cenrad_d

void cenrad_d(Context& ctx, int IVOLG, int IP, int nmx, int N, const float* X, const float* e) {
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);
    float sw = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float w = e[i] * e[i] * e[i];
        sw += w;
        sx += w * x[i];
        sy += w * y[i];
        sz += w * z[i];
    }
    const float cx = sx / sw, cy = sy / sw, cz = sz / sw;
    float sg = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float w = e[i] * e[i] * e[i];
        const float dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
        float d2 = dx * dx + dy * dy + dz * dz;
        if (IVOLG == 1) d2 = d2 + 0.6f * e[i] * e[i];
        sg += w * d2;
    }
    auto& o = ctx.other.v;
    o[0] = cx;
    o[1] = cy;
    o[2] = cz;
    o[3] = std::sqrt(sg / sw);
    o[4] = sw * 4.0f * 3.14159f / 3.0f;
    if (IP != 0) {
        ctx.units.print(kScreen, "(/,' VOLUME=',F10.2,'  RADIUS OF GYRATION=',F10.4)", o[4], o[3]);
        ctx.units.print(kScreen, "(/,' CENTER OF MASS (UNIFORM DENSITY)',4X,3F10.4)", o[0], o[1],
                        o[2]);
    }
}

// --------------------------------------------------------------- origin_d

bool origin_d(Context& ctx, int IVOLR, const float* ap, std::size_t capacity, int nmx, int N,
              const float* X, float dtt[9], float drt[9]) {
    if (packedSize(3 * static_cast<std::int64_t>(N)) > static_cast<std::int64_t>(capacity))
        throw std::length_error("origin_d: the model does not fit the supermatrix");
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);

    // Sums over all ordered pairs (i, j) of fri += B_ij, cou += U_i B_ij,
    // frr -= U_i B_ij U_j.  The packed storage is walked column block by
    // column block; block (j, i) of the symmetric matrix is B_ij^T, so for
    // column block j:
    //   S = sum_{i<j} B_ij and W = sum_{i<j} U_i B_ij give
    //   fri += B_jj + S + S^T,
    //   cou += U_j B_jj + W + U_j S^T,
    //   frr += -U_j B_jj U_j - W U_j + U_j W^T   (using U_i^T = -U_i).
    float fri[9] = {}, cou[9] = {}, frr[9] = {};
    float b[9], uj[9], t1[9], t2[9];
    for (int j = 1; j <= N; ++j) {
        const ColumnBlock cb(ap, j);
        float S[9] = {}, W[9] = {};
        for (int i = 1; i < j; ++i) {
            cb.upper(i, b);
            const float xi = x[i - 1], yi = y[i - 1], zi = z[i - 1];
            for (int l = 0; l < 3; ++l) {
                const float b0 = b[3 * l], b1 = b[3 * l + 1], b2 = b[3 * l + 2];
                S[3 * l] += b0;
                S[3 * l + 1] += b1;
                S[3 * l + 2] += b2;
                W[3 * l] += yi * b2 - zi * b1;
                W[3 * l + 1] += zi * b0 - xi * b2;
                W[3 * l + 2] += xi * b1 - yi * b0;
            }
        }
        cb.diagonal(b);
        skew(x[j - 1], y[j - 1], z[j - 1], uj);
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) at(fri, k, l) += at(b, k, l) + at(S, k, l) + at(S, l, k);
        // cou
        mul(uj, b, t1);
        mulNT(uj, S, t2);
        for (int k = 0; k < 9; ++k) cou[k] += t1[k] + W[k] + t2[k];
        // frr
        float t3[9], t4[9];
        mul(t1, uj, t3);       // U_j B_jj U_j
        mul(W, uj, t4);        // W U_j
        mulNT(uj, W, t2);      // U_j W^T
        for (int k = 0; k < 9; ++k) frr[k] += t2[k] - t3[k] - t4[k];
    }

    if (IVOLR == 1) {
        const float add = ctx.other.v[4] / 3.14159f;
        for (int k = 0; k < 3; ++k) at(frr, k, k) += add;
    } else {
        const float add = 0.0001f * (at(frr, 0, 0) + at(frr, 1, 1) + at(frr, 2, 2));
        for (int k = 0; k < 3; ++k) at(frr, k, k) += add;
    }

    float f66[36];
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            f66[k + 6 * l] = at(fri, k, l);
            f66[k + 6 * (l + 3)] = at(cou, l, k);
            f66[(k + 3) + 6 * l] = at(cou, k, l);
            f66[(k + 3) + 6 * (l + 3)] = at(frr, k, l);
        }
    }
    int kdet = 0;
    spin_d(f66, 6, 6, kdet);
    if (kdet == 1) ctx.units.print(kScreen, "(' ********** F66 IS SINGULAR')");

    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            at(dtt, k, l) = f66[k + 6 * l];
            at(drt, k, l) = f66[(k + 3) + 6 * l];
            ctx.tens.v[9 + k + 3 * l] = f66[(k + 3) + 6 * (l + 3)];
        }
    }
    return kdet == 0;
}

// --------------------------------------------------------------- cendif_d

bool cendif_d(Context& ctx, int IP, const float dtt[9], const float drt[9]) {
    fortio::Units& u = ctx.units;
    const float* D = &ctx.tens.v[9];
    const float* C = drt;

    float qq[9];
    at(qq, 0, 0) = at(D, 1, 1) + at(D, 2, 2);
    at(qq, 0, 1) = -at(D, 0, 1);
    at(qq, 0, 2) = -at(D, 0, 2);
    at(qq, 1, 0) = -at(D, 1, 0);
    at(qq, 1, 1) = at(D, 0, 0) + at(D, 2, 2);
    at(qq, 1, 2) = -at(D, 1, 2);
    at(qq, 2, 0) = -at(D, 2, 0);
    at(qq, 2, 1) = -at(D, 2, 1);
    at(qq, 2, 2) = at(D, 0, 0) + at(D, 1, 1);
    int kdet = 0;
    spin_d(qq, 3, 3, kdet);
    if (kdet == 1) u.print(kScreen, "(' ********** QQ IS SINGULAR. 2ND CALL IN RESDIF')");

    const float ter[3] = {at(C, 1, 2) - at(C, 2, 1), at(C, 2, 0) - at(C, 0, 2),
                          at(C, 0, 1) - at(C, 1, 0)};
    float rd[3];
    mulVec(qq, ter, rd);
    auto& tv = ctx.travis.v;
    tv[2] = rd[0];
    tv[3] = rd[1];
    tv[4] = rd[2];
    if (IP != 0) u.print(kScreen, "(/,' CENTER OF DIFFUSION,',3X,3F10.4)", rd[0], rd[1], rd[2]);

    float U[9], ctu[9], uc[9], ud[9], udu[9], du[9];
    skew(rd[0], rd[1], rd[2], U);
    mulTN(C, U, ctu);
    mul(U, C, uc);
    mul(U, D, ud);
    mul(ud, U, udu);
    mul(D, U, du);
    float* Dtt = &ctx.tens.v[0];
    float* Drt = &ctx.tens.v[18];
    for (int k = 0; k < 9; ++k) {
        Dtt[k] = dtt[k] + ctu[k] - uc[k] - udu[k];
        Drt[k] = C[k] + du[k];
    }
    const float Dt = (at(Dtt, 0, 0) + at(Dtt, 1, 1) + at(Dtt, 2, 2)) / 3.0f;
    tv[0] = Dt;
    tv[1] = 1.0f / Dt;
    if (IP != 0) {
        u.print(kScreen, "(/,' TRANSLATIONAL DIFFUSION TENSOR')");
        printTensor(u, Dtt);
        u.print(kScreen,
                "(/,' TRANSLATIONAL DIFFUSION COEFF.=',F9.4,/,' TRANSLATIONAL FRICTION  COEFF.=',F9.4)",
                tv[0], tv[1]);
        u.print(kScreen, "(/,' ROTATIONAL DIFFUSION TENSOR')");
        printTensor(u, D);
        u.print(kScreen, "(/,' COUPLING TENSOR (DIFFUSION)')");
        printTensor(u, Drt);
    }
    return kdet == 0;
}

// --------------------------------------------------------------- rotrlx_d

void rotrlx_d(Context& ctx, int IP, int& IER) {
    auto& r = ctx.rot.v;
    const float* D = &ctx.tens.v[9];
    IER = 0;
    const float a11 = at(D, 0, 0), a12 = at(D, 0, 1), a13 = at(D, 0, 2);
    const float a22 = at(D, 1, 1), a23 = at(D, 1, 2), a33 = at(D, 2, 2);
    const float dmean = (a11 + a22 + a33) / 3.0f;
    r[3] = dmean;

    const float p = -(a11 + a22 + a33);
    const float q = a11 * a22 + a11 * a33 + a22 * a33 - a12 * a12 - a13 * a13 - a23 * a23;
    const float det = a11 * a22 * a33 + 2.0f * a12 * a13 * a23 - a12 * a12 * a33 -
                      a13 * a13 * a22 - a11 * a23 * a23;
    const float rr = -det;
    const float a = (3.0f * q - p * p) / 3.0f;
    const float b = (2.0f * p * p * p - 9.0f * p * q + 27.0f * rr) / 27.0f;
    const float a3 = a * a * a / 27.0f;
    const float discr = b * b / 4.0f + a3;

    float d1, d2, d3;
    if (std::fabs(discr) < 0.001f * std::fabs(a3) || std::fabs(a) < 0.001f * p * p) {
        float c = std::pow(0.5f * std::fabs(b), 1.0f / 3.0f);
        if (b > 0.0f) c = -c;
        d1 = 2.0f * c - p / 3.0f;
        d2 = -c - p / 3.0f;
        d3 = d2;
    } else {
        if (discr > 0.0f) {
            IER = 1;
            return;
        }
        float cosphi = -b / (2.0f * std::sqrt(-a3));
        // Rounding may carry the cosine a hair outside [-1, 1].
        if (cosphi > 1.0f) cosphi = 1.0f;
        if (cosphi < -1.0f) cosphi = -1.0f;
        const float phi = std::acos(cosphi);
        const float k = 2.0f * std::sqrt(-a / 3.0f);
        d1 = k * std::cos(phi / 3.0f) - p / 3.0f;
        d2 = k * std::cos(phi / 3.0f + 2.094395f) - p / 3.0f;
        d3 = k * std::cos(phi / 3.0f + 4.18879f) - p / 3.0f;
    }
    r[0] = d1;
    r[1] = d2;
    r[2] = d3;
    const float s = d1 * d1 + d2 * d2 + d3 * d3 - d1 * d2 - d1 * d3 - d2 * d3;
    const float delta = std::sqrt(s > 0.0f ? s : 0.0f);
    r[4] = delta;
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            if (r[i] < r[j]) std::swap(r[i], r[j]);

    r[5] = 6.0f * dmean - 2.0f * delta;
    r[6] = 3.0f * (dmean + r[0]);
    r[7] = 3.0f * (dmean + r[1]);
    r[8] = 3.0f * (dmean + r[2]);
    r[9] = 6.0f * dmean + 2.0f * delta;
    for (int k = 0; k < 5; ++k) r[10 + k] = 1.0f / r[5 + k];

    if (IP != 0) {
        fortio::Units& u = ctx.units;
        u.print(kScreen, "(/,' EIGENVALUES OF THE ROTATIONAL DIFFUSION TENSOR',/,3F10.5)", r[0],
                r[1], r[2]);
        u.print(kScreen, "(/,' TRACE OF ROT.DIF.TEN.=',F10.5,/,' ANISOTROPY OF ROT.DIF.TEN.=',F10.5)",
                r[3], r[4]);
        u.print(kScreen, "(/,' RELAXATION CONSTANSTS ',/,' INDEX',11X,5(6X,I2,4X))", 1, 2, 3, 4, 5);
        u.print(kScreen, "(18X,'   6D-2DEL      3D+3D1      3D+3D2      3D+3D3     6D+2DEL')");
        u.print(kScreen, "(' ROTATIONAL CONST',5(2X,F10.5))", r[5], r[6], r[7], r[8], r[9]);
        u.print(kScreen, "(' RELAXATION TIMES',5(2X,F10.5))", r[10], r[11], r[12], r[13], r[14]);
    }
}

// --------------------------------------------------------------- viscos_d

bool viscos_d(Context& ctx, int IVOLV, int IP, const float* ap, std::size_t capacity, int nmx,
              int N, float* X) {
    if (packedSize(3 * static_cast<std::int64_t>(N)) > static_cast<std::int64_t>(capacity))
        throw std::length_error("viscos_d: the model does not fit the supermatrix");
    fortio::Units& u = ctx.units;
    float* x = X;
    float* y = X + nmx;
    float* z = X + 2 * static_cast<std::size_t>(nmx);
    float b[9];

    // First pass, over all ordered pairs (i, j) with B = B_ij, a = r_i and
    // c = r_j:  Sigma1 = sum B, and
    //   t(m) = sum [4 B_mm (a_m + c_m) + sum_{k != m} (3 B_kk (a_m + c_m)
    //          + (3 B_km - 2 B_mk) c_k + (3 B_mk - 2 B_km) a_k)],
    // whose terms in B_mm cancel to
    //   t = sum [3 tr(B) (a + c) + 3 B^T c - 2 B c + 3 B a - 2 B^T a].
    // The pair (j, i) carries B^T with a and c exchanged and adds the same
    // amount, so every pair i < j counts twice.
    float sig1[9] = {};
    float t[3] = {0.0f, 0.0f, 0.0f};
    for (int j = 1; j <= N; ++j) {
        const ColumnBlock cb(ap, j);
        float S[9] = {};
        float tra = 0.0f;
        float trA[3] = {}, Ba[3] = {}, Bta[3] = {};
        for (int i = 1; i < j; ++i) {
            cb.upper(i, b);
            const float a0 = x[i - 1], a1 = y[i - 1], a2 = z[i - 1];
            const float tr = b[0] + b[4] + b[8];
            for (int k = 0; k < 9; ++k) S[k] += b[k];
            tra += tr;
            trA[0] += tr * a0;
            trA[1] += tr * a1;
            trA[2] += tr * a2;
            Ba[0] += b[0] * a0 + b[3] * a1 + b[6] * a2;
            Ba[1] += b[1] * a0 + b[4] * a1 + b[7] * a2;
            Ba[2] += b[2] * a0 + b[5] * a1 + b[8] * a2;
            Bta[0] += b[0] * a0 + b[1] * a1 + b[2] * a2;
            Bta[1] += b[3] * a0 + b[4] * a1 + b[5] * a2;
            Bta[2] += b[6] * a0 + b[7] * a1 + b[8] * a2;
        }
        const float c[3] = {x[j - 1], y[j - 1], z[j - 1]};
        float Sc[3], Stc[3];
        for (int m = 0; m < 3; ++m) {
            Sc[m] = at(S, m, 0) * c[0] + at(S, m, 1) * c[1] + at(S, m, 2) * c[2];
            Stc[m] = at(S, 0, m) * c[0] + at(S, 1, m) * c[1] + at(S, 2, m) * c[2];
        }
        cb.diagonal(b);
        const float trj = b[0] + b[4] + b[8];
        for (int m = 0; m < 3; ++m) {
            const float Bc = at(b, m, 0) * c[0] + at(b, m, 1) * c[1] + at(b, m, 2) * c[2];
            const float Btc = at(b, 0, m) * c[0] + at(b, 1, m) * c[1] + at(b, 2, m) * c[2];
            const float diag = 6.0f * trj * c[m] + Btc + Bc;
            const float off = 3.0f * (trA[m] + tra * c[m]) + 3.0f * Stc[m] - 2.0f * Sc[m] +
                              3.0f * Ba[m] - 2.0f * Bta[m];
            t[m] += diag + 2.0f * off;
        }
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
                at(sig1, k, l) += at(b, k, l) + at(S, k, l) + at(S, l, k);
    }

    float coef[9];
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            if (k == l) {
                const int o1 = (k + 1) % 3, o2 = (k + 2) % 3;
                at(coef, k, k) = 8.0f * at(sig1, k, k) + 6.0f * (at(sig1, o1, o1) + at(sig1, o2, o2));
            } else {
                at(coef, k, l) = at(sig1, k, l) + at(sig1, l, k);
            }
        }
    }
    int kdet = 0;
    spin_d(coef, 3, 3, kdet);
    if (kdet == 1) u.print(kScreen, "(' ********** COEF IS SINGULAR. SPIN CALLED IN VISCOS')");
    float rv[3];
    mulVec(coef, t, rv);
    auto& tv = ctx.travis.v;
    tv[7] = rv[0];
    tv[8] = rv[1];
    tv[9] = rv[2];
    if (IP != 0) u.print(kScreen, "(/,' VISCOSITY CENTER',3X,3F10.4)", rv[0], rv[1], rv[2]);

    for (int i = 0; i < N; ++i) {
        x[i] -= rv[0];
        y[i] -= rv[1];
        z[i] -= rv[2];
    }

    // Second pass, with the shifted coordinates:
    //   s1 = sum sum_m a_m B_mm c_m,        s2 = sum sum_{k != m} a_m B_km c_k,
    //   s3 = sum sum_{k != m} a_m B_mk c_k, s4 = sum sum_{k != m} a_m B_kk c_m.
    // Each is unchanged under (i, j) -> (j, i), so pairs i < j count twice;
    // per column block the sums over i are gathered as vectors dotted with c.
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    for (int j = 1; j <= N; ++j) {
        const ColumnBlock cb(ap, j);
        float v1[3] = {}, v2[3] = {}, v3[3] = {}, v4[3] = {};
        for (int i = 1; i < j; ++i) {
            cb.upper(i, b);
            const float a[3] = {x[i - 1], y[i - 1], z[i - 1]};
            for (int k = 0; k < 3; ++k) {
                const int o1 = (k + 1) % 3, o2 = (k + 2) % 3;
                v1[k] += at(b, k, k) * a[k];
                v2[k] += at(b, k, o1) * a[o1] + at(b, k, o2) * a[o2];   // sum_{m!=k} a_m B_km
                v3[k] += at(b, o1, k) * a[o1] + at(b, o2, k) * a[o2];   // sum_{m!=k} a_m B_mk
                v4[k] += (at(b, o1, o1) + at(b, o2, o2)) * a[k];
            }
        }
        const float c[3] = {x[j - 1], y[j - 1], z[j - 1]};
        cb.diagonal(b);
        float d1 = 0.0f, d2 = 0.0f, d3 = 0.0f, d4 = 0.0f;
        float o1s = 0.0f, o2s = 0.0f, o3s = 0.0f, o4s = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const int o1 = (k + 1) % 3, o2 = (k + 2) % 3;
            d1 += c[k] * at(b, k, k) * c[k];
            d2 += (c[o1] * at(b, k, o1) + c[o2] * at(b, k, o2)) * c[k];
            d3 += (c[o1] * at(b, o1, k) + c[o2] * at(b, o2, k)) * c[k];
            d4 += c[k] * (at(b, o1, o1) + at(b, o2, o2)) * c[k];
            o1s += v1[k] * c[k];
            o2s += v2[k] * c[k];
            o3s += v3[k] * c[k];
            o4s += v4[k] * c[k];
        }
        s1 += d1 + 2.0f * o1s;
        s2 += d2 + 2.0f * o2s;
        s3 += d3 + 2.0f * o3s;
        s4 += d4 + 2.0f * o4s;
    }

    float eta = (s1 / 15.0f + s2 / 20.0f - s3 / 30.0f + s4 / 20.0f) * 18.84954f;
    if (IVOLV == 1) eta = eta + 2.5f * ctx.other.v[4];
    tv[5] = eta;
    // A cube root that keeps the sign: a model whose [eta] rounds below zero
    // gets a negative parameter, not an undefined one.
    const float arg = eta * 6.023E23f / 100.0f;
    const float root = arg >= 0.0f ? std::pow(arg, 1.0f / 3.0f) : -std::pow(-arg, 1.0f / 3.0f);
    tv[6] = root * tv[0] / 18.84954f;
    if (IP != 0) {
        u.print(kScreen, "(/,' INTRINSIC VISCOSITY',3X,1P,E10.3)", tv[5]);
        u.print(kScreen, "(/,' SCHERAGA-MANDELKERN PARAMETER',3X,1P,E15.4)", tv[6]);
    }

    for (int i = 0; i < N; ++i) {
        x[i] += rv[0];
        y[i] += rv[1];
        z[i] += rv[2];
    }
    return kdet == 0;
}

// ----------------------------------------------------------------- spin_d

void spin_d(float* A, int lda, int n, int& KDET) {
    if (n < 0 || n > 100 || lda < n) throw std::invalid_argument("spin_d: order outside 0..100");
    auto a = [A, lda](int r, int c) -> float& { return A[r + static_cast<std::size_t>(lda) * c]; };
    int ipiv[100];
    int indxr[100], indxc[100];
    for (int j = 0; j < n; ++j) ipiv[j] = 0;
    KDET = 0;
    for (int pass = 0; pass < n; ++pass) {
        float big = 0.0f;
        int irow = -1, icol = -1;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1) continue;
            for (int k = 0; k < n; ++k) {
                if (ipiv[k] != 0) continue;
                const float v = std::fabs(a(j, k));
                if (v > big) {
                    big = v;
                    irow = j;
                    icol = k;
                }
            }
        }
        if (!(big > 0.0f)) {
            KDET = 1;
            return;
        }
        ipiv[icol] = 1;
        if (irow != icol)
            for (int l = 0; l < n; ++l) std::swap(a(irow, l), a(icol, l));
        indxr[pass] = irow;
        indxc[pass] = icol;
        const float piv = a(icol, icol);
        a(icol, icol) = 1.0f;
        for (int l = 0; l < n; ++l) a(icol, l) = a(icol, l) / piv;
        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol) continue;
            const float dum = a(ll, icol);
            a(ll, icol) = 0.0f;
            for (int l = 0; l < n; ++l) a(ll, l) = a(ll, l) - a(icol, l) * dum;
        }
    }
    for (int l = n - 1; l >= 0; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 0; k < n; ++k) std::swap(a(k, indxr[l]), a(k, indxc[l]));
    }
}

}  // namespace zorfatom

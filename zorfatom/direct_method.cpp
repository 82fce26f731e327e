// The direct method: centre and size of the beads, friction of the rigid
// body from the inverse supermatrix, diffusion tensors at the centre of
// diffusion, rotational relaxation and intrinsic viscosity.

#include "direct_method.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#include <stdexcept>
#include <string>
#include <utility>

#include "lapack.h"
#include "supermatrix.h"
#include "working_lengths.h"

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

// ------------------------------------------- pair sums as bilinear forms
//
// Every sum of the friction and viscosity steps has the form
// sum_ij u_i . B_ij v_j = u^T B v for two velocity fields u, v over the
// beads, B the friction supermatrix (the inverse of the mobility matrix).
// All the fields needed are combinations of twelve basic ones, taken
// relative to a reference point c0:
//   T_a      bead part e_a                   (translation along axis a),
//   X_{a,l}  bead part (r_i - c0)_l e_a.
// With the Gram matrix H = G^T B G of these twelve fields, every sum is a
// small bilinear form in double precision.  A field relative to another
// point q is X_{a,l} + s_l T_a with s = c0 - q.

constexpr int kFields = 12;
inline int fieldT(int a) { return a; }
inline int fieldX(int a, int l) { return 3 + 3 * a + l; }

using Coeffs = std::array<double, kFields>;

struct Gram {
    double h[kFields][kFields];
    double form(const Coeffs& u, const Coeffs& v) const {
        double sum = 0.0;
        for (int p = 0; p < kFields; ++p) {
            if (u[p] == 0.0) continue;
            double row = 0.0;
            for (int q = 0; q < kFields; ++q) row += h[p][q] * v[q];
            sum += u[p] * row;
        }
        return sum;
    }
};

Coeffs translation(int a) {
    Coeffs c{};
    c[fieldT(a)] = 1.0;
    return c;
}

// X_{a,l} relative to the point q, s = c0 - q.
Coeffs position(int a, int l, const double s[3]) {
    Coeffs c{};
    c[fieldX(a, l)] = 1.0;
    c[fieldT(a)] = s[l];
    return c;
}

// Rotation about axis k through the point q: bead part e_k x (r_i - q),
// whose component a is sum_l eps(a, k, l) (r_i - q)_l.
Coeffs rotation(int k, const double s[3]) {
    Coeffs c{};
    for (int a = 0; a < 3; ++a) {
        for (int l = 0; l < 3; ++l) {
            const int eps = (a - k) * (k - l) * (l - a) / 2;
            if (eps == 0) continue;
            const Coeffs x = position(a, l, s);
            for (int p = 0; p < kFields; ++p) c[p] += eps * x[p];
        }
    }
    return c;
}

}  // namespace

float rotationalTrace(const float fri[9], const float cou[9], const float frr[9], const float q[3]) {
    // The rotation about axis k through q moves bead i with
    // e_k x (r_i - q) = e_k x r_i - w, w = e_k x q: the friction of that
    // motion is frr(k,k) - 2 sum_a w_a cou(k,a) + w^T fri w.
    double trace = 0.0;
    for (int k = 0; k < 3; ++k) {
        double w[3] = {0.0, 0.0, 0.0};
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        w[k2] = q[k1];    // (e_k x q)_{k+2} = q_{k+1}
        w[k1] = -q[k2];   // (e_k x q)_{k+1} = -q_{k+2}
        double t = at(frr, k, k);
        for (int a = 0; a < 3; ++a) {
            t -= 2.0 * w[a] * at(cou, k, a);
            for (int b = 0; b < 3; ++b) t += w[a] * at(fri, a, b) * w[b];
        }
        trace += t;
    }
    return static_cast<float>(trace);
}

void fieldReference(const Context& ctx, float c0[3]) {
    for (int k = 0; k < 3; ++k) c0[k] = ctx.other.v[k];
    if (!std::isfinite(c0[0]) || !std::isfinite(c0[1]) || !std::isfinite(c0[2]))
        c0[0] = c0[1] = c0[2] = 0.0f;
}

bool frictionToDiffusion(Context& ctx, int IVOLR, const float fri[9], const float cou[9],
                         float frr[9], const float ref[3], float dtt[9], float drt[9]) {
    float add;
    bool rotates = true;
    if (IVOLR == 1) {
        add = ctx.other.v[4] / 3.14159f;
    } else {
        // 0.0001 times the trace of the rotational friction about the
        // volume-weighted centre: a correction that moves and turns with
        // the model.
        float c0[3];
        fieldReference(ctx, c0);
        const float q[3] = {c0[0] - (ref ? ref[0] : 0.0f), c0[1] - (ref ? ref[1] : 0.0f),
                            c0[2] - (ref ? ref[2] : 0.0f)};
        const float trace = rotationalTrace(fri, cou, frr, q);
        add = 0.0001f * trace;
        // A lone bead turns about its centre without friction: its trace is
        // zero up to the rounding of the sums, far below the beads' volume
        // (both are lengths cubed in these units), and the 6x6 system has
        // no solution.
        rotates = trace > 1.0E-6f * ctx.other.v[4];
    }
    for (int k = 0; k < 3; ++k) at(frr, k, k) += add;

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
    if (kdet == 1 || !rotates) ctx.units.print(kScreen, "(' ********** F66 IS SINGULAR')");

    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            at(dtt, k, l) = f66[k + 6 * l];
            at(drt, k, l) = f66[(k + 3) + 6 * l];
            ctx.tens.v[9 + k + 3 * l] = f66[(k + 3) + 6 * (l + 3)];
        }
    }
    return kdet == 0 && rotates;
}

namespace {

// The viscosity centre from Sigma1 and t, relative to the point the
// positions in t are measured from.  False when the 3x3 system is singular.
bool viscosityCentre(Context& ctx, const float sig1[9], const float t[3], float rv[3]) {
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
    if (kdet == 1)
        ctx.units.print(kScreen, "(' ********** COEF IS SINGULAR. SPIN CALLED IN VISCOS')");
    mulVec(coef, t, rv);
    return kdet == 0;
}

// [eta] and the Scheraga-Mandelkern parameter from the four sums about the
// viscosity centre.
void intrinsicViscosity(Context& ctx, int IVOLV, int IP, float s1, float s2, float s3, float s4) {
    auto& tv = ctx.travis.v;
    float eta = (s1 / 15.0f + s2 / 20.0f - s3 / 30.0f + s4 / 20.0f) * 18.84954f;
    if (IVOLV == 1) eta = eta + 2.5f * ctx.other.v[4];
    tv[5] = eta;
    // A cube root that keeps the sign: a model whose [eta] rounds below zero
    // gets a negative parameter, not an undefined one.
    const float arg = eta * 6.023E23f / 100.0f;
    const float root = arg >= 0.0f ? std::pow(arg, 1.0f / 3.0f) : -std::pow(-arg, 1.0f / 3.0f);
    tv[6] = root * tv[0] / 18.84954f;
    if (IP != 0) {
        ctx.units.print(kScreen, "(/,' INTRINSIC VISCOSITY',3X,1P,E10.3)", tv[5]);
        ctx.units.print(kScreen, "(/,' SCHERAGA-MANDELKERN PARAMETER',3X,1P,E15.4)", tv[6]);
    }
}

// Outcome of the factorisation route.
enum class SolveOutcome { Done, Coincident, NotPositive };

// Builds the mobility matrix of type IND in full storage, factorises it
// (Cholesky, upper triangle) and solves it for the twelve basic fields
// relative to c0; fills the Gram matrix H in double precision.
SolveOutcome gramBySolve(Context& ctx, int IND, int nmx, int N, const float* X, const float* e,
                         const float c0[3], Gram& H, int& info1, int& ci, int& cj) {
    const int n = 3 * N;
    const std::size_t nn = static_cast<std::size_t>(n);
    float* a = ctx.supermatrix.factor(nn * nn);
    if (build_full_d(a, nn, IND, nmx, N, X, e, &ci, &cj) != 0) return SolveOutcome::Coincident;
    info1 = 0;
    spotrf_("U", &n, a, &n, &info1, 1);
    if (info1 != 0) return SolveOutcome::NotPositive;

    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);
    std::vector<float>& rhs = ctx.supermatrix.rhs;
    if (rhs.size() < nn * kFields) rhs.resize(nn * kFields);
    float* Y = rhs.data();
    std::fill(Y, Y + nn * kFields, 0.0f);
    for (int i = 0; i < N; ++i) {
        const float p[3] = {x[i] - c0[0], y[i] - c0[1], z[i] - c0[2]};
        for (int b = 0; b < 3; ++b) {
            const std::size_t row = 3 * static_cast<std::size_t>(i) + b;
            Y[fieldT(b) * nn + row] = 1.0f;
            for (int l = 0; l < 3; ++l) Y[fieldX(b, l) * nn + row] = p[l];
        }
    }
    const int nrhs = kFields;
    int info2 = 0;
    spotrs_("U", &n, &nrhs, a, &n, Y, &n, &info2, 1);

    // H(p, q) = G_p . Y_q, with G_p read off the bead positions.
    for (int q = 0; q < kFields; ++q) {
        const float* yq = Y + q * nn;
        double acc[kFields] = {};
        for (int i = 0; i < N; ++i) {
            const float p[3] = {x[i] - c0[0], y[i] - c0[1], z[i] - c0[2]};
            const float* v = yq + 3 * static_cast<std::size_t>(i);
            for (int b = 0; b < 3; ++b) {
                const double vb = v[b];
                acc[fieldT(b)] += vb;
                for (int l = 0; l < 3; ++l) acc[fieldX(b, l)] += static_cast<double>(p[l]) * vb;
            }
        }
        for (int p = 0; p < kFields; ++p) H.h[p][q] = acc[p];
    }
    // B is symmetric: keep the form symmetric as well.
    for (int p = 0; p < kFields; ++p)
        for (int q = 0; q < p; ++q) H.h[p][q] = H.h[q][p] = 0.5 * (H.h[p][q] + H.h[q][p]);
    return SolveOutcome::Done;
}

// Friction of the rigid body about the reference point of H.
void frictionAtReference(const Gram& H, float fri[9], float cou[9], float frr[9]) {
    const double s[3] = {0.0, 0.0, 0.0};
    Coeffs T[3], R[3];
    for (int k = 0; k < 3; ++k) {
        T[k] = translation(k);
        R[k] = rotation(k, s);
    }
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            at(fri, k, l) = static_cast<float>(H.form(T[k], T[l]));
            at(cou, k, l) = static_cast<float>(H.form(R[k], T[l]));
            at(frr, k, l) = static_cast<float>(H.form(R[k], R[l]));
        }
    }
}

// Viscosity centre, [eta] and the Scheraga-Mandelkern parameter from H.
bool viscosityFromGram(Context& ctx, int IVOLV, int IP, const Gram& H, const float c0[3]) {
    const double zero[3] = {0.0, 0.0, 0.0};
    Coeffs T[3], X[3][3];
    for (int a = 0; a < 3; ++a) {
        T[a] = translation(a);
        for (int l = 0; l < 3; ++l) X[a][l] = position(a, l, zero);
    }
    // Sigma1 = sum B, and t about c0:
    //   t_m = 6 sum_k X_km.T_k + 6 sum_k X_mk.T_k - 4 sum_k X_kk.T_m.
    float sig1[9], t[3];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) at(sig1, k, l) = static_cast<float>(H.form(T[k], T[l]));
    for (int m = 0; m < 3; ++m) {
        double tm = 0.0;
        for (int k = 0; k < 3; ++k)
            tm += 6.0 * H.form(X[k][m], T[k]) + 6.0 * H.form(X[m][k], T[k]) -
                  4.0 * H.form(X[k][k], T[m]);
        t[m] = static_cast<float>(tm);
    }
    float rel[3];
    const bool ok = viscosityCentre(ctx, sig1, t, rel);
    auto& tv = ctx.travis.v;
    float rv[3];
    for (int k = 0; k < 3; ++k) {
        rv[k] = c0[k] + rel[k];
        tv[7 + k] = rv[k];
    }
    if (IP != 0) ctx.units.print(kScreen, "(/,' VISCOSITY CENTER',3X,3F10.4)", rv[0], rv[1], rv[2]);

    // The four sums with positions about the viscosity centre.
    const double s[3] = {static_cast<double>(c0[0]) - rv[0], static_cast<double>(c0[1]) - rv[1],
                         static_cast<double>(c0[2]) - rv[2]};
    Coeffs V[3][3];
    for (int a = 0; a < 3; ++a)
        for (int l = 0; l < 3; ++l) V[a][l] = position(a, l, s);
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    for (int m = 0; m < 3; ++m) {
        s1 += H.form(V[m][m], V[m][m]);
        for (int k = 0; k < 3; ++k) {
            if (k == m) continue;
            s2 += H.form(V[k][m], V[m][k]);
            s3 += H.form(V[m][m], V[k][k]);
            s4 += H.form(V[k][m], V[k][m]);
        }
    }
    intrinsicViscosity(ctx, IVOLV, IP, static_cast<float>(s1), static_cast<float>(s2),
                       static_cast<float>(s3), static_cast<float>(s4));
    return ok;
}

}  // namespace

// ------------------------------------------------------------------ trv_d

bool trv_d(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IND, int IP, int nmx, int N,
           float* X, const float* e, std::size_t capacity, float* ap) {
    fortio::Units& u = ctx.units;
    if (N < 1 || N > nmx) throw std::length_error("trv_d: bead count outside the table");
    if (IP != 0) {
        u.print(kScreen,
                "(/,/,' SUBROUTINE TRV HAS ENTERED',/,' VALUES OF THE CONTROL PARAMETERS',/,"
                "'  IND   IP',/,2I5)",
                IND, IP);
        printBeads_d(ctx, nmx, N, X, e);
    }
    if (!validBeads_d(ctx, nmx, N, X, e)) return false;

    cenrad_d(ctx, IVOLG, IP, nmx, N, X, e);

    int info1 = 0, info2 = 0;
    const int n = 3 * N;
    // Interacting beads: the mobility matrix is factorised once and solved
    // for the twelve fields that every friction and viscosity sum is made
    // of.  Without interaction the inverse is diagonal and is written out.
    const bool bySolve = IND != 9;
    Gram H;
    float c0[3];
    fieldReference(ctx, c0);
    if (!bySolve) {
        if (packedSize(n) > static_cast<std::int64_t>(capacity))
            throw std::length_error("trv_d: the model does not fit the supermatrix");
        for (int c = 0; c < n; ++c) {
            float* col = ap + packedColumn(c);
            for (int r = 0; r < c; ++r) col[r] = 0.0f;
            col[c] = e[c / 3];
        }
    } else {
        int ci = 0, cj = 0;
        switch (gramBySolve(ctx, IND, nmx, N, X, e, c0, H, info1, ci, cj)) {
            case SolveOutcome::Coincident:
                u.print(kScreen, "(' ***ERROR: Beads',I6,' and',I6,' are at the same position')",
                        ci, cj);
                ctx.failure = "beads " + std::to_string(ci) + " and " + std::to_string(cj) +
                              " are at the same position";
                return false;
            case SolveOutcome::NotPositive:
            case SolveOutcome::Done:
                break;
        }
    }
    if (info1 != 0 || info2 != 0) {
        u.print(kScreen, "(' ERROR: INFO1=',I0,' INFO2=',I1,' . SEE INSTRUCTIONS FOR INVSTO_D SUBROUTINE')",
                info1, info2);
        ctx.failure = "the interaction supermatrix could not be inverted (INFO1=" +
                      std::to_string(info1) + ", INFO2=" + std::to_string(info2) + ")";
        return false;
    }

    bool ok = true;
    float dtt[9], drt[9];
    bool frictionOk;
    if (bySolve) {
        float fri[9], cou[9], frr[9];
        // The friction is taken about c0 rather than the coordinate origin:
        // the tensors at the centre of diffusion are the same, and a model
        // far from the origin loses no digits to the lever arms.
        frictionAtReference(H, fri, cou, frr);
        frictionOk = frictionToDiffusion(ctx, IVOLR, fri, cou, frr, c0, dtt, drt);
    } else {
        frictionOk = origin_d(ctx, IVOLR, ap, capacity, nmx, N, X, dtt, drt, c0);
    }
    if (!frictionOk) {
        ok = false;
        // A lone bead has no rotational friction about its centre: its own
        // rotational friction is the volume correction.
        ctx.failure = kNoRotationalFriction;
    }
    if (!cendif_d(ctx, IP, dtt, drt, c0) && ok) {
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
    const bool viscosityOk = bySolve ? viscosityFromGram(ctx, IVOLV, IP, H, c0)
                                     : viscos_d(ctx, IVOLV, IP, ap, capacity, nmx, N, X, c0);
    if (!viscosityOk && ok) {
        ok = false;
        ctx.failure = "the viscosity centre has no solution";
    }
    return ok;
}

// ---------------------------------------------------- bead checks and trace

void printBeads_d(Context& ctx, int nmx, int N, const float* X, const float* e) {
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);
    ctx.units.print(kScreen, "(/,' CARTESIAN COORDINATES AND RADII OF THE ELEMENTS')");
    for (int i = 1; i <= N; ++i)
        ctx.units.print(kScreen, "(I4,4F13.4)", i, x[i - 1], y[i - 1], z[i - 1], e[i - 1]);
}

bool validBeads_d(Context& ctx, int nmx, int N, const float* X, const float* e) {
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);
    for (int i = 1; i <= N; ++i) {
        if (!(e[i - 1] > 0.0f) || !std::isfinite(e[i - 1]) || !std::isfinite(x[i - 1]) ||
            !std::isfinite(y[i - 1]) || !std::isfinite(z[i - 1])) {
            ctx.units.print(kScreen, "(' ***ERROR: Bead',I6,' has no valid position or radius')", i);
            ctx.failure = "bead " + std::to_string(i) + " has no valid position or radius";
            return false;
        }
    }
    return true;
}

// --------------------------------------------------------------- cenrad_d

void cenrad_d(Context& ctx, int IVOLG, int IP, int nmx, int N, const float* X, const float* e) {
    // The sums over r^3 and r^3 d^2 in the working unit, the results back
    // in the model's unit.
    const SphereSet model{N, X, X + nmx, X + 2 * static_cast<std::size_t>(nmx), e};
    const WorkingSpheres ws(model);
    const float* x = ws.set.x;
    const float* y = ws.set.y;
    const float* z = ws.set.z;
    const float* r = ws.set.r;
    float sw = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float w = r[i] * r[i] * r[i];
        sw += w;
        sx += w * x[i];
        sy += w * y[i];
        sz += w * z[i];
    }
    const float cx = sx / sw, cy = sy / sw, cz = sz / sw;
    float sg = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float w = r[i] * r[i] * r[i];
        const float dx = x[i] - cx, dy = y[i] - cy, dz = z[i] - cz;
        float d2 = dx * dx + dy * dy + dz * dz;
        if (IVOLG == 1) d2 = d2 + 0.6f * r[i] * r[i];
        sg += w * d2;
    }
    auto& o = ctx.other.v;
    o[0] = ws.toModel(cx);
    o[1] = ws.toModel(cy);
    o[2] = ws.toModel(cz);
    o[3] = ws.toModel(std::sqrt(sg / sw));
    o[4] = ws.toModel(sw * 4.0f * 3.14159f / 3.0f, 3);
    if (IP != 0) {
        ctx.units.print(kScreen, "(/,' VOLUME=',F10.2,'  RADIUS OF GYRATION=',F10.4)", o[4], o[3]);
        ctx.units.print(kScreen, "(/,' CENTER OF MASS (UNIFORM DENSITY)',4X,3F10.4)", o[0], o[1],
                        o[2]);
    }
}

// --------------------------------------------------------------- origin_d

bool origin_d(Context& ctx, int IVOLR, const float* ap, std::size_t capacity, int nmx, int N,
              const float* X, float dtt[9], float drt[9], const float ref[3]) {
    if (packedSize(3 * static_cast<std::int64_t>(N)) > static_cast<std::int64_t>(capacity))
        throw std::length_error("origin_d: the model does not fit the supermatrix");
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);

    const float r0[3] = {ref ? ref[0] : 0.0f, ref ? ref[1] : 0.0f, ref ? ref[2] : 0.0f};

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
            const float xi = x[i - 1] - r0[0], yi = y[i - 1] - r0[1], zi = z[i - 1] - r0[2];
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
        skew(x[j - 1] - r0[0], y[j - 1] - r0[1], z[j - 1] - r0[2], uj);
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

    return frictionToDiffusion(ctx, IVOLR, fri, cou, frr, ref, dtt, drt);
}

// --------------------------------------------------------------- cendif_d

bool cendif_d(Context& ctx, int IP, const float dtt[9], const float drt[9], const float ref[3]) {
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
    for (int k = 0; k < 3; ++k) tv[2 + k] = ref ? ref[k] + rd[k] : rd[k];
    if (IP != 0) u.print(kScreen, "(/,' CENTER OF DIFFUSION,',3X,3F10.4)", tv[2], tv[3], tv[4]);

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

bool symmetricEigenvalues(const float D[9], double ev[3]) {
    double a[3][3];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            // The tensor is symmetric up to rounding: take the mean of the
            // two halves.
            a[k][l] = 0.5 * (static_cast<double>(at(D, k, l)) + static_cast<double>(at(D, l, k)));
            if (!std::isfinite(a[k][l])) return false;
        }
    // Cyclic Jacobi rotations; a diagonal tensor is left exactly as it is.
    for (int sweep = 0; sweep < 60; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (off == 0.0 || off <= 1e-40 * diag) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t =
                    (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::hypot(theta, 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
                // A' = J^T A J with the rotation J in the plane (p, q).
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - sn * akq;
                    a[k][q] = sn * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - sn * aqk;
                    a[q][k] = sn * apk + c * aqk;
                }
                a[p][q] = a[q][p] = 0.0;
            }
        }
    }
    ev[0] = a[0][0];
    ev[1] = a[1][1];
    ev[2] = a[2][2];
    std::sort(ev, ev + 3);
    return true;
}

void rotrlx_d(Context& ctx, int IP, int& IER, const char* rateHeading) {
    auto& r = ctx.rot.v;
    const float* D = &ctx.tens.v[9];
    IER = 0;
    r[3] = (at(D, 0, 0) + at(D, 1, 1) + at(D, 2, 2)) / 3.0f;

    // The eigenvalues of the symmetric tensor, and from them the anisotropy
    // and the relaxation rates, in double precision.  The anisotropy is
    // formed from the differences of the eigenvalues, which keeps it exact
    // for a nearly spherical body.
    double ev[3];
    if (!symmetricEigenvalues(D, ev)) {
        IER = 1;
        return;
    }
    const double dm = (ev[0] + ev[1] + ev[2]) / 3.0;
    const double delta = std::sqrt(0.5 * ((ev[0] - ev[1]) * (ev[0] - ev[1]) +
                                          (ev[0] - ev[2]) * (ev[0] - ev[2]) +
                                          (ev[1] - ev[2]) * (ev[1] - ev[2])));
    const double rates[5] = {6.0 * dm - 2.0 * delta, 3.0 * (dm + ev[0]), 3.0 * (dm + ev[1]),
                             3.0 * (dm + ev[2]), 6.0 * dm + 2.0 * delta};
    for (int k = 0; k < 3; ++k) r[k] = static_cast<float>(ev[k]);
    r[4] = static_cast<float>(delta);
    for (int k = 0; k < 5; ++k) {
        r[5 + k] = static_cast<float>(rates[k]);
        r[10 + k] = static_cast<float>(1.0 / rates[k]);
    }

    if (IP != 0) {
        fortio::Units& u = ctx.units;
        u.print(kScreen, "(/,' EIGENVALUES OF THE ROTATIONAL DIFFUSION TENSOR',/,3F10.5)", r[0],
                r[1], r[2]);
        u.print(kScreen, "(/,' TRACE OF ROT.DIF.TEN.=',F10.5,/,' ANISOTROPY OF ROT.DIF.TEN.=',F10.5)",
                r[3], r[4]);
        u.print(kScreen,
                rateHeading ? rateHeading
                            : "(/,' RELAXATION CONSTANSTS ',/,' INDEX',11X,5(6X,I2,4X))",
                1, 2, 3, 4, 5);
        u.print(kScreen, "(18X,'   6D-2DEL      3D+3D1      3D+3D2      3D+3D3     6D+2DEL')");
        u.print(kScreen, "(' ROTATIONAL CONST',5(2X,F10.5))", r[5], r[6], r[7], r[8], r[9]);
        u.print(kScreen, "(' RELAXATION TIMES',5(2X,F10.5))", r[10], r[11], r[12], r[13], r[14]);
    }
}

// --------------------------------------------------------------- viscos_d

bool viscos_d(Context& ctx, int IVOLV, int IP, const float* ap, std::size_t capacity, int nmx,
              int N, const float* X, const float ref[3]) {
    if (packedSize(3 * static_cast<std::int64_t>(N)) > static_cast<std::int64_t>(capacity))
        throw std::length_error("viscos_d: the model does not fit the supermatrix");
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);
    const float r0[3] = {ref ? ref[0] : 0.0f, ref ? ref[1] : 0.0f, ref ? ref[2] : 0.0f};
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
            const float a0 = x[i - 1] - r0[0], a1 = y[i - 1] - r0[1], a2 = z[i - 1] - r0[2];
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
        const float c[3] = {x[j - 1] - r0[0], y[j - 1] - r0[1], z[j - 1] - r0[2]};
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

    float rv[3];
    const bool ok = viscosityCentre(ctx, sig1, t, rv);
    for (int k = 0; k < 3; ++k) rv[k] = r0[k] + rv[k];
    auto& tv = ctx.travis.v;
    tv[7] = rv[0];
    tv[8] = rv[1];
    tv[9] = rv[2];
    if (IP != 0) ctx.units.print(kScreen, "(/,' VISCOSITY CENTER',3X,3F10.4)", rv[0], rv[1], rv[2]);

    // Second pass, with the coordinates about the viscosity centre (the
    // caller's table is not changed):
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
            const float a[3] = {x[i - 1] - rv[0], y[i - 1] - rv[1], z[i - 1] - rv[2]};
            for (int k = 0; k < 3; ++k) {
                const int o1 = (k + 1) % 3, o2 = (k + 2) % 3;
                v1[k] += at(b, k, k) * a[k];
                v2[k] += at(b, k, o1) * a[o1] + at(b, k, o2) * a[o2];   // sum_{m!=k} a_m B_km
                v3[k] += at(b, o1, k) * a[o1] + at(b, o2, k) * a[o2];   // sum_{m!=k} a_m B_mk
                v4[k] += (at(b, o1, o1) + at(b, o2, o2)) * a[k];
            }
        }
        const float c[3] = {x[j - 1] - rv[0], y[j - 1] - rv[1], z[j - 1] - rv[2]};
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

    intrinsicViscosity(ctx, IVOLV, IP, s1, s2, s3, s4);
    return ok;
}

// ----------------------------------------------------------------- spin_d

namespace {

// Gauss-Jordan elimination with full pivoting, in place, for n up to
// kMaxSpinOrder.
constexpr int kMaxSpinOrder = 300;

void gaussJordan(float* A, int lda, int n, int& KDET) {
    auto a = [A, lda](int r, int c) -> float& { return A[r + static_cast<std::size_t>(lda) * c]; };
    int ipiv[kMaxSpinOrder];
    int indxr[kMaxSpinOrder], indxc[kMaxSpinOrder];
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

}  // namespace

void spin_d(float* A, int lda, int n, int& KDET) {
    if (n < 0 || n > 100 || lda < n) throw std::invalid_argument("spin_d: order outside 0..100");
    gaussJordan(A, lda, n, KDET);
}

void spin(float* A, int lda, int n, int& KDET) {
    if (n < 0 || n > kMaxSpinOrder || lda < n)
        throw std::invalid_argument("spin: order outside 0..300");
    gaussJordan(A, lda, n, KDET);
}

// ------------------------------------------------------ rigidMotionForces_d

void rigidMotionForces_d(const Context& ctx, int N, float* F, std::size_t ldf) {
    const std::size_t nn = 3 * static_cast<std::size_t>(N);
    const std::vector<float>& rhs = ctx.supermatrix.rhs;
    if (N < 1 || ldf < nn || rhs.size() < nn * kFields)
        throw std::length_error("rigidMotionForces_d: no solution of this model at hand");
    const float* Y = rhs.data();
    float c0[3];
    fieldReference(ctx, c0);
    // Translation along axis a: the solution of field T_a.  Rotation about
    // axis k through the origin: bead part e_k x (p_i + c0) with
    // p_i = r_i - c0, that is sum over a, l of eps(a, k, l) (X_{a,l} + c0_l T_a).
    for (int a = 0; a < 3; ++a) {
        const float* t = Y + fieldT(a) * nn;
        std::copy(t, t + nn, F + a * ldf);
    }
    for (int k = 0; k < 3; ++k) {
        float* f = F + (3 + k) * ldf;
        std::fill(f, f + nn, 0.0f);
        for (int a = 0; a < 3; ++a) {
            for (int l = 0; l < 3; ++l) {
                const int eps = (a - k) * (k - l) * (l - a) / 2;
                if (eps == 0) continue;
                const float* xal = Y + fieldX(a, l) * nn;
                const float* ta = Y + fieldT(a) * nn;
                const float sgn = static_cast<float>(eps), cl = c0[l];
                for (std::size_t r = 0; r < nn; ++r) f[r] += sgn * (xal[r] + cl * ta[r]);
            }
        }
    }
}

}  // namespace zorfatom

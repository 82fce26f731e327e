// Accuracy and time of the direct method (trv_d, single precision) against
// a double-precision evaluation of the same bead-model hydrodynamics, on
// compact models of 1 to 2000 beads (Rotne-Prager-Yamakawa, equal radii).
//
// The double-precision side follows tests/zorfatom/reference/
// direct_reference.py step by step (mobility matrix, explicit inverse,
// pair sums over every ordered pair, 6x6 inversion, centre of diffusion,
// Jacobi eigenvalues, viscosity centre and [eta]), with the inverse taken
// by LAPACK in double precision so that 2000 beads stay within reach.
//
// Run: build with -DMELBO_BENCH=ON, then
//   build/bench/zorfatom/zorfatom_direct_accuracy [N ...]

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "context.h"
#include "direct_method.h"

extern "C" {
// LAPACK's Cholesky factorisation and the inverse built from it; the trailing size_t is the hidden
// length of the one-character uplo argument, passed as 1.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace {

using M3 = std::array<double, 9>;   // row by row here: m[3k + l]

// Product of two row-major 3x3 matrices, c = a b.
M3 mul(const M3& a, const M3& b) {
    M3 c{};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            for (int m = 0; m < 3; ++m) c[3 * k + l] += a[3 * k + m] * b[3 * m + l];
    return c;
}
M3 tr(const M3& a) {
    M3 c{};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) c[3 * k + l] = a[3 * l + k];
    return c;
}
// skew(r) times v is the cross product r x v: for r = (0,0,1) and v = (1,0,0) it gives (0,1,0).
M3 skew(const double* r) { return {0, -r[2], r[1], r[2], 0, -r[0], -r[1], r[0], 0}; }

// Gauss-Jordan inverse with partial pivoting (row-major n x n).
std::vector<double> inverse(std::vector<double> a, int n) {
    // a is a copy that the row operations reduce to the identity, while the same operations turn
    // inv from the identity into the inverse.
    std::vector<double> inv(n * n, 0.0);
    for (int k = 0; k < n; ++k) inv[k * n + k] = 1.0;
    for (int c = 0; c < n; ++c) {
        int p = c;
        // Partial pivoting: among rows c to n-1, the row with the largest |a[r][c]| is swapped
        // into row c.
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        for (int l = 0; l < n; ++l) {
            std::swap(a[c * n + l], a[p * n + l]);
            std::swap(inv[c * n + l], inv[p * n + l]);
        }
        const double piv = a[c * n + c];
        for (int l = 0; l < n; ++l) {
            a[c * n + l] /= piv;
            inv[c * n + l] /= piv;
        }
        // Elimination runs over every other row, above as well as below the pivot, so no back
        // substitution follows.
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r * n + c];
            for (int l = 0; l < n; ++l) {
                a[r * n + l] -= f * a[c * n + l];
                inv[r * n + l] -= f * inv[c * n + l];
            }
        }
    }
    return inv;
}

// Cyclic Jacobi rotations on a symmetric 3x3 matrix. Only the upper off-diagonal entries a[1],
// a[2], a[5] enter the stopping test, since each rotation keeps the matrix symmetric; the loop
// stops when their squares sum below 1e-30 of the diagonal's, or after 100 sweeps. The eigenvalues
// are returned in ascending order.
std::array<double, 3> jacobi(M3 a) {
    for (int sweep = 0; sweep < 100; ++sweep) {
        const double off = a[1] * a[1] + a[2] * a[2] + a[5] * a[5];
        if (off < 1e-30 * (a[0] * a[0] + a[4] * a[4] + a[8] * a[8])) break;
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[3 * p + q] == 0.0) continue;
                const double theta = (a[3 * q + q] - a[3 * p + p]) / (2 * a[3 * p + q]);
                // t is the smaller root of t^2 + 2 theta t - 1 = 0, so that J transposed times a
                // times J has a zero at (p,q) and the rotation angle stays within 45 degrees.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                M3 J{1, 0, 0, 0, 1, 0, 0, 0, 1};
                J[3 * p + p] = c;
                J[3 * q + q] = c;
                J[3 * p + q] = s;
                J[3 * q + p] = -s;
                a = mul(tr(J), mul(a, J));
            }
    }
    std::array<double, 3> ev{a[0], a[4], a[8]};
    std::sort(ev.begin(), ev.end());
    return ev;
}

// Results of the double-precision evaluation, each compared in main with one output of trv_d: dt
// with travis.v[0], dr (the mean of ev) with rot.v[3], ev with rot.v[0..2], visc with travis.v[5].
struct Reference {
    double dt, dr, visc;
    std::array<double, 3> ev;
};

// Off-diagonal blocks are a I + b d d^T / |d|^2. With radii 1, beads 2.0 apart take the far branch
// (2 is not above 2.02): s = 0.5, pref = 0.375, a = 0.4375, b = 0.1875; at 1.8 apart they overlap
// (2 > 1.818): a = 1 - 9 x 1.8/32 = 0.49375, b = 3 x 1.8/32 = 0.16875.
Reference reference(int N, const std::vector<double>& pos, const std::vector<double>& rad) {
    const int n = 3 * N;
    // Mobility matrix (column-major, upper triangle used by LAPACK).
    std::vector<double> m(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            double blk[9] = {};
            if (i == j) {
                blk[0] = blk[4] = blk[8] = 1.0 / rad[i];
            } else {
                double d[3], dist = 0;
                for (int k = 0; k < 3; ++k) {
                    d[k] = pos[3 * j + k] - pos[3 * i + k];
                    dist += d[k] * d[k];
                }
                dist = std::sqrt(dist);
                double a, b;
                const double ei = rad[i], ej = rad[j];
                if (ei + ej > 1.01 * dist) {
                    // Unequal radii use the cube root of the mean of the cubes.
                    const double e = ei == ej ? ei : std::cbrt(0.5 * (ei * ei * ei + ej * ej * ej));
                    a = (1 - 9 * dist / (32 * e)) / e;
                    b = (3 * dist / (32 * e)) / e;
                } else {
                    const double s = (ei * ei + ej * ej) / (dist * dist);
                    const double pref = 6.0 / (8.0 * dist);
                    a = pref * (1 + s / 3);
                    b = pref * (1 - s);
                }
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        blk[3 * k + l] = (k == l ? a : 0.0) + b * d[k] * d[l] / (dist * dist);
            }
            // The whole symmetric matrix is stored, column-major as LAPACK expects: element (row,
            // col) sits at row + n col.
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    m[(3 * i + k) + static_cast<std::size_t>(n) * (3 * j + l)] = blk[3 * k + l];
        }
    int info = 0;
    // A nonzero info from dpotrf means the matrix is not positive definite, and dpotri is then
    // skipped; dpotri leaves the inverse only in the upper triangle.
    dpotrf_("U", &n, m.data(), &n, &info, 1);
    if (info == 0) dpotri_("U", &n, m.data(), &n, &info, 1);
    if (info != 0) {
        std::fprintf(stderr, "reference inversion failed: %d\n", info);
        std::exit(1);
    }
    // Reads any element of the symmetric inverse from the upper triangle by swapping the indices
    // so that row is at most column.
    auto B = [&](int r, int c) {
        if (r > c) std::swap(r, c);
        return m[r + static_cast<std::size_t>(n) * c];
    };

    // Sums over every ordered pair i, j of the 3x3 inverse blocks b: fri = sum of b, cou = sum of
    // Ui b, frr = minus the sum of Ui b Uj, with U the skew matrix of a position.
    M3 fri{}, cou{}, frr{};
    for (int i = 0; i < N; ++i) {
        const M3 ui = skew(&pos[3 * i]);
        for (int j = 0; j < N; ++j) {
            M3 b;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) b[3 * k + l] = B(3 * i + k, 3 * j + l);
            const M3 uib = mul(ui, b), uibuj = mul(uib, skew(&pos[3 * j]));
            for (int k = 0; k < 9; ++k) {
                fri[k] += b[k];
                cou[k] += uib[k];
                frr[k] -= uibuj[k];
            }
        }
    }
    // For one bead of radius r, fri = r I, cou = r U and frr = -r U^2, so frr - cou fri^-1 cou^T
    // is zero and the 6x6 matrix is singular; adding 0.0001 of frr's trace to its diagonal keeps
    // it invertible.
    const double add = 0.0001 * (frr[0] + frr[4] + frr[8]);
    for (int k = 0; k < 3; ++k) frr[4 * k] += add;
    // Row-major 6x6 made of the blocks [[fri, cou^T], [cou, frr]].
    std::vector<double> f66(36);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            f66[6 * k + l] = fri[3 * k + l];
            f66[6 * k + l + 3] = cou[3 * l + k];
            f66[6 * (k + 3) + l] = cou[3 * k + l];
            f66[6 * (k + 3) + l + 3] = frr[3 * k + l];
        }
    const std::vector<double> d66 = inverse(f66, 6);
    M3 dtt0, C, drr;
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            dtt0[3 * k + l] = d66[6 * k + l];
            C[3 * k + l] = d66[6 * (k + 3) + l];
            drr[3 * k + l] = d66[6 * (k + 3) + l + 3];
        }
    const double trd = drr[0] + drr[4] + drr[8];
    std::vector<double> qq(9);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) qq[3 * k + l] = (k == l ? trd : 0.0) - drr[3 * k + l];
    const std::vector<double> qi = inverse(qq, 3);
    // ter holds the antisymmetric part of C as a vector, (C12 - C21, C20 - C02, C01 - C10) in
    // row-major indices, and rd solves (tr(drr) I - drr) rd = ter.
    const double ter[3] = {C[5] - C[7], C[6] - C[2], C[1] - C[3]};
    double rd[3];
    for (int k = 0; k < 3; ++k) rd[k] = qi[3 * k] * ter[0] + qi[3 * k + 1] * ter[1] + qi[3 * k + 2] * ter[2];
    const M3 U = skew(rd);
    const M3 ctu = mul(tr(C), U), uc = mul(U, C), udu = mul(mul(U, drr), U);
    // dt is one third of the trace of dtt0 + C^T U - U C - U drr U, U being the skew matrix of rd.
    double dt = 0;
    for (int k = 0; k < 3; ++k) dt += dtt0[4 * k] + ctu[4 * k] - uc[4 * k] - udu[4 * k];
    dt /= 3;

    Reference r;
    r.dt = dt;
    r.ev = jacobi(drr);
    r.dr = (r.ev[0] + r.ev[1] + r.ev[2]) / 3;

    // t and the matrix coef (diagonal 8 sig_kk plus 6 times the other two diagonal entries,
    // off-diagonal sig_kl + sig_lk) give the point rv that the s1 to s4 sums below are taken
    // about.
    M3 sig{};
    double t[3] = {0, 0, 0};
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            auto b = [&](int k, int l) { return B(3 * i + k, 3 * j + l); };
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) sig[3 * k + l] += b(k, l);
            for (int mm = 0; mm < 3; ++mm) {
                const double pi_ = pos[3 * i + mm], pj = pos[3 * j + mm];
                double s = 4 * b(mm, mm) * (pi_ + pj);
                for (int k = 0; k < 3; ++k) {
                    if (k == mm) continue;
                    s += 3 * b(k, k) * (pi_ + pj) + (3 * b(k, mm) - 2 * b(mm, k)) * pos[3 * j + k] +
                         (3 * b(mm, k) - 2 * b(k, mm)) * pos[3 * i + k];
                }
                t[mm] += s;
            }
        }
    std::vector<double> coef(9);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            coef[3 * k + l] = k == l ? 8 * sig[4 * k] + 6 * (sig[0] + sig[4] + sig[8] - sig[4 * k])
                                     : sig[3 * k + l] + sig[3 * l + k];
    const std::vector<double> ci = inverse(coef, 3);
    double rv[3];
    for (int k = 0; k < 3; ++k) rv[k] = ci[3 * k] * t[0] + ci[3 * k + 1] * t[1] + ci[3 * k + 2] * t[2];
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            auto b = [&](int k, int l) { return B(3 * i + k, 3 * j + l); };
            for (int mm = 0; mm < 3; ++mm) {
                const double xi = pos[3 * i + mm] - rv[mm], xj = pos[3 * j + mm] - rv[mm];
                s1 += xi * b(mm, mm) * xj;
                for (int k = 0; k < 3; ++k) {
                    if (k == mm) continue;
                    const double xjk = pos[3 * j + k] - rv[k];
                    s2 += xi * b(k, mm) * xjk;
                    s3 += xi * b(mm, k) * xjk;
                    s4 += xi * b(k, k) * xj;
                }
            }
        }
    r.visc = (s1 / 15 + s2 / 20 - s3 / 30 + s4 / 20) * 18.84954;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    // Sizes come from the arguments through atoi, or from the default list when none are given.
    for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    if (sizes.empty()) sizes = {1, 10, 100, 500, 1000, 2000};

    std::printf("relative errors against the double-precision evaluation\n");
    std::printf("%6s %10s %10s %10s %10s %10s\n", "N", "trv_d s", "Dt", "mean Dr", "D1..D3",
                "[eta]");
    for (int N : sizes) {
        // Equal beads on a jittered cubic lattice, 2 A apart, radius 1 A
        // (neighbours nearly touch), about 10 A from the origin.
        std::mt19937 gen(4242 + N);
        // The jitter of up to 0.3 on each coordinate brings some neighbours closer than 1.98, into
        // the overlapping branch of reference.
        std::uniform_real_distribution<double> jit(-0.3, 0.3);
        // side is the smallest whole cube edge that holds N beads: N = 10 gives a cube root of
        // about 2.15, so side 3, and the tenth bead (i = 9) starts a third layer at z index 1.
        const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(N))));
        std::vector<double> pos(3 * N), rad(N, 1.0);
        auto ctx = std::make_unique<zorfatom::Context>();
        ctx->units.open(zorfatom::kScreen, "", fortio::Status::Scratch);
        zorfatom::Coords& c = ctx->coords;
        c.N = N;
        for (int i = 0; i < N; ++i) {
            const double p[3] = {2.0 * (i % side) + jit(gen) + 10.0,
                                 2.0 * ((i / side) % side) + jit(gen) - 7.0,
                                 2.0 * (i / (side * side)) + jit(gen) + 4.0};
            // The reference works on exactly the single-precision model.
            c.x(i + 1) = static_cast<float>(p[0]);
            c.y(i + 1) = static_cast<float>(p[1]);
            c.z(i + 1) = static_cast<float>(p[2]);
            // Coordinates go through the 1-based accessors x, y and z, while r is indexed from 0.
            c.r[i] = 1.0f;
            pos[3 * i] = c.x(i + 1);
            pos[3 * i + 1] = c.y(i + 1);
            pos[3 * i + 2] = c.z(i + 1);
        }
        // Only trv_d is timed; the reference runs after the clock stops.
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = zorfatom::trv_d(*ctx, 0, 0, 0, 1, 0, zorfatom::kCoordsLength, N, c.X(),
                                        c.r.data(), ctx->supermatrix.capacity(),
                                        ctx->supermatrix.data());
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // On failure the reason is printed and this size is skipped without a reference.
        if (!ok) {
            std::printf("%6d calculation failed: %s\n", N, ctx->failure.c_str());
            continue;
        }
        const Reference r = reference(N, pos, rad);
        const auto& tv = ctx->travis.v;
        const auto& rv = ctx->rot.v;
        double evErr = 0;
        // Each eigenvalue error is scaled by the mean r.dr rather than by that eigenvalue, and the
        // largest of the three is shown.
        for (int k = 0; k < 3; ++k) evErr = std::max(evErr, std::fabs(rv[k] - r.ev[k]) / r.dr);
        // One bead has no viscosity of its own ([eta] = 0): its error is
        // shown in absolute terms.
        const double viscErr = r.visc != 0.0 ? std::fabs(tv[5] - r.visc) / std::fabs(r.visc)
                                             : std::fabs(tv[5]);
        std::printf("%6d %10.3f %10.2e %10.2e %10.2e %10.2e\n", N, secs,
                    std::fabs(tv[0] - r.dt) / r.dt, std::fabs(rv[3] - r.dr) / r.dr, evErr, viscErr);
    }
    return 0;
}

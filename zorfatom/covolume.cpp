// Covolume by Monte Carlo and the uniform random generator.

#include "covolume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filling.h"
#include "working_lengths.h"

namespace zorfatom {

namespace {

constexpr float kTwoPow24 = 16777216.0f;   // 2^24

// Euler rotation matrix A(phi, theta, psi), rows as the Goldstein
// convention writes them.
struct Rotation {
    float a[3][3];
};

Rotation euler(float cphi, float sphi, float cthe, float sthe, float cpsi, float spsi) {
    Rotation R;
    R.a[0][0] = cpsi * cphi - cthe * sphi * spsi;
    R.a[0][1] = cpsi * sphi + cthe * cphi * spsi;
    R.a[0][2] = spsi * sthe;
    R.a[1][0] = -spsi * cphi - cthe * sphi * cpsi;
    R.a[1][1] = -spsi * sphi + cthe * cphi * cpsi;
    R.a[1][2] = cpsi * sthe;
    R.a[2][0] = sthe * sphi;
    R.a[2][1] = -sthe * cphi;
    R.a[2][2] = cthe;
    return R;
}

// x' = A^T x, component k.
inline float turned(const Rotation& R, int k, float x, float y, float z) {
    return R.a[0][k] * x + R.a[1][k] * y + R.a[2][k] * z;
}

}  // namespace

void rmarin(Raset1& g, int seed) {
    const int ij = seed / 30082;
    const int kl = seed - 30082 * ij;
    int i = (ij / 177) % 177 + 2;
    int j = ij % 177 + 2;
    int k = (kl / 169) % 178 + 1;
    int l = kl % 169;
    for (int w = 0; w < 24; ++w) {
        float s = 0.0f;
        float t = 0.5f;
        for (int b = 0; b < 24; ++b) {
            const int m = ((i * j) % 179 * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32) s += t;
            t *= 0.5f;
        }
        g.U[w] = s;
    }
    g.I = 24;
    g.J = 12;
}

void ranuni(RandomState& g, int seed, int n, float* out) {
    n = std::clamp(n, 0, kRandomPool);
    if (n + g.position > kRandomPool) {
        if (g.seeded == 0) {
            rmarin(g.raset1, seed);
            g.seeded = 1;
        }
        Raset1& r = g.raset1;
        for (int p = 0; p < kRandomPool; ++p) {
            float x = r.U[r.I - 1] - r.U[r.J - 1] - g.carry;
            if (x < 0.0f) {
                x += 1.0f;
                g.carry = 1.0f / kTwoPow24;
            } else {
                g.carry = 0.0f;
            }
            r.U[r.I - 1] = x;
            r.I = r.I == 1 ? 24 : r.I - 1;
            r.J = r.J == 1 ? 24 : r.J - 1;
            g.pool[p] = x;
        }
        g.position = 0;
    }
    for (int k = 0; k < n; ++k) out[k] = g.pool[g.position + k];
    g.position += n;
}

bool covol(fortio::Units& u, RandomState& g, const SphereSet& model, int NTRIALS, int seed,
           float& cov, float& err) {
    const int N = model.n;
    if (N > kCovolCapacity) {
        u.print(kScreen,
                "(' ERROR IN COVOL SUBROUTINE. NUMBER OF BEAD EQUAL TO ',I4,/,"
                "' THIS VERSION OF COVOL SUBROUTINE ACCEPTS UP TO ',I4,' BEADS')",
                N, kCovolCapacity);
        return false;
    }
    // Ten subsets of NTRIALS / 10 trials: fewer than 10 trials leave the
    // subsets empty and the estimate without a value.
    const int T = NTRIALS / 10;
    if (N <= 0 || T <= 0) return false;

    // The trials in the working unit: the squares of the subset volumes
    // stay in range whatever the model's unit.
    const WorkingSpheres ws(model);
    const SphereSet& s = ws.set;

    const float pi = 4.0f * std::atan(1.0f);

    // Longest chord: the first pair met with the largest r_i + r_j + d_ij.
    int IL = -1, JL = -1;
    float cmax = 0.0f;
    for (int i = 1; i < N; ++i)
        for (int j = 0; j < i; ++j) {
            const float dx = s.x[i] - s.x[j], dy = s.y[i] - s.y[j], dz = s.z[i] - s.z[j];
            const float c = s.r[i] + s.r[j] + std::sqrt(dx * dx + dy * dy + dz * dz);
            if (IL < 0 || c > cmax) {
                cmax = c;
                IL = i;
                JL = j;
            }
        }

    // Turn the copy so that the chord lies along z.  A model of one bead, a
    // chord of coincident centres or a chord along z keeps its orientation
    // where the angles have no value; the region below encloses every
    // contact whatever the orientation of the fixed copy.
    Rotation align = euler(1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    if (IL >= 0) {
        const float len = cmax - s.r[IL] - s.r[JL];
        if (len > 0.0f) {
            const float ux = (s.x[JL] - s.x[IL]) / len;
            const float uz = std::clamp((s.z[JL] - s.z[IL]) / len, -1.0f, 1.0f);
            const float cthe = uz;
            const float sthe = std::sqrt(1.0f - uz * uz);
            float psi = 0.0f;
            if (sthe > 0.0f) psi = std::asin(std::clamp(ux / sthe, -1.0f, 1.0f));
            align = euler(1.0f, 0.0f, cthe, sthe, std::cos(psi), std::sin(psi));
        }
    }

    std::vector<float> fx(N), fy(N), fz(N), fr(s.r, s.r + N);
    float lo[3], hi[3];
    for (int i = 0; i < N; ++i) {
        const float p[3] = {turned(align, 0, s.x[i], s.y[i], s.z[i]),
                            turned(align, 1, s.x[i], s.y[i], s.z[i]),
                            turned(align, 2, s.x[i], s.y[i], s.z[i])};
        fx[i] = p[0];
        fy[i] = p[1];
        fz[i] = p[2];
        for (int k = 0; k < 3; ++k) {
            const float a = p[k] - fr[i], b = p[k] + fr[i];
            if (i == 0 || a < lo[k]) lo[k] = a;
            if (i == 0 || b > hi[k]) hi[k] = b;
        }
    }
    float h[3], centre[3];
    for (int k = 0; k < 3; ++k) {
        h[k] = (hi[k] - lo[k]) / 2.0f;
        centre[k] = lo[k] + h[k];
    }
    for (int i = 0; i < N; ++i) {
        fx[i] -= centre[0];
        fy[i] -= centre[1];
        fz[i] -= centre[2];
    }
    const float gdiag = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const float H[3] = {h[0] + gdiag, h[1] + gdiag, h[2] + gdiag};
    const float V = 8.0f * H[0] * H[1] * H[2];

    // The fixed copy sorted into cells: a moved bead is compared only with
    // the fixed beads that lie within the largest contact distance.
    const float rmax = *std::max_element(fr.begin(), fr.end());
    CellGrid grid;
    grid.build(N, fx.data(), fy.data(), fz.data(), 2.0f * rmax);

    float result[10];
    for (int sub = 0; sub < 10; ++sub) {
        int overlaps = 0;
        for (int t = 0; t < T; ++t) {
            float v[6];
            ranuni(g, seed, 6, v);
            const float cthe = 2.0f * v[0] - 1.0f;
            const float sthe = std::sqrt(1.0f - cthe * cthe);
            const float phi = 2.0f * pi * v[1];
            const float psi = 2.0f * pi * v[2];
            const Rotation R =
                euler(std::cos(phi), std::sin(phi), cthe, sthe, std::cos(psi), std::sin(psi));
            const float shift[3] = {(2.0f * v[3] - 1.0f) * H[0], (2.0f * v[4] - 1.0f) * H[1],
                                    (2.0f * v[5] - 1.0f) * H[2]};
            bool overlap = false;
            for (int J = 0; J < N && !overlap; ++J) {
                const float mx = turned(R, 0, fx[J], fy[J], fz[J]) + shift[0];
                const float my = turned(R, 1, fx[J], fy[J], fz[J]) + shift[1];
                const float mz = turned(R, 2, fx[J], fy[J], fz[J]) + shift[2];
                const float rJ = fr[J];
                overlap = grid.any(mx, my, mz, [&](int j) {
                    const float D = rJ + fr[j];
                    const float dx = mx - fx[j], dy = my - fy[j], dz = mz - fz[j];
                    if (std::fabs(dx) > D || std::fabs(dy) > D || std::fabs(dz) > D) return false;
                    return dx * dx + dy * dy + dz * dz <= D * D;
                });
            }
            if (overlap) ++overlaps;
        }
        result[sub] = V * static_cast<float>(overlaps) / static_cast<float>(T);
    }
    float sum = 0.0f, sum2 = 0.0f;
    for (float r : result) {
        sum += r;
        sum2 += r * r;
    }
    const float mean = sum / 10.0f;
    const float var = sum2 / 10.0f - mean * mean;
    cov = ws.toModel(mean, 3);
    err = ws.toModel(std::sqrt(std::max(var, 0.0f)) / 3.0f, 3);
    return true;
}

}  // namespace zorfatom

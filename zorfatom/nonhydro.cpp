// Longest distance, scattering form factor, distance distribution and sizes
// of a bead or atomic model.

#include "nonhydro.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "working_lengths.h"

namespace zorfatom {

namespace {

constexpr double kPi = 3.14159265358979323846;

inline float pairDistance(const SphereSet& s, int i, int j) {
    const float dx = s.x[i] - s.x[j], dy = s.y[i] - s.y[j], dz = s.z[i] - s.z[j];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline float chord(const SphereSet& s, int i, int j) {
    return s.r[i] + s.r[j] + pairDistance(s, i, j);
}

// The largest chord over the pairs i > j of the listed spheres, in the
// order of the list.
float largestChord(const SphereSet& s, const std::vector<int>& list) {
    float best = 0.0f;
    const int m = static_cast<int>(list.size());
    for (int a = 1; a < m; ++a) {
        const int i = list[a];
        const float xi = s.x[i], yi = s.y[i], zi = s.z[i], ri = s.r[i];
        for (int b = 0; b < a; ++b) {
            const int j = list[b];
            const float dx = xi - s.x[j], dy = yi - s.y[j], dz = zi - s.z[j];
            const float c = ri + s.r[j] + std::sqrt(dx * dx + dy * dy + dz * dz);
            if (c > best) best = c;
        }
    }
    return best;
}

// ------------------------------------------------- sums over pair distances
//
// The sums over the pairs of sinc(h d) are formed from a fine table of the
// pair distances: each pair puts its weight on the two grid points around
// its distance in proportion to its nearness (linear interpolation), and
// sinc is then summed over the grid.  The interpolation error of a pair's
// term is below (h delta)^2 / 24; the grid is chosen so that h delta stays
// below 1.5E-3, i.e. below 1E-7, the rounding of the single-precision terms
// themselves.  A pair's place on the grid is as exact as its
// single-precision distance.

constexpr double kGridStep = 1.5E-3;          // largest h * delta
constexpr std::size_t kGridBudget = 1u << 22; // grid points of all class pairs

struct DistanceGrid {
    double delta = 1.0;   // model units
    int G = 0;            // points 0..G
    int K = 1;            // classes of spheres
    std::vector<double> w;   // class pair (c <= c'), then grid point
    double* row(int c1, int c2) {
        if (c1 > c2) std::swap(c1, c2);
        const int p = c1 * K - c1 * (c1 - 1) / 2 + (c2 - c1);
        return w.data() + static_cast<std::size_t>(p) * (G + 2);
    }
};

// Grid for distances up to dmax (model units) and vectors up to hmax
// (cm-1), for K classes.
void setupGrid(DistanceGrid& g, double dmax, double hmaxL, int K) {
    g.K = K;
    const std::size_t pairs = static_cast<std::size_t>(K) * (K + 1) / 2;
    const double cap = static_cast<double>(kGridBudget / pairs) - 2.0;
    if (!(dmax > 0.0)) dmax = 1.0;
    double points = hmaxL > 0.0 ? dmax * hmaxL / kGridStep : 1024.0;
    points = std::clamp(points, 1024.0, cap);
    g.G = static_cast<int>(std::ceil(points));
    g.delta = dmax / g.G;
    g.w.assign(pairs * (g.G + 2), 0.0);
}

// Pair sweep of a set: every pair i > j adds its weight to the distance
// grid of its class pair; with counts, the pair is also counted (once) in
// the distance interval INT(d L c1 / c2), when that is below NS.  The
// distances, grid positions and intervals of a block of pairs are formed in
// loops the compiler vectorises; the additions to the tables follow.
void sweepPairs(const SphereSet& s, const int* cls, DistanceGrid& g, float L, int NS, float c1,
                float c2, std::uint64_t* counts) {
    const int n = s.n;
    const float inv = static_cast<float>(1.0 / g.delta);
    const float top = static_cast<float>(g.G);
    const float nsf = static_cast<float>(NS);
    constexpr int kBlock = 256;
    alignas(32) float dist[kBlock];
    alignas(32) float pos[kBlock];
    alignas(32) int cell[kBlock];
    alignas(32) int interval[kBlock];
    double* w0 = g.w.data();
    for (int i = 1; i < n; ++i) {
        const float xi = s.x[i], yi = s.y[i], zi = s.z[i];
        for (int j0 = 0; j0 < i; j0 += kBlock) {
            const int m = std::min(kBlock, i - j0);
            const float* xj = s.x + j0;
            const float* yj = s.y + j0;
            const float* zj = s.z + j0;
            for (int b = 0; b < m; ++b) {
                const float dx = xi - xj[b], dy = yi - yj[b], dz = zi - zj[b];
                dist[b] = std::sqrt(dx * dx + dy * dy + dz * dz);
            }
            // Grid position in single precision: its rounding is below that
            // of the single-precision distance itself.
            for (int b = 0; b < m; ++b) {
                const float x = dist[b] * inv;
                const float p = x < top ? x : top;   // also a distance without a value
                const int k = static_cast<int>(p);
                cell[b] = k;
                pos[b] = p - static_cast<float>(k);
            }
            if (cls) {
                for (int b = 0; b < m; ++b) {
                    double* row = g.row(cls[i], cls[j0 + b]);
                    row[cell[b]] += 1.0f - pos[b];
                    row[cell[b] + 1] += pos[b];
                }
            } else {
                for (int b = 0; b < m; ++b) {
                    w0[cell[b]] += 1.0f - pos[b];
                    w0[cell[b] + 1] += pos[b];
                }
            }
            if (counts) {
                for (int b = 0; b < m; ++b) {
                    const float q = dist[b] * L * c1 / c2;
                    interval[b] = q < nsf ? static_cast<int>(q) : NS;
                }
                for (int b = 0; b < m; ++b) ++counts[interval[b]];
            }
        }
    }
}

// S(h) = sum over the grid of w(g) sinc(h L g delta) for every class pair
// and every h: out[p * NH + k].
void gridSums(DistanceGrid& g, int NH, const float* H, float L, std::vector<double>& out) {
    const int npairs = g.K * (g.K + 1) / 2;
    out.assign(static_cast<std::size_t>(npairs) * NH, 0.0);
    std::vector<double> weight(static_cast<std::size_t>(g.G) + 2);   // sin(g theta) / g
    for (int k = 0; k < NH; ++k) {
        const double theta = static_cast<double>(H[k]) * L * g.delta;
        if (theta == 0.0) {
            for (int p = 0; p < npairs; ++p) {
                const double* w = g.w.data() + static_cast<std::size_t>(p) * (g.G + 2);
                double sum = 0.0;
                for (int q = 0; q <= g.G + 1; ++q) sum += w[q];
                out[static_cast<std::size_t>(p) * NH + k] = sum;
            }
            continue;
        }
        // sin(q theta) by rotation, restarted exactly every 256 points.
        const double st = std::sin(theta), ct = std::cos(theta);
        double sq = 0.0, cq = 1.0;
        weight[0] = 0.0;
        for (int q = 1; q <= g.G + 1; ++q) {
            if ((q & 255) == 0) {
                sq = std::sin(q * theta);
                cq = std::cos(q * theta);
            } else {
                const double sn = sq * ct + cq * st;
                cq = cq * ct - sq * st;
                sq = sn;
            }
            weight[q] = sq / q;
        }
        for (int p = 0; p < npairs; ++p) {
            const double* w = g.w.data() + static_cast<std::size_t>(p) * (g.G + 2);
            double sum = 0.0;
            for (int q = 1; q <= g.G + 1; ++q) sum += w[q] * weight[q];
            out[static_cast<std::size_t>(p) * NH + k] = w[0] + sum / theta;
        }
    }
}

// Largest pair distance bound of the centres, model units.
double centreSpan(const SphereSet& s) {
    if (s.n < 2) return 0.0;
    // The longest chord less the two smallest radii bounds every centre
    // distance from above.
    float rmin = s.r[0];
    for (int i = 1; i < s.n; ++i) rmin = std::min(rmin, s.r[i]);
    return static_cast<double>(lonchord(s)) * (1.0 + 1e-6) - 2.0 * rmin + 1e-6;
}

// ------------------------------------------------- pair distance densities

// Overlap volume of two balls of radii a <= b at centre distance D.
double lensVolume(double D, double a, double b) {
    if (D >= a + b) return 0.0;
    if (D <= b - a) return 4.0 / 3.0 * kPi * a * a * a;
    const double c = a + b, e = 3.0 * (a - b) * (a - b);
    return kPi * (c - D) * (c - D) * (D * D + 2.0 * D * c - e) / (12.0 * D);
}

// F(D) = integral from 0 to D of s V(s) ds, V the overlap volume.
double lensMoment(double D, double a, double b) {
    if (D <= 0.0) return 0.0;
    const double lo = b - a, hi = a + b;
    const double inner = 2.0 / 3.0 * kPi * a * a * a;   // times D^2 below b - a
    if (D <= lo) return inner * D * D;
    const double c = hi, e = 3.0 * (a - b) * (a - b);
    auto Q = [&](double s) {
        return s * s * s * s * s / 5.0 - (3.0 * c * c + e) * s * s * s / 3.0 +
               c * (c * c + e) * s * s - c * c * e * s;
    };
    const double top = std::min(D, hi);
    return inner * lo * lo + kPi / 12.0 * (Q(top) - Q(lo));
}

// Distance density at r of a point of ball a and a point of ball b whose
// centres lie d apart and overlap (d < a + b), normalised so that it
// integrates to a^3 b^3 / W.  It is the average over directions of the
// overlap volume of the two balls moved r apart.
double overlapPairDensity(double r, double d, double a, double b, double W) {
    if (a > b) std::swap(a, b);
    if (r <= 0.0 || r >= d + a + b) return 0.0;
    if (d < 1e-7 * (a + b)) return 9.0 * r * r * lensVolume(r, a, b) / (4.0 * kPi * W);
    const double diff = lensMoment(d + r, a, b) - lensMoment(std::fabs(d - r), a, b);
    return 9.0 * r / (8.0 * kPi * W * d) * diff;
}

// The same for two balls that do not overlap, as single-precision
// polynomials of delta = r - d between strict bounds.
float separatePairDensity(float r, float d, float a, float b, float W) {
    const float delta = r - d;
    const float K = 9.0f * r / (16.0f * W * d);
    if (d - a - b < r && r < d + a - b) {
        const float s = a + b + delta;
        return K * (s * s * s) *
               (12.0f * a * b - 4.0f * a * a - 4.0f * b * b - 3.0f * a * delta - 3.0f * b * delta +
                delta * delta) /
               30.0f;
    }
    if (d + a - b < r && r < d - a + b)
        return a * a * a * K * 0.26666668f * (5.0f * b * b - a * a - 5.0f * delta * delta);
    if (d - a + b < r && r < d + a + b) {
        const float s = a + b - delta;
        return K * (s * s * s) *
               (12.0f * a * b - 4.0f * a * a - 4.0f * b * b + 3.0f * a * delta + 3.0f * b * delta +
                delta * delta) /
               30.0f;
    }
    return 0.0f;
}

// (sum of r^3)^2, formed in double precision: a single-precision sum over
// all N^2 ordered pairs stops growing once it holds 2^24 equal terms.
float volumeWeight(const SphereSet& s) {
    double a = 0.0;
    for (int i = 0; i < s.n; ++i) a += static_cast<double>(s.r[i]) * s.r[i] * s.r[i];
    return static_cast<float>(a * a);
}

// Table of p(r): heading, one row per interval, the normalisation check.
// PR holds p(r) in model units (spheres, divided by L here) or pair counts
// (points, divided by delta N^2 L here); it ends in cm-1.
void printDistances(fortio::Units& u, int channel, int NS, float DMAX, float L, float* PR,
                    float divisor) {
    u.print(channel,
            "(/,/,10X,' Distribution of distances',/,/,8X,I3,' intervals between RMIN and RMAX "
            "centered at R; ',/,10X,' Values of p(R)',/,/)",
            NS);
    u.print(channel, "(5X,'   RMIN(cm)    RMAX(cm)     R(cm)    p(R)(cm^(-1))')");
    const float delta = NS > 0 ? DMAX / static_cast<float>(NS) : 0.0f;
    float S = 0.0f, rmin = 0.0f, rmax = 0.0f;
    for (int k = 1; k <= NS; ++k) {
        rmin = delta * static_cast<float>(k - 1) * L;
        rmax = rmin + delta * L;
        const float R = rmin + delta / 2.0f * L;
        PR[k - 1] = divisor > 0.0f ? PR[k - 1] / divisor : 0.0f;
        u.print(channel, "(5X,4(1X,1P,E11.3))", rmin, rmax, R, PR[k - 1]);
        S += PR[k - 1];
    }
    u.print(channel,
            "(/,10X,' Check for normalization:',/,10X,' (RMAX-RMIN)*SUM(p(R))=',1P,E11.3,"
            "'  SHOULD BE= 1')",
            (rmax - rmin) * S);
}

void printFormFactor(fortio::Units& u, int channel, int NH, const float* H, const double* P) {
    u.print(channel,
            "(/,/,15X,' Calculation of scattering form factor, P vs h',/,34X,'h',11X,'P(h)')");
    for (int k = 0; k < NH; ++k) u.print(channel, "(20X,2(5X,1P,E10.2))", H[k], P[k]);
}

// Spheres: P(h) from the sums over pairs of r_i^3 r_j^3 Phi_i Phi_j
// sinc(h d_ij), Phi_i the form factor of sphere i with its sign.  Spheres
// of up to kMaxClasses different radii go through the distance grid, one
// per pair of radii; more go pair by pair.
constexpr int kMaxClasses = 16;

void sphereFormFactor(const SphereSet& s, float L, int NH, const float* H, double* P) {
    const int n = s.n;
    for (int k = 0; k < NH; ++k) P[k] = 0.0;
    const float W = volumeWeight(s);

    std::vector<float> radius;
    std::vector<int> cls(static_cast<std::size_t>(n));
    for (int i = 0; i < n && radius.size() <= static_cast<std::size_t>(kMaxClasses); ++i) {
        const auto it = std::find(radius.begin(), radius.end(), s.r[i]);
        cls[i] = static_cast<int>(it - radius.begin());
        if (it == radius.end()) radius.push_back(s.r[i]);
    }
    const int K = static_cast<int>(radius.size());

    if (K <= kMaxClasses) {
        float hmax = 0.0f;
        for (int k = 0; k < NH; ++k) hmax = std::max(hmax, std::fabs(H[k]));
        DistanceGrid g;
        setupGrid(g, centreSpan(s), static_cast<double>(hmax) * L, K);
        sweepPairs(s, cls.data(), g, L, 0, 1.0f, 1.0f, nullptr);
        std::vector<double> sums;
        gridSums(g, NH, H, L, sums);
        std::vector<int> count(static_cast<std::size_t>(K), 0);
        for (int i = 0; i < n; ++i) ++count[cls[i]];
        for (int k = 0; k < NH; ++k) {
            double p = 0.0;
            for (int c = 0; c < K; ++c) {
                const float r3 = radius[c] * radius[c] * radius[c];
                p += static_cast<double>(count[c]) * (r3 * r3) * funp(radius[c] * H[k] * L);
            }
            int q = 0;
            for (int c1 = 0; c1 < K; ++c1)
                for (int c2 = c1; c2 < K; ++c2, ++q) {
                    const float r3 = radius[c1] * radius[c1] * radius[c1] * radius[c2] * radius[c2] *
                                     radius[c2];
                    const float pp = c1 == c2 ? funp(radius[c1] * H[k] * L)
                                              : phiSphere(radius[c1] * H[k] * L) *
                                                    phiSphere(radius[c2] * H[k] * L);
                    p += 2.0 * r3 * pp * sums[static_cast<std::size_t>(q) * NH + k];
                }
            P[k] = p;
        }
    } else {
        std::vector<float> phi(static_cast<std::size_t>(n) * NH);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < NH; ++k) phi[static_cast<std::size_t>(i) * NH + k] = phiSphere(s.r[i] * H[k] * L);
        for (int i = 0; i < n; ++i) {
            const float ri3 = s.r[i] * s.r[i] * s.r[i];
            const float* pi = &phi[static_cast<std::size_t>(i) * NH];
            for (int k = 0; k < NH; ++k) P[k] += static_cast<double>(ri3 * ri3) * funp(s.r[i] * H[k] * L);
            for (int j = i + 1; j < n; ++j) {
                const float rj3 = s.r[j] * s.r[j] * s.r[j];
                const float d = pairDistance(s, i, j);
                const float* pj = &phi[static_cast<std::size_t>(j) * NH];
                for (int k = 0; k < NH; ++k)
                    P[k] += 2.0f * ri3 * rj3 * (pi[k] * pj[k]) * funq(d * H[k] * L);
            }
        }
    }

    for (int k = 0; k < NH; ++k) P[k] = W > 0.0f ? P[k] / W : 0.0;
    if (NH >= 2 && H[0] / H[1] < 0.01f && P[0] != 0.0 && std::isfinite(P[0])) {
        for (int k = 1; k < NH; ++k) P[k] /= P[0];
        P[0] = 1.0;
    }
}

[[noreturn]] void discatStop(fortio::Units& u, const char* what, int value, const char* limit,
                             int max) {
    if (limit)
        u.printList(kScreen, what, value, limit, max);
    else
        u.printList(kScreen, what, value, " NOT VALID");
    throw Stop{1};
}

}  // namespace

namespace {

// 3 (sin x - x cos x) / x^3 in double precision.  Below 0.1 the difference
// of the two terms would cancel to a few digits, and the series
// 1 - x^2/10 + x^4/280 - x^6/15120 + x^8/1330560 (next term below 1E-18
// there) takes its place.
double sphereAmplitude(double x) {
    if (std::fabs(x) < 0.1) {
        const double x2 = x * x;
        return 1.0 - x2 * (1.0 / 10.0 - x2 * (1.0 / 280.0 - x2 * (1.0 / 15120.0 - x2 / 1330560.0)));
    }
    return 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
}

}  // namespace

float funp(float x) {
    const double phi = sphereAmplitude(x);
    return static_cast<float>(phi * phi);
}

float funq(float x) {
    if (x >= 0.0001f) return std::sin(x) / x;
    return 1.0f - x * x / 6.0f;
}

float phiSphere(float x) { return static_cast<float>(sphereAmplitude(x)); }

float lonchord(const SphereSet& s) {
    const int n = s.n;
    if (n <= 0) return 0.0f;
    if (n == 1) return 2.0f * s.r[0];
    std::vector<int> all;
    if (n <= 2048) {
        all.resize(n);
        for (int i = 0; i < n; ++i) all[i] = i;
        return largestChord(s, all);
    }
    // Large sets: the pair with the largest chord is found among the spheres
    // that could reach a given lower bound.  A lower bound comes from the
    // extreme spheres along 13 directions; a sphere i can be part of a chord
    // of length c only when r_i + |x_i - a| + R_a >= c for every anchor a,
    // where R_a bounds r_j + |x_j - a| over all spheres.  The chord of the
    // kept spheres, taken in their order, is the chord of the whole set.
    static const double dirs[13][3] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},  {1, 1, 0},  {1, -1, 0},
                                       {1, 0, 1},  {1, 0, -1}, {0, 1, 1},  {0, 1, -1}, {1, 1, 1},
                                       {1, 1, -1}, {1, -1, 1}, {-1, 1, 1}};
    std::vector<int> extreme;
    for (const auto& u : dirs) {
        int imax = 0, imin = 0;
        double vmax = -std::numeric_limits<double>::infinity(), vmin = -vmax;
        for (int i = 0; i < n; ++i) {
            const double p = u[0] * s.x[i] + u[1] * s.y[i] + u[2] * s.z[i];
            const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            if (p + s.r[i] * len > vmax) vmax = p + s.r[i] * len, imax = i;
            if (p - s.r[i] * len < vmin) vmin = p - s.r[i] * len, imin = i;
        }
        extreme.push_back(imax);
        extreme.push_back(imin);
    }
    std::sort(extreme.begin(), extreme.end());
    extreme.erase(std::unique(extreme.begin(), extreme.end()), extreme.end());
    float lower = 0.0f;
    int li = extreme[0], lj = extreme[0];
    for (std::size_t a = 1; a < extreme.size(); ++a)
        for (std::size_t b = 0; b < a; ++b) {
            const float c = chord(s, extreme[a], extreme[b]);
            if (c > lower) lower = c, li = extreme[a], lj = extreme[b];
        }

    // Anchors: the centroid, the middle of the bounding chord and points
    // half way from the centroid to the box faces.
    double c[3] = {0, 0, 0}, lo[3], hi[3];
    for (int i = 0; i < n; ++i) {
        const double p[3] = {s.x[i], s.y[i], s.z[i]};
        for (int k = 0; k < 3; ++k) {
            c[k] += p[k];
            lo[k] = i == 0 ? p[k] : std::min(lo[k], p[k]);
            hi[k] = i == 0 ? p[k] : std::max(hi[k], p[k]);
        }
    }
    for (double& v : c) v /= n;
    std::vector<std::array<double, 3>> anchors = {
        {c[0], c[1], c[2]},
        {0.5 * (s.x[li] + s.x[lj]), 0.5 * (s.y[li] + s.y[lj]), 0.5 * (s.z[li] + s.z[lj])}};
    for (int k = 0; k < 3; ++k) {
        std::array<double, 3> a = {c[0], c[1], c[2]};
        a[k] = 0.5 * (c[k] + lo[k]);
        anchors.push_back(a);
        a[k] = 0.5 * (c[k] + hi[k]);
        anchors.push_back(a);
    }
    const int na = static_cast<int>(anchors.size());
    std::vector<double> reach(na, 0.0);
    std::vector<double> dist(static_cast<std::size_t>(n) * na);
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < na; ++a) {
            const double dx = s.x[i] - anchors[a][0], dy = s.y[i] - anchors[a][1],
                         dz = s.z[i] - anchors[a][2];
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            dist[static_cast<std::size_t>(i) * na + a] = d;
            reach[a] = std::max(reach[a], d + s.r[i]);
        }
    // Margin for the rounding of the single-precision chords.
    const double need = static_cast<double>(lower) * (1.0 - 1e-5);
    for (int i = 0; i < n; ++i) {
        double bound = std::numeric_limits<double>::infinity();
        for (int a = 0; a < na; ++a)
            bound = std::min(bound, dist[static_cast<std::size_t>(i) * na + a] + reach[a]);
        if (s.r[i] + bound >= need) all.push_back(i);
    }
    return std::max(lower, largestChord(s, all));
}

namespace {

// The distribution of distances of a set already in its working unit.
void sphereDistances(const SphereSet& s, float DMAX, int NS, float* PR) {
    for (int k = 0; k < NS; ++k) PR[k] = 0.0f;
    if (NS <= 0) return;
    const float delta = DMAX / static_cast<float>(NS);
    float A = 0.0f;
    for (int i = 0; i < s.n; ++i) A += s.r[i] * s.r[i] * s.r[i];
    const float W = A * A;
    if (!(delta > 0.0f) || !std::isfinite(delta) || !(W > 0.0f)) return;
    auto mid = [&](int k) { return static_cast<float>(k - 1) * delta + delta / 2.0f; };

    // Self terms of every interval first, then the pairs in their order:
    // each interval receives its terms in the same order as a sweep over
    // the intervals would add them.
    for (int k = 1; k <= NS; ++k) {
        const float r = mid(k);
        for (int i = 0; i < s.n; ++i) {
            const float a = s.r[i];
            if (r > 2.0f * a) continue;
            const float t = 2.0f * a - r;
            PR[k - 1] += 3.0f / (16.0f * W) * (r * r) * (t * t) * (r + 4.0f * a);
        }
    }
    for (int i = 1; i < s.n; ++i)
        for (int j = 0; j < i; ++j) {
            const float d = pairDistance(s, i, j);
            const float a = std::min(s.r[i], s.r[j]), b = std::max(s.r[i], s.r[j]);
            if (!std::isfinite(d + a + b)) continue;
            // Only the intervals whose midpoints lie within d - a - b and
            // d + a + b can receive a term.
            // The bounds are clamped to the intervals before they become
            // integers: a narrow interval puts them far beyond the int range.
            const double first = std::floor(static_cast<double>(d - a - b) / delta - 1.0);
            const double last = std::ceil(static_cast<double>(d + a + b) / delta + 1.0);
            const double ns = static_cast<double>(NS);
            const int k0 = static_cast<int>(std::clamp(first, 1.0, ns + 1.0));
            const int k1 = static_cast<int>(std::clamp(last, 0.0, ns));
            const bool overlap = d < a + b;
            for (int k = k0; k <= k1; ++k) {
                const float r = mid(k);
                const float p = overlap ? static_cast<float>(overlapPairDensity(r, d, a, b, W))
                                        : separatePairDensity(r, d, a, b, W);
                PR[k - 1] += 2.0f * p;
            }
        }
}

}  // namespace

void disesfer(const SphereSet& s, float DMAX, int NS, float* PR) {
    const WorkingSpheres ws(s);
    sphereDistances(ws.set, ws.toWorking(DMAX), NS, PR);
    // A density per unit of length.
    for (int k = 0; k < NS; ++k) PR[k] = ws.toModel(PR[k], -1);
}

void discat(fortio::Units& u, int channel, int ITYPE, const SphereSet& model, float modelL, int NH,
            int NHMAX, const float* H, double* P, int NS, int NSMAX, float* PR, float modelDMAX) {
    if (ITYPE != 1 && ITYPE != 2) discatStop(u, "***ERROR IN DISCAT: ITYPE=", ITYPE, nullptr, 0);
    if (NH > NHMAX) discatStop(u, "***ERROR NH=", NH, "  GREATER THAN NHMAX=", NHMAX);
    if (NS > NSMAX) discatStop(u, "***ERROR NS=", NS, "  GREATER THAN NSMAX=", NSMAX);
    // The model, its unit and DMAX in the working unit: P(h) and p(r) in
    // cm-1 do not depend on it.
    const WorkingSpheres ws(model);
    const SphereSet& s = ws.set;
    const float L = ws.unitCm(modelL);
    const float DMAX = ws.toWorking(modelDMAX);
    // A distance range without a positive finite width has no intervals
    // to count in: the table then holds zeros.
    const bool range = DMAX > 0.0f && std::isfinite(DMAX) && std::isfinite(DMAX * L) && DMAX * L > 0.0f;

    if (ITYPE == 1) {
        if (NH > 0) {
            sphereFormFactor(s, L, NH, H, P);
            printFormFactor(u, channel, NH, H, P);
        }
        if (NS > 0) {
            sphereDistances(s, range ? DMAX : 0.0f, NS, PR);
            printDistances(u, channel, NS, range ? DMAX : 0.0f, L, PR, L);
        }
        return;
    }

    // Points: sums over the pairs of sinc(h d) and counts of the pair
    // distances per interval.
    const int n = s.n;
    const int nh = std::max(NH, 0), ns = std::max(NS, 0);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(ns) + 1, 0);
    float hmax = 0.0f;
    for (int k = 1; k < nh; ++k) hmax = std::max(hmax, std::fabs(H[k]));
    DistanceGrid g;
    setupGrid(g, centreSpan(s), static_cast<double>(hmax) * L, 1);
    const float c1 = static_cast<float>(ns) * 0.999999f;
    const float c2 = DMAX * L;
    sweepPairs(s, nullptr, g, L, ns, c1, c2, range && ns > 0 ? counts.data() : nullptr);

    // Pair counts are kept as integers: a single-precision count stops
    // growing at 2^24.  Each pair counts twice (i, j and j, i) and the n
    // self pairs fall into the first interval.
    for (int k = 0; k < ns; ++k) {
        const std::uint64_t c = 2 * counts[k] + (k == 0 ? static_cast<std::uint64_t>(n) : 0);
        PR[k] = range ? static_cast<float>(c) : 0.0f;
    }
    const float delta = range && ns > 0 ? DMAX / static_cast<float>(ns) : 0.0f;
    const float nf = static_cast<float>(n);
    printDistances(u, channel, NS, range ? DMAX : 0.0f, L, PR, delta * nf * nf * L);

    if (nh > 0) {
        std::vector<double> sums;
        gridSums(g, nh, H, L, sums);
        P[0] = 1.0;
        const double n2 = static_cast<double>(n) * n;
        for (int k = 1; k < nh; ++k) P[k] = n2 > 0.0 ? (n + 2.0 * sums[k]) / n2 : 0.0;
    }
    printFormFactor(u, channel, nh, H, P);
}

void sizes(fortio::Units& u, int channel, const SphereSet& model, float modelL, Dimensions& dim) {
    // The sums over r^3 and r^3 d^2 in the working unit; the results in cm
    // do not depend on it.
    const WorkingSpheres ws(model);
    const SphereSet& s = ws.set;
    const float L = ws.unitCm(modelL);
    float sw = 0.0f, c[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < s.n; ++i) {
        const float w = s.r[i] * s.r[i] * s.r[i];
        sw += w;
        c[0] += w * s.x[i];
        c[1] += w * s.y[i];
        c[2] += w * s.z[i];
    }
    float volume = 0.0f, rg = 0.0f, rgself = 0.0f;
    if (sw > 0.0f) {
        for (float& v : c) v /= sw;
        float s2 = 0.0f, s2self = 0.0f;
        for (int i = 0; i < s.n; ++i) {
            const float w = s.r[i] * s.r[i] * s.r[i];
            const float dx = s.x[i] - c[0], dy = s.y[i] - c[1], dz = s.z[i] - c[2];
            const float q = dx * dx + dy * dy + dz * dz;
            s2 += w * q;
            s2self += w * (q + 0.6f * s.r[i] * s.r[i]);
        }
        volume = sw * 4.0f * 3.14159f / 3.0f * (L * L * L);
        rg = L * std::sqrt(s2 / sw);
        rgself = L * std::sqrt(s2self / sw);
    }
    dim.volume = volume;
    dim.Rg = rg;
    dim.Rg_self = rgself;
    dim.dlong_cm = L * lonchord(s);
    u.print(channel,
            "('                                Volume:',1P,E11.3,' cm3',/,"
            "'                    Radius of gyration:',1P,E11.3,' cm',/,"
            "'                      Longest distance:',1P,E11.3,' cm',/)",
            dim.volume, dim.Rg_self, dim.dlong_cm);
}

bool scatteringVectors(int& NQ, float& HMAX, float Rg, float rmin, float L, float* H) {
    int points = 0;
    float step = 0.0f;
    if (NQ > 0) {
        points = NQ;
        step = NQ > 1 ? HMAX / static_cast<float>(NQ - 1) : 0.0f;
    } else if (NQ == -1 || NQ == -2) {
        HMAX = NQ == -1 ? 5.0f / Rg : 2.0f / (rmin * L);
        NQ = 101;
        points = 101;
        step = HMAX / 100.0f;
    } else {
        return true;
    }
    if (!std::isfinite(HMAX) || !std::isfinite(step * static_cast<float>(points - 1))) {
        NQ = 0;
        return false;
    }
    for (int i = 1; i <= points; ++i) H[i - 1] = step * static_cast<float>(i - 1);
    return true;
}

}  // namespace zorfatom

// Building, block access and inversion of the packed interaction supermatrix.

#include "supermatrix.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "lapack.h"
#include "limits.h"

namespace zorfatom {

// Allocates the packed array once, uninitialised, with kSupermatrixCapacity reals; the tests tie
// that capacity to packedSize(6000), the order of 2000 beads.
Supermatrix::Supermatrix()
    : a_(new float[kSupermatrixCapacity]), capacity_(kSupermatrixCapacity) {}

// Grows only when a larger size is asked for; the old buffer is dropped without copying, so
// callers must rewrite the storage after any call that may grow it.
float* Supermatrix::factor(std::size_t size) {
    if (size > factorSize_) {
        factor_.reset(new float[size]);
        factorSize_ = size;
    }
    return factor_.get();
}

namespace {

// Throws on a negative order as well as on a packed size larger than the capacity; every public
// entry point calls this before touching the array.
void requireCapacity(std::int64_t order, std::size_t capacity, const char* who) {
    if (order < 0 || packedSize(order) > static_cast<std::int64_t>(capacity)) {
        throw std::length_error(std::string(who) + ": a matrix of order " +
                                std::to_string(order) + " does not fit a packed array of " +
                                std::to_string(capacity) + " reals");
    }
}

// place_d without the capacity check, for the builder (checked once).
inline void placeBlock(int I, int J, const float* bb, float* ap) {
    const std::size_t K1 = 3 * static_cast<std::size_t>(I - 1);
    const std::size_t L1 = 3 * static_cast<std::size_t>(J - 1);
    // Off-diagonal: element (k, m) of block (I, J) goes to row L1+m, column K1+k, the
    // upper-triangle position of block (J, I); symmetry makes that block the transpose.
    if (J < I) {
        for (int k = 0; k < 3; ++k) {
            float* col = ap + packedColumn(K1 + k) + L1;
            for (int m = 0; m < 3; ++m) col[m] = bb[k + 3 * m];
        }
    } else {
        // Diagonal block: only rows K1..K1+k of column K1+k lie in the upper triangle, read from
        // bb's lower half, so bb must be symmetric here.
        for (int k = 0; k < 3; ++k) {
            float* col = ap + packedColumn(K1 + k) + K1;
            for (int m = 0; m <= k; ++m) col[m] = bb[k + 3 * m];
        }
    }
}

}  // namespace

namespace {

// The pair loop of the builder: visits the pairs (i, j), j <= i, in order
// and hands each block to `place`.  Returns the number of coincident pairs.
template <class Place>
int buildBlocks(int IND, int nmx, int N, const float* X, const float* e, int* coincident_i,
                int* coincident_j, Place place) {
    // X holds all x values, then all y, then all z, each column nmx long; bead i sits at index
    // i-1.
    const float* x = X;
    const float* y = X + nmx;
    const float* z = X + 2 * static_cast<std::size_t>(nmx);
    // With IND 0 this factor zeroes the radius term below, reducing the RPY form to Oseen.
    const float find = static_cast<float>(IND);
    int coincident = 0;
    float bb[9];
    float dis[3];

    for (int i = 1; i <= N; ++i) {
        const float ei = e[i - 1];
        const float xi = x[i - 1], yi = y[i - 1], zi = z[i - 1];
        for (int j = 1; j < i; ++j) {
            const float ej = e[j - 1];
            dis[0] = x[j - 1] - xi;
            dis[1] = y[j - 1] - yi;
            dis[2] = z[j - 1] - zi;
            const float d2 = dis[0] * dis[0] + dis[1] * dis[1] + dis[2] * dis[2];
            // Exact zero only: the first coincident pair (i > j) is recorded, later ones just
            // counted, and the block is zeroed so the matrix stays finite.
            if (d2 == 0.0f) {
                // The interaction of two beads at one point has no value.
                if (coincident == 0) {
                    if (coincident_i) *coincident_i = i;
                    if (coincident_j) *coincident_j = j;
                }
                ++coincident;
                for (float& v : bb) v = 0.0f;
                place(i, j, bb);
                continue;
            }
            const float d = std::sqrt(d2);
            // The overlap form needs IND 1 and a clear overlap: radii 1 and 1 at d = 1.9 give 2 >
            // 1.919 and take it, while at d = 2 (2 > 2.02 fails) they use the RPY form.
            if (IND == 1 && ei + ej > 1.01f * d) {
                // Overlapping spheres: the equivalent-radius form.
                float eq;
                if (ei == ej) {
                    eq = ei;
                } else {
                    // Cube root of the mean cube: radii 1 and 2 give 4.5^(1/3), about 1.651.
                    eq = std::pow(0.5f * (ei * ei * ei + ej * ej * ej), 1.0f / 3.0f);
                }
                // dis is not normalised, so c*dis_k*dis_l equals 3d/(32 eq) times the unit dyad;
                // eq 1, d 1.9 gives diagonal 0.465625 and dyad 0.178125.
                const float c = 3.0f / (32.0f * eq * d);
                const float diag = 1.0f - 9.0f * d / (32.0f * eq);
                for (int k = 0; k < 3; ++k) {
                    for (int l = 0; l < 3; ++l) {
                        float v = c * dis[k] * dis[l];
                        if (k == l) v = diag + v;
                        bb[k + 3 * l] = v / eq;
                    }
                }
            } else {
                // The factor 6 with 1/(8d) gives 3/(4d), the Oseen prefactor when 6 pi eta = 1;
                // Oseen at d = 2 gives 0.375 for both terms, RPY radii 1 gives 0.4375 and 0.1875.
                const float fact = find * (ei * ei + ej * ej) / d2;
                const float p1 = (1.0f + fact / 3.0f) / (8.0f * d);
                const float q1 = (1.0f - fact) / (8.0f * d2 * d);
                for (int k = 0; k < 3; ++k) {
                    for (int l = 0; l < 3; ++l) {
                        float v = q1 * dis[k] * dis[l];
                        if (k == l) v = p1 + v;
                        bb[k + 3 * l] = 6.0f * v;
                    }
                }
            }
            place(i, j, bb);
        }
        // Self-mobility 1/e on the diagonal: radius 2.5 gives 0.4.
        const float inv = 1.0f / ei;
        for (int k = 0; k < 9; ++k) bb[k] = 0.0f;
        bb[0] = bb[4] = bb[8] = inv;
        place(i, i, bb);
    }
    return coincident;
}

}  // namespace

// The capacity is checked for order 3N once here, so the per-block writes go through the unchecked
// placeBlock.
int build_d(float* ap, std::size_t capacity, int IND, int nmx, int N, const float* X,
            const float* e, int* coincident_i, int* coincident_j) {
    requireCapacity(3 * static_cast<std::int64_t>(N), capacity, "build_d");
    if (N > nmx) throw std::length_error("build_d: more beads than the coordinate table holds");
    return buildBlocks(IND, nmx, N, X, e, coincident_i, coincident_j,
                       [ap](int I, int J, const float* bb) { placeBlock(I, J, bb, ap); });
}

int build_full_d(float* a, std::size_t lda, int IND, int nmx, int N, const float* X,
                 const float* e, int* coincident_i, int* coincident_j) {
    if (N > nmx) throw std::length_error("build_full_d: more beads than the coordinate table holds");
    if (lda < 3 * static_cast<std::size_t>(N < 0 ? 0 : N))
        throw std::length_error("build_full_d: leading dimension below the order");
    // Block (J, I), J <= I, of the upper triangle: row 3(J-1)+m, column
    // 3(I-1)+k receives bb(k, m), as in the packed store.
    return buildBlocks(IND, nmx, N, X, e, coincident_i, coincident_j,
                       [a, lda](int I, int J, const float* bb) {
                           const std::size_t K1 = 3 * static_cast<std::size_t>(I - 1);
                           const std::size_t L1 = 3 * static_cast<std::size_t>(J - 1);
                           for (int k = 0; k < 3; ++k) {
                               float* col = a + (K1 + k) * lda + L1;
                               // Off-diagonal blocks write all three rows; a diagonal block only
                               // rows up to k, keeping to the upper triangle.
                               const int last = J < I ? 2 : k;
                               for (int m = 0; m <= last; ++m) col[m] = bb[k + 3 * m];
                           }
                       });
}

// Capacity for order 3I covers every row and column this block can reach, since J <= I.
void place_d(int I, int J, const Block bb, float* ap, std::size_t capacity) {
    if (J < 1 || J > I) throw std::invalid_argument("place_d: J must lie in 1..I");
    requireCapacity(3 * static_cast<std::int64_t>(I), capacity, "place_d");
    placeBlock(I, J, bb, ap);
}

void pick_d(int I, int J, Block bb, const float* ap, std::size_t capacity) {
    if (I < 1 || J < 1) throw std::invalid_argument("pick_d: bead numbers start at 1");
    requireCapacity(3 * static_cast<std::int64_t>(I > J ? I : J), capacity, "pick_d");
    const std::size_t K1 = 3 * static_cast<std::size_t>(I - 1);
    const std::size_t L1 = 3 * static_cast<std::size_t>(J - 1);
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            std::size_t r = K1 + k, c = L1 + l;
            // Elements below the diagonal are read from their mirror in the upper triangle, so any
            // (I, J) works and diagonal blocks come back full.
            if (r > c) std::swap(r, c);
            bb[k + 3 * l] = ap[packedColumn(c) + r];
        }
    }
}

void invsto_d(float* ap, std::size_t capacity, int n, int& info1, int& info2,
              std::vector<float>* work) {
    requireCapacity(n, capacity, "invsto_d");
    info1 = 0;
    info2 = 0;
    // Order 0 returns with both statuses 0 and nothing touched.
    if (n == 0) return;
    std::vector<float> local;
    std::vector<float>& a = work ? *work : local;
    const std::size_t nn = static_cast<std::size_t>(n);
    // Work only grows, so one vector can serve calls of decreasing order.
    if (a.size() < nn * nn) a.resize(nn * nn);

    // Unpack the upper triangle; the lower one is never referenced.
    for (std::size_t c = 0; c < nn; ++c)
        std::memcpy(&a[c * nn], ap + packedColumn(c), (c + 1) * sizeof(float));

    // The trailing 1 is the length of the "U" character argument; a positive info1 names the
    // leading minor that is not positive definite, and info2 then stays 0.
    spotrf_("U", &n, a.data(), &n, &info1, 1);
    if (info1 == 0) spotri_("U", &n, a.data(), &n, &info2, 1);

    // The copy back runs even when the factorisation failed, so the packed array no longer holds
    // the original matrix in that case.
    for (std::size_t c = 0; c < nn; ++c)
        std::memcpy(ap + packedColumn(c), &a[c * nn], (c + 1) * sizeof(float));
}

// Works in place on the packed array, with the same status rules as invsto_d.
void invsto_d_packed(float* ap, std::size_t capacity, int n, int& info1, int& info2) {
    requireCapacity(n, capacity, "invsto_d_packed");
    info1 = 0;
    info2 = 0;
    if (n == 0) return;
    spptrf_("U", &n, ap, &info1, 1);
    if (info1 == 0) spptri_("U", &n, ap, &info2, 1);
}

}  // namespace zorfatom

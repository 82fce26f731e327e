// The interaction supermatrix: tensor forms, packed block access, and the
// inversion through full and packed storage.

#include "supermatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "limits.h"

namespace zorfatom {
namespace {

constexpr int kNmx = 8;   // leading dimension of the small test tables

struct TwoBeads {
    int IND;
    float e1, e2;
    float d;          // distance along the direction below
    float dir[3];     // unit vector from bead 1 to bead 2
    // Expected block: A * identity + B * (unit vector)(unit vector)^T,
    // reduced units (6 pi eta = 1).
    double A, B;
    const char* what;
};

void PrintTo(const TwoBeads& c, std::ostream* os) { *os << c.what; }

class TwoBeadBlock : public ::testing::TestWithParam<TwoBeads> {};

TEST_P(TwoBeadBlock, OffDiagonalBlockHasTheTensorForm) {
    const TwoBeads& c = GetParam();
    std::vector<float> X(3 * kNmx, 0.0f);
    for (int k = 0; k < 3; ++k) X[k * kNmx + 1] = c.d * c.dir[k];
    const float e[2] = {c.e1, c.e2};
    std::vector<float> ap(packedSize(6), -99.0f);
    EXPECT_EQ(build_d(ap.data(), ap.size(), c.IND, kNmx, 2, X.data(), e), 0);

    float b[9];
    pick_d(2, 1, b, ap.data(), ap.size());
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            EXPECT_NEAR(b[k + 3 * l], (k == l ? c.A : 0.0) + c.B * c.dir[k] * c.dir[l], 2e-6)
                << c.what << " element " << k << "," << l;
    // Diagonal blocks: 1/e times the identity.
    for (int i = 1; i <= 2; ++i) {
        pick_d(i, i, b, ap.data(), ap.size());
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
                EXPECT_FLOAT_EQ(b[k + 3 * l], k == l ? 1.0f / e[i - 1] : 0.0f);
    }
}

// Oseen: (1/(8 pi eta d)) (I + rr); Rotne-Prager-Yamakawa for radii a, b:
// (1/(8 pi eta d)) [(1 + (a^2+b^2)/(3d^2)) I + (1 - (a^2+b^2)/d^2) rr];
// overlapping equal spheres of radius a:
// (1/(6 pi eta a)) [(1 - 9d/(32a)) I + (3d/(32a)) rr].
// With 6 pi eta = 1, 1/(8 pi eta) = 3/4.
const float kDiag[3] = {0.48f, 0.6f, 0.64f};   // a unit vector
INSTANTIATE_TEST_SUITE_P(
    Forms, TwoBeadBlock,
    ::testing::Values(
        TwoBeads{1, 1.0f, 1.0f, 2.0f, {1, 0, 0}, 0.4375, 0.1875, "RPY touching (d = 2e)"},
        TwoBeads{0, 1.0f, 1.0f, 2.0f, {1, 0, 0}, 0.375, 0.375, "Oseen at d = 2e"},
        TwoBeads{0, 1.0f, 1.0f, 1.0f, {0, 0, 1}, 0.75, 0.75, "Oseen never overlaps"},
        TwoBeads{1, 1.0f, 1.0f, 1.9f, {1, 0, 0}, 0.465625, 0.178125, "overlap, equal radii"},
        TwoBeads{1, 1.0f, 2.0f, 2.5f, {1, 0, 0}, 0.3477437979574871,
                 0.4337314867307847 - 0.3477437979574871, "overlap, radii 1 and 2"},
        TwoBeads{1, 1.0f, 2.0f, 4.0f, {1, 0, 0}, 0.20703125, 0.12890625, "RPY, radii 1 and 2"},
        TwoBeads{1, 1.5f, 1.5f, 5.0f, {kDiag[0], kDiag[1], kDiag[2]},
                 0.15 * (1.0 + 4.5 / 75.0), 0.15 * (1.0 - 4.5 / 25.0), "RPY, oblique"}));

TEST(Supermatrix, OneBeadIsItsOwnMobility) {
    std::vector<float> X(3 * kNmx, 0.5f);
    const float e[1] = {2.5f};
    std::vector<float> ap(packedSize(3));
    build_d(ap.data(), ap.size(), 1, kNmx, 1, X.data(), e);
    float b[9];
    pick_d(1, 1, b, ap.data(), ap.size());
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(b[k], (k % 4 == 0) ? 0.4f : 0.0f);

    int info1 = -1, info2 = -1;
    invsto_d(ap.data(), ap.size(), 3, info1, info2);
    EXPECT_EQ(info1, 0);
    EXPECT_EQ(info2, 0);
    pick_d(1, 1, b, ap.data(), ap.size());
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(b[k], (k % 4 == 0) ? 2.5f : 0.0f);
}

TEST(Supermatrix, PickReturnsTransposesAndFullDiagonalBlocks) {
    // A packed matrix of order 6 whose element (r, c) is 10 r + c for r <= c.
    std::vector<float> ap(packedSize(6));
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= c; ++r) ap[packedColumn(c - 1) + (r - 1)] = 10.0f * r + c;
    float a[9], b[9];
    pick_d(1, 2, a, ap.data(), ap.size());
    pick_d(2, 1, b, ap.data(), ap.size());
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(a[k + 3 * l], 10.0f * (k + 1) + (l + 4));
            EXPECT_EQ(b[k + 3 * l], a[l + 3 * k]);
        }
    pick_d(2, 2, a, ap.data(), ap.size());
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            const int r = 4 + std::min(k, l), c = 4 + std::max(k, l);
            EXPECT_EQ(a[k + 3 * l], 10.0f * r + c);
        }

    // place_d writes block (J, I) of the upper triangle and only the upper
    // half of a diagonal block.
    std::vector<float> p2(packedSize(6), 0.0f);
    const float bb[9] = {1, 2, 3, 2, 4, 5, 3, 5, 6};
    place_d(2, 1, bb, p2.data(), p2.size());
    place_d(2, 2, bb, p2.data(), p2.size());
    pick_d(1, 2, a, p2.data(), p2.size());
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a[k], bb[k]);
    pick_d(2, 2, a, p2.data(), p2.size());
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a[k], bb[k]);
    pick_d(1, 1, a, p2.data(), p2.size());
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a[k], 0.0f);
}

TEST(Supermatrix, CoincidentBeadsAreReported) {
    std::vector<float> X(3 * kNmx, 0.0f);
    // Beads 1 and 3 at the origin, bead 2 away.
    X[1] = 3.0f;
    const float e[3] = {1.0f, 1.0f, 1.0f};
    std::vector<float> ap(packedSize(9));
    int ci = 0, cj = 0;
    EXPECT_EQ(build_d(ap.data(), ap.size(), 1, kNmx, 3, X.data(), e, &ci, &cj), 1);
    EXPECT_EQ(ci, 3);
    EXPECT_EQ(cj, 1);
    for (float v : ap) EXPECT_TRUE(std::isfinite(v));
}

TEST(Supermatrix, CapacityIsChecked) {
    std::vector<float> X(3 * kNmx, 0.0f);
    const float e[2] = {1.0f, 1.0f};
    std::vector<float> ap(packedSize(6) - 1);
    EXPECT_THROW(build_d(ap.data(), ap.size(), 1, kNmx, 2, X.data(), e), std::length_error);
    int i1, i2;
    EXPECT_THROW(invsto_d(ap.data(), ap.size(), 6, i1, i2), std::length_error);
    EXPECT_THROW(invsto_d_packed(ap.data(), ap.size(), 6, i1, i2), std::length_error);
    float b[9];
    EXPECT_THROW(pick_d(2, 1, b, ap.data(), ap.size()), std::length_error);
    EXPECT_EQ(packedSize(3 * 2000), static_cast<std::int64_t>(kSupermatrixCapacity));
    EXPECT_EQ(packedSize(3 * 2001), 18021006);
}

// A compact random bead model: beads on a jittered cubic lattice, radii
// near half the spacing (some pairs overlap).
void randomModel(int N, int nmx, std::vector<float>& X, std::vector<float>& e, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> jit(-0.15f, 0.15f), rad(0.35f, 0.55f);
    X.assign(3 * static_cast<std::size_t>(nmx), 0.0f);
    e.assign(N, 0.0f);
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(N))));
    for (int i = 0; i < N; ++i) {
        X[i] = static_cast<float>(i % side) + jit(gen);
        X[nmx + i] = static_cast<float>((i / side) % side) + jit(gen);
        X[2 * nmx + i] = static_cast<float>(i / (side * side)) + jit(gen);
        e[i] = rad(gen);
    }
}

TEST(Supermatrix, FullStorageHoldsThePackedUpperTriangle) {
    // Both types, with overlapping and separate beads; the lower triangle of
    // the full storage is left as it was.
    for (int IND : {0, 1}) {
        const int N = 7;
        std::vector<float> X, e;
        randomModel(N, N, X, e, 3 + IND);
        const int n = 3 * N;
        std::vector<float> ap(packedSize(n), 0.0f), full(n * n, -7.0f);
        ASSERT_EQ(build_d(ap.data(), ap.size(), IND, N, N, X.data(), e.data()), 0);
        ASSERT_EQ(build_full_d(full.data(), n, IND, N, N, X.data(), e.data()), 0);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                if (r <= c)
                    EXPECT_EQ(full[r + n * c], ap[packedColumn(c) + r]) << r << "," << c;
                else
                    EXPECT_EQ(full[r + n * c], -7.0f) << r << "," << c;
            }
    }
}

TEST(Supermatrix, FullAndPackedInversionAgree) {
    const int N = 27, n = 3 * N;
    std::vector<float> X, e;
    randomModel(N, N, X, e, 7);
    std::vector<float> a(packedSize(n)), full, packed;
    ASSERT_EQ(build_d(a.data(), a.size(), 1, N, N, X.data(), e.data()), 0);
    full = a;
    packed = a;
    int f1 = -1, f2 = -1, p1 = -1, p2 = -1;
    std::vector<float> work;
    invsto_d(full.data(), full.size(), n, f1, f2, &work);
    invsto_d_packed(packed.data(), packed.size(), n, p1, p2);
    ASSERT_EQ(f1, 0);
    ASSERT_EQ(f2, 0);
    ASSERT_EQ(p1, 0);
    ASSERT_EQ(p2, 0);

    double maxabs = 0.0;
    for (float v : full) maxabs = std::max(maxabs, std::fabs(static_cast<double>(v)));
    for (std::size_t k = 0; k < full.size(); ++k)
        EXPECT_NEAR(full[k], packed[k], 2e-5 * maxabs) << "packed element " << k;

    // The inverse times the matrix is the identity (checked in double).
    auto elem = [](const std::vector<float>& p, int r, int c) {
        if (r > c) std::swap(r, c);
        return static_cast<double>(p[packedColumn(c) + r]);
    };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += elem(a, r, k) * elem(full, k, c);
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-4) << r << "," << c;
        }
}

TEST(Supermatrix, FailedFactorisationLeavesInversionStatusZero) {
    // Order 3: diag(1, -1, 1) is not positive definite at minor 2.
    std::vector<float> a(packedSize(3), 0.0f);
    a[packedColumn(0) + 0] = 1.0f;
    a[packedColumn(1) + 1] = -1.0f;
    a[packedColumn(2) + 2] = 1.0f;
    std::vector<float> b = a;
    int i1 = 0, i2 = -7;
    invsto_d(a.data(), a.size(), 3, i1, i2);
    EXPECT_EQ(i1, 2);
    EXPECT_EQ(i2, 0);
    i1 = 0;
    i2 = -7;
    invsto_d_packed(b.data(), b.size(), 3, i1, i2);
    EXPECT_EQ(i1, 2);
    EXPECT_EQ(i2, 0);
}

TEST(Supermatrix, WorkStorageIsReusedAcrossSizes) {
    std::vector<float> work;
    for (int N : {5, 2, 4}) {
        std::vector<float> X, e;
        randomModel(N, N, X, e, 11 + N);
        std::vector<float> a(packedSize(3 * N));
        build_d(a.data(), a.size(), 1, N, N, X.data(), e.data());
        std::vector<float> b = a;
        int i1, i2, j1, j2;
        invsto_d(a.data(), a.size(), 3 * N, i1, i2, &work);
        invsto_d_packed(b.data(), b.size(), 3 * N, j1, j2);
        ASSERT_EQ(i1, 0);
        ASSERT_EQ(j1, 0);
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-4f);
    }
    EXPECT_GE(work.size(), 15u * 15u);
}

}  // namespace
}  // namespace zorfatom

// Tests of the uniform random generator and the Monte-Carlo covolume.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "covolume.h"
#include "sphere_model_for_tests.h"

namespace zorfatom {
namespace {

constexpr float kUlp24 = 1.0f / 16777216.0f;

using Model = SphereModel;

// Screen output of the routines goes to a scratch file.
struct Quiet {
    Quiet() { u.open(kScreen, "", fortio::Status::Scratch); }
    fortio::Units u;
};

TEST(RandomGenerator, FirstWordsForTheCovolumeSeed) {
    Raset1 g;
    rmarin(g, 654321);
    EXPECT_EQ(g.U[0], 12998451.0f * kUlp24);
    EXPECT_EQ(g.I, 24);
    EXPECT_EQ(g.J, 12);
    for (float w : g.U) {
        EXPECT_GE(w, 0.0f);
        EXPECT_LT(w, 1.0f);
        EXPECT_EQ(w, std::floor(w / kUlp24) * kUlp24);   // a multiple of 2^-24
    }

    RandomState s;
    float v[6];
    ranuni(s, 654321, 6, v);
    EXPECT_EQ(v[0], 7331665.0f * kUlp24);
    EXPECT_EQ(s.position, 6);
    EXPECT_EQ(s.seeded, 1);
}

TEST(RandomGenerator, SeededOnceAndPoolRefilledInSequence) {
    // Two draws of 6000 numbers: the second needs a refill, which does not
    // reseed whatever seed is passed; the numbers go on from the pool.
    RandomState a, b;
    std::vector<float> first(6000), second(6000), ref1(6000), ref2(6000);
    ranuni(a, 654321, 6000, first.data());
    ranuni(a, 1, 6000, second.data());
    ranuni(b, 654321, 6000, ref1.data());
    ranuni(b, 654321, 6000, ref2.data());
    EXPECT_EQ(first, ref1);
    EXPECT_EQ(second, ref2);
    EXPECT_EQ(a.position, 6000);
    EXPECT_NE(first, second);
}

// The covolume of a sphere of radius a is the volume of radius 2a, 8 V.
TEST(Covolume, SphereIsEightVolumesWithinItsError) {
    Quiet q;
    Model m;
    m.add(1.0f, 2.0f, 3.0f, 1.5f);
    RandomState g;
    float cov = 0.0f, err = 0.0f;
    ASSERT_TRUE(covol(q.u, g, m.set(), 20000, 654321, cov, err));
    const float expected = 8.0f * 4.0f / 3.0f * static_cast<float>(M_PI) * 1.5f * 1.5f * 1.5f;
    EXPECT_GT(err, 0.0f);
    EXPECT_LT(err, 0.05f * expected);
    EXPECT_NEAR(cov, expected, 4.0f * err);
}

// Two touching spheres: covolume of a dumbbell, between that of one sphere
// of the pair (8 v) and that of a sphere enclosing it (8 * 8 v); runs of the
// same generator state give the same value, and a later run continues the
// sequence.
TEST(Covolume, RepeatedRunsGiveIdenticalValues) {
    Quiet q;
    Model m;
    m.add(0.0f, 0.0f, 0.0f, 1.0f);
    m.add(0.3f, 0.4f, 2.0f, 1.0f);   // overlapping, chord not along an axis
    m.add(0.0f, 0.0f, 4.0f, 0.5f);
    RandomState g1, g2;
    float c1, e1, c2, e2, c3, e3;
    ASSERT_TRUE(covol(q.u, g1, m.set(), 1005, 654321, c1, e1));
    ASSERT_TRUE(covol(q.u, g2, m.set(), 1005, 654321, c2, e2));
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(e1, e2);
    ASSERT_TRUE(covol(q.u, g1, m.set(), 1005, 654321, c3, e3));
    EXPECT_NE(c1, c3);   // the second case continues the sequence
    // 1005 trials run as 10 subsets of 100: 1000 trials of 6 numbers.
    EXPECT_EQ(g2.position, 6000);
    const float v = 4.0f / 3.0f * static_cast<float>(M_PI);
    EXPECT_GT(c1, 8.0f * v);
    EXPECT_LT(c1, 8.0f * v * 27.0f);
}

// Models where the alignment of the longest chord has no angle: one bead,
// a chord along z, a chord of coincident centres.  The estimate is still a
// finite value.
TEST(Covolume, DegenerateAlignmentsGiveFiniteValues) {
    Quiet q;
    Model single, alongZ, coincident;
    single.add(0, 0, 0, 1);
    alongZ.add(0, 0, 0, 1);
    alongZ.add(0, 0, 1.5f, 1);
    coincident.add(1, 1, 1, 1);
    coincident.add(1, 1, 1, 1);
    for (const Model* m : {&single, &alongZ, &coincident}) {
        RandomState g;
        float cov = -5.0f, err = -5.0f;
        ASSERT_TRUE(covol(q.u, g, m->set(), 2000, 654321, cov, err));
        EXPECT_TRUE(std::isfinite(cov));
        EXPECT_TRUE(std::isfinite(err));
        EXPECT_GT(cov, 0.0f);
        EXPECT_GE(err, 0.0f);
    }
}

TEST(Covolume, NotComputedLeavesTheValues) {
    Quiet q;
    Model small;
    small.add(0, 0, 0, 1);
    Model big;
    for (int i = 0; i <= kCovolCapacity; ++i) big.add(static_cast<float>(i), 0, 0, 0.4f);
    struct Case {
        const Model* m;
        int trials;
    } cases[] = {{&small, 1}, {&small, 9}, {&small, 0}, {&big, 1000}};
    for (const Case& c : cases) {
        RandomState g;
        float cov = 7.0f, err = 3.0f;
        EXPECT_FALSE(covol(q.u, g, c.m->set(), c.trials, 654321, cov, err)) << c.trials;
        EXPECT_EQ(cov, 7.0f);
        EXPECT_EQ(err, 3.0f);
        EXPECT_EQ(g.seeded, 0);   // no number drawn
    }
}

}  // namespace
}  // namespace zorfatom

// Covolume of a bead model by Monte Carlo, and the uniform random generator
// it draws from (lagged subtract-with-borrow, 24 words, pool of 10500).

#ifndef ZORFATOM_COVOLUME_H
#define ZORFATOM_COVOLUME_H

#include "context.h"

namespace zorfatom {

// A set of n spheres given by coordinate columns and radii (model units).
struct SphereSet {
    int n = 0;
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;
    const float* r = nullptr;
};

// Largest bead count of a covolume estimate.
constexpr int kCovolCapacity = 6000;

// Fills the 24 generator words from a positive seed and sets the lags
// I = 24, J = 12.
void rmarin(Raset1& g, int seed);

// n (at most the pool size) uniform numbers in [0, 1) into out.  The first
// refill of the run seeds the generator with `seed`; later refills go on
// with the same sequence whatever seed they are given.
void ranuni(RandomState& g, int seed, int n, float* out);

// Monte-Carlo covolume of the model and its error (model units cubed):
// NTRIALS / 10 placements in each of 10 subsets.  Returns false, leaving
// cov and err as they are, when the model has more beads than
// kCovolCapacity (the message is written on the screen) or when a subset
// would have no trial (NTRIALS below 10).
bool covol(fortio::Units& u, RandomState& g, const SphereSet& s, int NTRIALS, int seed, float& cov,
           float& err);

}  // namespace zorfatom

#endif

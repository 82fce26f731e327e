// Properties of a model that need no hydrodynamics: the longest distance,
// the scattering form factor P(h), the distribution of distances p(r), the
// volume and radii of gyration of a filling model, and the covolume.

#ifndef ZORFATOM_NONHYDRO_H
#define ZORFATOM_NONHYDRO_H

#include <cstdint>

#include "context.h"
#include "covolume.h"

namespace zorfatom {

// Table sizes of the scattering record.
constexpr int kMaxScatteringPoints = 500;
constexpr int kMaxDistanceIntervals = 1000;

// Squared form factor of a uniform sphere, (3 (sin x - x cos x) / x^3)^2.
float funp(float x);
// sin x / x.
float funq(float x);
// The form factor itself, 3 (sin x - x cos x) / x^3, with its sign.
// Both sphere forms are evaluated in double precision (from the series for
// small x) and rounded once: they hold to single precision at every x.
float phiSphere(float x);

// Longest distance r_i + r_j + |x_i - x_j| over the pairs of a set of
// spheres (twice the radius for one sphere, 0 for none).
float lonchord(const SphereSet& s);

// Distribution of distances of a set of spheres of uniform density at the
// midpoints of NS intervals up to DMAX (model units), into PR(1..NS).
void disesfer(const SphereSet& s, float DMAX, int NS, float* PR);

// P(h) at the NH values of H (cm-1) and, when NS > 0, p(r) in NS intervals
// up to DMAX (model units) of a set of spheres (ITYPE 1) or points
// (ITYPE 2), both printed on `channel`.  L is the length unit in cm.  An
// invalid ITYPE, NH > NHMAX or NS > NSMAX stops the run with a message.
void discat(fortio::Units& u, int channel, int ITYPE, const SphereSet& s, float L, int NH,
            int NHMAX, const float* H, double* P, int NS, int NSMAX, float* PR, float DMAX);

// Volume, radii of gyration and longest distance of a set of spheres into
// `dim`, printed on `channel`.
void sizes(fortio::Units& u, int channel, const SphereSet& s, float L, Dimensions& dim);

// The scattering vectors of a case: NQ > 0 gives NQ values from 0 to HMAX
// (one value 0 for NQ = 1); NQ = -1 takes HMAX = 5 / Rg (cm) and NQ = -2
// HMAX = 2 / (rmin L), both 101 values from 0; other values leave H and
// HMAX as they are.  Returns false, with NQ set to 0, when the largest
// vector has no finite value.
bool scatteringVectors(int& NQ, float& HMAX, float Rg, float rmin, float L, float* H);

}  // namespace zorfatom

#endif

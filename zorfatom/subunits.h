// Subunit models: ellipsoids of revolution, cylinders and extra beads read
// from the subunit file; the shell of minibeads laid on their surfaces; the
// filling model of the subunits for the scattering and distance properties.

#ifndef ZORFATOM_SUBUNITS_H
#define ZORFATOM_SUBUNITS_H

#include <array>
#include <vector>

#include "context.h"

namespace zorfatom {

// Reads the subunit file (the case's structural file, channel 1) into
// `zorfaell` and forms the model's mean-square radius, volume and surface.
// Declared with the other structure steps in case_steps.h:
//   void structure_sub(Context& ctx);

// Volume, surface and mean-square radius about its centre of one subunit of
// type 0 to 4 with semi-axes a (SEMILONG) and b (SEMISHORT).  False for any
// other type (all three are then 0).
bool subunitMeasures(int type, float a, float b, float& volume, float& surface, float& s2);

// Rotation that takes the local z axis onto the axis of polar angle THETA and
// azimuth PHI (radians): T(3x3) column by column, the third column the axis.
void trmatcyl(float THETA, float PHI, float T[9]);

// y = A x for the n x n matrix A stored column by column.
void mulmave2(const float* A, const float* x, float* y, int n);

// Next ring of an oblate subunit (semi-axis a across, b along its axis) after
// the ring at height z: its height znext and radius ynext, a chord of 2 sigma
// (d2 = (2 sigma)^2, d = 2 sigma) from the present ring; y is the radius at z.
// flag = 0 to go on, 1 when no next height above z can be represented.
void oblate(float z, float& y, float& znext, float& ynext, float d2, float d, float a, float b,
            int& flag);

// Outcome of laying the shell of one sigma on the subunits.
enum class ShellOutcome {
    Built,        // coords holds the shell
    Overflow,     // more beads than the bead capacity (coords.N = -1)
    TooCoarse,    // sigma too large for a subunit's shape (coords.N = 0)
    Unresolved,   // sigma too small for the rings of a subunit to advance (coords.N = -1)
};
struct ShellResult {
    ShellOutcome outcome = ShellOutcome::Built;
    int subunit = 0;   // the subunit concerned (from 1), for TooCoarse and Unresolved
};

// The shell of minibeads of radius sigma on the first NSUB subunits, after
// the removal of overlapping beads, into `coords` (at most coords.NMAX).
ShellResult shellsym(const Zorfaell& m, float sigma, Coords& coords);

// One trial shell of the automatic search of radii: the shell's bead count,
// -1 when it exceeds the capacity (or cannot be laid because sigma is too
// small), 0 when sigma is too large for a subunit.
int subunitTrialShell(Context& ctx, float sigma);

// Subunit-mode shell step of the shell set (declared in case_steps.h):
//   void subunitShell(Context& ctx, float sigma, float& Rg, float& V);

// Bead capacity of the filling of one subunit and the filling model's size.
constexpr int kSubunitFillingCapacity = 100000;
constexpr int kFillingWanted = 2000;

// The filling model of the subunit model with about `nwanted` minibeads into
// `filling`, the extra beads appended with their own radii.
void fillinsub(Context& ctx, int nwanted);

// Lattice filling of the box (the subunit in `internal` centred in it) with
// minibeads of radius sigma: count points (x, y, z, one after the other) in
// `points`, at most `capacity`; the volume (the 4 sqrt(2) sigma^3 of the
// lattice cell of each point) and the mean-square radius of the points
// about their centroid.
void fillmodel(Context& ctx, const std::array<float, 3>& box, float sigma, int& count,
               int capacity, std::vector<float>& points, float& volume, float& msr);

// Inside test of a point of the box (corner at the origin) against the
// subunit in `internal`: flag 1 inside, 0 outside (and for an invalid type,
// with its message).
void pntprt_gen(Context& ctx, const float p[3], int& flag);

// Scattering and distance calculation on the filling model: HMAX in cm-1,
// DMAX in the model's length unit.
void fillincal(Context& ctx, float HMAX, float DMAX);

}  // namespace zorfatom

#endif

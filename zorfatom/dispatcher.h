// The calculation dispatcher, the conversion into physical (CGS) units and
// the bead-model mode's input and calculation.

#ifndef ZORFATOM_DISPATCHER_H
#define ZORFATOM_DISPATCHER_H

#include <cstddef>

#include "context.h"

namespace zorfatom {

// One hydrodynamic calculation of the bead model (N beads, coordinate table
// X with leading dimension nmx, radii e): checks that it fits the
// supermatrix (an oversized model stops the run), runs the method of the
// interaction type IND, writes the reduced results to the log and converts
// them into `properties` with the constants of `data`.
// Returns true with results; false when the calculation failed (the reason
// is in ctx.failure, the message on the screen) - `properties` is then not
// touched.
bool zorfa(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IND, int IP, int nmx, int N,
           float* X, const float* e, std::size_t capacity, float* packed);

// Bead-model mode: fills `data`, calculates the model of `coords` once and
// fills the case results `store`.  Returns false when the calculation failed.
bool calc_zorfa_1(Context& ctx);

// Bead-model mode: reads the bead file named by the case into `coords`.
void structure_zorfa(Context& ctx);

}  // namespace zorfatom

#endif

// The iterative method: the friction of a rigid bead model from
// Gauss-Seidel solutions of the (not inverted) Rotne-Prager-Yamakawa
// supermatrix for the bead forces under six unit rigid motions, in blocks
// of sweeps until the translational and rotational results settle.  The
// force solutions are kept in the record `forces` of the context, from one
// block to the next and from one calculation to the next.  Reduced units
// as in the direct method; no intrinsic viscosity.

#ifndef ZORFATOM_ITERATIVE_H
#define ZORFATOM_ITERATIVE_H

#include <cstddef>

#include "context.h"

namespace zorfatom {

// Channel of the block-by-block table of the internal working mode, and
// the name of its file.
constexpr int kIterationTable = 33;
constexpr const char* kIterationTableFile = "iterations.txt";

// The whole iterative calculation of the model (N beads, coordinate table X
// with leading dimension nmx, radii e) with interaction type IND, the
// settings of `iter` and the force table F (six columns of leading
// dimension ldf); `flag` 1: F holds estimates to start from.  Fills
// `other`, `travis` 1-5, `tens` and `rot`; positions 6-10 of `travis` are
// cleared (no viscosity).  A calculation that reaches the block limit
// without converging warns and counts itself in ctx.unconverged.  Returns
// false, with ctx.failure and a message on the screen, when there is no
// result: beads at one position, no block run (a block limit below 1), or
// results that are not finite.
bool trv_d_it(Context& ctx, int IND, int nmx, int N, const float* X, const float* e,
              std::size_t capacity, float* packed, int flag, std::size_t ldf, float* F);

// One block: the six Gauss-Seidel solutions (sweeps of `iter` each) from
// the diagonal estimate (first block without estimates) or from F, stored
// back into F; the friction about the volume-weighted centre of `other`
// (`fieldReference`) and its 6x6 inversion into Dtt and Drt about that
// centre (out) and Drr in `tens`.  False when the 6x6 friction matrix is
// singular.
bool syssol(Context& ctx, const float* packed, std::size_t capacity, const float* X, int nmx,
            int N, int flag, int IVOLR, float dtt[9], float drt[9], int ncall, const Iter& iter,
            std::size_t ldf, float* F);

// `sweeps` Gauss-Seidel sweeps on A x = b, A symmetric of order n in packed
// upper storage; x holds the start vector and receives the result.
void gausseidel(const float* packed, const float* b, float* x, std::size_t capacity, int n,
                int sweeps);

}  // namespace zorfatom

#endif

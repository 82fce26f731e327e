// The double-sum approximation of the hydrodynamic interaction: the
// properties of a bead model from closed sums over the pairs of beads
// (order N^2, no supermatrix), in reduced units (lengths in the model's
// unit, 6*pi*eta = 1, kT = 1), into the records `other`, `travis`, `tens`
// and `rot` of the context.

#ifndef ZORFATOM_DOUBLE_SUM_H
#define ZORFATOM_DOUBLE_SUM_H

#include "context.h"

namespace zorfatom {

// The double-sum properties of the model (N beads, coordinate table X with
// leading dimension nmx, radii e), then scaled by the correction factors of
// `dobsumfacs`; the uncorrected and the corrected reduced results go to the
// log.  `work` (N reals) receives each bead's distance from the approximate
// hydrodynamic centre.  Every volume flag counts as set when it is not 0.
// Returns false, with the reason in ctx.failure and a message on the
// screen, when the model has no double-sum result (a bead without a valid
// position or radius, two beads at one position, a singular independent-bead
// rotational friction or a tensor without eigenvalues).  X is not changed.
bool dobsum(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IP, int nmx, int N,
            const float* X, const float* e, float* work);

// The uncorrected double-sum properties (the first step of dobsum).
bool approx(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IP, int nmx, int N,
            const float* X, const float* e, float* work);

// Eigenvalues of Drr in `tens` and the relaxation times into `rot`, as
// rotrlx_d, after a nearly isotropic tensor (diagonal elements 1 and 3
// within 0.5 % and 0.1 % of element 2) has had its elements (1,1) and (3,3)
// moved apart by 1 % each, in `tens` as well.
void rotrlx(Context& ctx, int IP, int& IER);

}  // namespace zorfatom

#endif

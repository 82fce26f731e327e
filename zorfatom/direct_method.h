// The direct method: hydrodynamic properties of a bead model in reduced
// units (lengths in the model's unit, 6*pi*eta = 1, kT = 1) from the
// inverse of the interaction supermatrix.
//
// Results go to the records `other`, `tens`, `rot` and `travis` of the
// context.  The bead model is passed as a coordinate table X with leading
// dimension nmx (x, y, z columns one after the other) and the radii e.

#ifndef ZORFATOM_DIRECT_METHOD_H
#define ZORFATOM_DIRECT_METHOD_H

#include <cstddef>

#include "context.h"

namespace zorfatom {

// The whole direct method.  Returns true when the calculation produced
// results; false when it failed (invalid radii, beads at one position, a
// failed factorisation, a singular 3x3 or 6x6 system or an eigenvalue
// failure), with the reason in ctx.failure and the message already on the
// screen.  X is left exactly as it was.
//
// With interaction (IND 0, 1) the friction and viscosity sums are formed
// from one Cholesky factorisation of the mobility matrix, solved for the
// translations and the position fields (full storage, reused by every
// calculation of the run); the packed record `packed` is not used.  IND 9
// writes the diagonal inverse into `packed` and sums over it.
bool trv_d(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IND, int IP, int nmx, int N,
           float* X, const float* e, std::size_t capacity, float* packed);

// The trace list of the beads: a heading and one line per bead (index,
// x, y, z, radius) on the screen.
void printBeads_d(Context& ctx, int nmx, int N, const float* X, const float* e);

// True when every bead has a finite position and a positive finite radius;
// otherwise the first bead without them is named on the screen and in
// ctx.failure.  Without them the mobilities have no value.
bool validBeads_d(Context& ctx, int nmx, int N, const float* X, const float* e);

// Volume-weighted centre, radius of gyration and volume into `other`.
void cenrad_d(Context& ctx, int IVOLG, int IP, int nmx, int N, const float* X, const float* e);

// Friction of the rigid body about the point `ref` (the coordinate origin
// when null) and its 6x6 inversion: Dtt and Drt about that point (3x3,
// column by column) out, Drr into `tens`.  Returns false when the 6x6
// friction matrix is singular.
bool origin_d(Context& ctx, int IVOLR, const float* packed, std::size_t capacity, int nmx,
              int N, const float* X, float dtt[9], float drt[9], const float ref[3] = nullptr);

// Centre of diffusion and the tensors moved there, from Dtt and Drt about
// the point `ref` (the coordinate origin when null).  Returns false when the
// 3x3 system is singular.
bool cendif_d(Context& ctx, int IP, const float dtt[9], const float drt[9],
              const float ref[3] = nullptr);

// Eigenvalues of Drr and the five rotational relaxation times into `rot`;
// IER = 1 when the tensor holds a value that is not finite (only the mean
// is then updated).
// `rateHeading` replaces the format of the heading of the rates in the
// trace when given.
void rotrlx_d(Context& ctx, int IP, int& IER, const char* rateHeading = nullptr);

// The three eigenvalues of a symmetric 3x3 tensor (column by column),
// ascending, by Jacobi rotations in double precision.  Equal eigenvalues of
// a diagonal tensor come out exactly equal.  False when an element is not
// finite.
bool symmetricEigenvalues(const float D[9], double ev[3]);

// Viscosity centre, intrinsic viscosity and Scheraga-Mandelkern parameter
// into `travis`, from the packed inverse, with the lever arms of the first
// sums taken from the point `ref` (the coordinate origin when null).
// Returns false when the 3x3 system is singular.  X is not changed.
bool viscos_d(Context& ctx, int IVOLV, int IP, const float* packed, std::size_t capacity,
              int nmx, int N, const float* X, const float ref[3] = nullptr);

// Gauss-Jordan inversion in place with full pivoting of the n x n matrix A
// (column by column, leading dimension lda, n at most 100).  KDET = 1 when A
// is singular (A is then left partly transformed), else 0.
void spin_d(float* A, int lda, int n, int& KDET);

// The same inversion for n up to 300.
void spin(float* A, int lda, int n, int& KDET);

// The tail of the friction step, for the friction fri, cou, frr of the rigid
// body about the point `ref` (the coordinate origin when null): the
// rotational correction (V/3.14159 on the diagonal of frr with IVOLR = 1,
// else 0.0001 times the trace of the rotational friction about the
// volume-weighted centre of `other`, so that the correction does not depend
// on where the model lies), the 6x6 friction matrix [[fri, cou^T], [cou,
// frr]] and its inversion: Dtt and Drt out, Drr into `tens`.  frr is
// changed.  False when the 6x6 matrix is singular (" ********** F66 IS
// SINGULAR" on the screen).
bool frictionToDiffusion(Context& ctx, int IVOLR, const float fri[9], const float cou[9],
                         float frr[9], const float ref[3], float dtt[9], float drt[9]);

// The point the friction sums of a calculation are taken about: the
// volume-weighted centre of `other` (filled by `cenrad_d`), which keeps the
// lever arms small; the origin when the centre has no value (bead volumes
// that underflow).
void fieldReference(const Context& ctx, float c0[3]);

// Why a calculation whose 6x6 friction matrix is singular has no result.
inline constexpr const char* kNoRotationalFriction =
    "the 6x6 friction matrix is singular (the beads give no rotational friction; "
    "--volume-rotation adds that of each bead)";

// Trace of the rotational friction about the point q, from the friction
// fri, cou, frr about the point that q is measured from (double-precision
// sums, rounded to single precision).
float rotationalTrace(const float fri[9], const float cou[9], const float frr[9], const float q[3]);

// After a calculation with interaction (IND 0 or 1): the forces of the six
// unit rigid motions (translations along x, y, z, then rotations about x,
// y, z through the coordinate origin) on the beads of that model, from the
// solutions the calculation left in the supermatrix record; F holds six
// columns of 3N rows (row 3(i-1)+k for coordinate k of bead i) with leading
// dimension ldf.  Throws std::length_error when no such solution is at hand.
void rigidMotionForces_d(const Context& ctx, int N, float* F, std::size_t ldf);

}  // namespace zorfatom

#endif

// Multipole amplitudes of the hydration shell.
//
// The shell is a layer of unit density and constant width D that starts
// 1 Å outside the angular envelope F(omega) of the molecule: along grid
// direction omega_i it spans the radii F_i + 1 to F_i + 1 + D.  Its
// amplitudes, with the grid directions as an equal-weight quadrature over
// the sphere, are
//   A_sh(l, m, s) = (4 pi / N) sqrt(2/pi) i^l
//                   sum_i Y*_lm(omega_i) int_(F_i+1)^(F_i+1+D) r^2 j_l(s r) dr.
// The radial integrals come from one cumulative table of
// C_l(x) = int_0^x t^2 j_l(t) dt per order (midpoint rule, straight-line
// pieces), or, at outer arguments s r up to 0.4, from three terms of the
// power series of j_l.  Each amplitude is summed over the directions in
// grid order.

#ifndef VORTAN_HYDRATION_SHELL_H
#define VORTAN_HYDRATION_SHELL_H

#include "vortan/amplitudes.h"

// Shell amplitudes ALM_SH (slots of l <= LM, the first NS points; nothing
// is read from ALM_SH before it is cleared) of the envelope ENVRAD (one
// radius per grid direction of T) for the shell width D (Å).  RMAX is the
// largest envelope radius from ATFALMX; the radial table reaches beyond the
// largest radius of ENVRAD should that be larger.  Shows the progress on
// standard output (" Processing envelope: " and 40 marks).  An s range
// without a positive last point stops the run (Stop, status 1) after a
// message on standard output.
void SOLBOR(const double* ENVRAD, double RMAX, int LM, const double* SGRID, int NS,
            ALMARRAY& ALM_SH, double D, const HARMTABLES& T, AMPWORK& W);

#endif

// NMR-relaxation mode: the principal frame of rotational diffusion and the
// dipole set of a case.
//
//   rotani      eigen-analysis of the rotational diffusion tensor (Drr of
//               `tens`, in 1/s) into `rotatanis`; the five relaxation times
//               into positions 8-12 of `properties` and the mean rotational
//               coefficient into `store`; reports to the log and results file.
//   dipolesnmr  reads the dipole set (data-file record 17, and the dipole
//               file name for set 9), fills `dipoledata`, validates the
//               vectors and appends the three principal axes.
//   nhchbn      the N-H or C-H dipoles of the atoms of the structure file,
//               with the bond file.
// (rotani and dipolesnmr are declared with the other case steps.)

#ifndef ZORFATOM_NMR_DIPOLES_H
#define ZORFATOM_NMR_DIPOLES_H

#include <string>

#include "case_steps.h"
#include "context.h"

namespace zorfatom {

// Reads the ATOM records of the structure file open on `channel` from its
// current position up to the end of the first model (of alternate
// locations the blank and "A" ones), writes the two tables
// of the bond file on channel kBondFile and fills NDIP, IRES, chain,
// residue name and DIP of `dip` for dipole set IFLAG (1 to 4).  Stops the
// run (Stop{1}) when a residue index reaches kMaxDipoles.
void nhchbn(Context& ctx, int IFLAG, int channel, Dipoledata& dip);

// Reads a user dipole file open on `channel` (`name` is shown in messages):
// the count (I3) on its first line, then that many vectors x y z in free
// format.  Fills NDIP, IRES (0), chain (blank), residue name ("N/A") and
// DIP.  A count that is negative, wider than its three columns or above
// kMaxDipoles stops the run (Stop{1}) with a message on the screen; a
// vector with a component beyond +-999 is kept as the missing mark.
void readUserDipoles(Context& ctx, int channel, const std::string& name, Dipoledata& dip);

// Marks each real dipole valid when its length is within 0.05 of 1, puts
// the three principal axes of `rotatanis` in the rows after NDIP (valid),
// and returns the number of valid real dipoles.  Each real dipole that is
// not valid is named in the log.
int validateDipoles(Context& ctx);

// Euler angles theta, phi, psi (degrees, phi and psi in [0, 360)) of the
// frame whose x, y and z axes are the rows of `axes` (axes[i][k]: component
// k of axis i), in the z-x-z convention.  When the z axis lies along the
// laboratory z axis, phi is 0 and psi carries the whole turn about z.
void eulerAngles(const float axes[3][3], float& theta, float& phi, float& psi);

}  // namespace zorfatom

#endif

// NMR-relaxation mode: relaxation of the dipoles of a case by the dipolar
// H-X and chemical-shift-anisotropy mechanisms, for a rigid body in
// anisotropic rotational diffusion (five-exponential correlation function).
//
//   nmrcalcul  reads the nucleus constants and field strengths (data-file
//              records 18 to 22), runs nmrela once per field and writes the
//              comma-separated table file of the case (job name + ".t12").
//   nmrela     one field strength: spectral densities, R1, R2, T1, T2, NOE
//              and T1/T2 of every dipole, with the reports in the log and
//              the results file.
// (nmrcalcul is declared with the other case steps.)

#ifndef ZORFATOM_NMR_RELAXATION_H
#define ZORFATOM_NMR_RELAXATION_H

#include <array>

#include "case_steps.h"
#include "context.h"

namespace zorfatom {

// Mean rotational coefficient D and anisotropy Delta of principal values
// l1, l2, l3 (1/s); Delta is 0 for equal values.
void rotationalMeanAndAnisotropy(float l1, float l2, float l3, float& D, float& delta);

// Amplitudes C1..C5 of the five exponentials for the direction cosines u
// (l, m, n on the principal axes 1, 2, 3) of a dipole, before
// normalisation.  An isotropic tensor (delta 0) has five equal relaxation
// times, and the split between C1 and C5 is then taken at its symmetric
// value (G = 0).  Returns the sum S = C1 + ... + C5.
float woessnerAmplitudes(const float lambda[3], float D, float delta, const float u[3], float C[5]);

// Spectral density J(omega) = sum_k A_k tau_k / (1 + omega^2 tau_k^2).
float spectralDensity(const float A[5], const float tau[5], float omega);

// Fills positions 6 to 10 of `nmrrelax` from B and the nucleus constants,
// and the table of frequencies.
void nmrConstants(Nmrrelax& nr);

// The line of a dipole's block in the log that stands for its numbers when
// the dipole is not valid (not a unit vector, or not available): such a
// dipole has no amplitudes, spectral densities or relaxation times, as its
// table lines carry none.
constexpr const char* kInvalidDipoleLine = " DIPOLE NOT VALID/AVAILABLE: no relaxation (N/A)";

// One field strength (position 1 of `nmrrelax`): every dipole 1..NDIP+3 of
// `dipoledata`, with the reports.  The rows of a dipole that is not valid
// hold zeros.
void nmrela(Context& ctx);

}  // namespace zorfatom

#endif

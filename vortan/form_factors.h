// Atomic form factors of the scattering model.
//
// The elements' form factors are the nine-coefficient Gaussian sums of the
// International Tables for Crystallography (Vol. C, Table 6.1.1.4); a group
// of a heavy atom with bonded hydrogens combines them by the Debye formula
// over the fixed intra-group distances.  A residue given by its C-alpha
// alone (a dummy residue) scatters as the average residue, from a tabulated
// curve on 101 points of s.
//
// s is the momentum transfer 4 pi sin(theta) / lambda in 1/Å throughout.

#ifndef VORTAN_FORM_FACTORS_H
#define VORTAN_FORM_FACTORS_H

#include "vortan/atomic_model.h"
#include "vortan/harmonics.h"

constexpr int NELEM = 41;      // elements with Gaussian coefficients
constexpr int NRESS = 101;     // points of the residue curves

// Gaussian coefficients of element row k (1..41) in CMCOEF[k - 1]:
// a1, b1, a2, b2, a3, b3, a4, b4, c with
// f(s) = sum_i a_i exp(-b_i q^2) + c,  q = s / (4 pi).
extern const double CMCOEF[NELEM][9];

// Element row (1..41) of the Gaussian coefficients behind group G (1..51):
// the group's own element, or the heavy atom of a group with hydrogens.
int GROUPELEMENT(int G);

// Element and group form factors on the s points SGRID(1..NS) (NS <= 256):
// EFF[k - 1][j - 1] the element of row k, GFF[g - 1][j - 1] the group g.
struct FORMFACTORS {
    double EFF[NELEM][ALM_NS];
    double GFF[NGROUP][ALM_NS];
};

// Fills EFF and GFF of FF on the NS points of SGRID.
void GRPFF(const double* SGRID, int NS, FORMFACTORS& FF);

// The s grid of the residue curves (0, 0.015, ..., 1.5, single precision
// values) in S101, the average-residue curve that stands for a dummy
// residue in AVERES and its correction curve in CORR (101 values each).
void RESFF(double* S101, double* AVERES, double* CORR);

// Form factor of a dummy residue on SGRID(1..NS): the average-residue curve
// times the square root of its correction curve, both carried onto the
// grid by linear interpolation (REGRID).
void DUMMYFF(const double* SGRID, int NS, double* FD);

#endif

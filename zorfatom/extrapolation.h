// Extrapolation of the shell-model properties to zero minibead radius by
// least-squares polynomials in sigma.

#ifndef ZORFATOM_EXTRAPOLATION_H
#define ZORFATOM_EXTRAPOLATION_H

#include <string>

#include "context.h"

namespace zorfatom {

// The channel of the extrapolation report (<job>.ext) of --internal.
constexpr int kReport = 11;

// Highest polynomial degree of the fits (11 coefficients).
constexpr int kMaxDegree = kMaxCoefficients - 1;

// One least-squares polynomial fit of NP points (X, Y) with M coefficients
// (degree M - 1): coefficients A (A[0] the constant term), the normal
// equations B and C (C 11 x 11 column by column, inverted in place), the
// fitted values YC, the standard deviation and the correlation coefficient.
// singular = 1 (with the warning line on the screen) when the normal
// equations have no solution; the results are then zero.
void ajuste(fortio::Units& u, const float* X, const float* Y, int NP, int M, float* A, float* B,
            float* C, float* YC, float& sd, float& corr, int& singular);

// Several fits of one data set, one per listed degree: coefficient table
// coef (11 per fit), standard deviations and correlations; a report of each
// fit on channel `report` when it is positive.  singular (nfits entries,
// may be null) marks the fits without a solution.  The dialogue flag must
// be 0 (no console dialogue in this program).
void ajent2(fortio::Units& u, int report, float* coef, float* sd, float* corr, const int* degrees,
            int nfits, int dialog, const float* X, const float* Y, int NP, const std::string& title,
            int* singular = nullptr);

// True when the case's minibead radii (NSIGMA of `extrap`) can carry a
// polynomial of the extrapolation degree of the settings: a fit of degree d
// needs d + 1 radii, with fewer its normal equations have no solution.
// Otherwise false, with the message on the screen and in the log and the
// reason in ctx.failure.
bool extrapolationDegreeFits(Context& ctx);

// In-place inversion of the M x M matrix A (leading dimension 11) by
// Gauss-Jordan elimination with full pivoting; flag 1 when singular.
void spinaj(float* A, int M, int& flag);

// Report of one fit.
void writ(fortio::Units& u, int report, const std::string& title, int M, const float* A, int NP,
          const float* X, const float* Y, const float* YC, float sd, float corr);

}  // namespace zorfatom

#endif

// Weighted straight-line and local cubic least-squares fits.
//
// Arrays are 1-based in the descriptions and passed as pointers to their
// first element; they belong to the caller.

#ifndef LIBNRC_LINE_AND_CUBIC_FIT_H
#define LIBNRC_LINE_AND_CUBIC_FIT_H

// Straight line y = A + B x through (X(i), Y(i)), i = 1..N (the fit routine
// of the Numerical Recipes textbook).  MWT != 0: weights 1/SIG(i)^2 (SIG > 0), SIGA
// and SIGB from the weights, CHI2 the weighted sum of squared residuals and
// Q = GAMMQ((N - 2)/2, CHI2/2).  MWT = 0: unit weights (SIG not read), CHI2
// the plain sum of squared residuals, SIGA and SIGB scaled by
// sqrt(CHI2/(N - 2)), Q = 1.
// With N <= 2 nothing is left for the goodness of fit: Q = 1 and the
// unweighted errors are not scaled.  When the abscissae have no spread
// (N < 2 or all X equal) the slope is undefined: B = 0, A the weighted mean
// of Y, SIGA and SIGB 0.
void LINFIT(const double* X, const double* Y, int N, const double* SIG, int MWT,
            double& A, double& B, double& SIGA, double& SIGB, double& CHI2, double& Q);

// Cubic c1 t^3 + c2 t^2 + c3 t + c4 fitted to the 2K + 1 points
// (T(m), Y(IC - K - 1 + m)), m = 1..2K+1, with weights 1/SIG(j)^2 of the
// same points j = IC-K..IC+K.  C = (c1, c2, c3, c4); COV = the 4 x 4
// covariance matrix of C, column order, rows and columns in the order
// (t^3, t^2, t, 1).
void CUBFIT(int K, int IC, const double* T, const double* Y, const double* SIG,
            double* C, double* COV);

// Value of the cubic C at T.
double CUBVAL(double T, const double* C);

// Standard error of the cubic at T: sqrt(p^T COV p), p = (T^3, T^2, T, 1),
// from the upper triangle of COV (0 where rounding makes it negative).
double CUBERR(double T, const double* COV);

#endif

// Gamma, log-Gamma and log-Beta functions in double precision, with the
// Chebyshev-series helpers they are built on.
//
// The Chebyshev series (Gamma on [1, 2], the Stirling correction, ln(1 + x))
// are those of W. Fullerton's FNLIB as published in the SLATEC library; the
// rational approximations of ln Gamma (S14LGAM) and of Gamma (S14GAM2) are
// W. J. Cody's SPECFUN ones.
//
// Every function takes its arguments and an integer status IFAIL by
// reference: 0 success, a negative value an error with a substitute result
// (SAFE = X02RMDC(5), 0, or ln SAFE), a positive value a warning with a
// usable result.  Diagnostics are message lines through I05MES.  Machine
// constants, thresholds and series lengths are fixed on a routine's first
// call.  Arrays are 1-based in the descriptions and passed as pointers to
// their first element.

#ifndef LIBTRESK_GAMMA_FUNCTIONS_H
#define LIBTRESK_GAMMA_FUNCTIONS_H

// Sum of the Chebyshev series A(1..N) at X in [-1, 1] with its first term
// halved (Clenshaw recurrence).  N < 1 or |X| > 1 + eps: message line and a
// program stop (Stop, status 0, text " C06CHEB FATAL ERROR"); N > 1000: a
// warning line, the sum is formed anyway.
double C06CHEB(const double& X, const double* A, const int& N);

// Number of terms of the series A(1..N) needed for the accuracy ETA: the
// largest k at which the sum of |A(N)|, |A(N-1)|, ..., |A(k)| exceeds ETA;
// 0 when the whole sum stays within ETA; a warning when that is k = N.
// N < 1: message line and a program stop (Stop, status 0, " FATAL ERROR").
int C06NTOS(const double* A, const int& N, const double& ETA);

// ln Gamma(X) - ((X - 1/2) ln X - X + ln sqrt(2 pi)), X >= 10.
//   X < 10: warning, result 0, IFAIL unchanged.
//   X so large that the term underflows: warning, IFAIL = -1, result 0.
//   Otherwise IFAIL = 0.
double S14LGCF(const double& X, int& IFAIL);

// ln(1 + X), accurate near X = 0.
//   IFAIL 1  X <= -1 (warning; see also 2)
//         2  X < -1 + sqrt(eps): loss of precision (warning)
// For X <= -1 the value is ln RMIN (the logarithm of the smallest normalised
// number stands in for the logarithm of a non-positive number).
double S05LN1PX(const double& X, int& IFAIL);

// Gamma(X).
//   IFAIL  1  X < -0.5 within a relative eps of a negative integer: warning,
//             the value is formed
//         -1  X a negative integer (result SAFE)
//         -2  X = 0 (SAFE)
//         -3  X so close to 0 that Gamma overflows (SAFE)
//         -4  X > XMAX (SAFE) or X < XMIN (0)
double S14GAM(const double& X, int& IFAIL);

// ln |Gamma(X)|.
//   IFAIL  1  X < -10 too close to a negative integer: warning, formed
//         -1  X a negative integer (result ln SAFE)
//         -2  |X| at most 1/XBIG, XBIG about 2.53e305 (ln SAFE)
//         -3  |X| > XBIG (SAFE)
// For -10 <= X < 0 the value is ln |S14GAM(X)| with S14GAM's status.
double S14LGAM(const double& X, int& IFAIL);

// ln B(A, B) for A, B > 0.  A or B <= 0: message, IFAIL = -1, result 0.
// IFAIL is left unchanged on success.
double S14LBETA(const double& A, const double& B, int& IFAIL);

// Gamma(X) by rational approximation on [1, 2] and Stirling's sum above 12.
//   IFAIL -2  X zero or a negative integer
//         -3  X too close to zero
//         -4  X too large in magnitude
// The result on every error is SAFE.
double S14GAM2(const double& X, int& IFAIL);

#endif

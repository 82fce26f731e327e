// Interpolation onto new abscissae: linear (REGRID with the bracketing
// search HUNT) and by cubic spline (RESPLINE with SPLINE, SPLINT and the
// interpolating polynomial POLCOE), after the routines of Numerical Recipes.
//
// Arrays are 1-based in the descriptions and passed as pointers to their
// first element with their element counts; they belong to the caller.

#ifndef LIBNRC_INTERPOLATION_H
#define LIBNRC_INTERPOLATION_H

// Largest number of knots of a spline.
constexpr int SPLINE_MAXKNOTS = 500;

// End slope above which SPLINE takes the natural condition at that end.
constexpr double SPLINE_NATURAL = 9.9e29;

// Bracketing search from the guess JLO in the monotone XX(1..N) (direction
// from the first and last elements): on return XX(JLO) <= X < XX(JLO+1) in
// the ascending sense, 0 below the table and N above it.  A guess outside
// 1..N bisects over the whole table.
void HUNT(const double* XX, int N, double X, int& JLO);

// Linear interpolation of (X, Y)(1..N), X ascending, N >= 2, at XNEW(1..M)
// into YNEW.  Points up to 1 % of the range outside it are extrapolated from
// the end intervals; points further out give 0, and the first of them in a
// call writes " REGRID ---W- Out of abscissa range.".  A one-point table
// gives Y(1) at X(1) only; an empty one gives 0 everywhere.
void REGRID(int N, const double* X, const double* Y, int M, const double* XNEW, double* YNEW);

// Cubic-spline interpolation of (X, Y)(1..N), X strictly ascending, at
// XNEW(1..M) into YNEW; the end slopes are those of the parabolas through
// the first and the last three points.  Margins and out-of-range points as
// REGRID, with " RESPLINE --W- Out of abscissa range.".  More than 500
// knots stop the program (Stop, status 0) with
// " Respline -E- # knots exceeds 500".  With two knots the spline is the
// natural one (the straight line); fewer stop with
// " Respline -E- # knots below 2".
void RESPLINE(int N, const double* X, const double* Y, int M, const double* XNEW, double* YNEW);

// Second derivatives Y2(1..N) of the cubic spline through (X, Y)(1..N),
// 2 <= N <= 500; an end slope above 9.9e29 selects the natural condition at
// that end, otherwise the first derivative there is YP1 (YPN).  More than
// 500 knots stop the program with " SPLINE -E- # knots exceeds 500".
void SPLINE(const double* X, const double* Y, int N, double YP1, double YPN, double* Y2);

// Value Y at X of the spline (XA, YA, Y2A)(1..N) from SPLINE.  Two equal
// abscissae at the bracketing interval call the pause prompt with
// "bad xa input in splint"; when the user goes on, Y is the mean of the two
// table values there.
void SPLINT(const double* XA, const double* YA, const double* Y2A, int N, double X, double& Y);

// Coefficients COF(1..N) of the polynomial through (X, Y)(1..N), distinct
// X: y = COF(1) + COF(2) x + ... + COF(N) x^(N-1).
void POLCOE(const double* X, const double* Y, int N, double* COF);

#endif

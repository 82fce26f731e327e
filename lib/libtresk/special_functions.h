// Searching, ranges, tables and special functions of the scattering core.
//
// Arrays are 1-based in the routines' descriptions and passed as pointers to
// their first element with their element counts; they belong to the caller.

#ifndef LIBTRESK_SPECIAL_FUNCTIONS_H
#define LIBTRESK_SPECIAL_FUNCTIONS_H

// Bisection position of V in the monotone array X(1..N), ascending or
// descending by its first and last elements.  For an ascending array of
// distinct values J is the number of elements strictly below V; for a
// descending one, the number strictly above V; for X(1) = X(N), 0.
void FINDPOS(const double* X, int N, double V, int& J);

// Smallest and largest element of X(1..N), N >= 1.
void MINMAX(int N, const double* X, double& XMIN, double& XMAX);

// Turns the N pairs (x_i, y_i) of XY (x at XY[2(i-1)], y at XY[2(i-1)+1])
// into per-interval straight lines: pair i (i < N) becomes (a_i, b_i) with
// y = a_i x + b_i on [x_i, x_(i+1)], the intercept taken at the right-hand
// point; pair N becomes a copy of pair N-1.  Two consecutive equal
// abscissae stop the program (Stop, status 0) with
// " ANGLIN ==> Fatal error: two equal abscissae".  N < 2 leaves XY alone.
void ANGLIN(double* XY, int N);

// Spherical Bessel function of the first kind j_L(|X|), L >= 0: power
// series below 1, upward recurrence above L, downward recurrence normalised
// by the sum rule in between.  A leading term that underflows gives 0.  A
// negative L counts as 0.
double SPHBESJ(int L, double X);

// OUT[l LDO + i] = SPHBESJ(l, X[i]) for l = 0..LMAX and i = FROM[l]..N-1
// (FROM null: i = 0..N-1), each value exactly the one SPHBESJ gives: one
// upward recurrence serves all the orders below an argument, and the
// downward recurrences of one order run for several arguments side by side.
void SPHBESJTAB(int LMAX, int N, const double* X, const int* FROM, double* OUT, int LDO);

// Associated Legendre function P_L^M(X) with the sign factor (-1)^M and no
// normalisation.  M < 0, M > L or |X| > 1 stop the program (Stop, status 0)
// with " PLGNDR --E-: bad arguments ".
double PLGNDR(int L, int M, double X);

// P_l^M(X) for l = M..LMAX into P[l - M], each value exactly the one
// PLGNDR(l, M, X) gives (one upward recurrence serves all orders).  The
// arguments are checked as by PLGNDR with L = LMAX.
void PLGNDRS(int LMAX, int M, double X, double* P);

// The same continued: P[l - M] for l = M..LFROM hold the values PLGNDRS
// gives; the orders LFROM + 1..LMAX are added exactly as PLGNDRS forms
// them (LFROM < M: all orders, as PLGNDRS).
void PLGNDRSFROM(int LMAX, int M, double X, int LFROM, double* P);

// sin X / X for X >= 0; a short series at X <= 0.01.
double SINCX(double X);

// The function tabulated at 0, H, ..., (N-1)H in F(1..N), read at |S| by
// linear interpolation.  At |S| >= (N-1)H the line
// " ARBFF ==> Warning: out of range" is written and the result is 0.
double ARBFF(const double* F, int N, double H, double S);

// The parts of ARBFF, for callers that read many tables at one abscissa:
// ARBFFPOS finds the interval C (0-based: between F[C] and F[C+1]) and the
// offset D = |S| - C H, and returns false when |S| lies outside the table
// (or H is not positive, or S is not a number); ARBFFVAL interpolates
// between the two table values; ARBFFWARN writes the warning line.
bool ARBFFPOS(int N, double H, double S, int& C, double& D);
inline double ARBFFVAL(double F1, double F2, double D, double H) {
    return F1 + (F2 - F1) * D / H;
}
void ARBFFWARN();

#endif

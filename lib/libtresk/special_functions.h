// Searching, ranges and special functions of the scattering core.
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

#endif

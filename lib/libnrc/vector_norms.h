// Vector norm and dot product of the small linear-algebra kit.
//
// Arrays are 1-based in the descriptions and passed as pointers to their
// first element with their element counts; they belong to the caller.

#ifndef LIBNRC_VECTOR_NORMS_H
#define LIBNRC_VECTOR_NORMS_H

// Euclidean norm of X(1..N) without overflow or destructive underflow: the
// elements are scaled by the largest magnitude d and their squares summed in
// two accumulators, one for the scaled magnitudes at or above the threshold
// eps^0.15 (eps the machine precision, fixed on the first call) and one for
// those below it; the result is sqrt(large + small) * d.  N <= 0 gives 0,
// N = 1 gives |X(1)|, a zero vector gives 0.
double VNORM2(const double* X, int N);

// Sum of X(i) Y(i), i = 1..N: the first N mod 5 products one by one, the
// rest in groups of five (the unit-stride scheme of the reference BLAS dot
// product).  N < 1 gives 0.
double VDOT(const double* X, const double* Y, int N);

#endif

// The Wald-Wolfowitz runs test and the distributions behind it.
//
// The test decides whether the signs of a sequence about a reference value
// look random: the curve-analysis error estimate applies it to the residuals
// of a smoothed curve.  Small samples use the exact distribution of the
// number of runs, large ones a normal or a beta approximation.
//
// Arrays are 1-based in the descriptions and passed as pointers to their
// first element; scalars are passed by reference.  Every routine has an
// integer status IFAIL (0 success, a negative value an error with a
// substitute result, a positive value a warning); none stops the program.
// Diagnostics are message lines through I05MES.

#ifndef LIBTRESK_RUNS_TEST_H
#define LIBTRESK_RUNS_TEST_H

// Runs test of X(1..N) about its mean at significance ALPHA; true when
// randomness is accepted.  N < 20: message, IFAIL = -1, result true, STAT,
// LOW and HIGH untouched.  Otherwise as G02WALD2 with REF = the mean.
bool G02WALD1(const double* X, const int& N, const double& ALPHA, double& STAT,
              double& LOW, double& HIGH, int& IFAIL);

// Runs test of X(1..N) about REF at significance ALPHA; true exactly when
// LOW < STAT < HIGH.
//   exact test (larger group at most 50, or the smaller at most 5 % of it):
//     STAT = number of runs, LOW and HIGH the critical numbers of runs
//   normal approximation (larger group above 50, ratio above 0.2):
//     STAT = standardised number of runs, LOW and HIGH the quantiles
//   beta approximation (ratio in (0.05, 0.2]):
//     STAT = probability that two neighbours share a group, LOW and HIGH
//     the beta quantiles
//   IFAIL -1  N < 20: message, STAT = SAFE, LOW = HIGH = 0, false
//         -2  ALPHA outside (0, 1): message, STAT = LOW = HIGH = -1, false
//          1  a group with fewer than 2 elements, or at most 2 runs:
//             STAT = 1, LOW = HIGH = 0, false (no message)
bool G02WALD2(const double* X, const int& N, const double& REF, const double& ALPHA,
              double& STAT, double& LOW, double& HIGH, int& IFAIL);

// Critical numbers of runs for groups of N1 and N2 elements at tail
// probability P: LOW = the first r with P(runs <= r) >= P, HIGH = one less
// than the first r with P(runs <= r) > 1 - P (the largest possible number of
// runs when none).  LOW = 1 and HIGH = the largest possible number of runs
// when that is below 2.  N1 and N2 are not changed.
void RUNSEXACT(const int& N1, const int& N2, const double& P, int& LOW, int& HIGH);

// Probability of exactly R runs (R >= 2) in a random arrangement of NS and NL
// elements of two kinds (1 <= NS <= NL), the terms RUNSEXACT accumulates.
double RUNSPROB(int NS, int NL, int R);

// Exchanges I and J.
void SWAPI(int& I, int& J);

// Binomial coefficient C(M, N) as a double.
//   IFAIL -1  M < N, M < 0 or N < 0: message, result 0
//         -2  result above 2147483647 (no message; the value is returned)
//         -3  overflow: message, result RMAX
double S03NOC(const int& M, const int& N, int& IFAIL);

// The standard normal quantile z with Phi(z) = P (algorithm AS 241).
// P <= 0 or P >= 1: message, IFAIL = -1, result -sqrt(SAFE) or +sqrt(SAFE).
double S15IND(const double& P, int& IFAIL);

// The regularised incomplete beta ratio I_X(A, B), clamped to [0, 1].
//   IFAIL -1  X outside [0, 1]: message, result 0
//         -2  A or B <= 0: message, result 0
double S14BFRI(const double& X, const double& A, const double& B, int& IFAIL);

// The X in [0, 1] with I_X(A, B) = P.
//   IFAIL -1  P outside [0, 1]: message, result 0
//         -2  A or B <= 0: message, result 0
//          1  P = 0: message, result 0
//          2  P = 1: message, result 1
//          3  the fallback bisection did worse than the iteration (no message)
//          4  relative residual above 10 %: three message lines
double S14IBETA(const double& P, const double& A, const double& B, int& IFAIL);

#endif

// Regularised incomplete gamma function and log-gamma, in double precision
// (the series, continued-fraction and Lanczos methods of the Numerical
// Recipes textbook, second edition).

#ifndef LIBNRC_INCOMPLETE_GAMMA_H
#define LIBNRC_INCOMPLETE_GAMMA_H

// Q(a, x) = 1 - P(a, x), the upper regularised incomplete gamma function:
// 1 - GSER for x < a + 1, GAMQCF otherwise.  With x < 0 or a <= 0 it writes
// the free-format line " GAMMQ ---E- Bad arguments." on standard output
// (the writer puts its own blank before the text) and gives 0.
double GAMMQ(double A, double X);

// GAMSER = P(a, x) by its series sum_n x^n / (a (a+1) ... (a+n)) times
// exp(-x + a ln x - ln Gamma(a)), at most 100 terms, ended when a term is
// below 3e-16 times the sum; GLN = ln Gamma(a).  x = 0 gives 0; x < 0 writes
// " GSER ----E- Negative argument." and gives 0; 100 terms without
// convergence write " GSER ----E- A too large, ITMAX too small in gser" and
// use the sum reached.
void GSER(double& GAMSER, double A, double X, double& GLN);

// GAMMCF = Q(a, x) by its continued fraction (modified Lentz method, at most
// 200 steps, tolerance 3e-16, floor 1e-200 for small denominators); GLN =
// ln Gamma(a).  Meant for x >= a + 1.
void GAMQCF(double& GAMMCF, double A, double X, double& GLN);

// ln Gamma(x), x > 0, by the six-term Lanczos series.
double GAMMLN(double X);

#endif

// Analysis of experimental scattering curves (s, I(s), sigma(s)): Guinier
// analysis and local cubic smoothing with errors.
//
// Curves are double arrays indexed from 1 in the descriptions, passed as
// pointers to their first element with their point counts; they belong to
// the caller.  Lines go to standard output.

#ifndef LIBQUIB_CURVE_ANALYSIS_H
#define LIBQUIB_CURVE_ANALYSIS_H

// Guinier analysis: weighted straight line of ln(s^k I) against s^2 over
// the first NRG points, k = ITYPE (0 globular particle: radius of gyration;
// 1 rod: cross-sectional radius of gyration; 2 flat particle: thickness
// radius of gyration).
//   RG   sqrt(|slope| (3 - k)), positive for a falling line, negative (-0
//        for a flat one) for a rising line; SRG its error.
//   I0   exp(min(intercept, 100)); SI0 its error.
//   Q    goodness of fit GAMMQ((NRG - 2)/2, chi^2/2).
// NRG 0 on entry chooses the range: a line through the first 10 points
// gives R, and NRG becomes the number of points with s < 1.3/R (a rising
// first line ends the analysis with zero results, Q = -1, NRG 0).  NRG is
// then kept within 5..min(NPTS, 500), with the line
// " ESTRG -W- : Nrg = <before> estimated, <after>  taken" when that changes
// it.  The fit is weighted by the relative errors sigma/|I| (raised by 5
// for I <= 0) while every error of the range is positive, else unweighted;
// relative errors that are small against the ordinates are scaled up by
// one common factor, which the results' errors take out again.
// ITYPE other than 0..2 writes " ESTRG -E- : iType = <ITYPE> not supported"
// and, like a curve of fewer than 3 points, gives zero results and Q = -1.
void ESTRG(int NPTS, const double* S, const double* I, const double* SIG, int& NRG, int ITYPE,
           double& RG, double& SRG, double& I0, double& SI0, double& Q);

// Errors for a curve read without an error column.  ln |I| is smoothed
// twice by local cubics (windows of 2 K1 + 1 and 2 K2 + 1 points, K1 about
// sqrt(N), at most 51, K2 = max(K1/2, 2)); when the runs test at
// significance 0.01 finds the residuals of the smoothed curve random, ERR is
// the smoothed |residual| (plus 1e-20), the line " ERREST ----- Errors
// estimated by polynimial smoothing" is written and the result is
// sum ERR^2 / sum I^2; otherwise ERR = |0.03 I| + 1e-20 and the result is
// -9e-4 (-0.03^2, marking that fallback).  A curve of fewer than 20 points
// is smoothed without a verdict of the runs test (which writes its error
// line); one of fewer than 6 points, too short for the smallest cubic
// window, takes the fallback.
double ERREST(int N, const double* S, const double* I, double* ERR);

// Local cubic smoothing with errors: each point i of Y(1..N) (errors
// SIG) is replaced by the value YS(i), with standard error SYS(i), of a
// weighted cubic fitted over the window of 2K + 1 points centred on it
// (abscissae X normalised to the window's width); the first and last K
// points take the value of the first and last window's cubic at their own
// positions.  K above 256 writes " SMOERR -W- Number of neighbours reduced
// to 256" and uses 256; a window wider than the curve is narrowed to it,
// and a curve of fewer than 5 points is returned unchanged (YS = Y,
// SYS = SIG).
void SMOERR(int N, int K, const double* X, const double* Y, const double* SIG, double* YS,
            double* SYS);

#endif

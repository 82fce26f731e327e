// Rebinning of an experimental curve onto a new grid by the overlap of hat
// functions.
//
// The measured points are taken as a piecewise linear curve, extended by one
// step beyond each end.  Point i stands for a triangle of unit area on
// [s(i-1), s(i+1)] (the outer neighbours of the end points are the extension
// points).  Bin k of the new grid reaches from the midpoint before x(k) to
// the midpoint after it (the last bin is as wide as the last grid step).
// The weight of point i in bin k is the area of its triangle inside the
// bin; a bin's intensity is the weighted mean of the intensities and its
// error sqrt(sum w sigma^2) / sum w.

#ifndef VORTAN_REBIN_H
#define VORTAN_REBIN_H

namespace vortan {

// Largest number of bins (returned and beyond the last returned one) that
// the accumulation follows: a point whose triangle reaches past it is not
// accumulated.
constexpr int kRebinBins = 5000;

// N points S, I, SIG (S ascending, N >= 2) onto the M abscissae SNEW
// (ascending, M >= 2): INEW and SIGNEW (M values each); a bin that no
// triangle reaches gets 0 and 0.  Returns 0, or -1 (nothing computed) when
// N < 2 or M < 2.
int REBINEX(int N, const double* S, const double* I, const double* SIG, int M, const double* SNEW,
            double* INEW, double* SIGNEW);

}  // namespace vortan

#endif

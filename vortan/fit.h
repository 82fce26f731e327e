// The fit of an experimental curve: reading the curve, its angular units,
// the cut at the largest s of the computed curve and the rebinning of a long
// curve; the grid search over the excluded volume V, the average atomic
// radius r0 and the shell contrast DRO, each node matched to the data by a
// bounded least-squares fit of a scale factor and a constant background;
// the evaluation of the chosen parameters on the points as read, its log
// lines, the dialog's refits and plot; and the ".fit" file.
//
// For every node the model intensity is formed from the six partial
// intensities of the model (no amplitude is touched), carried to the
// experimental abscissae by spline interpolation of its logarithm, and
// fitted as I_exp ~ c1 I_model + c2 T, with T the mean intensity of the
// curve's tail when a constant is subtracted (else 0).

#ifndef VORTAN_FIT_H
#define VORTAN_FIT_H

#include <string>
#include <string_view>

#include "context.h"
#include "model_data.h"

namespace vortan {

// Capacity of an experimental curve and of the least-squares rows.
constexpr int kCurveCapacity = 2048;

// Fewest experimental points inside the computed range that the fit
// accepts: the Guinier analysis starts from a line through the first 10.
constexpr int kFitMinPoints = 10;

// Fewest points of the fitting range: experimental rows of the least
// squares, and knots of the computed curve for the spline, whose end slopes
// come from parabolas through three points.
constexpr int kRangeMinPoints = 3;

// Volume of a dummy residue, cubic angstrom (its own volume is carried by
// its residue form factor, so it is added only to the volumes shown).
constexpr double kDummyResidueVolume = 220.0;

// Limits of the grid search (volumes without the dummy residues).
struct FitLimits {
    double droMin = 0.0;
    double droMax = 0.075;
    double raMin = 1.4;
    double raMax = 1.8;
    double volMin = 0.0;
    double volMax = 0.0;
    double sFit = 0.0;     // largest s of the fitting range
    double bckMin = -0.5;  // relative background
    double bckMax = 0.5;
};

// Default limits for a model of excluded volume VEX; SFIT the last
// experimental point.
FitLimits defaultLimits(double VEX, double SFIT);

// The range of a grid search: MF experimental points below SFIT (all M
// when SFIT is not below the last one; SFIT then becomes it), the computed
// points JLO..JHI (1-based) that enclose them, NC = JHI - JLO + 1.
struct FitRange {
    int MF = 0;
    int JLO = 0;
    int JHI = 0;
    int NC = 0;
};
FitRange fittingRange(const double* X, int M, const double* SGRID, int NS, double& SFIT);

// The chosen parameters and the least-squares coefficients of a node.
struct FitNode {
    double DRO = 0;
    double RA = 0;
    double VOL = 0;  // without the dummy residues
    double C1 = 0;   // scale
    double C2 = 0;   // relative background
    double CHI2 = 0;
};

// Result of a grid search: the best node (strictly smallest chi^2, the
// first one met on ties), the number of nodes tried and of nodes whose
// least-squares solve failed or gave no finite chi^2 (skipped).
struct SearchResult {
    FitNode best;
    int nodes = 0;
    int failed = 0;
    bool found = false;
};

// The experimental curve, its rebinned copy and the fit's results and
// work arrays (about 0.35 MB: the owner keeps it on the heap).
struct EXPFIT {
    std::string title;  // the curve's title line
    int ncol = 0;       // columns read
    int n = 0;          // points as read (after the cut)
    double s[kCurveCapacity];
    double I[kCurveCapacity];
    double sig[kCurveCapacity];
    double w[kCurveCapacity];  // 1 / max(sig^2, 1e-30)
    int m = 0;                 // rebinned points (or a copy)
    double x[kCurveCapacity];
    double Ir[kCurveCapacity];
    double sigr[kCurveCapacity];
    double wr[kCurveCapacity];
    double T = 0;  // average tail intensity (0 without subtraction)

    // Guinier analyses: the experimental curve (rebinned) and the fitted one.
    int NRG = 0;
    double RGE = 0, SRGE = 0, I0E = 0, QE = -1;
    double RGT = 0, SRGT = 0, QT = -1;

    // The evaluated fit.
    FitNode fit;
    double CHI = 0;
    int mo = 0;                       // points of the final least squares
    double expFit[kCurveCapacity];    // I - c2 T on the points as read
    double modelFit[kCurveCapacity];  // c1 y
    double plotExp[kCurveCapacity];   // normalised log curves of the plot
    double plotTheo[ALM_NS];
    double plotMin = 0, plotMax = 0;

    // Work arrays of the least squares and the interpolation.
    double A[2 * kCurveCapacity];  // design matrix, by columns
    double b[kCurveCapacity];
    double u[kCurveCapacity];  // row weights sqrt(w)
    double y[kCurveCapacity];  // model on the experimental points
    double L[ALM_NS];          // log10 of the model on the s grid
    double Iw[ALM_NS];         // model intensity on the s grid
    double ACT[4 * kCurveCapacity];
    double ZZ[kCurveCapacity];
};

// The fit record of the process, created on first use.
EXPFIT& fitRecord();

// Factor that the angular-unit code CODE applies to s: 1 (1/A) 1.0,
// 2 (1/nm) 0.1 in single precision, 3 (2 sin(theta)/lambda in 1/A) 2 pi,
// 4 (the same in 1/nm) 0.2 pi; other codes 1.0.
double unitFactor(int CODE);

// The unit code of a batch run: the code given with "/un"; without one, 2
// when the curve reaches beyond s = 1 (taken as 1/nm), else CODE.
int batchUnitCode(bool GIVEN, int CODE, double SLAST);

// The rebinned grid of a curve of N points from S1 to SN: for N >= 202,
// M = N / 10 (at least 201, then with the step (SN - S1) 0.005, else the
// step (SN - S1) / (M - 1)) abscissae S1 + (k - 1) step into X; 0 (no
// rebinning) for N < 202.
int rebinGrid(int N, double S1, double SN, double* X);

// Mean of the last int(max(0.1 M, 5.01)) intensities of I(1..M) when CSUB
// is "Y" or "y" (0 with fewer points than that), else 0.
double tailIntensity(const double* I, int M, char CSUB);

// The grid search over LIM on the experimental points X, IR, WR of the
// range R, with the tail intensity T, the solvent density RHO0 and NA
// atoms.  C holds the partial intensities; its F and I are overwritten.
SearchResult gridSearch(CURVES& C, const double* SGRID, int NA, double RHO0, const FitLimits& LIM,
                        const FitRange& R, const double* X, const double* IR, const double* WR,
                        double T, EXPFIT& W);

// Least squares of the model Y on the first M points with data I and
// weights WT: scale in [1e-20, 1e20], relative background in [BCKMIN,
// BCKMAX] times T.  C1, C2 out; the solver's status is returned (0 done).
int scaleAndBackground(int M, const double* Y, const double* I, const double* WT, double T,
                       double BCKMIN, double BCKMAX, double& C1, double& C2, EXPFIT& W);

// The evaluation of the parameters in F.fit (DRO, RA, VOL) on the points as
// read: f(s) and I(s) on all NS points into C, the model on the curve, the
// final scale and background up to SFIT, chi, the curves of the ".fit"
// file and of the plot and the theoretical Guinier analysis.  False (the
// results then not usable) when fewer than kRangeMinPoints points lie
// below SFIT, the least squares fail or chi is not finite.
bool evaluateFit(CURVES& C, const double* SGRID, int NS, int NA, double RHO0, double SFIT,
                 double BCKMIN, double BCKMAX, EXPFIT& F);

// The summary text of a fit: the first 8 characters of the input name, DRO,
// the atomic radius, the experimental and theoretical Guinier radii, the
// displaced volume and chi (the title of the ".fit" file).
std::string fitSummaryText(std::string_view inputName, double DRO, double RA, double RGE,
                           double RGT, double VOL, double CHI);

// The abscissae of the low-angle extension of the ".fit" file before the
// first fitted point S1 (next point S2): t_1 = 1e-8, t_k = (k - 1) d, with
// d = max(S2 - S1, 0.002) and k up to int(S1 / d + 1) (at most 256, d then
// S1 / 256).  Returns their count (0 when S1 is 1e-8).
int lowAngleExtension(double S1, double S2, double* T);

// The ".fit" file NAME: the title, the low-angle extension and the fitted
// points.  False when it could not be written completely.
bool writeFitFile(Context& ctx, const ModelData& md, const EXPFIT& F, const std::string& name);

// The fit stage of a model (after the partial intensities): reads the
// curve, searches, evaluates, reports, asks (dialog) and writes the ".fit"
// file; leaves the fitted DRO in the run settings and r0, V, chi and the
// total volume in MD for the output files.
void fitExperimentalCurve(Context& ctx, ModelData& md);

}  // namespace vortan

#endif

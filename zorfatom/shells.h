// Minibead radii of a case and the set of its shell models.

#ifndef ZORFATOM_SHELLS_H
#define ZORFATOM_SHELLS_H

#include "context.h"

namespace zorfatom {

// Bead-count windows of the automatic choice of radii: (lower, upper].
// Shell set of the internal working mode, and its channel.
constexpr const char* kShellCoordsName = "shellcoords.txt";
constexpr int kShellCoordsFile = 13;

constexpr int kWindow1Lower = 400;
constexpr int kWindow1Upper = 500;
constexpr int kWindow2Lower = 1800;
constexpr int kWindow2Upper = 2000;
constexpr int kAutomaticSigmas = 7;
constexpr int kMaxTrials = 10;

// The series of radii from SIGMAMAX down to SIGMAMIN into extrap.SIGMA.
void sigmaSeries(Extrap& e);

// Automatic range: both windows searched, NSIGMA = 7.
void calcsigminmax(Context& ctx);
// Runs the search of the mode; stops the run when it fails.
void estimatesigmas(Context& ctx, int lo1, int up1, int lo2, int up2, float& sigmax, float& sigmin);
// Search over rough shells of the primary model.  sigma1/N1 meet window 1
// (few beads), sigma2/N2 window 2; all four -1 on failure.
void estsig(Context& ctx, int lo1, int up1, int lo2, int up2, float& sigma1, float& sigma2, int& N1,
            int& N2);
// Search over subunit shells (subunit mode).
void estsub(Context& ctx, int lo1, int up1, int lo2, int up2, float& sigma1, float& sigma2, int& N1,
            int& N2);

// Radius of gyration of the sphere centres of the primary model (A).
float primaryRg(const Primary& p);

}  // namespace zorfatom

#endif

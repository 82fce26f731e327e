// The solution-scattering intensity of a model from its amplitudes: the
// six partial intensities, the excluded-volume factor f(s), the total
// intensity for given parameters, and the radii of gyration and density
// lines of the log.
//
// The net amplitude of the particle in solution is A_at - f(s) A_ex + DRO
// A_sh, with A_ex scaled to the mean atomic volume; its intensity is formed
// from the partial intensities, so that a fit can recombine them for many
// parameter sets.

#ifndef VORTAN_INTENSITY_H
#define VORTAN_INTENSITY_H

#include "context.h"
#include "model_data.h"

namespace vortan {

// Divides the excluded-volume amplitudes of the orders 0..LM and the NS
// points by VEX / NA (both parts), when VEX > 0 and NA > 0.
void scaleExcludedAmplitudes(ALMARRAY& ALM_EX, int LM, int NS, double VEX, int NA);

// I_aa, I_ee, I_bb and the cross terms I_ae, I_ab, I_eb on the NS points.
void partialIntensities(const ModelData& md, int LM, int NS, CURVES& C);

// E = V_a^0.6666666 with the average atomic volume V_a = (4 pi/3) R0^3.
double atomicVolume(double R0);
double gaussianWidth(double R0);

// The excluded-volume factor on the NS points of SGRID: the Gaussian
// RHO0 VMEAN exp(-s^2 E / (4 pi)), and, when the grid goes beyond s = 1,
// beyond the point k >= p (p the points below 1) where exp(-s^2 E/(4 pi))
// s^2 sqrt(I_ee) is largest, the tail A_t / (max(sqrt(I_ee), 1e-8) s^2) that
// falls as 1/s^2.
void excludedFactor(const double* SGRID, int NS, const double* IEE, double RHO0, double VMEAN,
                    double E, double* F);

// I = I_aa + f^2 I_ee + DRO^2 I_bb - f I_ae + DRO I_ab - f DRO I_eb on the NS
// points, with f from C.F.
void totalIntensity(const CURVES& C, int NS, double DRO, double* I);

// Whether the curves that the intensity file holds (I, I_aa, f^2 I_ee and
// DRO^2 I_bb on the NS points) are all finite numbers; a solvent density
// or shell contrast too large makes them overflow.
bool curvesFinite(const CURVES& C, int NS, double DRO);
inline constexpr const char* kCurvesNotFinite =
    " Error -- The computed intensity is not a finite number "
    "(solvent density or shell contrast too large)";

// The intensity for the parameters RHO0, DRO, R0 and the excluded volume V
// (without the dummy residues): f into C.F, I into C.I.
void intensityFor(ModelData& md, int NS, double RHO0, double DRO, double R0, double V);

// Radius of gyration of atoms - excluded volume + shell, from the values at
// s = 0 of the partial intensities and the radii of the model.
double combinedRg(const CURVES& C, double DRO, double RGEL, double SHELLRG, double RMSR);

// Radius of gyration from the slope of the net intensity between the first
// two points: sign(y) sqrt(|y|), y = 3 (ln|I1| - ln|I2|) / max(s2^2, 1e-30).
double slopeRg(const double* SGRID, const double* I);

// The intensity stage of a model: the opening log lines, the scaling of
// the excluded-volume amplitudes, the partial intensities, the decision to
// fit and, without a fit, the intensity for the parameters of the run (asked
// in the dialog) with its radius-of-gyration lines, up to the log's
// output-files section.
void intensityStage(Context& ctx, ModelData& md);

// The radius-of-gyration and density lines (AFTERFIT: the log only, with the
// fit's heading).
void reportRadii(Context& ctx, ModelData& md, bool afterFit);

// The log lines of the envelope coefficients and the save file that this
// model's run wrote (none in the envelope-only option 2).
void logSavedModelFiles(Context& ctx, const ModelData& md);

}  // namespace vortan

#endif

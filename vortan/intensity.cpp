/*
 * Turns a model's multipole amplitudes into solution-scattering curves and the log lines about
 * them. intensityStage scales the excluded-volume amplitudes to one atom and forms the six partial
 * intensities once. It then either hands the model to the fit stage or takes the solvent density,
 * shell contrast, atomic radius and excluded volume from the dialog or the run. intensityFor
 * recombines the stored partials into f(s) and I(s) for one parameter set, so the partials must
 * already be in md.C. reportRadii then derives two radii of gyration and a mean density from the
 * first points.
 */
#include "intensity.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "libquib/dialogs.h"
#include "libquib/report_lines.h"
#include "libtresk/special_functions.h"
#include "libtresk/stop.h"
#include "model_setup.h"
#include "report.h"

namespace vortan {

namespace {

constexpr double kInv4Pi = 0.07957747154594767;
constexpr double kDummyVolume = 220.0;   // cubic angstrom per dummy residue

// Natural logarithm of |x|, kept finite.
double logMagnitude(double x) { return std::log(std::max(std::fabs(x), 1e-300)); }

}  // namespace

// The negated test also returns for a NaN volume. Example: VEX = 2000 and NA = 100 give d = 20, so
// every amplitude of the first LMINDEX(LM, LM) slots is divided by 20.
void scaleExcludedAmplitudes(ALMARRAY& ALM_EX, int LM, int NS, double VEX, int NA) {
    if (!(VEX > 0) || NA <= 0) return;
    const double d = VEX / NA;
    const int nlm = LMINDEX(LM, LM);
    for (int j = 0; j < NS; ++j) {
        for (int s = 0; s < nlm; ++s) {
            std::complex<double>& a = ALM_EX.A[j][s];
            a = {a.real() / d, a.imag() / d};
        }
    }
}

// Computed once per model, so that totalIntensity can recombine them for any f and DRO without
// touching the amplitudes again.
void partialIntensities(const ModelData& md, int LM, int NS, CURVES& C) {
    ALMSELF(md.ALM_AT, 0, LM, NS, C.IAA);
    ALMSELF(md.ALM_EX, 0, LM, NS, C.IEE);
    ALMSELF(md.ALM_SH, 0, LM, NS, C.IBB);
    ALMCROSS(md.ALM_AT, md.ALM_EX, 0, LM, NS, C.IAE);
    ALMCROSS(md.ALM_AT, md.ALM_SH, 0, LM, NS, C.IAB);
    ALMCROSS(md.ALM_EX, md.ALM_SH, 0, LM, NS, C.IEB);
}

// Example: R0 = 1.62 gives 4.18879 × 4.2515 ≈ 17.81 cubic angstrom.
double atomicVolume(double R0) { return 4.1887902047863905 * R0 * R0 * R0; }

// Example: R0 = 1.62 gives 17.81^(2/3) ≈ 6.82.
double gaussianWidth(double R0) { return std::pow(atomicVolume(R0), 0.6666666); }

void excludedFactor(const double* SGRID, int NS, const double* IEE, double RHO0, double VMEAN,
                    double E, double* F) {
    const auto damp = [&](int j) { return std::exp(-SGRID[j] * SGRID[j] * E * kInv4Pi); };
    // With k = NS and at = 0, a grid whose last point is not beyond 1 gives the Gaussian at every
    // point.
    int k = NS;   // 1-based: the last point of the Gaussian
    double at = 0;
    if (SGRID[NS - 1] > 1.0) {
        int p = 0;
        FINDPOS(SGRID, NS, 1.0, p);
        // Clamped to 1 so that the 1-based search starts inside the array; the >= below lets a tie
        // move k to the later point.
        p = std::max(p, 1);
        double best = 0;
        for (int j = p; j <= NS; ++j) {
            const double s2 = SGRID[j - 1] * SGRID[j - 1];
            const double v = damp(j - 1) * s2 * std::sqrt(IEE[j - 1]);
            if (v >= best) {
                best = v;
                k = j;
            }
        }
        const double s2 = SGRID[k - 1] * SGRID[k - 1];
        // Makes the tail equal the Gaussian at point k, so f is continuous where it switches over
        // (as long as sqrt(I_ee) there is at least 1e-8).
        at = damp(k - 1) * s2 * RHO0 * std::sqrt(IEE[k - 1]) * VMEAN;
    }
    for (int j = 1; j <= NS; ++j) {
        const double s = SGRID[j - 1];
        // The 1e-8 floor keeps the tail finite where I_ee is zero.
        F[j - 1] = j <= k ? RHO0 * VMEAN * damp(j - 1)
                          : at / (std::max(std::sqrt(IEE[j - 1]), 1e-8) * s * s);
    }
}

void totalIntensity(const CURVES& C, int NS, double DRO, double* I) {
    for (int j = 0; j < NS; ++j) {
        const double f = C.F[j];
        I[j] = C.IAA[j] + f * f * C.IEE[j] + DRO * DRO * C.IBB[j] - f * C.IAE[j] + DRO * C.IAB[j] -
               f * DRO * C.IEB[j];
    }
}

void intensityFor(ModelData& md, int NS, double RHO0, double DRO, double R0, double V) {
    const int na = md.ENV.NATOM;
    // Without atoms the mean volume is 0, so f is zero at every point.
    const double vmean = na > 0 ? V / na : 0.0;
    excludedFactor(md.SGRID, NS, md.C.IEE, RHO0, vmean, gaussianWidth(R0), md.C.F);
    totalIntensity(md.C, NS, DRO, md.C.I);
}

double combinedRg(const CURVES& C, double DRO, double RGEL, double SHELLRG, double RMSR) {
    // Also returns 0 for a NaN intensity, and so avoids dividing by a zero or negative value.
    if (!(C.I[0] > 0)) return 0.0;
    // Each radius squared is weighted by the square root of its s = 0 intensity, with the signs of
    // the net amplitude. fabs keeps the final square root real.
    const double rg2 = std::fabs(std::sqrt(C.IAA[0]) * RGEL * RGEL +
                                 DRO * std::sqrt(C.IBB[0]) * SHELLRG * SHELLRG -
                                 C.F[0] * std::sqrt(C.IEE[0]) * RMSR * RMSR) /
                       std::sqrt(C.I[0]);
    return std::sqrt(rg2);
}

double slopeRg(const double* SGRID, const double* I) {
    // Only SGRID[1] is used, so the first point is taken as s = 0. Example: Rg = 14 and s = 0.01
    // give ln ratio 0.006533, and y = 3 × 0.006533 / 0.0001 = 196, so Rg = 14.
    const double y =
        3.0 * (logMagnitude(I[0]) - logMagnitude(I[1])) / std::max(SGRID[1] * SGRID[1], 1e-30);
    // A rising curve gives a negative y, which is returned as a negative radius.
    return (y < 0 ? -1.0 : 1.0) * std::sqrt(std::fabs(y));
}

void reportRadii(Context& ctx, ModelData& md, bool afterFit) {
    fortio::Units& u = ctx.units;
    md.RGTHEO = combinedRg(md.C, ctx.RUNPAR.DRO, md.ENV.RGEL, md.ENV.SHELLRG, md.ENV.RMSR);
    if (afterFit) {
        logLine(ctx, " Radius of Gyration from atomic structure");
        REPREAL(kLog, "Rg ( Atoms - Excluded volume + Shell )", md.RGTHEO);
    } else {
        u.printList(kScreen, " Radius of gyration from atomic structure");
        REPREAL(kScreen, "Rg ( Atoms - Excluded volume + Shell )", md.RGTHEO);
        logLine(ctx, " Radius of gyration from atomic structure");
        REPREAL(kLog, "Rg ( Atoms - Excluded volume + Shell )", md.RGTHEO);
    }
    md.RGSLOPE = slopeRg(md.SGRID, md.C.I);
    REPREAL(kScreen, "Rg from the slope of net intensity ", md.RGSLOPE);
    REPREAL(kLog, "Rg from the slope of net intensity ", md.RGSLOPE);

    const int nd = md.RESCNT[2];
    const int na = md.ENV.NATOM;
    // Falls back to 0.4 when the dummy residues are not fewer than the atoms or the volume is not
    // positive. The constant is rounded to single precision first.
    const double density = nd < na && md.VOLUME > 0
                               ? (std::sqrt(md.C.IAA[0]) - static_cast<double>(12.78f) * nd) / md.VOLUME
                               : 0.4;
    REPREAL(kScreen, "Average electron density", density);
    REPREAL(kLog, "Average electron density", density);
}

bool curvesFinite(const CURVES& C, int NS, double DRO) {
    for (int j = 0; j < NS; ++j) {
        // These are the four quantities the intensity file holds; the check stops at the first
        // value that is not finite.
        for (double v : {C.I[j], C.IAA[j], C.F[j] * C.F[j] * C.IEE[j], DRO * DRO * C.IBB[j]}) {
            if (!std::isfinite(v)) return false;
        }
    }
    return true;
}

// The curves of the intensity file as numbers: contrasts and densities
// that large make them overflow, and such a file would hold no result.
void refuseCurvesNotFinite(Context& ctx, const ModelData& md, int NS) {
    if (!curvesFinite(md.C, NS, ctx.RUNPAR.DRO)) failModel(ctx, kCurvesNotFinite);
}

void intensityStage(Context& ctx, ModelData& md) {
    fortio::Units& u = ctx.units;
    RunPar& rp = ctx.RUNPAR;
    const int NS = ctx.NS;
    const int nd = md.RESCNT[2];
    u.print(kLog, "( A, G10.4, A, G10.4)", " Displaced volume: ", kDummyVolume * nd + md.VEX,
            "   Average atomic rad.: ", md.RAVG);
    // Zero counts print nothing; the log copy of a label gets two trailing spaces.
    const auto count = [&](const char* label, int n) {
        if (n == 0) return;
        u.print(kScreen, "( A, I5)", label, n);
        u.print(kLog, "( A, I5)", std::string(label) + "  ", n);
    };
    count(" Number of residuals : ", md.RESCNT[0]);
    count(" Number of dummy residuals : ", md.RESCNT[2]);
    count(" Number of bases :", md.RESCNT[1]);

    // Must come before partialIntensities, because I_ee, I_ae and I_eb are read from the scaled
    // ALM_EX.
    scaleExcludedAmplitudes(md.ALM_EX, rp.LM, NS, md.VEX, md.ENV.NATOM);
    partialIntensities(md, rp.LM, NS, md.C);

    // In batch the run's FITDATA decides; interactively the answer is asked and written back to
    // FITDATA.
    bool fit = ctx.FITDATA == 'Y';
    if (!ctx.batch) {
        std::string yes(1, ' ');
        ASKYON(" Fit the experimental curve", "Y", yes);
        fit = yes[0] == 'Y';
        ctx.FITDATA = fit ? 'Y' : 'N';
    }
    md.VOLUME = md.VEX;
    md.VTOT = md.ENV.ENVVOL;
    if (fit) {
        // An empty fit stage sends the model to failModel; after a fit the manual path below is
        // skipped.
        if (!modelStages().fit)
            failModel(ctx, " Error -- Fitting an experimental curve is not available in this "
                           "version of VORTAN");
        modelStages().fit(ctx, md);
        return;
    }

    logLine(ctx, " ");
    logLine(ctx, " -- No data fitting, parameters entered manually --");
    logLine(ctx, " ");
    double volume = md.VEX + kDummyVolume * nd;
    // A density below 0 is refused as the keyword refuses it.
    if (!ctx.batch)
        ASKREAL("Electron density of the solvent, e/A**3", rp.DNS, [](double d) { return d >= 0; });
    REPREAL(kLog, "Solvent density", rp.DNS);
    if (!ctx.batch) ASKREAL("Contrast of the solvation shell ", rp.DRO);
    REPREAL(kLog, "Contrast of the solvation shell", rp.DRO);
    // A radius that is not positive has no atomic volume: asked again.
    if (!ctx.batch) ASKREAL("Average atomic radius ", md.RAVG, [](double r) { return r > 0; });
    REPREAL(kLog, "Average atomic radius", md.RAVG);
    if (!ctx.batch) ASKREAL("Excluded Volume ", volume);
    REPREAL(kLog, "Excluded Volume", volume);

    md.VOLUME = volume - kDummyVolume * nd;
    const double va = atomicVolume(md.RAVG);
    REPREAL(kScreen, "Average atomic volume", va);
    REPREAL(kLog, "Average atomic volume", va);
    intensityFor(md, NS, rp.DNS, rp.DRO, md.RAVG, md.VOLUME);
    // Runs before the radii and the file lines, so curves that overflow stop the model before
    // anything is reported from them.
    refuseCurvesNotFinite(ctx, md, NS);

    reportRadii(ctx, md, false);
    logOutputFilesHeading(ctx);
    logSavedModelFiles(ctx, md);
}

void logSavedModelFiles(Context& ctx, const ModelData& md) {
    // Option 2 logs neither line.
    if (ctx.OPTION == 2) return;
    if (md.flmSaved) logLine(ctx, " Coefficients   saved to file " + md.BASENAME + ".flm");
    if (md.savSaved) logLine(ctx, " VORTAN data    saved to file " + md.BASENAME + ".sav");
}

}  // namespace vortan

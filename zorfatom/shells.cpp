// Minibead radii of a case, given or searched automatically, and the shell
// model of every radius.

#include "shells.h"

#include <cmath>

#include "case_steps.h"
#include "driver.h"
#include "filling.h"
#include "subunits.h"

namespace zorfatom {

namespace {

// Channel of "shellcoords.txt" (internal working mode).

void both(fortio::Units& u, int first, int second, std::string_view fmt) {
    u.print(first, fmt);
    u.print(second, fmt);
}

// How the trial radius of a search window moves after a miss.
enum class Steps {
    Shrinking,   // factor 1.5, reduced by a square root at every miss
    Subunit,     // factor 1.5 upwards; downwards by the square root of lower/N
};

// One window of a search: at most kMaxTrials trial radii.  `build` lays the
// shell of a trial radius and gives its bead count (-1: beyond capacity).
// An empty shell never meets a window.
template <class Build>
bool searchWindow(Context& ctx, int lo, int up, float& sigma, int& N, Build&& build, Steps steps) {
    fortio::Units& u = ctx.units;
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit, "('    Finding sigma so that N is between',I5,' and',I5)", lo, up);
    // In Shrinking steps f is square-rooted before each use, so the moves are 1.2247, 1.1067,
    // 1.0520 and so on. Later trials therefore stay close to earlier ones.
    float f = 1.5f;
    for (int trial = 1; trial <= kMaxTrials; ++trial) {
        N = build(sigma);
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "('    For sigma=',F6.3,' the number of minibeads is N=',I5)", sigma, N);
        // A trial meets the window only when lo < N <= up, so N equal to lo is a miss. Too many
        // beads, or -1, raises sigma so fewer fit; too few lowers it.
        if (N > lo && N <= up && N > 0) return true;
        if (steps == Steps::Shrinking) {
            f = std::sqrt(f);
            if (N == -1 || N > up)
                sigma = sigma * f;
            else
                sigma = sigma / f;
        } else if (N == -1 || N > up) {
            sigma = sigma * f;
        } else if (N > 0 && N < lo) {
            // Bead count on a surface goes as 1/sigma^2, so dividing by the root of lo/N aims at
            // lo. For example, lo 100 and N 25 halve sigma, which gives about 100 beads.
            sigma = sigma / std::sqrt(static_cast<float>(lo) / static_cast<float>(N));
        } else if (N > 0) {
            // N at the lower bound: a factor of 1 would repeat the trial.
            sigma = sigma / std::sqrt(static_cast<float>(up) / static_cast<float>(N));
        } else {
            // An empty shell gives no ratio to step by.
            sigma = sigma / f;
        }
    }
    // After kMaxTrials misses the result is false, with sigma and N left at the last trial's
    // values.
    return false;
}

// Both windows from the starting radius of window 1; the results (all -1 on
// failure) with the closing lines of the search.
template <class Build>
void searchBothWindows(Context& ctx, int lo1, int up1, int lo2, int up2, float sigma, Build&& build,
                       Steps first, float& sigma1, float& sigma2, int& N1, int& N2) {
    fortio::Units& u = ctx.units;
    sigma1 = sigma2 = -1.0f;
    N1 = N2 = -1;
    int N = 0;
    bool met = searchWindow(ctx, lo1, up1, sigma, N, build, first);
    if (met) {
        sigma1 = sigma;
        N1 = N;
        // Window 2 starts from the same 1/sigma^2 scaling: N1 = 400 at sigma1 = 2.0 with up2 =
        // 1600 gives sqrt(0.25) * 2.0 = 1.0. Window 2 always steps with Shrinking.
        sigma = std::sqrt(static_cast<float>(N1) / static_cast<float>(up2)) * sigma1;
        met = searchWindow(ctx, lo2, up2, sigma, N, build, Steps::Shrinking);
    }
    if (!met) {
        // A miss in window 2 also discards window 1's result, so the caller sees all four values
        // at -1.
        sigma1 = sigma2 = -1.0f;
        N1 = N2 = -1;
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit,
                    "(' Maximum number of trials=',I2,' exceeded',/,"
                    "' Estimation of first and last sigmas has failed',/,"
                    "' Employ manual assignment of sigmas')",
                    kMaxTrials);
        return;
    }
    sigma2 = sigma;
    N2 = N;
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit,
                "(' Estimation of first and last sigmas has been succesfull',/,"
                "' For sigma1=',F6.3,'  N1=',I6,' For sigma2=',F6.3,'  N2=',I6)",
                sigma1, N1, sigma2, N2);
}

void searchHeading(fortio::Units& u) {
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit, "(' Estimation of first and last sigma for ','the shell extrapolation')");
}

}  // namespace

// Evenly spaced from SIGMAMAX down to SIGMAMIN, both included. NSIGMA 6 with SIGMAMAX 3 and
// SIGMAMIN 1 gives 3.0, 2.6, 2.2, 1.8, 1.4, 1.0.
void sigmaSeries(Extrap& e) {
    for (int m = 1; m <= e.NSIGMA; ++m)
        e.SIGMA[m - 1] = e.SIGMAMAX - (e.SIGMAMAX - e.SIGMAMIN) * static_cast<float>(m - 1) /
                                          static_cast<float>(e.NSIGMA - 1);
}

float primaryRg(const Primary& p) {
    // The mean of |r_i - r_j|^2 / 2 over all ordered pairs equals the mean
    // square distance from the centroid: one pass instead of N^2 pairs.
    const int n = p.NPRIM;
    // An empty model gives 0, which estsig then replaces by the single-sphere value.
    if (n == 0) return 0.0f;
    double c[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        c[0] += p.XP[i];
        c[1] += p.YP[i];
        c[2] += p.ZP[i];
    }
    for (double& v : c) v /= n;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = p.XP[i] - c[0], dy = p.YP[i] - c[1], dz = p.ZP[i] - c[2];
        s += dx * dx + dy * dy + dz * dz;
    }
    // Centres at x = 0 and x = 2 give a centroid at 1, a sum of squares of 2 and an Rg of
    // sqrt(2/2) = 1.
    return static_cast<float>(std::sqrt(s / n));
}

void estsig(Context& ctx, int lo1, int up1, int lo2, int up2, float& sigma1, float& sigma2, int& N1,
            int& N2) {
    Primary& p = ctx.primary;
    searchHeading(ctx.units);
    float rg = primaryRg(p);
    // A model of one sphere (or of spheres at one place) has no spread of
    // centres: the sphere's own radius of gyration sets the scale then.
    if (!(rg > 0.0f)) rg = std::sqrt(0.6f) * ctx.aer;
    // Every primary sphere gets radius ctx.aer before the trial shells are laid on the model.
    p.RP.assign(static_cast<std::size_t>(p.NPRIM), ctx.aer);
    // The start scales rg by the root of window 1's upper count: rg 20 and up1 400 give 2 * 20 /
    // 20 = 2.0.
    const float sigma = 2.0f * rg / std::sqrt(static_cast<float>(up1));
    auto build = [&](float s) {
        // Each trial rebuilds ctx.coords, so the last shell tried is left there when the search
        // ends.
        rshell(ctx, s, -1);
        return ctx.coords.N;
    };
    searchBothWindows(ctx, lo1, up1, lo2, up2, sigma, build, Steps::Shrinking, sigma1, sigma2, N1, N2);
}

void estsub(Context& ctx, int lo1, int up1, int lo2, int up2, float& sigma1, float& sigma2, int& N1,
            int& N2) {
    fortio::Units& u = ctx.units;
    const Zorfaell& m = ctx.zorfaell;
    searchHeading(u);
    sigma1 = sigma2 = -1.0f;
    N1 = N2 = -1;
    // The shell alone must meet the windows: the extra beads are added to it.
    lo1 -= m.NEXTRA;
    // Windows 200 to 400 with NEXTRA 50 become 150 to 350.
    up1 -= m.NEXTRA;
    lo2 -= m.NEXTRA;
    up2 -= m.NEXTRA;
    // Both early returns leave every result at -1, so estimatesigmas stops the run.
    if (up1 < 1 || up2 < 1) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(' *** With',I5,' extra beads the bead-count windows leave no room for a shell')",
                    m.NEXTRA);
        return;
    }
    if (!(m.S > 0.0f)) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(' *** The subunit model has no surface to lay a shell on')");
        return;
    }
    // One bead covers about pi * sigma^2 of the surface S, so about up1 beads fit at this radius.
    // For example, S 10000 and up1 300 give sqrt(10.61), about 3.26.
    const float sigma = std::sqrt(m.S / (3.1416f * static_cast<float>(up1)));
    auto build = [&](float s) { return subunitTrialShell(ctx, s); };
    searchBothWindows(ctx, lo1, up1, lo2, up2, sigma, build, Steps::Subunit, sigma1, sigma2, N1, N2);
}

// Window 1 yields sigmax and window 2 sigmin. A failure in either ends the run with Stop{1}; on
// success SIGMAMIN is printed with N2 and SIGMAMAX with N1.
void estimatesigmas(Context& ctx, int lo1, int up1, int lo2, int up2, float& sigmax, float& sigmin) {
    fortio::Units& u = ctx.units;
    int N1 = -1, N2 = -1;
    if (ctx.settings.modezorfa.IMODE == 41)
        estsub(ctx, lo1, up1, lo2, up2, sigmax, sigmin, N1, N2);
    else
        estsig(ctx, lo1, up1, lo2, up2, sigmax, sigmin, N1, N2);
    if (N1 == -1 || N2 == -1) {
        both(u, kScreen, kLog,
             "('*** ERROR. It was not possible to estimate  SIGMAMIN',' and SIGMAMAX',/,"
             "'    Use your own estimates. Program stops')");
        throw Stop{1};
    }
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit,
                "(' Succesful automatic determination of bounds for SIGMA',/,"
                "' SIGMAMIN =',F6.2,'  with ',I4,' minibeads',/,"
                "' SIGMAMAX =',F6.2,'  with ',I4,' minibeads')",
                sigmin, N2, sigmax, N1);
}

// The windows are shown on the screen only. NSIGMA is set to kAutomaticSigmas only once
// estimatesigmas has returned, which happens only on success.
void calcsigminmax(Context& ctx) {
    fortio::Units& u = ctx.units;
    Extrap& e = ctx.extrap;
    u.printList(kScreen, " SigmaMin and SigmaMax to be estimated automatically");
    u.printList(kLog, " SigmaMin and SigmaMax to be estimated automatically");
    u.print(kScreen,
            "('    According to INTER=',I1,' :',/,'       For SIGMAMAX, N between',I6,'  and',I6,/,"
            "'       For SIGMAMIN, N between',I6,'  and',I6)",
            ctx.settings.modezorfa.IND, kWindow1Lower, kWindow1Upper, kWindow2Lower, kWindow2Upper);
    estimatesigmas(ctx, kWindow1Lower, kWindow1Upper, kWindow2Lower, kWindow2Upper, e.SIGMAMAX,
                   e.SIGMAMIN);
    e.NSIGMA = kAutomaticSigmas;
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit, "(' Number of points in extrapolations ','(values of SIGMA): ',I2)", e.NSIGMA);
}

namespace {

// Surface measure of the smallest-radius shell and the rotational factor
// derived from it (double sum with correction strategies).
void surfaceMeasure(Context& ctx, float sigma) {
    fortio::Units& u = ctx.units;
    const Coords& c = ctx.coords;
    const int N = c.N;
    // d2 is the squared bead diameter. Beads within sqrt(1.1), about 1.049, diameters count as
    // neighbours. The cell reach is padded by 1.0001 so that pairs right at reach2 still fall
    // inside the searched cells.
    const float d2 = (2.0f * sigma) * (2.0f * sigma);
    const float reach2 = 1.1f * d2;
    std::vector<int> count;
    CellGrid grid;
    const float* X = ctx.coords.xyz.data();
    countNeighbours(N, X, X + kCoordsLength, X + 2 * kCoordsLength, std::sqrt(reach2) * 1.0001f,
                    reach2, count, grid);
    float SURF = 0.0f;
    // Each bead adds (12 - (count - 1)) / 12: a count of 7 adds 0.5 and a count of 13 adds 0. SURF
    // is thus a count that weights exposed beads most.
    for (int i = 0; i < N; ++i) SURF += static_cast<float>(12 - (count[i] - 1)) / 12.0f;
    // In mode 41 the measure stops here and nothing is logged or stored.
    if (ctx.settings.modezorfa.IMODE == 41) return;

    const Filling& f = ctx.filling;
    const float VOLFILL = ctx.rescalfil.VOLFILL;
    const float SURFACE = d2 * SURF;
    // ratioSV sets surface^1.5 against the filling volume, and ratioN sets the same power of the
    // weighted count against NFILL; both are pure numbers.
    const float ratioSV = std::pow(SURFACE, 1.5f) / VOLFILL;
    const float ratioN = std::pow(SURF, 1.5f) / static_cast<float>(f.NFILL);
    if (ctx.settings.modepub == 1)
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit,
                    "(' Data for shell with smallest sigma: ',F6.2,/,"
                    "'     Number of minibeads in filling model: ',I6,/,"
                    "'     Volume of filling model: ',F9.0,/,"
                    "'     Number of shell minibeads :',I6,/,"
                    "'     Surface-corrected number of minibeads :',F9.1,/,"
                    "'     Surface :',F9.1,/,'     Ratio S-V :',F7.3,/,"
                    "'     Ratio Neff-Nfill (rh0) :',F7.3,/)",
                    sigma, f.NFILL, VOLFILL, N, SURF, SURFACE, ratioSV, ratioN);
    // This summary row goes to the log in every working mode.
    u.print(kLog, "(A20,2(2X,F5.2),2X,I6,F6.1,2X,F8.1,2X,I5,2(2X,F6.1),2(2X,F7.3))",
            ctx.genfiles.title, ctx.aer, sigma, f.NFILL, ctx.rescalfil.Rg, VOLFILL, N, SURF, SURFACE,
            ratioSV, ratioN);
    Dobsumfacs& fac = ctx.settings.dobsumfacs;
    // Only a negative FACTORR is replaced, computed from ratioN; a given positive factor stays.
    // For example, ratioN 2.0 gives 0.06363 * 2 + 0.782, about 0.909.
    if (fac.FACTORR < 0.0f) {
        fac.FACTORR = 0.06363f * ratioN + 0.782f;
        if (ctx.settings.modepub == 1)
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                u.print(unit, "(/,'     Factor Q for correction of DSA rotational results: ',F6.3)",
                        fac.FACTORR);
    }
}

}  // namespace

// The Shells records are read first. The radii are then fixed, either given or searched, and the
// descending series is laid out. Each shell is then built in turn and kept in ctx.shellcoords for
// shellcalcul.
void shelldata(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    Extrap& e = ctx.extrap;
    Coords& c = ctx.coords;

    int NSIGMA = 0;
    CaseWalker(u, kDataFile, s.modezorfa.IMODE)
        .walk(RecordGroup::Shells, RecordGroup::Shells, [&](const RecordValue& v) {
            if (v.record == Record::SigmaMin) e.SIGMAMIN = v.real;
            if (v.record == Record::SigmaMax) e.SIGMAMAX = v.real;
            if (v.record != Record::NSigma) return;
            NSIGMA = v.whole;
            if (radiiFollow(NSIGMA)) {
                for (int unit : {static_cast<int>(kLog), static_cast<int>(kScreen)})
                    u.print(unit, "(' True extrapolation.',/,' Number of points (values of SIGMA): ',I2)",
                            NSIGMA);
            } else if (NSIGMA == 1) {
                u.printList(kScreen, " *** SORRY !!! Estimated extrapolation not implemented");
                u.printList(kScreen, "    as yet in this version");
                throw Stop{1};
            } else if (!automaticRadii(NSIGMA)) {
                u.printList(kScreen, " *** ERROR: Unvalid NSIGMA=", NSIGMA);
                throw Stop{1};
            }
        });
    if (radiiFollow(NSIGMA)) {
        // A given count above kMaxSigmas stops the run before any shell is built.
        if (!sigmaCountFits(NSIGMA)) {
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                u.print(unit, "(' *** ERROR: At most',I3,' values of SIGMA; NSIGMA=',I6)", kMaxSigmas,
                        NSIGMA);
            throw Stop{1};
        }
        // Radii that are not positive give no lattice, equal ones nothing to
        // extrapolate from.
        if (!usableRadii(e.SIGMAMIN, e.SIGMAMAX)) {
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                u.print(unit,
                        "(' *** ERROR: SIGMAMIN and SIGMAMAX must be positive and different:',2(1X,1P,E10.3))",
                        e.SIGMAMIN, e.SIGMAMAX);
            throw Stop{1};
        }
        e.NSIGMA = NSIGMA;
    } else {
        calcsigminmax(ctx);
    }
    for (int unit : {static_cast<int>(kLog), static_cast<int>(kScreen)})
        u.print(unit, "(' Minibeads radius (Angstroms) between:',F5.2,' and',F5.2)", e.SIGMAMIN,
                e.SIGMAMAX);
    sigmaSeries(e);

    // The coordinates file is opened only in the internal working mode, and its per-bead lines
    // below are written only when it is open.
    if (s.modepub == 1) openOutput(ctx, kShellCoordsFile, kShellCoordsName);
    u.printList(kShellCoordsFile, e.NSIGMA, "   !Number of shells");

    for (int m = 1; m <= e.NSIGMA; ++m) {
        const float sigma = e.SIGMA[m - 1];
        if (s.modepub == 1)
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                u.print(unit, "(' Building shell',I3,' for sigma =',F6.2)", m, sigma);
        float Rg = 0.0f, V = 0.0f;
        // Mode 41 lays the shell on the subunit surface, which also gives Rg and V. Other modes
        // build with rshell, set every filling radius to sigma, and take Rg and volume from
        // rescalfil.
        if (s.modezorfa.IMODE == 41) {
            subunitShell(ctx, sigma, Rg, V);
        } else {
            rshell(ctx, sigma, -1);
            Filling& f = ctx.filling;
            for (int i = 0; i < f.NFILL; ++i) f.RF[i] = sigma;
            u.print(kLog,
                    "('    Generated filled model with',I6,' minibeads',/,"
                    "'    Generated shell  model with',I6,' minibeads')",
                    f.NFILL, c.N);
            Rg = ctx.rescalfil.Rg;
            V = ctx.rescalfil.VOLFILL;
        }
        c.L = 1.0E-8f;
        // A negative count means the shell went beyond capacity, which the trial searches also
        // report as -1. A larger smallest radius is the remedy.
        if (c.N < 0) {
            u.printList(kScreen, "   SIGMAMIN (lowest shell minibead radius) must be increased !");
            throw Stop{1};
        }
        if (c.N == 0) {
            // A radius too large for the model leaves no lattice point inside.
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                u.print(unit,
                        "(' *** ERROR: No minibead fits inside the model for sigma =',F8.3,/,"
                        "'    SIGMAMAX (largest shell minibead radius) must be decreased !')",
                        sigma);
            throw Stop{1};
        }

        // Slot m-1 keeps the shell's own copy of the beads, because the next sigma rebuilds
        // ctx.coords.
        ShellModel& sh = ctx.shellcoords.shell[m - 1];
        sh.N = c.N;
        sh.Rg = Rg;
        sh.vol = V;
        sh.x.assign(&c.x(1), &c.x(1) + c.N);
        sh.y.assign(&c.y(1), &c.y(1) + c.N);
        sh.z.assign(&c.z(1), &c.z(1) + c.N);
        sh.r.assign(c.r.begin(), c.r.begin() + c.N);

        u.printList(kShellCoordsFile, c.N, sigma, Rg, V, " ! N,sigma,Rg,Vol");
        if (u.isOpen(kShellCoordsFile))
            for (int i = 1; i <= c.N; ++i)
                u.printList(kShellCoordsFile, c.x(i), c.y(i), c.z(i), c.r[i - 1]);

        // The series descends, so m == NSIGMA is the smallest radius. The surface measure is taken
        // only for IND 3, and it may set FACTORR, which shellPath tests.
        if (m == e.NSIGMA && s.modezorfa.IND == 3) surfaceMeasure(ctx, sigma);
    }
    u.close(kShellCoordsFile);
}

}  // namespace zorfatom

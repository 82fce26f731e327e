// The shell-model loop: one hydrodynamic calculation per minibead radius,
// from the largest to the smallest, recorded against sigma.

#include "shell_loop.h"

#include <chrono>
#include <cmath>

#include "case_steps.h"
#include "dispatcher.h"

namespace zorfatom {

// The eleven titles in the order of the non-NMR row set of storeShellProperties; the NMR mode
// picks entries 0, 1 and 4 to 8 by index, so reordering this table changes the labels of both
// tables.
const char* const kPropertyNames[kShellProperties] = {
    " TRASLATIONAL DIFFUSION COEFFI", " ROTATIONAL DIFFUSION COEFFICI",
    " RADIUS OF GYRATION",            " VOLUME (FILLING MODEL)",
    " RELAXATION TIME (1)",           " RELAXATION TIME (2)",
    " RELAXATION TIME (3)",           " RELAXATION TIME (4)",
    " RELAXATION TIME (5)",           " INTRINSIC VISCOSITY",
    " SEDIMENTATION COEFFICIENT",
};

namespace {

// Wall-clock seconds since the epoch as a double; only the difference of two calls is printed, so
// the reported seconds are elapsed time, not processor time.
double timeOfDay() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

constexpr float kLengthUnit = 1.0E-8f;   // cm per A

}  // namespace

// The tests run in this order: IND 3 with both FACTORT and FACTORR positive uses the factors; IND
// 3 with FACTORT negative uses the corrected double sums; IND 4 iterates. Anything else falls to
// Plain, one direct zorfa call per shell. That includes IND 3 with FACTORT zero, or with FACTORT
// positive and FACTORR not positive.
ShellPath shellPath(const Settings& s) {
    const int IND = s.modezorfa.IND;
    const Dobsumfacs& f = s.dobsumfacs;
    if (IND == 3 && f.FACTORT > 0.0f && f.FACTORR > 0.0f) return ShellPath::DoubleSumFactors;
    if (IND == 3 && f.FACTORT < 0.0f) return ShellPath::DoubleSumCorrected;
    if (IND == 4) return ShellPath::Iterative;
    return ShellPath::Plain;
}

void printCalculationBlock(Context& ctx, int N, int IND) {
    const char* block =
        "(' ZORFA calculation...  ',/,' NBEADS IVOLG IVOLR IVOLV   IND :',/,1X,5I6,/)";
    const Ivolcorr& iv = ctx.settings.ivolcorr;
    ctx.units.print(kLog, block, N, iv.IVOLG, iv.IVOLR, iv.IVOLV, IND);
    if (ctx.settings.modepub == 1)
        ctx.units.print(kScreen, block, N, iv.IVOLG, iv.IVOLR, iv.IVOLV, IND);
}

void printShellResults(Context& ctx, bool screen) {
    const auto& p = ctx.properties.v;
    const char* line =
        "('    Results in physical units: DT,DR,','TIM1,TIM2,TIM3,TIM4,TIM5 VIS SED',/,"
        "4X,10(E10.4,1X),/)";
    // Dr is the mean of the three entries p[4], p[5] and p[6]: 3.0E7, 3.3E7 and 3.6E7 give 3.3E7.
    // The values print in the order Dt, Dr, the times p[7] to p[11], viscosity p[12], then
    // sedimentation p[3].
    const float Dr = (p[4] + p[5] + p[6]) / 3.0f;
    ctx.units.print(kLog, line, p[2], Dr, p[7], p[8], p[9], p[10], p[11], p[12], p[3]);
    if (screen) ctx.units.print(kScreen, line, p[2], Dr, p[7], p[8], p[9], p[10], p[11], p[12], p[3]);
}

void storeShellProperties(Context& ctx, int m) {
    Extrap& e = ctx.extrap;
    const auto& p = ctx.properties.v;
    const ShellModel& sh = ctx.shellcoords.shell[m - 1];
    const float L = kLengthUnit;
    const float Dr = (p[4] + p[5] + p[6]) / 3.0f;
    // Mode 25 keeps seven rows: Dt, Dr and the five relaxation times. Viscosity, sedimentation, Rg
    // and volume are not recorded, and NPROP tells the table printer how many rows are filled.
    if (ctx.settings.modezorfa.IMODE == 25) {
        const float v[kShellPropertiesNmr] = {p[2], Dr, p[7], p[8], p[9], p[10], p[11]};
        const int names[kShellPropertiesNmr] = {0, 1, 4, 5, 6, 7, 8};
        for (int k = 0; k < kShellPropertiesNmr; ++k) {
            e.prop(k + 1, m) = v[k];
            e.PNAME[k] = kPropertyNames[names[k]];
        }
        e.NPROP = kShellPropertiesNmr;
        return;
    }
    // The shell set's Rg and volume are in Angstrom and are converted with L to cm and cm^3: an Rg
    // of 30 becomes 3.0E-7 and a volume of 1000 becomes 1.0E-21.
    const float v[kShellProperties] = {p[2],  Dr,    sh.Rg * L, sh.vol * L * L * L, p[7], p[8],
                                       p[9],  p[10], p[11],     p[12],              p[3]};
    for (int k = 0; k < kShellProperties; ++k) {
        e.prop(k + 1, m) = v[k];
        e.PNAME[k] = kPropertyNames[k];
    }
    e.NPROP = kShellProperties;
}

void shellcalcul(Context& ctx) {
    fortio::Units& u = ctx.units;
    Settings& s = ctx.settings;
    Extrap& e = ctx.extrap;
    Coords& c = ctx.coords;
    const int IND = s.modezorfa.IND;

    Data& d = ctx.data;
    d.T = ctx.physdata1.T;
    d.eta = ctx.physdata1.eta;
    d.L = kLengthUnit;
    d.M = ctx.physdata2.M;
    // Physical data is copied into Data once per case, before any shell. Buoyancy is 1 - vbar*rho,
    // so vbar 0.73 and rho 1.0 give 0.27.
    d.buoyancy = 1.0f - ctx.physdata2.vbar * ctx.physdata2.rho;
    s.ivolcorr.IP = 0;
    const Ivolcorr& iv = s.ivolcorr;

    if (s.modeadvan == 1) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(' Type of hydrodynamic calculation: IND=',I1,/)", IND);
        u.print(kResults, "('      Type of hydrodynamic calculation:',I3)", IND);
    }
    u.printList(kLog, "NSIGM=", e.NSIGMA);

    const ShellPath path = shellPath(s);
    double start = timeOfDay();
    // SIGMA runs from the largest radius down, as sigmaSeries lays it out. The iterative path
    // needs this order, because shell m starts from the forces saved for shell m-1.
    for (int m = 1; m <= e.NSIGMA; ++m) {
        const float sigma = e.SIGMA[m - 1];
        const ShellModel& sh = ctx.shellcoords.shell[m - 1];
        c.N = sh.N;
        c.L = kLengthUnit;
        // The shell's 0-based vectors are copied into the 1-based x, y and z accessors that zorfa
        // reads through c.X(); the radii go into the 0-based r.
        for (int i = 1; i <= sh.N; ++i) {
            c.x(i) = sh.x[i - 1];
            c.y(i) = sh.y[i - 1];
            c.z(i) = sh.z[i - 1];
            c.r[i - 1] = sh.r[i - 1];
        }
        const int N = c.N;

        u.printList(kScreen, "Shell with N=", N, "   sigma=", sigma);
        u.printList(kLog, "Shell with N=", N, "  sigma=", sigma);
        u.printList(kLog, "RG=", sh.Rg, "   VOLUME=", sh.vol);
        u.print(kLog, "(' First and last beads; coord. and radius')");
        // Only the first and last bead are logged; with N = 1 the same bead is printed twice.
        for (int i : {1, N})
            u.print(kLog, "(I5,3F8.2,2X,F8.2)", i, c.x(i), c.y(i), c.z(i), c.r[i - 1]);
        // The lines of the shell models before it, and its own, are in the
        // files while its calculation runs.
        u.flushWritten();

        // start is reset for every shell, so the CPU SECONDS printed after the loop count only
        // from the start of the last shell.
        start = timeOfDay();
        if (path == ShellPath::Plain) {
            // The estimate grows as N^2.97. For N = 1000 it is about 8.1E8 * 3.8E-8, roughly 30.9,
            // which is truncated to 30 seconds.
            const int ITCPU = static_cast<int>(std::pow(static_cast<float>(N), 2.97f) * 3.8E-8f);
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                u.print(unit,
                        "(' Sigma= ',F8.3,/,' Number of minibeads: ',I4,/,"
                        "' Approximate CPU time (PC Pentium 3.0GHz):',I5,' seconds')",
                        sigma, N, ITCPU);
            printCalculationBlock(ctx, N, IND);
            if (!zorfa(ctx, iv.IVOLG, iv.IVOLR, iv.IVOLV, IND, iv.IP, kCoordsLength, N, c.X(),
                       c.r.data(), ctx.supermatrix.capacity(), ctx.supermatrix.data())) {
                // A failed calculation marks the case and leaves at once. Shells after m are not
                // calculated, the table keeps only columns 1 to m-1, and the closing table is not
                // printed.
                ctx.case_failed = true;
                return;
            }
            printShellResults(ctx, false);
        } else if (!shellAcceleratedPath(ctx, path == ShellPath::Iterative, m)) {
            ctx.case_failed = true;
            return;
        }

        const auto& p = ctx.properties.v;
        u.print(kLog,
                "('    Results in physical units: DT,','TIM1,TIM2,TIM3,TIM4,TIM5',/,4X,9(E10.4,1X),/)",
                p[2], p[7], p[8], p[9], p[10], p[11]);
        // Every path has left its final (corrected, where applicable) results in ctx.properties,
        // and they become column m here.
        storeShellProperties(ctx, m);
    }

    // The closing table prints the SIGMA row and then one row per recorded property, with one
    // value per shell.
    if (s.modepub == 1) {
        u.printList(kScreen, "CPU SECONDS", static_cast<float>(timeOfDay() - start));
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)}) {
            u.write(unit, "(4X,10F9.3)", fortio::List().add(fortio::items(e.SIGMA.data(), e.NSIGMA)));
            for (int pr = 1; pr <= e.NPROP; ++pr) {
                fortio::List line;
                line << pr;
                for (int m = 1; m <= e.NSIGMA; ++m) line << e.prop(pr, m);
                u.write(unit, "(1X,I2,1X,12(1P,E9.2))", line);
            }
        }
    }
}

}  // namespace zorfatom

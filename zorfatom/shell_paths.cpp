// The accelerated calculations of the shell-model loop: double sums with
// the settings' factors, double sums corrected by one exact calculation of
// the first shell, and the iterative method started from the previous
// shell's forces.

#include <algorithm>
#include <cstddef>

#include "case_steps.h"
#include "direct_method.h"
#include "dispatcher.h"
#include "shell_loop.h"

namespace zorfatom {

namespace {

// One zorfa call on the beads now in ctx.coords with interaction type IND. Its results replace
// ctx.properties, and false means the case fails.
bool calculate(Context& ctx, int IND) {
    Coords& c = ctx.coords;
    const Ivolcorr& iv = ctx.settings.ivolcorr;
    return zorfa(ctx, iv.IVOLG, iv.IVOLR, iv.IVOLV, IND, iv.IP, kCoordsLength, c.N, c.X(),
                 c.r.data(), ctx.supermatrix.capacity(), ctx.supermatrix.data());
}

void screenAndLog(Context& ctx, const char* text) {
    ctx.units.printList(kScreen, text);
    ctx.units.printList(kLog, text);
}

// Internal working mode: the lines that the log gets go to the screen too.
bool internal(const Context& ctx) { return ctx.settings.modepub == 1; }

void printCorrectionNote(Context& ctx) {
    ctx.units.print(kLog, "('    Correction to approximate results')");
    if (internal(ctx)) ctx.units.print(kScreen, "('    Correction to approximate results')");
}

// Without correction, zorfa applies the settings' factors itself and only the note and results
// follow. With correction, shell 1 runs both the plain double sums and an exact inversion to
// derive three factors kept in ctx.carry. Later shells reuse those factors, so shell 1 must run
// first in each case.
bool doubleSumPath(Context& ctx, int m, bool corrected) {
    fortio::Units& u = ctx.units;
    const int N = ctx.coords.N;
    u.printList(kLog, "Call APPROX for approximate calculation");
    if (internal(ctx)) u.printList(kScreen, "Call APPROX for approximate calculation");
    printCalculationBlock(ctx, N, 3);

    if (!corrected) {
        if (!calculate(ctx, 3)) return false;
        printCorrectionNote(ctx);
        printShellResults(ctx, internal(ctx));
        return true;
    }

    // The plain double sums, without factors.
    Dobsumfacs& f = ctx.settings.dobsumfacs;
    // The factors are set to 1 only for this call and are restored before the result is checked.
    // The settings therefore keep their values for shellPath and later cases, even on failure.
    const Dobsumfacs kept = f;
    f = Dobsumfacs{1.0f, 1.0f, 1.0f};
    const bool ok = calculate(ctx, 3);
    f = kept;
    if (!ok) return false;
    // A copy is needed because the exact calculation on shell 1 overwrites ctx.properties.
    const Properties approximate = ctx.properties;
    printShellResults(ctx, internal(ctx));

    auto meanDr = [](const Properties& p) { return (p.v[4] + p.v[5] + p.v[6]) / 3.0f; };
    ShellCarry& k = ctx.carry;
    if (m == 1) {
        screenAndLog(ctx, "Call ZORFA with matrix inversion");
        printCalculationBlock(ctx, N, 1);
        if (!calculate(ctx, 1)) return false;
        printShellResults(ctx, internal(ctx));
        const Properties& exact = ctx.properties;
        // An approximate Dt of 1.10E-6 against an exact 1.00E-6 gives CORRDT 1.1, and a later
        // approximate 2.20E-6 is divided back to 2.00E-6. CORRVI is exact over approximate, so it
        // multiplies.
        k.CORRDT = approximate.v[2] / exact.v[2];
        k.CORRDR = meanDr(approximate) / meanDr(exact);
        k.CORRVI = exact.v[12] / approximate.v[12];
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "('CORRECTION FACTORS: CORRDT,CORRDR,CORRVI: ',3F7.3)", k.CORRDT, k.CORRDR,
                    k.CORRVI);
        // Shell 1 returns with the exact results in ctx.properties, and those are what the caller
        // stores.
        return true;
    }
    auto& p = ctx.properties.v;
    p[2] /= k.CORRDT;
    for (int d = 4; d < 7; ++d) p[d] /= k.CORRDR;
    p[12] *= k.CORRVI;
    // Sedimentation is divided by the translational factor as Dt is. The relaxation times are
    // multiplied by the rotational factor, the inverse of what Dr gets.
    p[3] /= k.CORRDT;
    for (int t = 7; t < 12; ++t) p[t] *= k.CORRDR;
    printCorrectionNote(ctx);
    printShellResults(ctx, internal(ctx));
    return true;
}

// Keeps the shell's beads and forces for the estimates of the next shell.
void saveShell(Context& ctx) {
    // Coords holds x, y and z in three blocks of kCoordsLength; here they become interleaved
    // triples, so prevXYZ[3j..3j+2] is bead j. The first bead's radius stands for the shell in the
    // next ratio. The six force columns of 3N rows are packed one after another.
    const Coords& c = ctx.coords;
    ShellCarry& k = ctx.carry;
    const int N = c.N;
    k.prevN = N;
    k.prevRadius = c.r[0];
    k.prevXYZ.resize(3 * static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) {
        k.prevXYZ[3 * i] = c.xyz[i];
        k.prevXYZ[3 * i + 1] = c.xyz[kCoordsLength + i];
        k.prevXYZ[3 * i + 2] = c.xyz[2 * static_cast<std::size_t>(kCoordsLength) + i];
    }
    const std::size_t rows = 3 * static_cast<std::size_t>(N);
    k.prevForces.resize(rows * 6);
    for (int m = 1; m <= 6; ++m) {
        const float* f = ctx.forces.column(m);
        std::copy(f, f + rows, k.prevForces.begin() + (m - 1) * rows);
    }
}

// The force estimates of the new shell: for each bead, the forces of the
// closest bead of the previous shell times the ratio of the minibead radii.
void estimateForces(Context& ctx) {
    Coords& c = ctx.coords;
    ShellCarry& k = ctx.carry;
    const int N = c.N;
    k.nearest.resize(static_cast<std::size_t>(N));
    for (int i = 1; i <= N; ++i) {
        const float xi = c.x(i), yi = c.y(i), zi = c.z(i);
        // A brute-force search over every previous bead, N * prevN distances. The strict < keeps
        // the lowest index when two beads are equally close.
        float best = 1e30f;
        int at = 0;
        for (int j = 0; j < k.prevN; ++j) {
            const float dx = xi - k.prevXYZ[3 * j], dy = yi - k.prevXYZ[3 * j + 1],
                        dz = zi - k.prevXYZ[3 * j + 2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < best) {
                best = d2;
                at = j;
            }
        }
        k.nearest[i - 1] = at;
    }
    ctx.units.printList(kLog, "Recalculate estimates of forces");
    // Estimates scale with the radius ratio: going from radius 2.0 to 1.5 multiplies every copied
    // force by 0.75.
    const float ratio = c.r[0] / k.prevRadius;
    // The saved columns use the previous shell's stride of 3*prevN rows, while the writes fill the
    // new shell's 3N rows.
    const std::size_t rows = 3 * static_cast<std::size_t>(k.prevN);
    for (int m = 1; m <= 6; ++m) {
        float* f = ctx.forces.column(m);
        const float* old = k.prevForces.data() + (m - 1) * rows;
        for (int i = 0; i < N; ++i)
            for (int d = 0; d < 3; ++d) f[3 * i + d] = old[3 * k.nearest[i] + d] * ratio;
    }
    ctx.forces.flag = 1;
}

bool iterativePath(Context& ctx, int m) {
    fortio::Units& u = ctx.units;
    const int N = ctx.coords.N;
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit, "(' Sigma= ',F8.3,/,' Number of minibeads: ',I4)", ctx.extrap.SIGMA[m - 1], N);
    // Shell 1 has no estimates to start from, so it is solved exactly with IND 1, and the
    // unconverged count is reset for the case.
    if (m == 1) {
        ctx.unconverged = 0;
        screenAndLog(ctx, "Call ZORFA with matrix inversion");
        printCalculationBlock(ctx, N, 1);
        if (!calculate(ctx, 1)) return false;
        // The treatment gives no viscosity: the first shell's exact value is
        // not mixed with shells that have none.
        ctx.properties.v[12] = -1.0f;
        printShellResults(ctx, internal(ctx));
        For& f = ctx.forces;
        // The force columns of the exact shell are filled from column 1 on, so that saveShell has
        // forces to pass to shell 2.
        rigidMotionForces_d(ctx, N, f.column(1), kForceRows);
        u.print(kLog, "('Save coordinates and forces for next iteration')");
    } else {
        u.printList(kLog, "Construct table of neighbors");
        estimateForces(ctx);
        screenAndLog(ctx, "Call ZORFA with iterative procedure from estimates");
        printCalculationBlock(ctx, N, 4);
        if (!calculate(ctx, 4)) return false;
        printShellResults(ctx, internal(ctx));
        u.printList(kLog, "Save coordinates and forces for next iteration");
    }
    // Both branches end here; a failed calculation has already returned, so nothing is saved for
    // it.
    saveShell(ctx);
    return true;
}

}  // namespace

// Only non-Plain paths reach this point. Whether the double sums are corrected is read again from
// the settings.
bool shellAcceleratedPath(Context& ctx, bool iterative, int m) {
    if (iterative) return iterativePath(ctx, m);
    return doubleSumPath(ctx, m, shellPath(ctx.settings) == ShellPath::DoubleSumCorrected);
}

}  // namespace zorfatom

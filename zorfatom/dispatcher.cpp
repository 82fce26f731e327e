// The calculation dispatcher, physical units and the bead-model mode.

#include "dispatcher.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "direct_method.h"
#include "double_sum.h"
#include "iterative.h"
#include "screen_lines.h"
#include "text.h"

namespace zorfatom {

namespace {

// Physical constants of the conversion into CGS units.
constexpr float kBoltzmann = 1.380066E-16f;   // erg/K
constexpr float kPi = 3.1415927f;
constexpr float kAvogadro = 6.023E23f;

bool allFinite(const float* v, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        if (!std::isfinite(v[k])) return false;
    return true;
}

}  // namespace

// Checks the bead count and the storage needed, runs the calculation chosen by IND, rejects
// non-finite reduced results, then converts them into CGS units in properties.v. A bad N, a
// too-small supermatrix or an unknown IND prints a message and throws Stop{1}; a non-positive
// length unit or a non-finite result sets ctx.failure and returns false.
bool zorfa(Context& ctx, int IVOLG, int IVOLR, int IVOLV, int IND, int IP, int nmx, int N,
           float* X, const float* e, std::size_t capacity, float* packed) {
    fortio::Units& u = ctx.units;

    if (N < 1 || N > nmx) {
        u.printList(kScreen, "***ERROR: Number of beads N=", N, " is not between 1 and", nmx);
        throw Stop{1};
    }
    // Only IND 3 skips this check, even though IND 2 reaches the same dobsum call, which is never
    // passed the packed supermatrix.
    if (IND != 3) {
        const std::int64_t required = packedSize(3 * static_cast<std::int64_t>(N));
        if (required > static_cast<std::int64_t>(capacity)) {
            u.print(kScreen,
                    "(' N=',I5,' requires a dimension of',I10,' for the supermatrix',/,"
                    "' The maximum dimension is',I10,/,"
                    "' You must reduce the number of elements in the model',/,"
                    "' See the User Guide for this program')",
                    N, static_cast<long long>(required), static_cast<long long>(capacity));
            throw Stop{1};
        }
    }

    // Cleared first so that a successful call leaves no message from an earlier failure.
    ctx.failure.clear();
    // The length unit turns every reduced result into CGS units; without a
    // positive one the results would be meaningless (negative sizes and
    // times) or infinite.
    if (!(ctx.data.L > 0.0f) || !std::isfinite(ctx.data.L)) {
        u.print(kScreen, "(' ***ERROR: The unit of length of the model is not positive')");
        ctx.failure = "the unit of length of the model is not positive";
        return false;
    }
    auto& tv = ctx.travis.v;
    auto& rv = ctx.rot.v;
    if (IND == 0 || IND == 1 || IND == 9) {
        // IND 0, 1 and 9 share this direct method; IND 9 also takes the viscosity branch below.
        if (!trv_d(ctx, IVOLG, IVOLR, IVOLV, IND, IP, nmx, N, X, e, capacity, packed))
            return false;
    } else if (IND == 2 || IND == 3) {
        // Scratch space of N floats for the double sum, freed on return.
        std::vector<float> work(static_cast<std::size_t>(N));
        if (!dobsum(ctx, IVOLG, IVOLR, IVOLV, IP, nmx, N, X, e, work.data())) return false;
    } else if (IND == 4) {
        For& f = ctx.forces;
        // The iterative method starts from forces.flag, which calc_zorfa_1 sets to 0 before each
        // run.
        if (!trv_d_it(ctx, 1, nmx, N, X, e, capacity, packed, f.flag, kForceRows, f.column(1)))
            return false;
    } else {
        u.printList(kScreen, " ERROR IND=", IND, " NOT EQUAL 0, 1, 2, 3, 4 or 9");
        throw Stop{1};
    }
    // Rounding or overflow in the reduced results (extreme radii or
    // distances) leaves nothing to report: not even the log shows them.
    if (!allFinite(tv.data(), tv.size()) || !allFinite(rv.data(), rv.size()) ||
        !allFinite(ctx.other.v.data(), ctx.other.v.size()) ||
        !allFinite(ctx.tens.v.data(), ctx.tens.v.size()) || rv[3] == 0.0f) {
        u.print(kScreen, "(' ***ERROR: The hydrodynamic calculation gave no finite result')");
        ctx.failure = "the calculation gave no finite result";
        return false;
    }
    if (IND == 0 || IND == 1 || IND == 9) {
        u.printList(kLog, "FUERA DE  trv_d");
        u.print(kLog,
                "('    Results in REDUCED units: DT,DR,TIMH,','TIM1,TIM2,TIM3,TIM4,TIM5,VIS',/,"
                "4X,9(E10.4,1X),/)",
                tv[0], rv[3], 1.0f / (6.0f * rv[3]), rv[10], rv[11], rv[12], rv[13], rv[14], tv[5]);
    } else if (IND == 4) {
        u.print(kLog,
                "('    ITERATIVE RESULTS: REDUCED QUANTITIES: DT,DR,','TAUH, TIM1,TIM2,TIM3,TIM4,TIM5',/,"
                "4X,9(E10.4,1X))",
                tv[0], rv[3], 1.0f / (6.0f * rv[3]), rv[10], rv[11], rv[12], rv[13], rv[14]);
    }

    // Conversion into CGS units.
    const Data& d = ctx.data;
    const float kT = kBoltzmann * d.T;
    const float L3 = d.L * d.L * d.L;
    const float sixpieta = 6.0f * kPi * d.eta;
    // Translational quantities scale by kT/(6*pi*eta*L) and rotational ones by kT/(6*pi*eta*L^3),
    // so doubling L halves ftra and divides frot by eight.
    const float ftra = kT / (sixpieta * d.L);
    const float frot = kT / (sixpieta * L3);
    float p[14];
    p[0] = d.L * ctx.other.v[3];
    p[1] = L3 * ctx.other.v[4];
    p[2] = ftra * tv[0];
    // A negative molecular weight or buoyancy factor marks the sedimentation coefficient as not
    // computed with -1.
    if (d.M < 0.0f || d.buoyancy < 0.0f) {
        p[3] = -1.0f;
    } else {
        // The Svedberg relation s = M*(1 - vbar*rho)*D/(N_A*kT), scaled by 1E13 into Svedberg
        // units.
        p[3] = d.M * d.buoyancy * p[2] / (kAvogadro * kBoltzmann * d.T) * 1E13f;
    }
    for (int k = 0; k < 3; ++k) p[4 + k] = frot * rv[k];
    // Relaxation times use the inverse of the rotational factor, 6*pi*eta*L^3/kT.
    for (int k = 0; k < 5; ++k) p[7 + k] = sixpieta * L3 / kT * rv[10 + k];
    if (IND == 4) {
        // The iterative method gives no viscosity: -1 says "not computed".
        p[12] = -1.0f;
    } else if (d.M < 0.0f) {
        // With a negative M the reduced viscosity is only scaled by N_A*L^3, with no division by a
        // molecular weight.
        p[12] = kAvogadro * L3 * tv[5];
    } else if (d.M == 0.0f) {
        // Without a molecular weight the viscosity per gram has no value.
        p[12] = -1.0f;
    } else {
        p[12] = kAvogadro * L3 / d.M * tv[5];
    }
    // Stored as it comes from the calculation, with no conversion.
    p[13] = tv[6];

    // The reduced rotational tensor of this calculation, for the file for
    // VEMTAK, converted there once.
    std::array<float, 9> drr;
    // Elements 9 to 17 of the tensor block, kept in reduced units.
    for (int k = 0; k < 9; ++k) drr[k] = ctx.tens.v[9 + k];

    // Checked again because the conversion can overflow, for example L^3 for a large L; nothing is
    // stored before this passes, so properties, drr_last and L_last keep their earlier values on
    // failure.
    if (!allFinite(p, 14) || !allFinite(drr.data(), 9) || !allFinite(ctx.travis.v.data(), 10) ||
        !allFinite(ctx.tens.v.data(), 27)) {
        u.print(kScreen, "(' ***ERROR: The hydrodynamic calculation gave no finite result')");
        ctx.failure = "the calculation gave no finite result";
        return false;
    }
    for (int k = 0; k < 14; ++k) ctx.properties.v[k] = p[k];
    ctx.drr_last = drr;
    ctx.L_last = d.L;
    return true;
}

// Copies temperature, viscosity, length unit, molecular weight and buoyancy factor into ctx.data,
// resets the iteration state, runs zorfa on the current bead model and copies the converted
// results into ctx.store. Returns false, with the store left as it was, when zorfa fails.
bool calc_zorfa_1(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    const int IND = s.modezorfa.IND;
    const Ivolcorr& iv = s.ivolcorr;
    Coords& c = ctx.coords;

    if (s.modeadvan == 1) {
        u.print(kScreen, "(' Type of hydrodynamic calculation: IND=',I3,/)", IND);
        u.print(kLog, "(' Type of hydrodynamic calculation: IND=',I3,/)", IND);
        u.print(kResults, "('      Type of hydrodynamic calculation:',I3)", IND);
    }
    // In advanced mode the header goes to the log twice.
    const int reps = s.modeadvan == 1 ? 2 : 1;
    for (int k = 0; k < reps; ++k)
        u.print(kLog, "(/,' ZORFA calculation...  ',/,' NBEADS IVOLG IVOLR IVOLV   IND    IP:',/,6I6)",
                c.N, iv.IVOLG, iv.IVOLR, iv.IVOLV, IND, iv.IP);

    ctx.data.T = ctx.physdata1.T;
    ctx.data.eta = ctx.physdata1.eta;
    ctx.data.L = c.L;
    ctx.data.M = ctx.physdata2.M;
    // Buoyancy factor 1 - vbar*rho: vbar=0.73 and rho=1.0 give 0.27.
    ctx.data.buoyancy = 1.0f - ctx.physdata2.vbar * ctx.physdata2.rho;
    // The iterative calculation of the model starts without estimates.
    if (IND == 4) ctx.forces.flag = 0;
    // Reset before every calculation so that a count from an earlier model is not carried over.
    ctx.unconverged = 0;

    if (!zorfa(ctx, iv.IVOLG, iv.IVOLR, iv.IVOLV, IND, iv.IP, kCoordsLength, c.N, c.X(),
               c.r.data(), ctx.supermatrix.capacity(), ctx.supermatrix.data()))
        return false;

    const auto& p = ctx.properties.v;
    Store& st = ctx.store;
    st.Dt = p[2];
    // The mean of the three rotational components: 1, 2 and 3 give 2.
    st.Dr = (p[4] + p[5] + p[6]) / 3.0f;
    st.Rg = p[0];
    st.V = p[1];
    for (int k = 0; k < 5; ++k) st.tau[k] = p[7 + k];
    st.s = p[3];
    st.eta_intr = p[12];
    return true;
}

// Reads a bead file laid out as a list-read length unit, the count N in I6 format, then one line
// per bead with x, y, z and radius, into ctx.coords. It echoes the count, the unit and the first
// and last beads to the screen and the log.
void structure_zorfa(Context& ctx) {
    fortio::Units& u = ctx.units;
    Coords& c = ctx.coords;
    const std::string& name = ctx.genfiles.strfile;
    printShown(u, {kScreen, kLog}, "(/,' Reading ZORFA (beads) file: ',A30)", name);

    u.open(kBeadFile, trimBlanks(name), fortio::Status::Old);
    float L = 0.0f;
    int N = 0;
    u.readList(kBeadFile, {L});
    u.read(kBeadFile, "(I6)", {N});
    // Tested before anything is written to coords, so a bad count leaves the previous model in
    // place; the file is closed before the Stop is thrown.
    if (N < 1 || N > kCoordsLength) {
        u.printList(kScreen, "***ERROR: Number of beads N=", N, " is not between 1 and",
                    kCoordsLength);
        u.printList(kLog, "***ERROR: Number of beads N=", N, " is not between 1 and",
                    kCoordsLength);
        u.close(kBeadFile);
        throw Stop{1};
    }
    c.L = L;
    c.N = N;
    for (int i = 1; i <= N; ++i)
        u.readList(kBeadFile, {c.x(i), c.y(i), c.z(i), c.r[i - 1]});
    u.close(kBeadFile);

    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit,
                "(' Number of beads:',I5,'  Unit of length=',1P,E9.2,/,"
                "' Write coordinates and radii of first and last beads:')",
                N, L);
    // With N=1 the single bead is printed twice.
    for (int i : {1, N}) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(1X,I5,3F9.4,3X,F9.4)", i, c.x(i), c.y(i), c.z(i), c.r[i - 1]);
    }
}

}  // namespace zorfatom

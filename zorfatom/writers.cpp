// Result writers and the 6x6 diffusion matrix.

#include "writers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "case_records.h"
#include "driver.h"

#include "text.h"

namespace zorfatom {

namespace {

// Physical constants of the writers.
constexpr float kBoltzmann = 1.3805E-16f;   // erg/K
// 6 pi rounded to eight digits, used only by stokesRadius; it differs from kSixPi in the sixth
// digit, so replacing one with the other changes the printed digits of the results that use it.
constexpr float kSixPiHyd = 18.849556f;     // 6 pi, final properties
// The shorter rounding of 6 pi, used for the 6x6 matrix factors in generdif66 and the rotational
// tensor written for VEMTAK.
constexpr float kSixPi = 18.8496f;          // 6 pi, 6x6 matrix and VEMTAK

// Reads a 3x3 matrix stored column by column: row k and column l sit at index k + 3l, so el(m, 1,
// 2) is m[7].
inline float el(const float* m, int k, int l) { return m[k + 3 * l]; }

// Results of an iterative calculation that reached its block limit.
constexpr const char* kNotConvergedNote =
    "(/,5X,' *** NOT CONVERGED: the iterative method reached its block limit',/,"
    "5X,' *** in',I4,' calculation(s); these results are not converged')";
// Appended to the summary line of a case whose iterative calculation stopped at its block limit;
// writeother inserts it after the numbers, so their columns do not move.
constexpr const char* kNotConvergedMark = "  NOT CONVERGED";

// [eta] of the case for the summary line and the file for VEMTAK: the
// iterative method computes none, and -1 says so.
float caseViscosity(const Context& ctx) {
    // IND 4 selects the iterative method. The summary line and the VEMTAK file then carry -1
    // instead of a stored [eta].
    return ctx.settings.modezorfa.IND == 4 ? -1.0f : ctx.store.eta_intr;
}

// Notes on defaulted inputs, indexed like ctx.logicals.flag[0..4]. writehyd prints note f to the
// log and the results file when flag[f] is 1.
const char* const kNoteFormats[5] = {
    R"fmt((5X," Molecular weight was calculated from the"," sequence in PDB file"))fmt",
    R"fmt((5X," Partial specific volume was calculated from the"," sequence in PDB file"))fmt",
    R"fmt((5X," Solution density assumed 1.00 g/cm3 (water, 20C)"))fmt",
    R"fmt((5X," Temperature assumed 293 K"))fmt",
    R"fmt((5X," Solution viscosity assumed 0.01 poise (water, 20C)"))fmt",
};

// Lines of the 6x6 matrix: row k of Dtt and of the coupling tensor, then
// column k of the coupling tensor and row k of Drr.
constexpr const char* kRow66 = "(3(1X,1P,E10.3),3X,3(1X,1P,E10.3))";
// Printed before the matrix, once unrescaled to the log only, and again rescaled to the log and
// the results file.
constexpr const char* kHead66 =
    "(/,10X,' Generalized (6x6) diffusion matrix:  (Dtt  Dtr)',/,"
    "10X,'                                      (Drt  Drr)')";

// Upper half of line k: row k of Dtt, then row k of the coupling block, el(drt, k, l).
void printUpper66(fortio::Units& u, int unit, const float* dtt, const float* drt, int k) {
    u.print(unit, kRow66, el(dtt, k, 0), el(dtt, k, 1), el(dtt, k, 2), el(drt, k, 0),
            el(drt, k, 1), el(drt, k, 2));
}
// Lower half of line k: column k of the coupling block, el(drt, l, k), which is its transpose,
// then row k of Drr.
void printLower66(fortio::Units& u, int unit, const float* drt, const float* drr, int k) {
    u.print(unit, kRow66, el(drt, 0, k), el(drt, 1, k), el(drt, 2, k), el(drr, k, 0),
            el(drr, k, 1), el(drr, k, 2));
}

}  // namespace

// The Stokes radius is R = kT / (6 pi eta Dt). With T = 293, eta = 0.01 and Dt = 1E-6, kT =
// 4.045E-14 and 6 pi eta Dt = 1.885E-7, so R is about 2.15E-7 cm. A zero Dt gives a non-finite R,
// which nonFiniteHydrodynamicResult reports.
float stokesRadius(const Context& ctx) {
    return kBoltzmann * ctx.physdata1.T / (kSixPiHyd * ctx.physdata1.eta * ctx.store.Dt);
}

// Five divided by the sum of the reciprocals. Five times 1E-8 s gives 1E-8 s. A zero tau makes the
// sum infinite and the mean 0, which is still finite.
float harmonicMeanTime(const Store& st) {
    return 5.0f / (1.0f / st.tau[0] + 1.0f / st.tau[1] + 1.0f / st.tau[2] + 1.0f / st.tau[3] +
                   1.0f / st.tau[4]);
}

namespace {

// Pairs a printed name with its value, so a check can report which result failed.
struct NamedValue {
    const char* name;
    float value;
};

// Scans in array order, so the first listed non-finite value names the failure. Returns an empty
// string when every value is finite.
template <std::size_t N>
std::string firstNotFinite(const NamedValue (&values)[N]) {
    for (const NamedValue& v : values)
        if (!std::isfinite(v.value)) return v.name;
    return std::string();
}

}  // namespace

// In mode 25 only Dt is checked. In every other mode the values are listed in writehyd's printing
// order, with the Stokes radius and the harmonic mean recomputed exactly as it computes them.
std::string nonFiniteHydrodynamicResult(const Context& ctx) {
    const Store& st = ctx.store;
    if (ctx.settings.modezorfa.IMODE == 25) return std::isfinite(st.Dt) ? std::string() : "Dt";
    // [eta] is checked only when writehyd would print a number for it. Otherwise 0 stands in the
    // list and always passes.
    const bool viscosity = ctx.settings.modezorfa.IND != 4 && ctx.physdata2.M != 0.0f;
    const NamedValue values[] = {
        {"translational diffusion coefficient", st.Dt},
        {"Stokes radius", stokesRadius(ctx)},
        {"radius of gyration", st.Rg},
        {"volume", st.V},
        {"rotational diffusion coefficient", st.Dr},
        {"relaxation time (1)", st.tau[0]},
        {"relaxation time (2)", st.tau[1]},
        {"relaxation time (3)", st.tau[2]},
        {"relaxation time (4)", st.tau[3]},
        {"relaxation time (5)", st.tau[4]},
        {"harmonic mean relaxation time", harmonicMeanTime(st)},
        {"intrinsic viscosity", viscosity ? st.eta_intr : 0.0f},
        {"sedimentation coefficient", st.s},
    };
    return firstNotFinite(values);
}

// Mode 25 checks the anisotropy, the mean time, Dr, and the three eigenvalues and eigenvectors
// through the 1-based lambda(i) and axis(i, k).
std::string nonFiniteOtherResult(const Context& ctx) {
    if (ctx.settings.modezorfa.IMODE == 25) {
        const Rotatanis& r = ctx.rotatanis;
        const Store& st = ctx.store;
        const NamedValue values[] = {
            {"rotational diffusion anisotropy", r.v[0]},
            {"harmonic mean relaxation time", r.v[1]},
            {"rotational diffusion coefficient", st.Dr},
        };
        const std::string found = firstNotFinite(values);
        if (!found.empty()) return found;
        for (int i = 1; i <= 3; ++i) {
            if (!std::isfinite(r.lambda(i))) return "eigenvalue of the rotational diffusion tensor";
            for (int k = 1; k <= 3; ++k)
                if (!std::isfinite(r.axis(i, k))) return "eigenvector of the rotational diffusion tensor";
        }
        return std::string();
    }
    const Scatter& sc = ctx.scatter;
    const Covolume& cv = ctx.covolume;
    const Dimensions& d = ctx.dimensions;
    const NamedValue values[] = {
        {"longest distance", sc.dlong_cm},
        {"covolume", cv.cov_cm3},
        {"error of the covolume", cv.cov_err_cm3},
        {"volume of the filling model", d.volume},
        {"radius of gyration of the filling model's bead centres", d.Rg},
        {"radius of gyration of the filling model's beads as spheres", d.Rg_self},
    };
    const std::string found = firstNotFinite(values);
    if (!found.empty()) return found;
    // The count is clamped to the stored size of P, and to 0 when NQ is negative, so the loop
    // never reads past the vector.
    const std::size_t nq = static_cast<std::size_t>(std::max(0, std::min(sc.NQ, static_cast<int>(sc.P.size()))));
    for (std::size_t k = 0; k < nq; ++k)
        if (!std::isfinite(sc.P[k]) || !std::isfinite(sc.H[k])) return "scattering form factor P(h)";
    const std::size_t nd = static_cast<std::size_t>(std::max(0, std::min(sc.NDIST, static_cast<int>(sc.PR.size()))));
    for (std::size_t k = 0; k < nd; ++k)
        if (!std::isfinite(sc.PR[k])) return "distance distribution p(r)";
    return std::string();
}

// Every value is printed to both the log and the results file, except the closing line, which goes
// to the log only.
void writehyd(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Store& st = ctx.store;
    const int IMODE = ctx.settings.modezorfa.IMODE;
    const int IND = ctx.settings.modezorfa.IND;

    // Mode 25 prints only Dt, and nothing at all when IND is 3.
    if (IMODE == 25) {
        if (IND != 3) {
            for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
                u.print(unit, "('   Translational diffusion coefficient:',1P,E11.3,' cm2/s',/)",
                        st.Dt);
        }
    } else {
        const float stokes = stokesRadius(ctx);
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
            u.print(unit,
                    "('   Translational diffusion coefficient:',1P,E11.3,' cm2/s',/,"
                    "'         Stokes (translational) radius:',1P,E11.3,' cm ',/,"
                    "'                    Radius of gyration:',1P,E11.3,' cm ',/,"
                    "'                                Volume:',1P,E11.3,' cm3')",
                    st.Dt, stokes, st.Rg, st.V);

        const float harm = harmonicMeanTime(st);
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
            u.print(unit,
                    "('      Rotational diffusion coefficient:',1P,E11.3,' s-1',/,"
                    "'                   Relaxation time (1):',1P,E11.3,' s',/,"
                    "'                   Relaxation time (2):',1P,E11.3,' s',/,"
                    "'                   Relaxation time (3):',1P,E11.3,' s',/,"
                    "'                   Relaxation time (4):',1P,E11.3,' s',/,"
                    "'                   Relaxation time (5):',1P,E11.3,' s',/,"
                    "'   Harm. mean relax.(correlation) time:',1P,E11.3,' s')",
                    st.Dr, st.tau[0], st.tau[1], st.tau[2], st.tau[3], st.tau[4], harm);

        for (int unit : {static_cast<int>(kResults), static_cast<int>(kLog)}) {
            // [eta] is reported in one of three ways: not calculated for the iterative method, not
            // calculated without a molecular weight, or as the stored value.
            if (IND == 4) {
                u.print(unit, "(4X,'               Intrinsic viscosity:','  Not calc., INTER=4')");
            } else if (ctx.physdata2.M == 0.0f) {
                // The viscosity per gram needs the molecular weight.
                u.print(unit, "(4X,'               Intrinsic viscosity:','  Not calc., M=0')");
            } else {
                u.print(unit, "(4X,'               Intrinsic viscosity:',1P,E11.3,' cm3/g')",
                        st.eta_intr);
            }
        }
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
            u.print(unit, "(7X,'      Sedimentation coefficient:',1P,E11.3,' svedberg')", st.s);
    }
    // Counts the calculations that reached the block limit. Any nonzero count adds the warning to
    // both files.
    if (ctx.unconverged > 0) {
        for (int unit : {static_cast<int>(kResults), static_cast<int>(kLog)})
            u.print(unit, kNotConvergedNote, ctx.unconverged);
    }

    for (int f = 0; f < 5; ++f) {
        if (ctx.logicals.flag[f] != 1) continue;
        u.print(kLog, kNoteFormats[f]);
        u.print(kResults, kNoteFormats[f]);
    }
    u.print(kLog, "(/,' End of hydrodynamic calculations')");
}

void generdif66(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    const int IMODE = s.modezorfa.IMODE;
    const int IND = s.modezorfa.IND;

    // idif stays 1 when the 6x6 group yields no record. A value other than 1 returns before travis
    // and tens are converted.
    int idif = 1;
    CaseWalker(u, kDataFile, IMODE).walk(RecordGroup::SixBySix, RecordGroup::SixBySix,
                                         [&](const RecordValue& v) { idif = v.whole; });
    if (idif != 1) return;

    if (IND != 3) {
        u.print(kScreen, "(/,' 6x6 Diffusion matrix. Anisotropic trans./rot. diffusion')");
        u.print(kLog, "(/,' 6x6 Diffusion matrix. Anisotropic trans./rot. diffusion')");
    }

    const float L = ctx.coords.L;
    auto& tv = ctx.travis.v;
    // Turns the reduced centre plus the origin shift into cm. A tv[2] of 0.5 with a shift of 1.5
    // and L = 1E-8 gives 2E-8 cm. The update is in place, so running it twice on one case would
    // scale again.
    for (int k = 0; k < 3; ++k) tv[2 + k] = L * (tv[2 + k] + ctx.origin_shift[k]);
    // The centre is printed unless modepub is 0 and IND is 3.
    if (!(s.modepub == 0 && IND == 3)) {
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
            u.print(unit,
                    "(/,14X,' Center of diffusion (x): ',1P,E10.3,' cm',/,"
                    "14X,' Center of diffusion (y): ',1P,E10.3,' cm',/,"
                    "14X,' Center of diffusion (z): ',1P,E10.3,' cm')",
                    tv[2], tv[3], tv[4]);
    }

    // tens holds three column-major 3x3 blocks: Dtt at 0-8, Drr at 9-17 and the coupling block at
    // 18-26.
    float* dtt = &ctx.tens.v[0];
    float* drr = &ctx.tens.v[9];
    float* drt = &ctx.tens.v[18];
    const float kT = kBoltzmann * ctx.physdata1.T;
    const float ee = kSixPi * ctx.physdata1.eta;
    // Reduced values become CGS through kT / (6 pi eta L^p), with p = 1, 2 and 3 for the
    // translational, coupling and rotational blocks. With T = 293, eta = 0.01 and L = 1E-8, ftra =
    // 2.15E-5 and frot = 2.15E11.
    const float ftra = kT / (ee * L);
    const float fcou = kT / (ee * L * L);
    const float frot = kT / (ee * L * L * L);
    for (int k = 0; k < 9; ++k) {
        dtt[k] *= ftra;
        drt[k] *= fcou;
        drr[k] *= frot;
    }

    // The first print is the unrescaled matrix, to the log only.
    u.print(kLog, kHead66);
    u.print(kLog, "(/)");
    for (int k = 0; k < 3; ++k) printUpper66(u, kLog, dtt, drt, k);
    u.print(kLog, "(/)");
    for (int k = 0; k < 3; ++k) printLower66(u, kLog, drt, drr, k);

    // Each factor is the mean of the diagonal over the scalar result. A diagonal of 1.02E-6
    // against Dt = 1E-6 gives 1.02, and dividing by it makes trace/3 equal Dt. Dt and Dr must be
    // nonzero here.
    const float facttra = (dtt[0] + dtt[4] + dtt[8]) / (3.0f * ctx.store.Dt);
    const float factrot = (drr[0] + drr[4] + drr[8]) / (3.0f * ctx.store.Dr);
    // The coupling block is divided by the mean of the two factors.
    const float factcou = (facttra + factrot) / 2.0f;
    if (s.modepub == 1)
        u.print(kLog,
                "(' Minor corrections to diffusion tensors due to ',/,"
                "' extrapolations. FACTTRA,FACTROT,FACTCOU:',3F8.3)",
                facttra, factrot, factcou);
    for (int k = 0; k < 9; ++k) {
        dtt[k] /= facttra;
        drt[k] /= factcou;
        drr[k] /= factrot;
    }

    // With IND 3 only the rotational tensor is printed, and only when modepub is 1.
    if (IND != 3) {
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)}) {
            u.print(unit, kHead66);
            u.print(unit, "(/)");
        }
        for (int k = 0; k < 3; ++k)
            for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
                printUpper66(u, unit, dtt, drt, k);
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)}) u.print(unit, "(/)");
        for (int k = 0; k < 3; ++k)
            for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
                printLower66(u, unit, drt, drr, k);
    } else if (s.modepub == 1) {
        u.print(kResults, "(/,20X,' Rotational diffusion tensor')");
        u.print(kLog, "(/,20X,' Rotational diffusion tensor')");
        for (int k = 0; k < 3; ++k)
            for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
                u.print(unit, "(12X,3(1P,E13.3))", el(drr, k, 0), el(drr, k, 1), el(drr, k, 2));
    }
}

// Writes one summary line, then the VEMTAK file, and echoes the VEMTAK values in the log.
void writeother(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Store& st = ctx.store;
    const Scatter& sc = ctx.scatter;

    // The line of "summary.txt".
    fortio::List line;
    const std::string& title = ctx.genfiles.title;
    line << title << st.Dt << st.Rg << st.V;
    for (float t : st.tau) line << t;
    line << caseViscosity(ctx) << st.s << sc.dlong_cm << ctx.covolume.cov_cm3;
    // A negative NQ has no scattering grid: no scattering block then.
    if (sc.NQ > 0 && sc.NQ <= 101) {
        line << static_cast<float>(sc.NQ) << sc.H[sc.NQ - 1];
        line.add(fortio::items(sc.P.data(), static_cast<std::size_t>(sc.NQ)));
    }
    // A nonzero NDIST of at most 100 adds its count and DMAX. The p(r) values follow only when
    // NDIST is positive.
    if (sc.NDIST != 0 && sc.NDIST <= 100) {
        line << static_cast<float>(sc.NDIST) << sc.DMAX;
        if (sc.NDIST > 0) line.add(fortio::items(sc.PR.data(), static_cast<std::size_t>(sc.NDIST)));
    }
    // The summary file is opened on first use and then reused by later cases.
    if (!u.isOpen(kSummary)) openOutput(ctx, kSummary, "summary.txt");
    if (ctx.unconverged > 0) {
        // The mark follows the numbers, which keep their columns.
        std::string text = fortio::Format::get("(A10,250(1P,E10.2))").write(line);
        // The mark goes before the last character of the formatted text.
        text.insert(text.size() - 1, kNotConvergedMark);
        u.writeText(kSummary, text);
    } else {
        u.write(kSummary, "(A10,250(1P,E10.2))", line);
    }

    // The file for VEMTAK.
    const std::string& vmt = ctx.genfiles.vmtfile;
    // The VEMTAK file is reopened for each call under the name in vmtfile.
    openOutput(ctx, kVemtak, vmt, fortio::Form::Unformatted);
    u.print(kLog,
            "(' Writing file for VEMTAK program:',A30,/,"
            "'    (Rot. dif. tensor from last call to ZORFA)')",
            fixedText(vmt, 30));

    // The rotational tensor of the last calculation, converted once from its
    // reduced values (the 6x6 writer converts `tens` itself in place).
    const float T = ctx.physdata1.T;
    const float eta = ctx.physdata1.eta;
    // Uses L and drr_last of the last calculation, not tens, which generdif66 has already
    // converted. The column-major drr_last is transposed here to row order.
    const float L = ctx.L_last;
    const float frot = kBoltzmann * T / (kSixPi * eta * L * L * L);
    float drr[9];   // row by row
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) drr[3 * k + l] = frot * ctx.drr_last[k + 3 * l];

    // Holds 23 values: six scalars, nine tensor elements, five times and three further scalars.
    // With the title record they make 24 records.
    float values[23];
    int n = 0;
    values[n++] = T;
    values[n++] = eta;
    values[n++] = ctx.physdata2.M;
    values[n++] = st.V;
    values[n++] = st.Rg;
    values[n++] = sc.dlong_cm;
    for (float d : drr) values[n++] = d;
    for (float t : st.tau) values[n++] = t;
    values[n++] = st.Dt;
    values[n++] = caseViscosity(ctx);
    values[n++] = ctx.covolume.cov_cm3;

    fortio::RecordWriter rec;
    rec.putText(title, 20);
    u.writeUnformatted(kVemtak, rec);
    // Each value is written as its own unformatted record, and the record is cleared before each
    // one.
    for (float v : values) {
        rec.clear();
        rec.put(v);
        u.writeUnformatted(kVemtak, rec);
    }

    // The log receives the title and the same 23 values, in list form.
    u.printList(kLog, std::string_view(title));
    for (float v : values) u.printList(kLog, v);
}

}  // namespace zorfatom

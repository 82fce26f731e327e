/*
 * Computes a model's envelope statistics and writes them to two files, or reads them back from a
 * save file, and then derives the volumes and the average atomic radius. On a model run
 * envelopeAndFiles fills ENVSTAT through envelopeStatistics and reports the sizes. It then writes
 * the coefficient file through LOFLMS and the four-record unformatted save file through
 * writeSaveFile. On a restart restartFromSave repeats askSaveName and readSaveFile until a file
 * reads, then names the outputs and reports the stored values on screen and in the log. The record
 * sizes declared at the top must match what writeSaveFile puts, because readSaveFile refuses any
 * record of another length.
 */
#include "envelope_files.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "file_names.h"
#include "libquib/dialogs.h"
#include "libquib/report_lines.h"
#include "libquib/system_services.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"
#include "model_setup.h"
#include "report.h"
#include "save_report.h"

namespace vortan {

namespace {

constexpr std::size_t kSaveNameLength = 255;   // the PDB name in the save file
constexpr std::size_t kTitleLength = 80;       // title of the coefficient file
constexpr int kFlmLmax = 20;                   // largest order of the coefficients
// Bytes of record 1: three int32 values (LM, IORD, NDIR) make 12, SMAX adds 8, NS adds 4, the
// padded name adds 255 and the atom count adds 4, so 283 in all.
constexpr int kSaveRecord1 = 4 * 3 + 8 + 4 + kSaveNameLength + 4;
// Seven doubles of record 2, so 56 bytes.
constexpr int kSaveRecord2 = 7 * 8;
// Three doubles of record 3, so 24 bytes.
constexpr int kSaveRecord3 = 3 * 8;

// The five lines of the envelope and shell sizes on UNIT.
void printSizes(Context& ctx, int unit, const ModelData& md, bool capitalR, double shellWidth) {
    const ENVSTAT& e = md.ENV;
    constexpr const char* fmt = "( A, G10.4, A, G10.4)";
    fortio::Units& u = ctx.units;
    // Only the first label depends on capitalR. envelopeAndFiles passes false for the screen and
    // true for the log, while restartFromSave passes true for both.
    u.print(unit, fmt, capitalR ? " Electron   Rg   : " : " Electron   rg   : ", e.RGEL,
            "   Envelope   Rg      : ", e.ENVRG);
    u.print(unit, fmt, " Shape      Rg   : ", e.RMSR, "   Envelope  volume   : ", e.ENVVOL);
    u.print(unit, fmt, " Shell    volume : ", e.SHELLVOL, "   Envelope  surface  : ", e.ENVSURF);
    u.print(unit, fmt, " Shell      Rg   : ", e.SHELLRG, "   Envelope  radius   : ", e.RMAX);
    // The shell width comes from the caller's run settings, because ENVSTAT does not hold it.
    u.print(unit, fmt, " Shell    width  : ", shellWidth, "   Envelope  diameter : ", e.DIAM);
}

// Reads the text lines of the coefficient file; false when a line or a
// value is missing or wrong.
bool readFlm(int UNIT, std::string& TITLE, FLMSET& S) {
    fortio::Units& u = CHANNELS();
    std::string title;
    u.read(UNIT, "(a77)", {fortio::text(title, 77)});
    TITLE = title;
    int k1 = 0, lmax = 0, ncoef = 0;
    double scale = 0;
    u.readList(UNIT, {k1, lmax, ncoef, scale});
    // These checks run before any field of S is set, so a header that is refused leaves S as it
    // was.
    if (lmax < 0 || lmax > LMAXH || ncoef < 0 || ncoef > NSLOTS) return false;
    // This inverts writeFlm's (NPAR - 3)/2. For example k1 = 41 gives 85, the NPAR that
    // envelopeAndFiles sets.
    S.NPAR = 2 * k1 + 3;
    S.LMAX = lmax;
    S.NCOEF = ncoef;
    S.SCALE = scale;
    // Every slot is cleared so that only the coefficients listed in the file carry KFLAG 1;
    // writeFlm skips the rest.
    std::fill(S.KFLAG, S.KFLAG + NSLOTS, 0);
    std::fill(S.F, S.F + NSLOTS, std::complex<double>());
    for (int k = 1; k <= ncoef; ++k) {
        int l = 0, m = 0, p1 = 0, p2 = 0;
        double re = 0, im = 0;
        u.readList(UNIT, {l, m, re, im, p1, p2});
        // A bad line found here returns after the header fields and the earlier coefficients have
        // already been stored in S.
        if (l < 0 || l > LMAXH || m < 0 || m > l) return false;
        // LMINDEX counts from 1, so one is subtracted to get the array slot.
        const int s = LMINDEX(l, m) - 1;
        S.KFLAG[s] = 1;
        S.F[s] = {re, im};
        // The parameter flags are stored by their running count k in the file, not by slot.
        // writeFlm pairs them back with the same count over the set slots, taken in order of l and
        // then m.
        S.PFLAG[2 * k - 2] = p1;
        S.PFLAG[2 * k - 1] = p2;
    }
    return true;
}

void writeFlm(int UNIT, const std::string& TITLE, const FLMSET& S) {
    fortio::Units& u = CHANNELS();
    u.print(UNIT, "(a77)", padded(TITLE, 77));
    // The header's first value is written as (NPAR - 3)/2, so readFlm's 2*k1 + 3 restores an odd
    // NPAR exactly.
    u.print(UNIT, "(3i5,f15.6)", (S.NPAR - 3) / 2, S.LMAX, S.NCOEF, S.SCALE);
    int k = 0;
    for (int l = 0; l <= S.LMAX; ++l) {
        for (int m = 0; m <= l; ++m) {
            const int s = LMINDEX(l, m) - 1;
            if (S.KFLAG[s] != 1) continue;
            ++k;
            u.print(UNIT, "(2i5,2f15.6,2i5)", l, m, S.F[s].real(), S.F[s].imag(), S.PFLAG[2 * k - 2],
                    S.PFLAG[2 * k - 1]);
        }
    }
}

// The name of the save file to read: the input name in batch mode, asked in
// the dialog.
std::string askSaveName(Context& ctx) {
    // In batch mode the input name given to the run is used directly, with no dialog and no
    // prompt.
    if (ctx.batch) return ctx.inputName;
    std::string path(512, ' ');
    std::string name(kNameCapacity, ' ');
    FILEDLG(kWork, "vortan", "             ***  PLEASE SELECT THE SAVE FILE NAME  ***",
            "VORTAN SAVE files(*.sav),*.sav;", "OLD", path, name);
    // An empty answer from the dialog falls back to the text prompt.
    if (TRIMLEN(name) == 0) ASKNAM("Save file name", "sav", name);
    return trimmed(name);
}

}  // namespace

void envelopeStatistics(const double* ENVRAD, const double (*DIRVEC)[3], int N, double D,
                        ENVSTAT& E) {
    // These accumulate per direction: v3 sums r^3, s2 sums r^2 and r5 sums r^5. w3 and w5 sum
    // (r+D)^3 - r^3 and (r+D)^5 - r^5, which are the shell's contributions. For example, r = 10
    // and D = 3 add 2197 - 1000 = 1197 to w3.
    double v3 = 0, s2 = 0, r5 = 0, w3 = 0, w5 = 0;
    for (int i = 0; i < N; ++i) {
        const double f = ENVRAD[i];
        const double f2 = f * f;
        const double f3 = f2 * f;
        const double g = f + D;
        const double g3 = g * g * g;
        v3 += f3;
        s2 += f2;
        r5 += f3 * f2;
        w3 += g3 - f3;
        w5 += g3 * g * g - f3 * f2;
    }
    // Largest distance between two surface points.  The points are taken
    // in order of decreasing radius: no pair can be farther apart than the
    // sum of its radii, so the search over a point's partners ends at the
    // first whose radius cannot beat the running maximum.
    struct Point {
        double r, x, y, z;
    };
    std::vector<Point> p(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) {
        const double f = ENVRAD[i];
        // The point is placed at f times the direction, but the bound uses |f|, which is the
        // point's distance from the origin.
        p[i] = {std::fabs(f), DIRVEC[i][0] * f, DIRVEC[i][1] * f, DIRVEC[i][2] * f};
    }
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.r > b.r; });
    // The bound is widened a little against rounding.
    const auto beyond = [](double ri, double rj, double d2) {
        const double b = ri + rj;
        return b * b * (1.0 + 1e-9) < d2;
    };
    double d2max = 0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        // The radii only decrease from here on. If this point and the next, largest remaining
        // partner cannot beat the maximum, no later pair can. For example, with radii 10, 9, 2 and
        // 1, the pair (10, 9) at distance 19 sets d2max = 361. Then (10+2)^2 = 144 ends i = 0, and
        // (9+2)^2 = 121 ends the outer loop.
        if (beyond(p[i].r, p[i + 1].r, d2max)) break;
        for (std::size_t j = i + 1; j < p.size(); ++j) {
            if (beyond(p[i].r, p[j].r, d2max)) break;
            const double dx = p[i].x - p[j].x, dy = p[i].y - p[j].y, dz = p[i].z - p[j].z;
            d2max = std::max(d2max, dx * dx + dy * dy + dz * dz);
        }
    }
    // Both radii of gyration are 0 when their sums vanish; a shell width D of 0 makes w3 zero.
    E.SHELLRG = w3 > 0 ? std::sqrt(0.6 * w5 / w3) : 0.0;
    E.ENVRG = v3 > 0 ? std::sqrt(0.6 * r5 / v3) : 0.0;
    // The surface and volumes are direction averages divided by N, so callers pass at least one
    // direction.
    E.ENVSURF = 12.566370614359172 * s2 / N;
    E.SHELLVOL = 4.188748316884343 * w3 / N;
    E.ENVVOL = 4.188748316884343 * v3 / N;
    // The equivalent-sphere radius is derived from the envelope volume just computed, so ENVVOL
    // must be set first.
    E.REQ = std::pow(0.238732414637843 * E.ENVVOL, 0.3333333);
    E.DIAM = std::sqrt(d2max);
}

void LOFLMS(std::string_view ACTION, int UNIT, std::string& FNAME, std::string& TITLE, FLMSET& S,
            bool ASK, int& IERR, OutputGate& gate) {
    IERR = 0;
    // The argument 1 to STARTSW gives the prefix comparison that does not regard case; the header
    // documents this.
    const bool reading = STARTSW(ACTION, "READ", 1) == 1;
    const bool writing = STARTSW(ACTION, "WRITE", 1) == 1;
    fortio::Units& u = CHANNELS();
    if (!reading && !writing) {
        u.printList(kScreen, " LOFLMS ---E-: Called with wrong action code.");
        // This throw ends the program with status 1 and nothing is opened.
        throw Stop(1);
    }
    // The name at entry. Only names typed later at the prompt go through the gate's extra check.
    const std::string planned = trimmed(FNAME);
    // The loop repeats only after an open failure with ASK set; every other path returns.
    for (;;) {
        const std::string name = trimmed(FNAME);
        try {
            if (reading) {
                u.open(UNIT, name, fortio::Status::Old);
            } else {
                // A name typed in place of the planned one may not be
                // another output of the model.
                if (name != planned) {
                    const std::string why = gate.typedRefusal(name, planned);
                    if (!why.empty()) throw OutputRefused(why);
                }
                gate.open(UNIT, name);
            }
        } catch (const fortio::Error& e) {
            u.print(kScreen, "( ' LOASAV: Error  --  cannot open file  ', A )", shownName(name));
            u.printList(kScreen, errorLine(e));
            if (!ASK) {
                IERR = -1;
                return;
            }
            // The prompt buffer holds at least kNameCapacity blanks, which ASKNAM fills in place.
            std::string answer(std::max<std::size_t>(FNAME.size(), kNameCapacity), ' ');
            ASKNAM(" Enter new file name", "flm", answer);
            FNAME = trimmed(answer);
            continue;
        }
        try {
            if (reading) {
                // A file that readFlm refuses still gets closed, and IERR -2 tells the caller the
                // contents are unusable.
                if (!readFlm(UNIT, TITLE, S)) IERR = -2;
                u.close(UNIT);
            } else {
                writeFlm(UNIT, TITLE, S);
                gate.finish(UNIT);
            }
        } catch (const fortio::Error&) {
            // This covers a read or write error after a successful open.
            IERR = -2;
            // A partial coefficient file would be taken for a result.
            if (writing)
                gate.abandon(UNIT);
            else
                u.tryClose(UNIT);
        }
        return;
    }
}

bool writeSaveFile(Context& ctx, const ModelData& md, const std::string& name,
                   std::string* reason) {
    const RunPar& rp = ctx.RUNPAR;
    const int NS = ctx.NS;
    // The complex slots per grid point. By the header's formula, LM = 15 gives 16*17/2 = 136.
    const int NLM = LMINDEX(rp.LM, rp.LM);
    fortio::Units& u = ctx.units;
    try {
        ctx.outputs.open(kWork, name, fortio::Form::Unformatted);
        fortio::RecordWriter r;
        // Widths are fixed as int32 so that record 1 has exactly kSaveRecord1 bytes, which
        // readSaveFile requires.
        r.put(std::int32_t(rp.LM)).put(std::int32_t(rp.IORD)).put(std::int32_t(md.NDIR));
        r.put(rp.SMAX).put(std::int32_t(NS)).putText(ctx.inputName, kSaveNameLength);
        r.put(std::int32_t(md.ENV.NATOM));
        u.writeUnformatted(kWork, r);
        const ENVSTAT& e = md.ENV;
        r.clear();
        r.put(e.RGEL).put(e.MASS).put(e.ENVRG).put(e.ENVVOL).put(e.ENVSURF).put(e.RMAX).put(e.DIAM);
        u.writeUnformatted(kWork, r);
        r.clear();
        r.put(e.SHELLRG).put(e.SHELLVOL).put(e.RMSR);
        u.writeUnformatted(kWork, r);
        // Record 4 gathered first and added at once (one buffer, no regrowth).
        std::vector<double> v(md.SGRID, md.SGRID + NS);
        // The total length is NS grid values plus three arrays of NS*NLM complex values, each two
        // doubles. For example NS = 51 and NLM = 136 give 51*(1 + 816) = 41667 doubles.
        v.reserve(static_cast<std::size_t>(NS) * (1 + 6 * static_cast<std::size_t>(NLM)));
        for (const ALMARRAY* a : {&md.ALM_AT, &md.ALM_EX, &md.ALM_SH}) {
            for (int j = 0; j < NS; ++j) {
                // std::complex<double> is laid out as its real part followed by its imaginary
                // part, so each slot adds re, im in that order.
                const double* p = reinterpret_cast<const double*>(a->A[j]);
                v.insert(v.end(), p, p + 2 * NLM);
            }
        }
        r.clear();
        r.put(v.data(), v.size());
        u.writeUnformatted(kWork, r);
        // The file is finished only after all four records are written, so the gate never keeps a
        // file with fewer records.
        ctx.outputs.finish(kWork);
        return true;
    } catch (const fortio::Error& e) {
        // A partial save file would be read back as a model.
        ctx.outputs.abandon(kWork);
        // The reason is optional; envelopeAndFiles passes it to print under the warning.
        if (reason != nullptr) *reason = errorLine(e);
        return false;
    }
}

bool readSaveFile(Context& ctx, ModelData& md, const std::string& name, std::string& reason) {
    fortio::Units& u = ctx.units;
    try {
        // A pipe is refused before it is read: with a writer that does not
        // write, the reading would wait for ever.
        u.openRewindable(kWork, name, fortio::Form::Unformatted);
        std::vector<unsigned char> bytes;
        // This reads one record into the shared buffer and requires its exact size. Each reader is
        // used up before the next record is read into that buffer.
        const auto next = [&](std::size_t size, const char* what) {
            if (!u.readUnformatted(kWork, bytes)) throw fortio::Error(std::string("no ") + what);
            if (bytes.size() != size)
                throw fortio::Error(std::string(what) + " holds " + std::to_string(bytes.size()) +
                                    " bytes, not " + std::to_string(size));
            return fortio::RecordReader(bytes);
        };
        // A value that is not a finite number would spread through every
        // result of the model.
        const auto finite = [](double v, const char* what) {
            if (!std::isfinite(v))
                throw fortio::Error(std::string(what) + " holds a value that is not a finite number");
            return v;
        };
        fortio::RecordReader r1 = next(kSaveRecord1, "record 1");
        const int LM = r1.getInt32();
        const int IORD = r1.getInt32();
        const int N = r1.getInt32();
        const double SMAX = r1.getDouble();
        const int NS = r1.getInt32();
        const std::string pdb = trimmed(r1.getText(kSaveNameLength));
        const int natom = r1.getInt32();
        if (LM < 0 || LM > LMAXH) throw fortio::Error("order of harmonics " + std::to_string(LM));
        if (NS < 2 || NS > ALM_NS) throw fortio::Error("number of points " + std::to_string(NS));
        if (N < 1 || N > NDIRMAX) throw fortio::Error("number of directions " + std::to_string(N));
        // Writing !(SMAX > 0) also rejects NaN, which fails every comparison.
        if (!(SMAX > 0) || !std::isfinite(SMAX)) throw fortio::Error("maximum s out of range");

        // Values are gathered in a local first, so md.ENV keeps its old contents if a later record
        // fails.
        ENVSTAT e;
        fortio::RecordReader r2 = next(kSaveRecord2, "record 2");
        e.RGEL = finite(r2.getDouble(), "record 2");
        e.MASS = finite(r2.getDouble(), "record 2");
        e.ENVRG = finite(r2.getDouble(), "record 2");
        e.ENVVOL = finite(r2.getDouble(), "record 2");
        e.ENVSURF = finite(r2.getDouble(), "record 2");
        e.RMAX = finite(r2.getDouble(), "record 2");
        e.DIAM = finite(r2.getDouble(), "record 2");
        fortio::RecordReader r3 = next(kSaveRecord3, "record 3");
        e.SHELLRG = finite(r3.getDouble(), "record 3");
        e.SHELLVOL = finite(r3.getDouble(), "record 3");
        e.RMSR = finite(r3.getDouble(), "record 3");
        e.NATOM = natom;

        const std::size_t NLM = static_cast<std::size_t>(LMINDEX(LM, LM));
        const std::size_t ns = static_cast<std::size_t>(NS);
        // The size follows from NS doubles plus 3*NLM*NS complex values of 16 bytes each. NS = 51
        // and NLM = 136 give 408 + 332928 = 333336 bytes.
        fortio::RecordReader r4 = next(8 * ns + 3 * NLM * ns * 16, "record 4");
        // The whole record is already in the buffer, so the file is closed before decoding.
        u.close(kWork);
        // SGRID and the three arrays are filled as they are decoded. A non-finite value here
        // leaves them partly overwritten, while the run settings below stay untouched.
        for (std::size_t j = 0; j < ns; ++j) md.SGRID[j] = finite(r4.getDouble(), "record 4");
        for (ALMARRAY* a : {&md.ALM_AT, &md.ALM_EX, &md.ALM_SH}) {
            for (std::size_t j = 0; j < ns; ++j) {
                for (std::size_t s = 0; s < NLM; ++s) {
                    // The real part is read in its own statement, so it is taken from the record
                    // before the imaginary part.
                    const double re = finite(r4.getDouble(), "record 4");
                    a->A[j][s] = {re, finite(r4.getDouble(), "record 4")};
                }
            }
        }
        // The run settings and the input name change only once every record has passed its checks.
        RunPar& rp = ctx.RUNPAR;
        rp.LM = LM;
        rp.IORD = IORD;
        rp.SMAX = SMAX;
        ctx.NS = NS;
        md.NDIR = N;
        md.ENV = e;
        ctx.inputName = pdb;
        ctx.inputCopy = pdb;
        return true;
    } catch (const fortio::Error& err) {
        reason = shownName(err.text());
        u.tryClose(kWork);
        return false;
    }
}

void envelopeAndFiles(Context& ctx, ModelData& md) {
    const RunPar& rp = ctx.RUNPAR;
    fortio::Units& u = ctx.units;
    // The number of directions comes from the model's grid before the statistics that use it.
    md.NDIR = md.T.GRID.N;
    envelopeStatistics(md.ENVRAD, md.DIRVEC, md.NDIR, rp.SHELLW, md.ENV);
    // Only option 0 computes the hydration-shell amplitudes; option 1 stops before they would be
    // used.
    if (ctx.OPTION == 0) modelStages().shell(ctx, md, rp.LM, ctx.NS);

    if (md.HFLAG != 0)
        u.print(kScreen, "('   * Warning:',I5, ' atoms of unknown type were found *')", md.HFLAG);
    u.print(kScreen, "(A)", " --- Structural parameters (sizes in angstroms) --- ");
    // The screen uses the lower-case "rg" label and the log the capital one.
    printSizes(ctx, kScreen, md, false, rp.SHELLW);
    printSizes(ctx, kLog, md, true, rp.SHELLW);

    // Envelope coefficients.
    FLMSET& F = md.FLM;
    F.NPAR = 85;
    // The coefficients never go beyond order 20, even when the harmonics of the run go higher.
    F.LMAX = std::min(rp.LM, kFlmLmax);
    F.SCALE = md.ENV.REQ;
    ENVHARM(md.ENVRAD, F.LMAX, F.NCOEF, F.KFLAG, F.SCALE, F.F, F.PFLAG, md.T);
    std::string title = padded(" Envelope function from  " + ctx.inputName + "     " + ctx.dateStamp,
                               kTitleLength);
    std::string flmName = md.BASENAME + ".flm";
    // The output name is checked against the input before any writing.
    refuseInputAsOutput(ctx, md, flmName);
    int ierr = 0;
    // Only interactive runs are asked for a new name. A batch run gets IERR -1 and, in that case,
    // no message beyond the open error.
    LOFLMS("WRITE", kWork, flmName, title, F, !ctx.batch, ierr, ctx.outputs);
    md.flmSaved = ierr == 0;
    if (md.flmSaved)
        u.printList(kScreen, "Coefficients   saved to file " + shownName(flmName));
    else if (ierr == -2)
        u.print(kScreen, "(' Warning: error saving data to the file ', A)", shownName(flmName));

    // Option 1 writes the log trailer and stops with status 0 only if the coefficient file was
    // saved.
    if (ctx.OPTION == 1) {
        logOutputFilesHeading(ctx);
        if (md.flmSaved) logLine(ctx, " Coefficients   saved to file " + flmName);
        logLine(ctx, " ");
        DATETIME(ctx.dateStamp);
        logLine(ctx, " -- VORTAN terminated at " + ctx.dateStamp + "--");
        PRGEND();
        throw Stop(md.flmSaved ? 0 : 1);
    }

    // The warning needs a large first coefficient and a coarse s step relative to the envelope
    // radius. For example, last s 0.5, NS = 51 and RMAX = 60 give 0.5*60/50 = 0.6 > 0.5.
    if (F.F[0].real() > 3.3 && md.SGRID[ctx.NS - 1] * md.ENV.RMAX / (ctx.NS - 1) > 0.5) {
        const char* w = " --WARNING: Recompute the intensity with larger number of points";
        u.print(kScreen, "(A)", w);
        logLine(ctx, w);
    }

    const std::string savName = md.BASENAME + ".sav";
    refuseInputAsOutput(ctx, md, savName);
    std::string reason;
    md.savSaved = writeSaveFile(ctx, md, savName, &reason);
    if (md.savSaved) {
        u.printList(kScreen, "VORTAN data    saved to file " + shownName(savName));
        // The run that started this one fits only the save files reported
        // to it: one that cannot be reported is not fitted, an error of the
        // model.
        const std::string unreported = reportSaveFile(savName);
        if (!unreported.empty())
            failModel(ctx, " Error -- The save file " + shownName(savName) +
                               " cannot be reported to the run with several data files: " +
                               shownName(unreported));
    } else {
        // A failed save file is only a warning here; the run goes on without it.
        u.printList(kScreen, " Warning: Error writing file " + shownName(savName));
        if (!reason.empty()) u.printList(kScreen, reason);
    }
}

void restartFromSave(Context& ctx, ModelData& md) {
    fortio::Units& u = ctx.units;
    for (;;) {
        // Each failed attempt asks again in an interactive run; in batch mode the same input name
        // would come back, so failModel is called there.
        md.saveName = askSaveName(ctx);
        std::string reason;
        if (readSaveFile(ctx, md, md.saveName, reason)) break;
        const std::string line = " Error opening or reading file " + shownName(md.saveName);
        if (ctx.batch) {
            writeBoth(ctx, line);
            failModel(ctx, "   " + reason);
        }
        u.printList(kScreen, line);
        u.printList(kScreen, "   " + reason);
    }
    // Nothing has been written yet in this run; the flags are set again by the later stages that
    // write.
    md.flmSaved = false;
    md.savSaved = false;
    const RunPar& rp = ctx.RUNPAR;
    // The outputs are named from the model stored in the save file by the
    // model run's rule: no folder of it, into the working folder.
    makeBaseName(ctx, md, modelStem(ctx, ctx.inputName));
    announceOutputs(ctx, md, true);

    // Each lambda prints the same lines on a given unit, so the screen and the log report
    // identical values.
    const auto grid = [&](int unit) {
        REPINT(unit, " Maximum order of harmonic ", rp.LM);
        REPINT(unit, " Order of Fibonacci grid   ", rp.IORD);
        REPINT(unit, " Total number of directions", md.NDIR);
    };
    const auto points = [&](int unit) {
        REPREAL(unit, " Maximum scattering angle  ", md.SGRID[ctx.NS - 1]);
        REPINT(unit, " Number of angular points  ", ctx.NS);
    };
    const auto model = [&](int unit) {
        // The screen shows the name escaped; the log keeps it as it is.
        REPTEXT(unit, " PDB file name             ", unit == kScreen ? shownName(ctx.inputName) : ctx.inputName);
        REPINT(unit, " Number of atoms           ", md.ENV.NATOM);
    };
    grid(kScreen);
    points(kScreen);
    model(kScreen);
    u.print(kScreen, "(A)", " --- Structural parameters (sizes in angstroms) --- ");
    printSizes(ctx, kScreen, md, true, rp.SHELLW);

    openLog(ctx, md);
    logLine(ctx, versionLine());
    logLine(ctx, " ");
    logLine(ctx, " ");
    logLine(ctx, " --  Program  started  at " + ctx.dateStamp + " --");
    logLine(ctx, " ");
    REPTEXT(kLog, " Information read from file", md.saveName);
    logLine(ctx, " ");
    logLine(ctx, " --------  Real space resolution and grid  -------- ");
    logLine(ctx, " ");
    grid(kLog);
    logLine(ctx, " ");
    logLine(ctx, " ------------  Reciprocal space grid  -------------");
    logLine(ctx, " ");
    points(kLog);
    logLine(ctx, " ");
    logLine(ctx, " --- Structural parameters (sizes in angstroms) --- ");
    logLine(ctx, " ");
    model(kLog);
    printSizes(ctx, kLog, md, true, rp.SHELLW);
}

void derivedQuantities(Context& ctx, ModelData& md) {
    fortio::Units& u = ctx.units;
    // This frees the work channel used by the model's files before the later stages.
    u.close(kWork);
    // The envelope radii are cleared over the whole capacity, not only over NDIR directions.
    std::fill(md.ENVRAD, md.ENVRAD + NDIRMAX, 0.0);

    const int nd = md.RESCNT[2];
    const int na = md.ENV.NATOM;
    md.DRYVOL = md.ENV.MASS * 1.21202058774697;
    // The excluded volume is taken from the first slot of the excluded-volume amplitudes at the
    // first grid point.
    md.VEX = md.ALM_EX.A[0][0].real() * 4.442882938158366;
    // A sphere per atom (the dummy residues carry their own volume).
    md.RAVG = nd < na && md.VEX > 0 ? std::pow(0.238732414637843 * md.VEX / (na - nd), 0.3333333)
                                    : 1.618;
    constexpr const char* fmt = "( A, G10.4, A, G10.4)";
    u.print(kScreen, fmt, " Molecular weight: ", md.ENV.MASS, "   Dry volume         : ", md.DRYVOL);
    // Each dummy residue adds 220 to the displaced volume, on top of VEX.
    u.print(kScreen, fmt, " Displaced volume: ", nd * 220.0 + md.VEX, "   Average atomic rad.: ",
            md.RAVG);
    // The log gets only the first line of the two shown on the screen.
    u.print(kLog, fmt, " Molecular Weight: ", md.ENV.MASS, "   Dry volume         : ", md.DRYVOL);
}

}  // namespace vortan

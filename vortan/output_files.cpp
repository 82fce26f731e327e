/*
 * Writes a model's result files at the end of its run, and reads and writes the amplitude file.
 * The amplitude file is a sequence of unformatted records: the title length; the title with the
 * order and point count; the s values; then one record per (l, m) slot, all values in single
 * precision. LOALMS wraps readAlms and writeAlms with the opening, range checks and error codes.
 * outputFiles writes the intensity file and the net amplitudes, closes the log and collects every
 * result that could not be written; new files pass through the output gate, which finishes a
 * complete file or abandons a partial one. In batch mode it then removes the outputs not kept and
 * either records the model in the summary or fails it; the dialog stops with status 1 on any
 * failure.
 */
#include "output_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "file_names.h"
#include "libquib/system_services.h"
#include "libtresk/string_utilities.h"
#include "libtresk/stop.h"
#include "model_setup.h"
#include "report.h"
#include "release.h"

namespace vortan {

namespace {

// The amplitude file, read.  Throws fortio::Error on a bad file.
void readAlms(int UNIT, std::string& TITLE, int& LMAX, int& NPTS, double* S, ALMARRAY& ALM) {
    // Each call reads one whole record and returns a reader over it; running out of records
    // throws.
    fortio::Units& u = CHANNELS();
    std::vector<unsigned char> b;
    const auto next = [&]() {
        if (!u.readUnformatted(UNIT, b)) throw fortio::EndOfFile("end of file");
        return fortio::RecordReader(b);
    };
    fortio::RecordReader r1 = next();
    const int nt = r1.getInt32();
    if (nt < 0) throw fortio::Error("negative title length");
    fortio::RecordReader r2 = next();
    std::string title = r2.getText(static_cast<std::size_t>(nt));
    LMAX = r2.getInt32();
    NPTS = r2.getInt32();
    if (LMAX < 0 || NPTS < 0) throw fortio::Error("negative counts");
    // The title is padded to TITLE's length on entry, so the caller sets the room by the string it
    // passes in.
    const std::size_t cap = TITLE.size();
    TITLE = padded(title, cap);
    // More points than the arrays hold are cut to ALM_NS with a warning; the values past that in
    // each record stay unread.
    if (NPTS > ALM_NS) {
        NPTS = ALM_NS;
        u.printList(kScreen, " LOALMS ---W-: number of points reduced to", ALM_NS);
    }
    fortio::RecordReader r3 = next();
    for (int j = 0; j < NPTS; ++j) S[j] = r3.getFloat();
    // An order above LMAXH is cut the same way, and only the slot records up to LMINDEX(LMAXH,
    // LMAXH) are read.
    if (LMAX > LMAXH) {
        LMAX = LMAXH;
        u.printList(kScreen, " LOALMS ---W-: Max. order of harmonics reduced to", LMAXH);
    }
    for (int slot = 0; slot < LMINDEX(LMAX, LMAX); ++slot) {
        fortio::RecordReader r = next();
        for (int j = 0; j < NPTS; ++j) {
            const float re = r.getFloat();
            // Real part first, then imaginary, the order writeAlms uses; the floats widen to
            // double.
            ALM.A[j][slot] = {re, r.getFloat()};
        }
    }
}

void writeAlms(int UNIT, const std::string& TITLE, int LMAX, int NPTS, const double* S,
               const ALMARRAY& ALM) {
    fortio::Units& u = CHANNELS();
    int first = 0, last = 0;
    // STRBND gives the 1-based first and last non-blank positions, first 0 for an all-blank title,
    // and only that span is written: "  ab  " gives 3 and 4, length 2.
    STRBND(TITLE, first, last);
    const int nt = first > 0 ? last - first + 1 : 0;
    fortio::RecordWriter r;
    r.put(std::int32_t(nt));
    u.writeUnformatted(UNIT, r);
    r.clear();
    r.putText(nt > 0 ? std::string_view(TITLE).substr(first - 1, nt) : std::string_view(),
              static_cast<std::size_t>(nt));
    r.put(std::int32_t(LMAX)).put(std::int32_t(NPTS));
    u.writeUnformatted(UNIT, r);
    r.clear();
    // Values are narrowed to float, so the file keeps single precision only.
    for (int j = 0; j < NPTS; ++j) r.put(static_cast<float>(S[j]));
    u.writeUnformatted(UNIT, r);
    for (int slot = 0; slot < LMINDEX(LMAX, LMAX); ++slot) {
        r.clear();
        for (int j = 0; j < NPTS; ++j) {
            r.put(static_cast<float>(ALM.A[j][slot].real()));
            r.put(static_cast<float>(ALM.A[j][slot].imag()));
        }
        u.writeUnformatted(UNIT, r);
    }
}

}  // namespace

void LOALMS(std::string_view ACTION, int UNIT, const std::string& FNAME, std::string& TITLE,
            int& LMAX, int& NPTS, double* S, ALMARRAY& ALM, int& IERR, OutputGate& gate) {
    IERR = 0;
    fortio::Units& u = CHANNELS();
    // Only an action starting with READ or WRITE is taken; any other prints a message and returns
    // with IERR still 0.
    const bool reading = STARTSW(ACTION, "READ", 1) == 1;
    const bool writing = STARTSW(ACTION, "WRITE", 1) == 1;
    const std::string name = trimmed(FNAME);
    // IERR -2 marks bad counts or a bad file after the name could be used; -1 marks a blank name
    // or a failed open.
    const auto fatal = [&]() {
        IERR = -2;
        u.printList(kScreen, " LOALMS ---E-: Fatal error in Alms file.");
        u.tryClose(UNIT);
    };
    if (name.empty()) {
        IERR = -1;
        u.printList(kScreen, " LOALMS ---E- Error opening data file \" \".");
        return;
    }
    if (!reading && !writing) {
        u.printList(kScreen, " LOALMS ---E-: Called with wrong action code.");
        return;
    }
    // Counts outside the arrays are refused before anything is opened, so no empty amplitude file
    // is created.
    if (writing && (NPTS < 0 || NPTS > ALM_NS || LMAX < 0 || LMAX > LMAXH)) {
        fatal();
        return;
    }
    try {
        // Reading needs an existing file; writing goes through the gate, which holds the new file
        // until finish or abandon.
        if (reading)
            u.open(UNIT, name, fortio::Status::Old, fortio::Form::Unformatted);
        else
            gate.open(UNIT, name, fortio::Form::Unformatted);
    } catch (const fortio::Error& e) {
        IERR = -1;
        u.printList(kScreen, " LOALMS ---E- Error opening data file \"" + shownName(name.substr(0, 80)) + "\".");
        u.printList(kScreen, errorLine(e));
        return;
    }
    try {
        if (reading) {
            readAlms(UNIT, TITLE, LMAX, NPTS, S, ALM);
            u.close(UNIT);
        } else {
            writeAlms(UNIT, TITLE, LMAX, NPTS, S, ALM);
            gate.finish(UNIT);
        }
    } catch (const fortio::Error&) {
        // A partial amplitude file would be taken for a result.
        if (writing) gate.abandon(UNIT);
        fatal();
    }
}

std::string intensityTitle(std::string_view inputName, double DRO, double RA, double RG,
                           double VTOT) {
    // The name is set in 12 columns, DRO with three decimals, RA with four, RG with two and VTOT
    // with none.
    std::string t = fortio::format(
        "( ' Dif/Atom/Shape/Bord ',A12, ' Dro:', F7.3,                     ' Ra:', F7.4,' Rg:',"
        "F5.2, ' Vtot:',F8.0)",
        padded(inputName, 12), DRO, RA, RG, VTOT);
    t.pop_back();   // the record's line end
    return padded(t, 90);
}

bool writeIntensityFile(Context& ctx, const ModelData& md, const std::string& name) {
    fortio::Units& u = ctx.units;
    try {
        ctx.outputs.open(kWork, name);
        u.print(kWork, "(A)",
                intensityTitle(ctx.inputName, ctx.RUNPAR.DRO, md.RAVG, md.RGSLOPE, md.VTOT));
        // Five E14.6 columns per s point: s, total intensity, IAA, F(s)² times IEE, and DRO² times
        // IBB.
        const double dro2 = ctx.RUNPAR.DRO * ctx.RUNPAR.DRO;
        const CURVES& c = md.C;
        for (int j = 0; j < ctx.NS; ++j)
            u.print(kWork, "(5E14.6)", md.SGRID[j], c.I[j], c.IAA[j], c.F[j] * c.F[j] * c.IEE[j],
                    dro2 * c.IBB[j]);
        ctx.outputs.finish(kWork);
        return true;
    } catch (const fortio::Error&) {
        // A partial intensity file would be taken for a result.
        ctx.outputs.abandon(kWork);
        return false;
    }
}

// Net amplitude per point and slot: atoms minus F(s) times excluded volume, plus DRO times shell;
// at 1, ex 0.5, F 2, sh 10 and DRO 0.03 give 1 − 1 + 0.3 = 0.3.
void netAmplitudes(ModelData& md, int LM, int NS, double DRO) {
    const int nlm = LMINDEX(LM, LM);
    for (int j = 0; j < NS; ++j) {
        const double f = md.C.F[j];
        for (int s = 0; s < nlm; ++s) {
            const std::complex<double> at = md.ALM_AT.A[j][s];
            const std::complex<double> ex = md.ALM_EX.A[j][s];
            const std::complex<double> sh = md.ALM_SH.A[j][s];
            md.ALM_NET.A[j][s] = {at.real() - f * ex.real() + DRO * sh.real(),
                                  at.imag() - f * ex.imag() + DRO * sh.imag()};
        }
    }
}

std::vector<std::string> deletedExtensions(bool fitted, int option) {
    if (fitted) {
        if (option == 2) return {".alm", ".int"};
        return {".sav", ".flm", ".alm", ".int"};
    }
    if (option == 2) return {};
    return {".sav", ".flm"};
}

void removeUnkeptOutputs(Context& ctx, const ModelData& md) {
    // Acts only in batch mode, with KEEPOUT 'N', and once a base name exists.
    if (!ctx.batch || ctx.KEEPOUT != 'N' || md.BASENAME.empty()) return;
    // The lines that tell of these files reach the screen first: a screen
    // whose reader has gone ends the run here, with the files kept.
    ctx.units.flushScreen();
    // Only the files that this run wrote go.
    for (const std::string& ext : deletedExtensions(ctx.FITDATA == 'Y', ctx.OPTION))
        ctx.outputs.remove(md.BASENAME + ext);
}

std::string summaryLine(std::string_view inputName, double RGTHEO, bool fitted, double CHI) {
    std::string line =
        fitted ? fortio::format("(A,A,A,f7.2,A,F7.3)", " PDB file: ", padded(inputName, 20),
                                "  Theoretical Rg:", RGTHEO, "     Chi:", CHI)
               : fortio::format("(A,A,A,f7.2)", " PDB file: ", padded(inputName, 20),
                                "  Theoretical Rg:", RGTHEO);
    line.pop_back();
    return line;
}

std::vector<std::string> modelOutputNames(const std::string& BASENAME, bool restart) {
    std::vector<std::string> names;
    // A restart skips .sav and .flm: 6lyz00 gives 6lyz00.log, .int, .fit and .alm.
    for (const std::string ext : {".log", ".sav", ".flm", ".int", ".fit", ".alm"}) {
        if (restart && (ext == ".sav" || ext == ".flm")) continue;
        names.push_back(BASENAME + ext);
    }
    return names;
}

void outputFiles(Context& ctx, ModelData& md) {
    fortio::Units& u = ctx.units;
    const int NS = ctx.NS;
    const bool fitted = ctx.FITDATA == 'Y';

    const std::string intName = md.BASENAME + ".int";
    refuseInputAsOutput(ctx, md, intName);
    // A result that could not be written (and was removed) fails the model
    // once the others are done, so that the run does not end as a success
    // and the summary does not record it as done.
    std::vector<std::string> unwritten;
    // Option 2 writes no .flm or .sav, so their flags count only under options 0 and 1.
    if (ctx.OPTION != 2) {
        if (!md.flmSaved) unwritten.push_back(md.BASENAME + ".flm");
        if (!md.savSaved) unwritten.push_back(md.BASENAME + ".sav");
    }
    if (md.fitFailed) unwritten.push_back(md.BASENAME + ".fit");
    const bool intSaved = writeIntensityFile(ctx, md, intName);
    reportSaved(ctx, intSaved, "Intensities    ", intName);
    if (!intSaved) unwritten.push_back(intName);

    const std::string almName = md.BASENAME + ".alm";
    refuseInputAsOutput(ctx, md, almName);
    netAmplitudes(md, ctx.RUNPAR.LM, NS, ctx.RUNPAR.DRO);
    // The title is the input name padded to kNameCapacity; writeAlms stores it trimmed.
    std::string title = padded(ctx.inputName, kNameCapacity);
    int lmax = ctx.RUNPAR.LM;
    int npts = NS;
    int ierr = 0;
    // lmax and npts are copies, because LOALMS takes its counts by reference.
    LOALMS("WRITE", kWork, almName, title, lmax, npts, md.SGRID, md.ALM_NET, ierr, ctx.outputs);
    if (ierr == 0) {
        u.printList(kScreen, "Net amplitudes saved to file " + shownName(almName));
        logLine(ctx, " Net amplitudes saved to file " + almName);
    } else {
        unwritten.push_back(almName);
    }

    logLine(ctx, " ");
    DATETIME(ctx.dateStamp);
    logLine(ctx, padded(std::string("   V O R T A N    Version ") + kReleaseNumber + "  -- " +
                            kReleaseDate + "  ----  terminated at " + ctx.dateStamp + "--",
                        90));
    // The log is closed here so that a failed write of it is seen; a
    // partial log goes as the other partial outputs do.
    const std::string logName = md.BASENAME + ".log";
    try {
        u.close(kLog);
    } catch (const fortio::Error&) {
        u.print(kScreen, "(' Warning: error saving data to the file ', A)", shownName(logName));
        ctx.outputs.remove(logName);
        unwritten.push_back(logName);
    }
    const bool failed = !unwritten.empty();
    // The dialog stops with status 1 only after every file has been tried, with no summary and no
    // removal.
    if (!ctx.batch) {
        if (failed) throw Stop(1);
        return;
    }

    // Removal runs before the summary, whether the model failed or not.
    removeUnkeptOutputs(ctx, md);
    if (!failed) {
        u.print(kSummary, "(A)", summaryLine(ctx.inputName, md.RGTHEO, fitted, md.CHI));
        return;
    }
    std::string names;
    for (const std::string& n : unwritten) names += " " + shownName(n);
    writeBoth(ctx, " Error -- The model " + shownName(ctx.inputName) + " failed: its output files" + names +
                       " could not be written");
    // Ends the model with ModelFailed once the message has listed every unwritten file.
    throw ModelFailed{};
}

}  // namespace vortan

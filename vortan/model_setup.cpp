/*
 * Sets up a model computed from a PDB file. It opens the model file, takes an output stem and a
 * free two-digit serial, announces the output names and opens the log, then settles the harmonic
 * order, grid order, s range and point count before the atoms stage runs. In the dialog these
 * values are asked; in batch mode the context's values are only limited. Errors go through
 * failModel, which abandons just the model in batch mode and stops the run otherwise.
 * setUpFromModel keeps the order: the serial is claimed before the log opens, and every output is
 * checked against the inputs before any is written.
 */
#include "model_setup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "file_names.h"
#include "libquib/dialogs.h"
#include "libquib/report_lines.h"
#include "libquib/system_services.h"
#include "libtresk/conversion.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"
#include "output_files.h"
#include "release.h"
#include "report.h"
#include "vortan/amplitudes.h"

namespace vortan {

namespace {

// The model file: the input name in batch mode, asked in the dialog;
// opened on the work channel.
void openModelFile(Context& ctx) {
    // The loop repeats only in the dialog after an open error; in batch mode it either returns or
    // throws on the first pass.
    for (;;) {
        if (!ctx.batch) {
            // Blank-padded fixed-length buffers for the dialog routines to fill; the name is
            // trimmed afterwards.
            std::string path(512, ' ');
            std::string name(kNameCapacity, ' ');
            FILEDLG(kWork, "vortan", "             ***  PLEASE SELECT THE PDB FILE NAME  ***",
                    "PDB files(*.pdb),*.pdb;PDB entries(*.ent),*.ent;", "OLD", path, name);
            // An empty selection falls back to a typed name.
            if (TRIMLEN(name) == 0) ASKNAM("Brookhaven file name ", "pdb", name);
            ctx.inputName = trimmed(name);
            ctx.inputCopy = ctx.inputName;
        }
        // A missing file ends the whole run with status 1, in batch mode too, while an open
        // failure below abandons only the model there.
        if (!fileExists(ctx.inputName)) {
            writeBoth(ctx, " Error -- File does not exist " + shownName(ctx.inputName));
            throw Stop(1);
        }
        try {
            // The model is read twice (once for its size).
            ctx.units.openRewindable(kWork, ctx.inputName);
            return;
        } catch (const fortio::Error& e) {
            // The dialog asks again; batch mode has no other name to try.
            if (ctx.batch) failModel(ctx, errorLine(e));
            // Reached only in the dialog, since failModel throws in batch mode.
            ctx.units.printList(kScreen, errorLine(e));
        }
    }
}

// LM, IORD, SMAX and NS: asked in the dialog, limited in both modes, and
// reported in the log; the direction grid and the tables in between.
void askOrders(Context& ctx, ModelData& md) {
    RunPar& rp = ctx.RUNPAR;
    // A negative order has no harmonics.
    if (!ctx.batch) ASKINT(" Maximum order of  harmonics ", rp.LM, [](int lm) { return lm >= 0; });
    // Any order above LMAXH is cut to LMAXH.
    if (rp.LM >= LMAXH + 1) {
        REPINT(kScreen, " Warning: LM reduced to ", LMAXH);
        rp.LM = LMAXH;
    }
    REPINT(kLog, " Maximum order of harmonics  ", rp.LM);

    if (!ctx.batch) {
        // An order of 21 or more changes the defaults offered for the grid order and, later, for
        // SMAX.
        if (rp.LM >= 21) {
            rp.IORD = 18;
            rp.SMAX = 1.0;
        }
        ASKINT(" Order of Fibonacci grid     ", rp.IORD);
    }
    // IORD is kept in 10..18: for example 9 becomes 10 and 19 becomes 18.
    if (rp.IORD <= 9 || rp.IORD >= 19) {
        rp.IORD = rp.IORD <= 9 ? 10 : 18;
        REPINT(kScreen, " Warning: IORD increased to ", rp.IORD);
    }
    REPINT(kLog, " Order of Fibonacci grid     ", rp.IORD);

    // The tables must be built before the grid size is reported and before makeDirections reads
    // T.GRID.
    ANGTABS(rp.LM, rp.IORD, md.T);
    REPINT(kLog, " Total number of directions  ", md.T.GRID.N);
    makeDirections(md);
}

void askSGrid(Context& ctx, ModelData& md) {
    RunPar& rp = ctx.RUNPAR;
    ctx.units.printList(kScreen, " ----------  Reciprocal space grid  -------------");
    ctx.units.printList(kScreen, "  ( in s = 4*pi*sin(theta)/lambda [1/angstrom] ) ");
    logLine(ctx, " ");
    logLine(ctx, " ------------  Reciprocal space grid  -------------");
    logLine(ctx, " ");
    logLine(ctx, "   in s = 4*pi*sin(theta)/lambda [1/angstrom] ");

    if (!ctx.batch)  // a positive range
        ASKREAL("Maximum s value ", rp.SMAX, [](double s) { return s > 0.0 && s <= kLargestSMAX; });
    REPREAL(kLog, " Maximum scattering angle", rp.SMAX);

    if (!ctx.batch) {
        // Limited before the conversion, so that a huge SMAX stays in range.
        ctx.NS = static_cast<int>(std::min(rp.SMAX * 100.00000223517424, double(ALM_NS))) + 1;
        ctx.NS = std::min(ctx.NS, ALM_NS);
        // The grid step divides by NS - 1.
        ASKINT(" Number of points ", ctx.NS, [](int n) { return n >= 2; });
    }
    // Only batch mode can arrive here with fewer than 2 points, because the dialog question
    // refuses them.
    if (ctx.NS < 2) failModel(ctx, " Error -- The computed curve needs at least 2 points");
    if (ctx.NS > ALM_NS) {
        REPINT(kScreen, " Warning: Max number of points", ALM_NS);
        ctx.NS = ALM_NS;
    }
    REPINT(kLog, " Number of angular points", ctx.NS);
    makeSGrid(rp.SMAX, ctx.NS, md.SGRID);

    if (!ctx.batch) {
        std::string yes(1, ' ');
        ASKYON("Account for explicit hydrogens?", "N", yes);
        // Only an upper-case Y counts; once set, explicitH stays true for the rest of the run.
        if (yes[0] == 'Y') {
            md.explicitH = true;
            logLine(ctx, "Explicit hydrogen/deuterium used");
        }
    }
}

}  // namespace

void printBanner(Context& ctx) {
    // The banner is printed once per run, whatever the number of models.
    if (ctx.bannerShown) return;
    ctx.bannerShown = true;
    fortio::Units& u = ctx.units;
    u.printList(kScreen);
    u.printList(kScreen, " ***  ------------------------------------------------  *** ");
    u.printList(kScreen, std::string(" ***    V O R T A N  Wintel/UNIX/Linux version ") + kReleaseNumber +
                             "      *** ");
    u.printList(kScreen, " ***   Version (LMAX=50) for small and wide angles      *** ");
    u.printList(kScreen, std::string(" ***        Last revised  ---  ") + kReleaseDate + " " +
                             kReleaseTime + "           *** ");
    u.printList(kScreen, " ***  ------------------------------------------------  *** ");
    u.printList(kScreen);
}

void chooseOption(Context& ctx) {
    fortio::Units& u = ctx.units;
    for (;;) {
        u.printList(kScreen, kDashes);
        u.printList(kScreen, "                 Program options :       ");
        u.printList(kScreen, " 0 - evaluate scattering amplitudes and envelope ");
        u.printList(kScreen, " 1 - evaluate only envelope and Flms ");
        u.printList(kScreen, " 2 - read VORTAN information from a .sav file ");
        u.printList(kScreen, "  Type vortan /help for batch mode use      ");
        u.printList(kScreen, kDashes);
        u.printList(kScreen);
        // Batch mode shows the menu but keeps the option already in the context.
        if (ctx.batch) return;
        // A refused option is not kept as the default of the next question.
        int option = ctx.OPTION;
        ASKINT("Enter your option ", option);
        // An option outside 0..2 shows the menu again.
        if (option >= 0 && option <= 2) {
            ctx.OPTION = option;
            return;
        }
    }
}

void failModel(Context& ctx, std::string_view message) {
    writeBoth(ctx, message);
    // Batch mode abandons only this model; the dialog ends the run with status 1.
    if (ctx.batch) throw ModelFailed{};
    throw Stop(1);
}

std::string serialText(int serial) {
    std::string text(15, ' ');
    int nch = 0;
    int ierr = 0;
    // nch is the digit count written: 7 gives "07", 42 gives "42".
    R02I2C1(serial, text, nch, ierr);
    if (nch == 1) return "0" + text.substr(0, 1);
    return text.substr(0, 2);
}

std::string existingOutput(const std::string& BASENAME) {
    for (const std::string& name : modelOutputNames(BASENAME, false))
        if (entryExists(name)) return name;
    return std::string();
}

int nextSerial(const std::string& stem) {
    // Scans down from 99; the first serial with any output gives the next one. If outputs for 03
    // exist and none above, the result is 4. An occupied 99 gives -1, and no outputs give 0. Gaps
    // below the highest serial are not reused.
    for (int serial = 99; serial >= 0; --serial) {
        if (!existingOutput(stem + serialText(serial)).empty()) return serial == 99 ? -1 : serial + 1;
    }
    return 0;
}

std::string modelStem(Context& ctx, std::string_view modelName) {
    const std::optional<std::string> stem = outputStem(modelName);
    const std::string untakable = nameCannotBeTaken(modelName);
    if (!untakable.empty()) failModel(ctx, untakable);
    if (!stem)
        failModel(ctx, " Error -- No output file name can be formed from the model file name " +
                           shownName(modelName));
    return *stem;
}

void makeBaseName(Context& ctx, ModelData& md, const std::string& stem) {
    // The serial is claimed by creating its log as a new file: a run that
    // chose the same serial at the same time finds the log there and takes
    // the next one.  A log that cannot be made for another reason is
    // reported when it is opened.
    for (int serial = nextSerial(stem); serial >= 0 && serial <= 99; ++serial) {
        const std::string base = stem + serialText(serial);
        if (!existingOutput(base).empty()) continue;
        md.BASENAME = base;
        // claim returns an errno-style code: any result other than EEXIST, including a different
        // failure, keeps this serial.
        if (ctx.outputs.claim(kLog, base + ".log") != EEXIST) return;
    }
    failModel(ctx, " Error -- No free serial number is left for the output files of " + shownName(stem) +
                       " (" + shownName(existingOutput(stem + "99")) + " exists)");
}

void announceOutputs(Context& ctx, const ModelData& md, bool restart) {
    // The restart list leaves out the save and coefficient files.
    static const char* const kModel[][2] = {
        {".log", "VORTAN log-file          (ASCII) "}, {".sav", "save VORTAN information  (binary)"},
        {".flm", "  multipole coefficients (ASCII)"},   {".int", "  scattering intensities (ASCII)"},
        {".fit", "fit to experimental data (ASCII)"},   {".alm", "  net partial amplitudes (binary)"},
    };
    static const char* const kRestart[][2] = {
        {".log", "      VORTAN log-file    (ASCII) "}, {".int", "  scattering intensities (ASCII)"},
        {".fit", "fit to experimental data (ASCII)"},   {".alm", "  net partial amplitudes (binary)"},
    };
    fortio::Units& u = ctx.units;
    u.printList(kScreen, kDashes);
    if (restart) {
        u.printList(kScreen, "       Following file names will be used: ");
        for (const auto& row : kRestart)
            u.print(kScreen, "( ' ', A, A4, ' -- ', A )", shownName(md.BASENAME), row[0], row[1]);
    } else {
        u.printList(kScreen, "         Following file names will be used: ");
        for (const auto& row : kModel)
            u.print(kScreen, "( ' ', A, A4, ' -- ', A )", shownName(md.BASENAME), row[0], row[1]);
    }
    u.printList(kScreen, kDashes);
}

void refuseInputAsOutput(Context& ctx, const ModelData& md, const std::string& name) {
    // The input this model reads (the save file under option 2, the model file otherwise) and the
    // data file are registered before the name is tested against them.
    ctx.outputs.protect({ctx.OPTION == 2 ? md.saveName : ctx.inputName, ctx.dataFile});
    if (const std::string* in = ctx.outputs.inputBehind(name))
        failModel(ctx, " Error -- Output file " + shownName(name) + " leads to the input file " + shownName(*in));
}

void openLog(Context& ctx, const ModelData& md) {
    const std::string name = md.BASENAME + ".log";
    // The log is open when the serial was claimed with it.
    const bool claimed =
        ctx.units.isOpen(kLog) && ctx.units.fileName(kLog) == name && ctx.outputs.created(name);
    ctx.outputs.reserve(modelOutputNames(md.BASENAME, ctx.OPTION == 2));
    try {
        for (const std::string& out : modelOutputNames(md.BASENAME, ctx.OPTION == 2))
            refuseInputAsOutput(ctx, md, out);  // all before the first is written
    } catch (...) {
        // The claimed log, still empty, goes with the refused model.
        if (claimed) {
            ctx.units.tryClose(kLog);
            ctx.outputs.remove(name);
        }
        throw;
    }
    if (claimed) return;
    // A nonzero code is an errno value, shown through strerror before the run stops.
    if (const int e = ctx.outputs.claim(kLog, name); e != 0) {
        writeBoth(ctx, " Fatal error: cannot open logfile " + shownName(name));
        writeBoth(ctx, std::string(" Error -- ") + std::strerror(e));
        PRGEND();
        throw Stop(1);
    }
}

std::string versionLine() {
    return std::string("   V O R T A N    Version ") + kReleaseNumber + "  -- " + kReleaseDate + " ";
}

// The qualified call reaches the global makeDirections, which fills DIRVEC from the grid of the
// tables.
void makeDirections(ModelData& md) { ::makeDirections(md.T.GRID, md.DIRVEC); }

void makeSGrid(double SMAX, int NS, double* SGRID) {
    // NS is at least 2 here; for example SMAX 0.5 and NS 51 give a step of 0.01 and s values 0 to
    // 0.5.
    const double step = SMAX / (NS - 1);
    for (int j = 0; j < NS; ++j) SGRID[j] = j * step;
}

void setUpFromModel(Context& ctx, ModelData& md) {
    openModelFile(ctx);
    makeBaseName(ctx, md, modelStem(ctx, ctx.inputName));
    announceOutputs(ctx, md, false);
    openLog(ctx, md);

    logLine(ctx, versionLine());
    logLine(ctx, " ");
    logLine(ctx, " ");
    logLine(ctx, " -- Program  started  at " + ctx.dateStamp + "--");
    logLine(ctx, " ");
    logLine(ctx, " --------  Real space resolution and grid  -------- ");
    logLine(ctx, " ");

    askOrders(ctx, md);
    // Only option 0 needs the s grid; option 1 passes 0 points and NOAMP 1 to the atoms stage.
    if (ctx.OPTION == 0) askSGrid(ctx, md);

    logLine(ctx, " ");
    logLine(ctx, " --- Structural parameters (sizes in angstroms) --- ");
    logLine(ctx, " ");
    REPTEXT(kLog, "PDB file name", ctx.inputName);

    // -1 asks the atom reader for the hydrogens of the file.
    md.HFLAG = md.explicitH ? -1 : 0;
    const int ns = ctx.OPTION == 0 ? ctx.NS : 0;
    try {
        modelStages().atoms(ctx, md, ctx.RUNPAR.LM, ns, ctx.OPTION == 1 ? 1 : 0);
    } catch (const ModelChanged&) {
        failModel(ctx, " Error -- The model file " + shownName(ctx.inputName) +
                           " changed while it was read; the model is not computed");
    }
}

}  // namespace vortan

// Start routine, data file, case files, head of the results file, solution
// conditions and the case loop.

#include "driver.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "case_records.h"
#include "case_steps.h"
#include "libplon/same_file.h"
#include "dispatcher.h"
#include "extrapolation.h"
#include "iterative.h"
#include "maps.h"
#include "nmr_records.h"
#include "pictures.h"
#include "primary_model.h"
#include "pseudo_pdb.h"
#include "screen_lines.h"
#include "shells.h"
#include "text.h"
#include "writers.h"

namespace zorfatom {

const char* const kRelease = "1.0";

namespace {

// Temperature (K) and viscosity (poise) outside which the values read get
// a warning about the implied decimal point of their fields.
constexpr float kWarnTLow = 200.0f, kWarnTHigh = 500.0f;
constexpr float kWarnEtaLow = 1.0e-4f, kWarnEtaHigh = 1.0f;

bool fileExists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

double timeOfDay() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void tulanm(Context& ctx, const Settings& settings) {
    ctx.settings = settings;
    tulan(ctx);
}

std::string inputBehindOutput(const Context& ctx, const std::string& name) {
    std::vector<std::string> inputs = {ctx.genfiles.datafile, trimBlanks(ctx.genfiles.strfile),
                                       ctx.dipoledata.userfile};
    inputs.insert(inputs.end(), ctx.genfiles.inputs.begin(), ctx.genfiles.inputs.end());
    const std::string* input = plon::input_behind(name, inputs);
    return input ? *input : std::string();
}

namespace {

// Stops the run, before anything is written, when the output name leads to
// one of the run's inputs.
void refuseOutputOverInput(Context& ctx, const std::string& name) {
    const std::string input = inputBehindOutput(ctx, name);
    if (input.empty()) return;
    printShown(ctx.units, {kScreen, kLog},
               "(' ***ERROR: Output file ',A,' is the same file as input file ',A)", name, input);
    throw Stop{1};
}

// Stops the run at a job name that gives no usable output names: one that
// begins with a blank would name the outputs ".res", ".log" and so on
// (hidden files, the same for every such case), and one that holds a NUL
// byte would send every output of the case to the one file whose name ends
// at the NUL.
void refuseJobName(Context& ctx) {
    const Genfiles& g = ctx.genfiles;
    const char* what = jobNameFault(g.jobname);
    if (what == nullptr) return;
    printShown(ctx.units, {kScreen}, "(' ***ERROR: The job name of case \"',A,'\"',A)", trimBlanks(g.title),
               what);
    throw Stop{1};
}

}  // namespace

void openOutput(Context& ctx, int unit, const std::string& name, fortio::Form form) {
    refuseOutputOverInput(ctx, name);
    ctx.units.open(unit, name, fortio::Status::Replace, form);
}

std::vector<CaseOutput> caseOutputs(const Context& ctx) {
    const Settings& s = ctx.settings;
    const Genfiles& g = ctx.genfiles;
    const int IMODE = s.modezorfa.IMODE;
    const bool internal = s.modepub == 1;
    const std::string stem = g.jobname.substr(0, static_cast<std::size_t>(g.LEN));
    std::vector<CaseOutput> outputs = {{kResults, stem + ".res"}};
    if (internal) outputs.push_back({kLog, stem + ".log"});
    if (IMODE != 25) {
        outputs.push_back({kSummary, "summary.txt"});
        outputs.push_back({kVemtak, stem + ".vmt"});
    }
    if (internal && IMODE != 11) {
        outputs.push_back({kReport, stem + ".ext"});
        outputs.push_back({kShellCoordsFile, kShellCoordsName});
    }
    if (internal && (IMODE == 21 || IMODE == 25 || IMODE == 31 || IMODE == 34)) {
        // The atom reader of the case is chosen by the sign of AER, read
        // later: the next log of either reader.
        outputs.push_back({kPdbLog, pdbLogName(ctx.primary.pdbead_calls + 1)});
        if (IMODE == 21 || IMODE == 25) outputs.push_back({kPdbLog, pdbLogName(ctx.primary.pdbeadca_calls + 1)});
    }
    if (internal && IMODE == 31) outputs.push_back({kPseudoPdb, kMapPseudoPdb});
    if (internal && IMODE == 34) outputs.push_back({kPseudoPdb, kVoxelPseudoPdb});
    if (internal && s.modezorfa.IND == 4) outputs.push_back({kIterationTable, kIterationTableFile});
    if (IMODE == 25) {
        outputs.push_back({kRelaxTable, stem + ".t12"});
        if (internal) outputs.push_back({kBondFile, stem + ".bon"});
    }
    return outputs;
}

const char* dataFileName(int IMODE) {
    switch (IMODE) {
        case 11: return "zorfa.dat";
        case 21: return "zorfatom.dat";
        case 25: return "zorfarel.dat";
        case 31: return "zorfamap.dat";
        case 34: return "zorfavox.dat";
        case 41: return "zorfaell.dat";
        default: return nullptr;
    }
}

void datafilename(Context& ctx) {
    const int IMODE = ctx.settings.modezorfa.IMODE;
    const char* name = dataFileName(IMODE);
    if (name == nullptr) {
        ctx.units.printList(kScreen, "*** ERROR: INVALID IMODE=", IMODE);
        throw Stop{1};
    }
    Genfiles& g = ctx.genfiles;
    g.datafile = name;
    // A data file that is no regular file (a named pipe) is read whole
    // here, so that it is read ahead as a file is.
    ctx.units.openWhole(kDataFile, name, kDataFileLimit);
    // Every output of a case is checked against the inputs of all cases: an
    // output of the first case may not replace the bead file or the dipole
    // file of a later one.
    DataFileWalk walk = walkDataFile(IMODE, ctx.units, kDataFile);
    ctx.units.rewind(kDataFile);
    g.inputs = std::move(walk.inputs);
    g.stopCase = walk.stopCase;
    g.dipoleCases = std::move(walk.dipoleCases);
    if (IMODE != 25) {
        // "summary.txt" is rewritten from its start by a run with cases; a
        // run without cases creates it when absent and leaves it unchanged
        // otherwise, so an existing file is opened when the first case starts.
        if (!fileExists("summary.txt")) openOutput(ctx, kSummary, "summary.txt");
    }
}

void initfiles(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    Genfiles& g = ctx.genfiles;

    CaseWalker walker(u, kDataFile, s.modezorfa.IMODE);
    const WalkEnd end = walker.walk(RecordGroup::Names, RecordGroup::Names, [&](const RecordValue& v) {
        if (v.record == Record::Title) g.title = v.text;
        if (v.record == Record::JobName) {
            g.jobname = v.text;
            refuseJobName(ctx);
        }
        if (v.record == Record::StructuralFile) g.strfile = v.text;
    });
    if (end == WalkEnd::ClosingTitle) throw Stop{0};
    const std::size_t blank = g.jobname.find(' ');
    g.LEN = blank == std::string::npos ? 30 : static_cast<int>(blank);

    // The names keep their whole extension: cutting them to 30 characters
    // would give a job name of 29 or 30 characters the same results and
    // VEMTAK names.
    const std::string stem = g.jobname.substr(0, static_cast<std::size_t>(g.LEN));
    g.resfile = stem + ".res";
    const std::string logname = stem + ".log";
    g.vmtfile = stem + ".vmt";

    // Every output of the case is checked before the first one is created,
    // so that a refused name leaves no output of the case behind, and so
    // is every name that the case may write (pictures among them): one that
    // cannot be opened stops the run before any earlier output is cut.
    const std::vector<CaseOutput> outputs = caseOutputs(ctx);
    for (const CaseOutput& o : outputs) refuseOutputOverInput(ctx, o.name);
    for (const CaseOutput& o : outputs) u.checkOutput(o.unit, o.name);
    for (const CasePicture& picture : casePictures(s.modezorfa.IMODE, s.modepub == 1)) {
        for (int type : {kDisplayPdb, kDisplayVrml}) {
            const std::string name = pictureName(type, stem + picture.suffix);
            if (inputBehindOutput(ctx, name).empty()) u.checkOutput(kPictureFile, name);
        }
    }
    // The case's outputs keep their earlier files until the case has read
    // its inputs (tulan releases them).
    u.holdOutputs();

    // The heading of the case goes to the screen before the case's first
    // output is opened, which flushes the screen (Units::open): a screen
    // whose reader has gone ends the run before an earlier output of the
    // job is cut.  The log then gets the same lines.
    const auto heading = [&](int unit) {
        printShown(u, {unit}, "(/,/,' Case: ',A20)", g.title);
        if (s.modeadvan == 1) {
            u.print(unit, "(' Zorfa Mode: ',I2,'   Type of HI: ',I2,'   Mode Adv.(1)/Simple(0): ',I2)",
                    s.modezorfa.IMODE, s.modezorfa.IND, s.modeadvan);
            if (s.modezorfa.IND == 2 || s.modezorfa.IND == 3)
                u.print(unit, "(' Double-sum method. Factors FACTORT,FACTORR,FACTORV:',/,3F8.3)",
                        s.dobsumfacs.FACTORT, s.dobsumfacs.FACTORR, s.dobsumfacs.FACTORV);
        }
        if (s.modepub == 1) {
            if (s.modezorfa.IMODE != 11)
                u.print(unit, "(' Order for shell-model for extrapolations: ',I2)", s.modeorder);
            u.print(unit, "(' Flags for volume correction IVOLG,IVOLR,IVOLV:',/,3X,4I2)",
                    s.ivolcorr.IVOLG, s.ivolcorr.IVOLR, s.ivolcorr.IVOLV);
        }
        printShown(u, {unit}, "(' Input file: ',A30,/,' Main results file: ',A30)", g.strfile,
                   fixedText(g.resfile, 30));
    };
    heading(kScreen);
    if (s.modepub == 1) {
        openOutput(ctx, kLog, logname);
    } else if (!u.isOpen(kLog)) {
        u.open(kLog, "", fortio::Status::Scratch);
    }
    heading(kLog);

    openOutput(ctx, kResults, g.resfile);
}

std::string bannerName(int IMODE, int IND) {
    auto line = [](int before, const char* name, int after) {
        return std::string(static_cast<std::size_t>(before), ' ') + name + kRelease +
               std::string(static_cast<std::size_t>(after), ' ');
    };
    switch (IMODE) {
        case 11: return line(20, "ZORFA Version ", 23);
        case 21: return line(17, "ZORFATOM Version ", 25);
        case 25:
            return IND == 3 ? line(14, "Fast-ZORFAREL Version ", 23)
                            : line(17, "ZORFAREL Version ", 25);
        case 31: return line(19, "ZORFAMAP Version ", 21);
        case 34: return line(19, "ZORFAVOX Version ", 21);
        case 41: return line(18, "ZORFAELL Version ", 22);
        default: return std::string();
    }
}

void header(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    const Genfiles& g = ctx.genfiles;
    const int IND = s.modezorfa.IND;

    u.print(kResults, "(/,5X,60('-'),/,5X,A,/,5X,60('-'),/)", bannerName(s.modezorfa.IMODE, IND));
    u.print(kResults, R"fmt((/,/,25X," SUMMARY OF DATA AND RESULTS",/))fmt");
    u.print(kResults,
            R"fmt((7X,"                      This file:  ",A30,/,7X,"                           Case:  ",A20,/,7X,"                Structural file:  ",A30,/,/))fmt",
            fixedText(g.resfile, 30), g.title, g.strfile);
    if (s.modepub == 1 && s.modeadvan == 1)
        u.print(kResults, R"fmt((7X," Type of hydrodynamic treatment:  ",I2))fmt", IND);
    if (s.modepub == 1) {
        if (s.modeadvan == 1)
            u.print(kResults, R"fmt((7X," Working mode (simple/advanced):  ",I2," advanced"))fmt", s.modeadvan);
        else
            u.print(kResults, R"fmt((7X," Working mode (simple/advanced):  ",I2," simple"))fmt", s.modeadvan);
        u.print(kResults, R"fmt((7X," Working mode (internal/public):  ",I2," internal"))fmt", s.modepub);
    }
    if (s.modeadvan == 1 && IND == 4)
        u.print(kResults,
                R"fmt((7X,"    Iterative method. Tolerance:  ",1P,E9.2,/,7X,"Num.  of consecutive iterations:",I4,/,7X,"Max. num.. blocks of iterations:",I4))fmt",
                s.iter.tolerance, s.iter.sweeps, s.iter.maxblocks);
    if (s.modepub == 1 && s.modeadvan == 1 && IND == 3) {
        const Dobsumfacs& f = s.dobsumfacs;
        if (f.FACTORT > 0.0f && f.FACTORR > 0.0f)
            u.print(kResults,
                    R"fmt((5X,"DS approximation;  Dt  correction:",F8.3,/,5X,"DS approximation;  Dr  correction:",F8.3,/,5X,"DS approximation;[eta] correction:",F8.3))fmt",
                    f.FACTORT, f.FACTORR, f.FACTORV);
        if (f.FACTORT < 0.0f) u.print(kResults, R"fmt((5X,"DS approx.; factors from 1st shell"))fmt");
        if (f.FACTORR < 0.0f) u.print(kResults, R"fmt((5X,"DS approx.; factors from S-V ratio"))fmt");
    }
    if (s.modepub == 1) {
        if (s.modezorfa.IMODE != 11)
            u.print(kResults, R"fmt((7X," Order for shell extrapolations:  ",I2))fmt", s.modeorder);
        u.print(kResults, R"fmt((7X," Flags IVOLG,IVOLR,IVOLV       :  ",3I2))fmt", s.ivolcorr.IVOLG,
                s.ivolcorr.IVOLR, s.ivolcorr.IVOLV);
    }
}

namespace {

// The records of T and eta are F8.4 fields: a number written without a
// decimal point has its last four digits as decimals, so "298" is read as
// 0.0298 K.  The reading stays; a value far from water at room conditions
// gets a warning that names the value read and the rule, on the screen, in
// the log and in the results file.
void warnImpliedDecimals(Context& ctx) {
    const Physdata1& p = ctx.physdata1;
    const bool odd_T = p.T < kWarnTLow || p.T > kWarnTHigh;
    const bool odd_eta = p.eta < kWarnEtaLow || p.eta > kWarnEtaHigh;
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog), static_cast<int>(kResults)}) {
        if (odd_T)
            ctx.units.print(unit,
                            "(' *** WARNING: The temperature was read as T=',1P,E11.4,' K, outside 200 to 500 K')",
                            p.T);
        if (odd_eta)
            ctx.units.print(unit,
                            "(' *** WARNING: The solvent viscosity was read as eta=',1P,E11.4,' poise, outside 1E-4 to 1 poise')",
                            p.eta);
        if (odd_T || odd_eta)
            ctx.units.print(unit,
                            "(' *** A number without a decimal point in its F8.4 field has an implied decimal point',/,"
                            "'     before its last 4 digits: 298 is read as 0.0298; write 298. for 298 K')");
    }
}

}  // namespace

void physdata_1(Context& ctx) {
    fortio::Units& u = ctx.units;
    Physdata1& p = ctx.physdata1;
    CaseWalker(u, kDataFile, ctx.settings.modezorfa.IMODE)
        .walk(RecordGroup::Conditions, RecordGroup::Conditions, [&](const RecordValue& v) {
            (v.record == Record::Temperature ? p.T : p.eta) = v.real;
        });
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit, R"fmt((/," Physical constants from data file:",/," T=",0P,F5.0,"K",5X," eta= ",F8.5," poise"))fmt",
                p.T, p.eta);
    const SolutionConditions c = solutionConditions(p.T, p.eta);
    ctx.logicals.flag[3] = c.defaultT ? 1 : 0;
    ctx.logicals.flag[4] = c.defaultEta ? 1 : 0;
    p.T = c.T;
    p.eta = c.eta;
    if (!c.usable()) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)}) {
            if (!c.usableT())
                u.print(unit, "(' ***ERROR: The temperature T=',1P,E11.3,' K is not positive')", p.T);
            if (!c.usableEta())
                u.print(unit, "(' ***ERROR: The solvent viscosity eta=',1P,E11.3,' poise is not positive')",
                        p.eta);
        }
        throw Stop{1};
    }
    warnImpliedDecimals(ctx);
    for (int unit : {static_cast<int>(kResults), static_cast<int>(kLog)})
        u.print(unit,
                R"fmt((/,"                           Temperature:",F7.1," K",/,"                     Solvent viscosity:",F9.5," poise"))fmt",
                p.T, p.eta);
}

void physdata_2(Context& ctx) {
    fortio::Units& u = ctx.units;
    Physdata2& p = ctx.physdata2;
    CaseWalker(u, kDataFile, ctx.settings.modezorfa.IMODE)
        .walk(RecordGroup::Solute, RecordGroup::Solute, [&](const RecordValue& v) {
            if (v.record == Record::MolecularWeight) p.M = v.real;
            if (v.record == Record::SpecificVolume) p.vbar = v.real;
            if (v.record == Record::Density) p.rho = v.real;
        });
    for (int unit : {static_cast<int>(kLog), static_cast<int>(kScreen)})
        u.print(unit,
                R"fmt((" Other physical constants from data file:",/," Molecular weight=",F8.0,5X,/," Specific volume=",F6.3," Solution density=",F6.3,/))fmt",
                p.M, p.vbar, p.rho);
    ctx.logicals.flag[0] = 0;
    ctx.logicals.flag[1] = 0;
    ctx.logicals.flag[2] = 0;
    if (p.rho <= 0.0f) {
        p.rho = 1.0f;
        ctx.logicals.flag[2] = 1;
    }
    if (p.M > 0.0f && p.vbar > 0.0f) {
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
            u.print(unit,
                    R"fmt(("                      Molecular weight:",1P,E11.3," Da",/,"             Specific volume of solute:",0P,F7.3," cm3/g",/,"                      Solution Density:",F7.3," g/cm3",/))fmt",
                    p.M, p.vbar, p.rho);
    } else {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog), static_cast<int>(kResults)})
            u.print(unit, R"fmt(("                      Solution Density:",F7.3," g/cm3",/))fmt", p.rho);
    }
}

void closefiles(Context& ctx, int option) {
    fortio::Units& u = ctx.units;
    if (option != 1) return;
    u.close(kBeadFile);
    u.close(kResults);
    if (ctx.settings.modepub == 1) u.close(kLog);
    u.close(kVemtak);
    const int IMODE = ctx.settings.modezorfa.IMODE;
    if (IMODE == 21 || IMODE == 25) u.close(kPdbFile);
}

void reportFailedCase(Context& ctx) {
    fortio::Units& u = ctx.units;
    const std::string& why = ctx.failure.empty() ? std::string("unknown reason") : ctx.failure;
    u.print(kScreen, "(' *** No results are written for this case')");
    for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
        u.print(unit,
                "(/,' *** The hydrodynamic calculation failed: ',A,/,"
                "' *** No results are written for this case')",
                why);
}

void reportFailedResults(Context& ctx, const std::string& what) {
    fortio::Units& u = ctx.units;
    ctx.case_failed = true;
    ++ctx.failed_cases;
    u.print(kScreen, "(' *** The case failed: its ',A,' is not a finite number')", what);
    for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
        u.print(unit,
                "(/,' *** The case failed: its ',A,' is not a finite number',/,"
                "' *** The results above are not valid; the case counts as one without results')",
                what);
}

void tulan(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    const int IMODE = s.modezorfa.IMODE;

    datafilename(ctx);
    // Every step of a case ends with the records written so far handed to
    // the files (Units::flushWritten): a run killed at any moment leaves the
    // outputs of its finished cases complete, their lines of "summary.txt"
    // among them, and the log and results file of its current case as far
    // as its last step that ended.  A record that cannot be written (a full
    // device) stops the run at the end of its step, with a message.
    //
    // A case's outputs keep their earlier files until it has read its
    // inputs (the structural file and the records up to the solute; a user
    // dipole file, read after the hydrodynamic calculation, too): a run that
    // stops on its input leaves them as it found them.  The case in which
    // the reading ahead found the run to stop holds them to its end.
    for (;;) {
        const Dobsumfacs saved = ctx.settings.dobsumfacs;
        ++ctx.genfiles.caseNumber;
        const Genfiles& g = ctx.genfiles;
        const bool readsDipoleFile =
            std::find(g.dipoleCases.begin(), g.dipoleCases.end(), g.caseNumber) != g.dipoleCases.end();
        const bool heldToItsEnd = g.caseNumber == g.stopCase;
        initfiles(ctx);
        if (IMODE != 25 && !u.isOpen(kSummary)) openOutput(ctx, kSummary, "summary.txt");
        header(ctx);
        u.flushWritten();
        ctx.coords.NMAX = s.modezorfa.IND == 3 ? kNmaxDoubleSum : kNmaxDirect;

        switch (IMODE) {
            case 11: structure_zorfa(ctx); break;
            case 41: structure_sub(ctx); break;
            case 21:
            case 25: structure_pro(ctx); break;
            case 31: structure_mic(ctx); break;
            case 34: structure_pix(ctx); break;
            default: break;
        }
        u.flushWritten();
        if (IMODE != 11) {
            shelldata(ctx);
            u.flushWritten();
        }

        physdata_1(ctx);
        if (IMODE != 25) physdata_2(ctx);
        if (soluteFromModel(ctx.physdata2.M, ctx.physdata2.vbar)) {
            if (modelGivesSolute(IMODE)) {
                estimate_mwvbar(ctx);
            } else {
                u.printList(kScreen, "***ERROR: Negative M and/or v-bar");
                throw Stop{1};
            }
        }
        if (!heldToItsEnd && !readsDipoleFile) u.releaseOutputs();
        u.flushWritten();

        const double start = timeOfDay();
        ctx.case_failed = false;
        ctx.failure.clear();
        if (IMODE == 11 && !calc_zorfa_1(ctx)) ctx.case_failed = true;
        if (IMODE == 21 || IMODE == 25) {
            for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
                u.print(unit, R"fmt(("             Radius of atomic elements:",F5.1," Angs"))fmt", ctx.aer);
        }
        if (IMODE != 11 && !ctx.case_failed) {
            if (!extrapolationDegreeFits(ctx)) {
                ctx.case_failed = true;
            } else {
                shellcalcul(ctx);
                u.flushWritten();
                if (!ctx.case_failed) shellextrap(ctx);
            }
        }
        u.flushWritten();

        if (!ctx.case_failed) {
            // Results that are not numbers are no results.
            const std::string odd = nonFiniteHydrodynamicResult(ctx);
            if (!odd.empty()) {
                ctx.case_failed = true;
                ctx.failure = "the " + odd + " is not a finite number";
            }
        }
        if (ctx.case_failed) {
            // A calculation without results writes no numbers: the case's
            // remaining data-file records are read past, and the run goes on
            // with the next case.
            reportFailedCase(ctx);
            ++ctx.failed_cases;
            skipCaseRequests(ctx);
        } else {
            writehyd(ctx);
            u.flushWritten();
            if (IMODE != 25) {
                nonhydrod(ctx);
                u.flushWritten();
            }
            generdif66(ctx);
            u.flushWritten();
            if (IMODE == 25) {
                rotani(ctx);
                u.flushWritten();
            }
            const std::string odd = nonFiniteOtherResult(ctx);
            if (!odd.empty()) {
                reportFailedResults(ctx, odd);
                // The relaxation of the dipoles needs the principal frame.
                if (IMODE == 25) skipCaseRequests(ctx);
            } else if (IMODE == 25) {
                dipolesnmr(ctx);
                if (!heldToItsEnd) u.releaseOutputs();
                u.flushWritten();
                nmrcalcul(ctx);
            }
        }
        u.flushWritten();

        const double elapsed = timeOfDay() - start;
        if (s.modepub == 1) {
            u.printList(kScreen, " TOTAL CPU TIME SECONDS=", static_cast<float>(elapsed));
            u.printList(kLog, " TOTAL CPU TIME SECONDS=", static_cast<float>(elapsed));
        }
        if (IMODE != 25 && !ctx.case_failed) writeother(ctx);
        if (IMODE == 11 || IMODE == 41)
            graphbeads_1(ctx);
        else
            graphbeads_2(ctx);
        closefiles(ctx, 1);
        u.releaseOutputs();
        // The case's line of "summary.txt" reaches the file when the case
        // ends, as its results file does.
        u.flushWritten();
        ctx.settings.dobsumfacs = saved;
    }
}

}  // namespace zorfatom

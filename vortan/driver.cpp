#include "driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_names.h"
#include "libplon/process.h"
#include "libplon/same_file.h"
#include "libplon/standard_output.h"
#include "libquib/report_lines.h"
#include "libquib/system_services.h"
#include "libtresk/conversion.h"
#include "libtresk/messages.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"
#include "libtresk/sysinf.h"
#include "libtresk/word_grammar.h"
#include "release.h"
#include "report.h"
#include "several_data.h"

namespace vortan {

namespace {

// A word that the joined command line enclosed in double quotes (an
// argument holding a blank or a comma) without those quotes, so that it
// names the file the argument names.
std::string unquoted(std::string word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

}  // namespace

std::string upper(std::string_view s) {
    std::string u(s.size(), ' ');
    UPCASE(s, u);
    return u;
}

bool hasWildcard(std::string_view w) { return w.find_first_of("*?") != std::string_view::npos; }

std::string failureText(const plon::Status& st) {
    return st.name.empty() ? st.text : shownName(st.name) + ": " + st.text;
}

void reportFailure(const plon::Status& st) {
    if (!st.ok()) I05MES(failureText(st));
}

void refuseModelWord(Context& ctx, const std::string& w, bool rightExtension, bool mustExist) {
    if (!rightExtension) {
        writeBoth(ctx, " Error -- Wrong extension: " + shownName(upperExtension(w)));
        throw Stop(1);
    }
    if (mustExist && !hasWildcard(w) && !fileExists(w)) {
        writeBoth(ctx, " Error -- File does not exist " + shownName(w));
        throw Stop(1);
    }
}

CommandWords splitWords(const Context& ctx, const std::string& line, int& ierr) {
    std::vector<std::string> keys(kWordSlots, std::string(kWordLength, ' '));
    std::vector<std::string> values(kWordSlots, std::string(kWordLength, ' '));
    std::vector<std::string> args(kWordSlots, std::string(kWordLength, ' '));
    int nkeys = 0;
    int nargs = 0;
    ierr = -1;
    R02TWKV1(line, ctx.RUNPAR.delimiters, ctx.RUNPAR.bounds, "  ", ctx.RUNPAR.prefixes, keys,
             values, nkeys, args, nargs, ierr);
    CommandWords words;
    if (ierr != -1) return words;
    for (int k = 0; k < nkeys; ++k) {
        words.keys.push_back(trimmed(keys[static_cast<std::size_t>(k)]));
        words.values.push_back(unquoted(trimmed(values[static_cast<std::size_t>(k)])));
    }
    for (int k = 0; k < nargs; ++k)
        words.files.push_back(unquoted(trimmed(args[static_cast<std::size_t>(k)])));
    return words;
}

std::vector<std::string> expandWord(const std::string& word) {
    std::vector<std::string> names;
    if (hasWildcard(word) && plon::match_files(word, names).ok()) return names;
    return {word};
}

bool namesDataFiles(const std::string& w) {
    const std::size_t slash = w.find_last_of('/');
    return upper(slash == std::string::npos ? w : w.substr(slash + 1)).find(".DAT") != std::string::npos;
}

namespace {

// ------------------------------------------------------------ start-up

// Argument K (1-based) as given.  GETARG's copy is padded with blanks, so
// it cannot tell an argument that ends with a blank; the vector that main
// recorded can.
std::string givenArgument(int k) {
    const std::optional<std::vector<std::string>>& given = systemHooks().arguments;
    if (given && static_cast<std::size_t>(k) < given->size()) return (*given)[static_cast<std::size_t>(k)];
    std::string arg(kCommandLineLength, ' ');
    GETARG(k, arg);
    return arg.substr(0, arg.find_last_not_of(' ') + 1);
}

// An argument holding a tab or a line end cannot pass through the joined
// command line (it would come out as another name), nor one that ends with
// a blank (the words of the line lose it, and another file would be read):
// it is refused as a name that cannot be taken, before anything is listed
// or computed.
void refuseUntakableArguments(Context& ctx) {
    for (int k = 1; k <= IARGC(); ++k) {
        const std::string arg = givenArgument(k);
        std::string why = nameCannotBeTaken(arg);
        if (why.empty() && !arg.empty() && arg.back() == ' ')
            why = " Error -- The name " + shownName(arg) + " cannot be taken: it ends with a blank";
        if (why.empty()) continue;
        writeBoth(ctx, why);
        throw Stop(1);
    }
}

void zeroModelValues(Context& ctx) {
    ctx.OPTION = 0;
    ctx.NS = 0;
}

// ------------------------------------------------------- command line

CommandWords splitCommandLine(Context& ctx) {
    std::string line(kCommandLineLength, ' ');
    const int length = CMDLINE(line);
    ctx.commandLine = line.substr(0, static_cast<std::size_t>(length));
    int ierr = -1;
    CommandWords words = splitWords(ctx, line, ierr);
    if (ierr != -1) {
        ctx.units.printList(kScreen, " Errors in command line are encountered:");
        ctx.units.printList(kScreen, shownName(line));
        throw Stop(1);
    }
    return words;
}

// The summary file is shared by every run in the folder: it is appended
// to, and the header's four lines go in one write, whole, however many
// runs start at once.
void writeSummaryHeader(Context& ctx) {
    ctx.units.openAppending(kSummary, kSummaryFile);
    const std::string header =
        fortio::format("(A)", "") +
        fortio::format("(A)", std::string(" Created by VORTAN v. ") + kReleaseDigits + " on " +
                                  ctx.dateStamp) +
        fortio::format("(A)", "") + fortio::format("(A)", " Batch: " + shownName(ctx.commandLine));
    ctx.units.writeText(kSummary, header);
}

// The keyword error lines, to the summary file and standard output, and
// the stop.  I is the keyword's position (1-based); VALUE its text as
// given, one blank when it is missing.
[[noreturn]] void keywordError(Context& ctx, const char* what, int i, const std::string& key,
                               const std::string& value) {
    writeBoth(ctx, what);
    const std::string v = value.empty() ? std::string(" ") : shownName(value);
    for (int unit : {int(kSummary), int(kScreen)}) {
        if (ctx.units.isOpen(unit))
            ctx.units.print(unit, "(A,i3,5(A))", " Keyword # ", i, ":  [", shownName(key), "]  =  [", v,
                            "]");
    }
    throw Stop(1);
}

// NAME is the data file to fit; a data word of a run of one data file
// takes the place of the file of /dat.
void chooseDataFile(Context& ctx, const std::string& name) {
    ctx.dataFile = name;
    ctx.FITDATA = 'Y';
}

// The summary names the data file that the run fits, once it is known.
void recordDataFile(Context& ctx) {
    if (ctx.FITDATA == 'Y') REPTEXT(kSummary, "Data file name", ctx.dataFile);
}

// Applies the keywords in order and collects the keyword words of the
// commands of multi-data mode.
ChildWords applyKeywords(Context& ctx, const CommandWords& words) {
    static const char* const kNames[] = {"LM", "FB", "NS", "UN", "SM", "DNS", "DRO", "KP", "DAT", "CS"};
    ChildWords child;
    RunPar& rp = ctx.RUNPAR;
    for (std::size_t k = 0; k < words.keys.size(); ++k) {
        const int position = static_cast<int>(k) + 1;
        const std::string key = upper(words.keys[k]);
        std::string value = words.values[k];
        const std::string given = value;
        const auto illegal = [&]() {
            keywordError(ctx, " Error: Illegal keyword value: ", position, key, given);
        };
        // A keyword matches every name it begins with after its prefix.
        std::string name;
        for (const char* n : kNames) {
            if (key.compare(1, std::strlen(n), n) == 0) {
                name = n;
                break;
            }
        }
        const auto toInt = [&]() {
            int ierr = 0;
            const int v = R02C2I1(value, ierr);
            if (ierr != 0) illegal();
            return v;
        };
        const auto toReal = [&]() {
            int ierr = 0;
            const double v = R02C2R1(value, ierr);
            if (ierr != 0) illegal();
            return v;
        };
        if (name == "LM") {
            // A negative order has no harmonics.
            const int v = toInt();
            if (v < 0) illegal();
            rp.LM = v;
        } else if (name == "FB") {
            rp.IORD = toInt();
        } else if (name == "NS") {
            // The grid step divides by NS - 1.
            const int v = toInt();
            if (v < 2) illegal();
            ctx.NS = v;
        } else if (name == "UN") {
            ctx.UNITS = toInt();
            ctx.unitsGiven = 1;
            // The fitting runs read the code as this run did (any code
            // beyond 1 to 4 reads as 1); a one-character form would give
            // "*" for codes above 9, a wildcard to a child run.
            child.fit.push_back({"/un", std::to_string(ctx.UNITS)});
        } else if (name == "SM") {
            const double v = toReal();
            if (!(v > 0.0 && v <= kLargestSMAX)) illegal();
            rp.SMAX = v;
        } else if (name == "DNS") {
            // A density below 0 has no solvent.
            const double v = toReal();
            if (!(v >= 0.0)) illegal();
            rp.DNS = v;
            child.fit.push_back({"/dns", value});
        } else if (name == "DRO") {
            rp.DRO = toReal();
        } else if (name == "KP") {
            value = upper(value);
            if (value.empty() || value[0] != 'N') {
                value = "Y";
                child.fit.push_back({"/kp", "Y"});
                ctx.KEEPOUT = 'Y';
            }
        } else if (name == "DAT") {
            // A blank name cannot be read and a longer one would be cut.
            if (value.empty() || value.size() > kDataNameCapacity) illegal();
            chooseDataFile(ctx, value);
        } else if (name == "CS") {
            ctx.CSUB = value.empty() ? ' ' : value[0];
            child.fit.push_back({"/cs", std::string(1, ctx.CSUB)});
            if (std::string_view("NnYy").find(ctx.CSUB) == std::string_view::npos) illegal();
        } else {
            keywordError(ctx, " Error: unknown keyword: ", position, key, given);
        }
        // The model run gets the keyword as it was typed: this run read it
        // so as a keyword, and no file of another case can take its place.
        child.model.push_back({words.keys[k], value});
    }
    return child;
}

// The files that the command line names: the matches of its file words,
// the model files that "all" or no file word stands for, and its keyword
// values.  None of them is ever written or deleted.
std::vector<std::string> namedFiles(const CommandWords& words) {
    std::vector<std::string> inputs;
    const auto add = [&](const std::string& word) {
        for (const std::string& n : expandWord(word)) inputs.push_back(n);
    };
    bool all = words.files.empty();
    for (const std::string& w : words.files) {
        add(w);
        all = all || upper(w) == "ALL";
    }
    if (all) {
        add("*.pdb");
        add("*.ent");
    }
    for (const std::string& v : words.values) add(v);
    return inputs;
}

// The summary file is appended to: it is refused when it leads to a file
// that the command line names.
void refuseRunFilesOverInputs(Context& ctx, const std::vector<std::string>& inputs) {
    if (const std::string* in = plon::input_behind(kSummaryFile, inputs)) {
        ctx.units.printList(kScreen, std::string(" Error -- Output file ") + kSummaryFile +
                                         " leads to the input file " + shownName(*in));
        throw Stop(1);
    }
}

// -------------------------------------------------------- single data

// The input list from the remaining file words: the listed files, or every
// ".pdb" and ".ent" file for "all" or no word.  The list is held by this
// run alone (no list file that another run in the folder could replace or
// read).  A listed name that no output name can be formed from is refused
// at its turn, as every model name is.  A model word that lists no model
// (a wildcard that matches nothing) is told and sets FAILED; under "all"
// a folder without ".pdb" or without ".ent" files is told only.
std::vector<std::string> buildInputList(Context& ctx, const std::vector<std::string>& files, bool& failed) {
    std::vector<std::string> list;
    const std::string selector = files.empty() ? std::string("ALL") : upper(files.front());
    if (selector == "ALL") {
        if (files.size() > 1) {
            writeBoth(ctx, " Error -- Unexpected words encountered ");
            throw Stop(1);
        }
        reportFailure(plon::list_names("*.pdb", list));
        reportFailure(plon::list_names("*.ent", list));
        return list;
    }
    ctx.OPTION = upperExtension(selector) == "SAV" ? 2 : 0;
    for (const std::string& w : files) {
        const std::string ext = upperExtension(w);
        refuseModelWord(ctx, w, ctx.OPTION == 2 ? ext == "SAV" : (ext == "PDB" || ext == "ENT"), true);
        const plon::Status st = plon::list_names(w, list);
        reportFailure(st);
        failed = failed || !st.ok();
    }
    return list;
}

// Hands NAME of the input list to the per-model computation; false when
// the model was abandoned or the name refused.
bool computeListed(Context& ctx, const std::string& name) {
    if (name.size() > kNameCapacity) {
        writeBoth(ctx, " Error -- Input file name longer than 255 characters: " + shownName(name));
        return false;
    }
    // A model or save file name holding a control character cannot stand
    // in the log and summary lines that name it.
    if (const std::string untakable = nameCannotBeTaken(name); !untakable.empty()) {
        writeBoth(ctx, untakable);
        return false;
    }
    ctx.inputName = name;
    ctx.inputCopy = name;
    try {
        ctx.computeModel(ctx, name);
    } catch (const ModelFailed&) {
        return false;
    }
    return true;
}

// Hands every name of the input list to the per-model computation; true
// when a model was abandoned or a name refused.
bool walkInputList(Context& ctx, const std::vector<std::string>& list) {
    PRGBEG();
    bool failed = false;
    for (const std::string& name : list) {
        failed = !computeListed(ctx, name) || failed;
        failed = !summaryRecordsWritten(ctx) || failed;
    }
    // A list that named no model (the listing's text says why) computed
    // nothing: not a success.
    return failed || list.empty();
}

[[noreturn]] void singleData(Context& ctx, CommandWords& words) {
    std::vector<std::string>& files = words.files;
    if (!files.empty() && upperExtension(files.back()) == "DAT") {
        const std::string w = files.back();
        if (w.size() > kDataNameCapacity) {
            writeBoth(ctx, " Error -- Data file name longer than 40 characters: " + shownName(w));
            throw Stop(1);
        }
        if (!fileExists(w)) {
            writeBoth(ctx, " Error -- File does not exist " + shownName(w));
            throw Stop(1);
        }
        chooseDataFile(ctx, w);
        files.pop_back();
    }
    recordDataFile(ctx);

    bool failed = false;
    const std::vector<std::string> list = buildInputList(ctx, files, failed);
    failed = walkInputList(ctx, list) || failed;
    failed = !summaryClosed(ctx) || failed;
    PRGEND();
    throw Stop(failed ? 1 : 0);
}

[[noreturn]] void batchRun(Context& ctx) {
    ctx.batch = true;
    ctx.FITDATA = 'N';
    ctx.CSUB = 'N';
    ctx.plotFit = 'N';
    ctx.anotherSet = 'N';
    ctx.newLimits = 'N';
    ctx.NS = 51;
    CommandWords words = splitCommandLine(ctx);
    const std::vector<std::string> named = namedFiles(words);
    refuseRunFilesOverInputs(ctx, named);
    writeSummaryHeader(ctx);

    if (!words.keys.empty()) {
        const std::string first = upper(words.keys.front());
        const std::string rest = first.substr(1);
        if (rest == "HELP" || rest == "H") {
            printUsage(ctx);
            PRGEND();
            throw Stop(0);
        }
    }
    refuseUntakableArguments(ctx);
    ctx.KEEPOUT = 'N';
    const ChildWords child = applyKeywords(ctx, words);

    int dataWords = 0;
    bool wildcard = false;
    for (const std::string& w : words.files) {
        if (!namesDataFiles(w)) continue;
        ++dataWords;
        wildcard = wildcard || hasWildcard(w);
    }
    if ((!words.files.empty() && dataWords >= 2) || wildcard) {
        recordDataFile(ctx);
        multiData(ctx, words, child, named);
    }
    singleData(ctx, words);
}

[[noreturn]] void dialogRun(Context& ctx) {
    ctx.batch = false;
    ctx.KEEPOUT = 'Y';
    PRGBEG();
    ctx.computeModel(ctx, std::string());
    ctx.units.close(kSummary);
    PRGEND();
    throw Stop(0);
}

}  // namespace

void startUp(Context& ctx) {
    const char* env = std::getenv("MELBO");
    std::string melbo = env ? env : "";
    if (melbo.size() > 200) melbo.resize(200);
    const std::string dir = TRIMLEN(melbo) == 0 ? std::string("c:\\Melbo\\")
                                                : trimmed(melbo) + "\\Doc\\Vortan\\";
    SysInfRecord& S = SYSINF();
    storeSystemValues(S);
    S.helpFile = SysInfRecord::padded(dir + "vortan.txt", 256);
    DATETIME(ctx.dateStamp);
    zeroModelValues(ctx);
}

void VORTAN_MAIN(Context& ctx) {
    startUp(ctx);
    if (NCMDARG() >= 1) batchRun(ctx);
    dialogRun(ctx);
}

int runVortan(Context& ctx) {
    int status = 0;
    try {
        VORTAN_MAIN(ctx);
    } catch (const Stop& stop) {
        status = stop.status;
        if (!stop.text.empty()) {
            // The text of the stop (" Wrong PDB file ") is an error line of
            // the run, which the summary holds as it holds the others.
            if (ctx.units.isOpen(kSummary)) ctx.units.printList(kSummary, " Error --" + trimmed(stop.text));
            ctx.units.flushAll();
            std::fprintf(stderr, "STOP %s\n", stop.text.c_str());
        }
    } catch (const fortio::Error& e) {
        ctx.units.flushAll();
        std::fprintf(stderr, "vortan: %s\n", shownName(e.text()).c_str());
        ctx.units.reported(e);
        status = 2;
    } catch (const std::bad_alloc&) {
        ctx.units.flushAll();
        std::fprintf(stderr, "%s\nMemory allocation failed\n", std::strerror(ENOMEM));
        status = 1;
    }
    // An output still being written when the run stops goes with its
    // temporary file.
    ctx.outputs.endModel();
    try {
        ctx.units.closeAll();
    } catch (const fortio::Error& e) {
        std::fprintf(stderr, "vortan: %s\n", shownName(e.text()).c_str());
        if (status == 0) status = 2;
    }
    // Lines that standard output could not take are a failed run too.
    return plon::finish_standard_output("vortan", status);
}

void printUsage(Context& ctx) {
    static const std::string kBlank49(49, ' ');
    static const std::string lines[] = {
        "",
        " Use in the batch mode: ",
        " vortan [<Inp_File1>]...[<Inp_FileK>] [<Dat_File>]",
        " [/param1 <param1>]...[/paramN <paramN>] ",
        "",
        " where the arguments Inp_File can be either the       ",
        " names of a PDB format file (extension .pdb or .ent)  ",
        " or VORTAN save file (extension .sav). Wildcards      ",
        " (e.g. m?.sav or 1a*.ent or *.pdb) are permitted, in  ",
        " which case the program makes a loop over these files ",
        " If Inp_File is not specified or Inp_File = all       ",
        " then all PDB and ENT files will be processed         ",
        " Dat_File is experimental scattering data file name.  ",
        " When no experimental file name is given the intensity",
        " is predicted with default parameters (no fitting)    ",
        kBlank49,
        " The following program options can be given as   ",
        " keys with parameters                            ",
        " /lm   Maximum order of harmonics (default 15)  ",
        " /fb   Order of Fibonacci grid (default 17)     ",
        " /sm   Maximum scattering vector (default 0.5)  ",
        " /ns   # points in computed curve (default 51)  ",
        " /un   Angular units (default 1)                ",
        " /dns  Solvent density (default 0.334 e/A**3)   ",
        " /dro  Contrast of hydration shell (0.03 e/A**3)",
        " /kp   Whether to keep output files other than  ",
        "       (i)  in fitting mode: *.log and *.fit      ",
        "       (ii) in prediction mode: *.log, *.alm and *.int",
        "       (default No, i.e. other files will be deleted) ",
        " /cs   Constant subtraction <Y>es/<N>o (default no)   ",
        kBlank49,
        " Examples:                                       ",
        kBlank49,
        " vortan 6lyz.pdb  /lm 20                      ",
        " for calculation of the scattering intensity     ",
        " from the PDB file 6lyz.pdb with Lmax = 20 and   ",
        " without fitting                                 ",
        kBlank49,
        " vortan mod*.pdb exp.dat /un 2            ",
        " for processing all PDB files with the names     ",
        " beginning with \"mod\" and fitting experimental   ",
        " data exp.dat in which scattering vector is      ",
        " given in inverse nanometers.                    ",
        kBlank49,
        " vortan *.sav lyzexp.dat                  ",
        " for restoring the scattering intensity from all ",
        " sav files in the current directory and fitting  ",
        " the experimental data in the file lyzexp.dat    ",
        "",
    };
    for (const std::string& l : lines) {
        if (l.empty())
            ctx.units.printList(kScreen);
        else
            ctx.units.printList(kScreen, l);
    }
}

}  // namespace vortan


#include "driver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
#include "save_report.h"

namespace vortan {

namespace {

constexpr std::size_t kCommandLineLength = 1024;
constexpr std::size_t kWordSlots = 32;    // keywords, values and file words
constexpr std::size_t kWordLength = 255;  // characters of each

std::string upper(std::string_view s) {
    std::string u(s.size(), ' ');
    UPCASE(s, u);
    return u;
}

// A word that the joined command line enclosed in double quotes (an
// argument holding a blank or a comma) without those quotes, so that it
// names the file the argument names.
std::string unquoted(std::string word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

bool hasWildcard(std::string_view w) { return w.find_first_of("*?") != std::string_view::npos; }

// The system's text of a failed listing or deletion, as the shell would
// have shown it; the run goes on.
void reportFailure(const plon::Status& st) {
    if (!st.ok()) I05MES(st.name.empty() ? st.text : st.name + ": " + st.text);
}

// The words of a command line after splitting, without trailing blanks.
struct CommandWords {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<std::string> files;
};

// The keyword words of the two commands that multi-data mode runs.
struct ChildWords {
    std::vector<std::string> model;  // each keyword in upper case and its value
    std::vector<std::string> fit;    // the keywords that the fitting runs need
};

// Length of the command text "<"path">" followed by a blank and each word.
std::size_t commandLength(const Context& ctx, const std::vector<std::string>& words) {
    std::size_t n = ctx.selfPath.size() + 2;
    for (const std::string& w : words) n += 1 + w.size();
    return n;
}

// ------------------------------------------------------------ start-up

// An argument holding a tab or a line end cannot pass through the joined
// command line (it would come out as another name): it is refused as a
// name that cannot be taken, before anything is listed or computed.
void refuseUntakableArguments(Context& ctx) {
    std::string arg(kCommandLineLength, ' ');
    for (int k = 1; k <= IARGC(); ++k) {
        GETARG(k, arg);
        // Only the padding goes: a trailing tab or line end is refused too.
        const std::string why = nameCannotBeTaken(arg.substr(0, arg.find_last_not_of(' ') + 1));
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

// The words of the command-line text LINE; IERR -1 when it splits.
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

CommandWords splitCommandLine(Context& ctx) {
    std::string line(kCommandLineLength, ' ');
    const int length = CMDLINE(line);
    ctx.commandLine = line.substr(0, static_cast<std::size_t>(length));
    int ierr = -1;
    CommandWords words = splitWords(ctx, line, ierr);
    if (ierr != -1) {
        ctx.units.printList(kScreen, " Errors in command line are encountered:");
        ctx.units.printList(kScreen, line);
        throw Stop(1);
    }
    return words;
}

// NAME as a child run is given it.  A word that begins as a keyword does
// ("-m.pdb", "/data/m.pdb") is a file name only while a file of that name
// exists; enclosed in double quotes, which the child's reading takes off
// again, it is a file name however the child reads it, also when the file
// is gone by then (the child then says that it does not exist).  A name
// with a blank or a comma is enclosed so anyway (joinedArgument).
std::string childArgument(const Context& ctx, const std::string& name) {
    if (name.empty() || ctx.RUNPAR.prefixes.find(name[0]) == std::string::npos) return name;
    if (joinedArgument(name).size() != name.size()) return name;
    return '"' + name + '"';
}

// The message that refuses NAME as an argument of a child run (the model
// run or a fitting run), "" when the child's command line, given
// childArgument(NAME), gives it back as that one file name.  A name with a
// control character, a quote, an apostrophe or "=", or one longer than a
// word of the child with its quotes, would come out as other words and stop
// the child with all its other models.
std::string childCannotTake(const Context& ctx, const std::string& name) {
    if (const std::string untakable = nameCannotBeTaken(name); !untakable.empty()) return untakable;
    std::string line = joinedArgument(childArgument(ctx, name));
    if (line.size() <= kWordLength) {
        line.resize(kCommandLineLength, ' ');
        int ierr = -1;
        const CommandWords words = splitWords(ctx, line, ierr);
        if (ierr == -1 && words.keys.empty() && words.files.size() == 1 && words.files[0] == name)
            return std::string();
    }
    return " Error -- The name " + name +
           " cannot be passed to a run of this program: its command line would not read it as one file name";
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
    const std::string v = value.empty() ? std::string(" ") : value;
    for (int unit : {int(kSummary), int(kScreen)}) {
        if (ctx.units.isOpen(unit))
            ctx.units.print(unit, "(A,i3,5(A))", " Keyword # ", i, ":  [", key, "]  =  [", v, "]");
    }
    throw Stop(1);
}

void recordDataFile(Context& ctx, const std::string& name) {
    ctx.dataFile = name;
    ctx.FITDATA = 'Y';
    REPTEXT(kSummary, "Data file name", name);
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
            std::string c = fortio::format("(i1.1)", ctx.UNITS);
            child.fit.insert(child.fit.end(), {"/un", c.substr(0, 1)});
        } else if (name == "SM") {
            const double v = toReal();
            if (!(v > 0.0 && v <= kLargestSMAX)) illegal();
            rp.SMAX = v;
        } else if (name == "DNS") {
            // A density below 0 has no solvent.
            const double v = toReal();
            if (!(v >= 0.0)) illegal();
            rp.DNS = v;
            child.fit.insert(child.fit.end(), {"/dns", value});
        } else if (name == "DRO") {
            rp.DRO = toReal();
        } else if (name == "KP") {
            value = upper(value);
            if (value.empty() || value[0] != 'N') {
                value = "Y";
                child.fit.insert(child.fit.end(), {"/kp", "Y"});
                ctx.KEEPOUT = 'Y';
            }
        } else if (name == "DAT") {
            // A blank name cannot be read and a longer one would be cut.
            if (value.empty() || value.size() > kDataNameCapacity) illegal();
            recordDataFile(ctx, value);
        } else if (name == "CS") {
            ctx.CSUB = value.empty() ? ' ' : value[0];
            child.fit.insert(child.fit.end(), {"/cs", std::string(1, ctx.CSUB)});
            if (std::string_view("NnYy").find(ctx.CSUB) == std::string_view::npos) illegal();
        } else {
            keywordError(ctx, " Error: unknown keyword: ", position, key, given);
        }
        child.model.push_back(key);
        if (!value.empty()) child.model.push_back(value);
    }
    return child;
}

// --------------------------------------------------------- multi-data

// One model of multi-data mode: a model file (or the model word itself
// when it matches nothing) or a save file given as the model.
struct MultiModel {
    std::string name;
    bool restart = false;              // a save file given as the model
    std::string stem;                  // output stem of a model file
    bool stemless = false;             // no stem can be formed: no save files of its own
    bool fitted = true;                // its save files go to the fits
};

// The words that a shell passes for WORD: the matches of a wildcard word;
// the word itself when it has no wildcard or matches nothing.
std::vector<std::string> expandWord(const std::string& word) {
    std::vector<std::string> names;
    if (hasWildcard(word) && plon::match_files(word, names).ok()) return names;
    return {word};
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
                                         " leads to the input file " + *in);
        throw Stop(1);
    }
}

// The models of a model word whose expansion is EXPANDED: the model files
// of the working directory for "all", else the expansion itself.
std::vector<MultiModel> modelsOf(const std::string& word, const std::vector<std::string>& expanded) {
    std::vector<std::string> names = expanded;
    if (upper(word) == "ALL") {
        names.clear();
        std::vector<std::string> m;
        for (const char* pattern : {"*.pdb", "*.ent"}) {
            if (plon::match_files(pattern, m).ok()) names.insert(names.end(), m.begin(), m.end());
        }
    }
    std::vector<MultiModel> models;
    for (const std::string& n : names) {
        MultiModel m;
        m.name = n;
        m.restart = upperExtension(n) == "SAV";
        if (!m.restart) {
            const std::optional<std::string> stem = outputStem(n);
            m.stem = stem.value_or(std::string());
            m.stemless = !stem;
        }
        models.push_back(std::move(m));
    }
    return models;
}

// A signal that ended this run while a child ran (passed on to the child,
// which has ended): the run stops at once, with nothing more written, and
// the process ends by that signal.
void endWithChild(Context& ctx, const plon::Status& st) {
    if (st.signal == 0) return;
    ctx.endSignal = st.signal;
    throw Stop(128 + st.signal);
}

// The runs of several data files in one folder.  Each holds a shared lock
// on the folder from the deletion of its models' earlier save files until
// its last fit; a run deletes earlier save files only under the exclusive
// lock, that is when no other such run is under way.  A folder that cannot
// be opened or locked may have such a run under way: its earlier save files
// stay.  No lock is waited for without end (a run stopped in its deletions
// holds the exclusive lock): the shared one is tried for a few seconds, and
// the run then goes on without it.
class FolderRuns {
public:
    FolderRuns() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        exclusive_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        if (!exclusive_) error_ = errno;
    }
    ~FolderRuns() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderRuns(const FolderRuns&) = delete;
    FolderRuns& operator=(const FolderRuns&) = delete;

    // True when no other run of several data files is under way here.
    bool alone() const { return exclusive_; }
    // When not alone: EWOULDBLOCK when another run holds the folder, else
    // the system error number of the folder's lock or open.
    int error() const { return error_; }

    // From now on the run only marks itself as under way; false when it
    // could not within the time allowed.  Before it waits, the screen is
    // flushed: a user who sends it to a file sees why the run pauses.
    bool deletionsDone(fortio::Units& units) {
        if (fd_ < 0) return false;
        for (int tries = 0; tries < kTries; ++tries) {
            if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (tries == 0) units.flushStandard();
            ::usleep(kPauseMicroseconds);
        }
        return false;
    }

private:
    static constexpr int kTries = 50;
    static constexpr useconds_t kPauseMicroseconds = 100000;   // 5 s in all
    int fd_;
    bool exclusive_ = false;
    int error_ = 0;
};

// The plan of a run of several data files: its models, the command of the
// model run and, per file word, whether it names data files.
struct MultiPlan {
    std::vector<MultiModel> models;
    std::vector<std::string> modelRun;
    bool modelFiles = false;       // the model run has models to compute
    bool modelWords = false;       // a file word names models ("all" included)
    std::vector<bool> dataWords;   // per file word
    bool failed = false;           // a name was refused
};

// True when the file word W names data files: its file name (not a folder
// on its way) holds ".dat", in any case.
bool namesDataFiles(const std::string& w) {
    const std::size_t slash = w.find_last_of('/');
    return upper(slash == std::string::npos ? w : w.substr(slash + 1)).find(".DAT") != std::string::npos;
}

// The message that refuses the model M of a run of several data files, ""
// when it can be taken: its name must reach the model run, and the names of
// its save files the fitting runs, each as one file.  A wildcard character
// would have a child run list files once more (other models, or one model
// many times).
std::string modelRefusal(const Context& ctx, const MultiModel& m) {
    if (const std::string refused = childCannotTake(ctx, m.name); !refused.empty()) return refused;
    if (hasWildcard(m.name)) return " Error -- Wildcard character in model file name: " + m.name;
    if (m.restart || m.stemless) return std::string();
    const std::string save = m.stem + "00.sav";
    if (childCannotTake(ctx, save).empty()) return std::string();
    return " Error -- The name " + m.name + " cannot be passed to a run of this program: its command line"
           " would not read the name of its save file " + save + " as one file name";
}

// Sorts the file words into models and data files.  A model name that
// cannot be taken (a control character) is refused alone: it cannot pass
// through the joined command line of a child run, whose other models go on.
// Commands longer than their texts hold are refused before anything is
// deleted or run.
MultiPlan planMultiData(Context& ctx, const CommandWords& words, const ChildWords& child) {
    MultiPlan plan;
    plan.modelRun = child.model;
    std::size_t fitLength = commandLength(ctx, child.fit);
    for (const std::string& w : words.files) {
        const bool data = namesDataFiles(w);
        plan.dataWords.push_back(data);
        if (data) continue;
        plan.modelWords = true;
        const bool all = upper(w) == "ALL";
        // "all" goes to the model run as it is: the model run lists the
        // folder itself.
        if (all) {
            plan.modelRun.push_back(w);
            plan.modelFiles = true;
        }
        for (MultiModel& m : modelsOf(w, expandWord(w))) {
            const std::string refused = modelRefusal(ctx, m);
            if (all && !refused.empty()) {
                plan.failed = true;
                // The model run that "all" starts refuses a name with a
                // control character itself; it computes every other model
                // of the folder, whose earlier save files go as the others
                // do, but whose save file the fitting runs cannot take.
                if (!nameCannotBeTaken(m.name).empty()) continue;
                writeBoth(ctx, " Error -- The model " + m.name + " is computed but not fitted: the"
                               " command line of the fitting runs would not read the name of its save"
                               " file as one file name");
                m.fitted = false;
            } else if (!refused.empty()) {
                writeBoth(ctx, refused);
                plan.failed = true;
                continue;
            }
            // A save file needs no model run: the fits read it as it is
            // (and the model run would refuse it beside model files).
            if (!all && !m.restart) {
                plan.modelRun.push_back(childArgument(ctx, m.name));
                plan.modelFiles = true;
            }
            if (m.fitted) fitLength += 1 + (m.restart ? m.name.size() : m.stem.size() + 6);
            plan.models.push_back(std::move(m));
        }
    }
    plan.modelRun.insert(plan.modelRun.end(), {"/kp", "Y"});
    if (commandLength(ctx, plan.modelRun) > kModelCmdCapacity) {
        writeBoth(ctx, " Error -- The command of the model run is longer than 1024 characters");
        throw Stop(1);
    }
    if (fitLength > kFitCmdCapacity) {
        writeBoth(ctx, " Error -- The command of the fitting runs is longer than 256 characters");
        throw Stop(1);
    }
    return plan;
}

// The message that refuses the data file DATA of a run of several data
// files, "" when its fitting run can take it.
std::string dataRefusal(const Context& ctx, const std::string& data) {
    if (const std::string untakable = childCannotTake(ctx, data); !untakable.empty()) return untakable;
    // The fitting run holds no longer name.
    if (data.size() > kDataNameCapacity) return " Error -- Data file name longer than 40 characters: " + data;
    // Such a name would start a run of several data files once more.
    if (hasWildcard(data)) return " Error -- Wildcard character in data file name: " + data;
    return std::string();
}

// The data files of the data words, in order.  The list is held by this
// run alone (no list file that another run in the folder could replace or
// read).  A named data file that is missing, or one that its fitting run
// could not take (refused alone, with a message), is a requested fit not
// done: the run goes on with the others and ends with status 1.  With no
// data file to fit, nothing is computed (and no save file deleted).
std::vector<std::string> listDataFiles(Context& ctx, const CommandWords& words, const MultiPlan& plan,
                                       bool& failed) {
    std::vector<std::string> listed;
    for (std::size_t k = 0; k < words.files.size(); ++k) {
        if (!plan.dataWords[k]) continue;
        const plon::Status st = plon::list_names(words.files[k], listed);
        if (st.ok()) continue;
        appendBoth(ctx, " Error -- " + (st.name.empty() ? st.text : shownName(st.name) + ": " + st.text));
        failed = true;
    }
    if (listed.empty()) {
        appendBoth(ctx, " Error -- No experimental data file exists; nothing is computed");
        throw Stop(1);
    }
    std::vector<std::string> dataList;
    for (const std::string& data : listed) {
        if (const std::string refused = dataRefusal(ctx, data); !refused.empty()) {
            appendBoth(ctx, refused);
            failed = true;
        } else {
            dataList.push_back(data);
        }
    }
    // Every data file refused: nothing to fit, so nothing is computed.
    if (dataList.empty()) throw Stop(1);
    return dataList;
}

// Deletes the models' own earlier save files (stem, two digits, ".sav"),
// only while no other run of several data files is under way in the folder
// (another run may be about to fit save files of the same names).  A file
// that the command line names, or a link to it, stays.
void deleteEarlierSaves(Context& ctx, const std::vector<MultiModel>& models,
                        const std::vector<std::string>& named, FolderRuns& folder) {
    if (!folder.alone() && folder.error() == EWOULDBLOCK) {
        ctx.units.printList(kScreen, " Keeping the earlier save files of the models: another run with"
                                     " several data files is under way in this folder");
    } else if (!folder.alone()) {
        ctx.units.printList(kScreen, std::string(" Keeping the earlier save files of the models: the folder"
                                                 " cannot be locked (") +
                                         std::strerror(folder.error()) + ")");
    } else {
        for (const MultiModel& m : models) {
            if (m.restart || m.stemless) continue;
            for (const std::string& f : ownSaveFiles(m.stem)) {
                if (plon::input_behind(f, named)) continue;
                ctx.units.printList(kScreen, " Deleting the earlier save file " + f + " of the model " +
                                                 shownName(m.name));
                reportFailure(plon::remove_file(f));
            }
        }
    }
    if (!folder.deletionsDone(ctx.units))
        ctx.units.printList(kScreen, " Warning -- The folder cannot be marked as in use by this run"
                                     " (its lock cannot be taken); the run goes on");
}

// Runs the model run, which keeps every save file it writes and reports
// its name; the names reported.  A report that cannot be made or read
// leaves the models without save files (an error, never a look at the
// folder, where other runs may be writing save files of the same names).
std::vector<std::string> runModels(Context& ctx, const MultiPlan& plan, bool& failed) {
    std::vector<std::string> written;
    if (!plan.modelFiles) return written;
    SaveReport report;
    if (!report.ok()) {
        appendBoth(ctx, " Error -- The save files of the model run cannot be reported: " +
                            report.error() + "; the models are not computed");
        failed = true;
        return written;
    }
    std::vector<std::string> argv{ctx.selfPath};
    argv.insert(argv.end(), plan.modelRun.begin(), plan.modelRun.end());
    const plon::Status st = ctx.startProgram(argv);
    endWithChild(ctx, st);
    if (!st.ok()) {
        if (st.error != 0) I05MES(st.text);
        appendBoth(ctx, " Error -- The model run ended with status " + std::to_string(st.status));
        failed = true;
    }
    if (!report.names(written)) {
        appendBoth(ctx, " Error -- The save files of the model run cannot be read from its report: " +
                            report.error());
        failed = true;
    }
    return written;
}

// The save files that the fits read: those that the model run reported for
// each model's stem, and the save files given as models, each once.
std::vector<std::string> collectSaves(Context& ctx, const std::vector<MultiModel>& models,
                                      const std::vector<std::string>& written, bool& failed) {
    std::vector<std::string> saves;
    for (const MultiModel& m : models) {
        if (!m.fitted) continue;
        std::vector<std::string> own;
        if (m.restart) {
            if (fileExists(m.name)) own.push_back(m.name);
        } else if (!m.stemless) {
            for (const std::string& f : savesOfStem(written, m.stem))
                if (entryExists(f)) own.push_back(f);
        }
        if (own.empty()) {
            appendBoth(ctx, " Error -- No save file of the model " + shownName(m.name) +
                                "; its fits are skipped");
            failed = true;
        }
        for (const std::string& f : own) {
            bool listed = false;
            for (const std::string& s : saves) listed = listed || s == f;
            if (!listed) saves.push_back(f);
        }
    }
    return saves;
}

// One fitting run per data file, each from all the save files.
void runFits(Context& ctx, const ChildWords& child, const std::vector<std::string>& saves,
             const std::vector<std::string>& dataList, bool& failed) {
    for (const std::string& data : dataList) {
        std::vector<std::string> fit{ctx.selfPath};
        fit.insert(fit.end(), child.fit.begin(), child.fit.end());
        for (const std::string& save : saves) fit.push_back(childArgument(ctx, save));
        fit.push_back(childArgument(ctx, data));
        const plon::Status st = ctx.startProgram(fit);
        endWithChild(ctx, st);
        if (!st.ok()) {
            if (st.error != 0) I05MES(st.text);
            appendBoth(ctx, " Error -- The fitting run for " + data + " ended with status " +
                                std::to_string(st.status));
            failed = true;
        }
    }
}

// A run of several data files: the data files are listed, the models'
// earlier save files deleted, the models computed once by a model run of
// this program, their save files collected and each data file fitted from
// them by a fitting run.
[[noreturn]] void multiData(Context& ctx, const CommandWords& words, const ChildWords& child,
                            const std::vector<std::string>& named) {
    const MultiPlan plan = planMultiData(ctx, words, child);
    bool failed = !summaryClosed(ctx) || plan.failed;
    const std::vector<std::string> dataList = listDataFiles(ctx, words, plan, failed);
    FolderRuns folder;
    deleteEarlierSaves(ctx, plan.models, named, folder);
    const std::vector<std::string> written = runModels(ctx, plan, failed);
    const std::vector<std::string> saves = collectSaves(ctx, plan.models, written, failed);
    // Without a model word the fitting runs compute the folder's models, as
    // a run of one data file does.  Models named, listed or meant by "all"
    // are fitted only from their save files: with none (every model
    // refused, none in the folder, none computed) no fitting run starts,
    // for it would compute the folder's models instead.
    if (!plan.modelWords || !saves.empty()) runFits(ctx, child, saves, dataList, failed);
    throw Stop(failed ? 1 : 0);
}

// -------------------------------------------------------- single data

// The input list from the remaining file words: the listed files, or every
// ".pdb" and ".ent" file for "all" or no word.  The list is held by this
// run alone (no list file that another run in the folder could replace or
// read).  A listed name that no output name can be formed from is refused
// at its turn, as every model name is.
std::vector<std::string> buildInputList(Context& ctx, const std::vector<std::string>& files) {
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
        const bool right = ctx.OPTION == 2 ? ext == "SAV" : (ext == "PDB" || ext == "ENT");
        if (!right) {
            writeBoth(ctx, " Error -- Wrong extension: " + ext);
            throw Stop(1);
        }
        if (!hasWildcard(w) && !fileExists(w)) {
            writeBoth(ctx, " Error -- File does not exist " + w);
            throw Stop(1);
        }
        reportFailure(plon::list_names(w, list));
    }
    return list;
}

// Hands NAME of the input list to the per-model computation; false when
// the model was abandoned or the name refused.
bool computeListed(Context& ctx, const std::string& name) {
    if (name.size() > kNameCapacity) {
        writeBoth(ctx, " Error -- Input file name longer than 255 characters: " + name);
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
            writeBoth(ctx, " Error -- Data file name longer than 40 characters: " + w);
            throw Stop(1);
        }
        if (!fileExists(w)) {
            writeBoth(ctx, " Error -- File does not exist " + w);
            throw Stop(1);
        }
        recordDataFile(ctx, w);
        files.pop_back();
    }

    bool failed = walkInputList(ctx, buildInputList(ctx, files));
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
    if ((!words.files.empty() && dataWords >= 2) || wildcard) multiData(ctx, words, child, named);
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
            ctx.units.flushAll();
            std::fprintf(stderr, "STOP %s\n", stop.text.c_str());
        }
    } catch (const fortio::Error& e) {
        ctx.units.flushAll();
        std::fprintf(stderr, "vortan: %s\n", shownName(e.what()).c_str());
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
        std::fprintf(stderr, "vortan: %s\n", shownName(e.what()).c_str());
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

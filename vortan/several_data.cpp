#include "several_data.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_names.h"
#include "libplon/process.h"
#include "libplon/same_file.h"
#include "libquib/system_services.h"
#include "libtresk/messages.h"
#include "libtresk/shown_names.h"
#include "libtresk/stop.h"
#include "report.h"
#include "save_report.h"

namespace vortan {

namespace {

// Length of the command text "<"path">" followed by a blank and each word,
// as the joined command line of the child holds it (a word with a blank or
// a comma in double quotes).
std::size_t commandLength(const Context& ctx, const std::vector<std::string>& words) {
    std::size_t n = ctx.selfPath.size() + 2;
    for (const std::string& w : words) n += 1 + joinedArgument(w).size();
    return n;
}

// The words of a child run's command line given the arguments ARGS, as it
// reads them; nothing when it cannot split them or when an argument would
// not stand whole in one of its words.
std::optional<CommandWords> childReading(const Context& ctx, const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        const std::string joined = joinedArgument(a);
        if (joined.size() > kWordLength) return std::nullopt;
        line += (line.empty() ? "" : " ") + joined;
    }
    if (line.size() > kCommandLineLength) return std::nullopt;
    line.resize(kCommandLineLength, ' ');
    int ierr = -1;
    CommandWords words = splitWords(ctx, line, ierr);
    if (ierr != -1) return std::nullopt;
    return words;
}

// True when the word W would begin as a keyword does.
bool keywordLike(const Context& ctx, const std::string& w) {
    return !w.empty() && ctx.RUNPAR.prefixes.find(w[0]) != std::string::npos;
}

// NAME as a child run is given it.  A word that begins as a keyword does
// ("-m.pdb", "/data/m.pdb") is a file name only while a file of that name
// exists; enclosed in double quotes, which the child's reading takes off
// again, it is a file name however the child reads it, also when the file
// is gone by then (the child then says that it does not exist).  A name
// with a blank or a comma is enclosed so anyway (joinedArgument).
std::string childArgument(const Context& ctx, const std::string& name) {
    if (!keywordLike(ctx, name)) return name;
    if (joinedArgument(name).size() != name.size()) return name;
    return '"' + name + '"';
}

// The message that refuses NAME as an argument of a child run (the model
// run or a fitting run), "" when the child's command line, given
// childArgument(NAME), gives it back as that one file name.  A name with a
// control character or a double quote, one that goes without quotes and
// holds an apostrophe or "=", or one longer than a word of the child with
// its quotes, would come out as other words and stop the child with all
// its other models.
std::string childCannotTake(const Context& ctx, const std::string& name) {
    if (const std::string untakable = nameCannotBeTaken(name); !untakable.empty()) return untakable;
    const std::optional<CommandWords> read = childReading(ctx, {childArgument(ctx, name)});
    if (read && read->keys.empty() && read->files == std::vector<std::string>{name}) return std::string();
    return " Error -- The name " + shownName(name) +
           " cannot be passed to a run of this program: its command line would not read it as one file name";
}

// The arguments of a child run for KEYWORDS: each keyword, then its value
// in a form that the child's command line reads back as that value.  A
// value that begins as a keyword does ("-0.01", which the user gives as
// '"-0.01"') goes in double quotes, as does one that would not come back
// as it stands; a value that no form brings back stops the run before
// anything is computed.
std::vector<std::string> childKeywords(Context& ctx, const std::vector<ChildKeyword>& keywords) {
    std::vector<std::string> args;
    for (const ChildKeyword& k : keywords) {
        // The keyword goes as typed; a file of that name made in the folder
        // since this run read it would take its place.
        const std::optional<CommandWords> key = childReading(ctx, {k.key});
        if (!key || key->keys != std::vector<std::string>{k.key}) {
            writeBoth(ctx, " Error -- The keyword " + shownName(k.key) + " cannot be passed to a run of this program:"
                                                             " its command line would read it as a file name");
            throw Stop(1);
        }
        args.push_back(k.key);
        if (k.value.empty()) continue;
        std::optional<std::string> taken;
        for (const std::string& form : {k.value, '"' + k.value + '"'}) {
            if (form == k.value && keywordLike(ctx, form)) continue;
            const std::optional<CommandWords> read = childReading(ctx, {k.key, form});
            if (read && read->keys == std::vector<std::string>{k.key} &&
                read->values == std::vector<std::string>{k.value} && read->files.empty()) {
                taken = form;
                break;
            }
        }
        if (!taken) {
            writeBoth(ctx, " Error -- The value " + shownName(k.value) + " of the keyword " + shownName(k.key) +
                               " cannot be passed to a run of this program: its command line would"
                               " not read it as that value");
            throw Stop(1);
        }
        args.push_back(*taken);
    }
    return args;
}

// The error line of a listing of file names that failed (a wildcard that
// matches no file).
std::string listingFailure(const plon::Status& st) { return " Error -- " + failureText(st); }

// One model of multi-data mode: a model file (or the model word itself
// when it names no file) or a save file given as the model.
struct MultiModel {
    std::string name;
    bool restart = false;              // a save file given as the model
    std::string stem;                  // output stem of a model file
    bool stemless = false;             // no stem can be formed: no save files of its own
    bool fitted = true;                // its save files go to the fits
};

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
        if (fd_ < 0) {
            openError_ = errno;
            return;
        }
        exclusive_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        if (!exclusive_) lockError_ = errno;
    }
    ~FolderRuns() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderRuns(const FolderRuns&) = delete;
    FolderRuns& operator=(const FolderRuns&) = delete;

    // True when no other run of several data files is under way here.
    bool alone() const { return exclusive_; }
    // When not alone, why: another run holds the folder, or the folder
    // cannot be opened or locked (the system's reason).
    std::string whyNotAlone() const {
        if (fd_ < 0) return "the folder cannot be opened (" + reason(openError_) + ")";
        if (lockError_ == EWOULDBLOCK) return "another run with several data files is under way in this folder";
        return "the folder cannot be locked (" + reason(lockError_) + ")";
    }

    // From now on the run only marks itself as under way; "" when it did,
    // else why it could not within the time allowed.  Before it waits, the
    // screen is flushed: a user who sends it to a file sees why the run
    // pauses.
    std::string markUnderWay(fortio::Units& units) {
        if (fd_ < 0) return "it cannot be opened: " + reason(openError_);
        for (int tries = 0; tries < kTries; ++tries) {
            if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return std::string();
            if (errno != EWOULDBLOCK && errno != EINTR) return "its lock cannot be taken: " + reason(errno);
            if (tries == 0) units.flushStandard();
            ::usleep(kPauseMicroseconds);
        }
        return "another process holds its lock";
    }

private:
    static std::string reason(int e) { return std::strerror(e); }
    static constexpr int kTries = 50;
    static constexpr useconds_t kPauseMicroseconds = 100000;   // 5 s in all
    int fd_;
    bool exclusive_ = false;
    int openError_ = 0;
    int lockError_ = 0;
};

// The plan of a run of several data files: its models, the command of the
// model run and, per file word, whether it names data files.
struct MultiPlan {
    std::vector<MultiModel> models;
    std::vector<std::string> modelRun;
    std::vector<std::string> fitKeywords;   // the keyword words of each fitting run
    bool modelFiles = false;       // the model run has models to compute
    bool modelWords = false;       // a file word names models ("all" included)
    bool all = false;              // the models are those of the folder ("all")
    bool folderWithoutModel = false;   // "all" found no model in the folder
    std::vector<bool> dataWords;   // per file word
    bool failed = false;           // a name was refused
};

// True when EXT (upper case) is that of a model file or a save file.
bool modelExtension(const std::string& ext) { return ext == "PDB" || ext == "ENT" || ext == "SAV"; }

// Why the fitting runs cannot take the save files of the model M, "" when
// they can: each goes to them as one file name, which a wildcard character
// would have them list once more.
std::string saveRefusal(const Context& ctx, const MultiModel& m) {
    if (m.restart || m.stemless) return std::string();
    const std::string save = m.stem + "00.sav";
    if (!childCannotTake(ctx, save).empty())
        return "the command line of the fitting runs would not read the name of its save file as one file name";
    if (hasWildcard(save)) return "wildcard character in the name of its save file";
    return std::string();
}

// The message that refuses the model M, named on the command line, of a
// run of several data files, "" when it can be taken: its name must reach
// the model run, and the names of its save files the fitting runs, each as
// one file.  A wildcard character would have a child run list files once
// more (other models, or one model many times).
std::string modelRefusal(const Context& ctx, const MultiModel& m) {
    if (const std::string refused = childCannotTake(ctx, m.name); !refused.empty()) return refused;
    if (hasWildcard(m.name)) return " Error -- Wildcard character in model file name: " + shownName(m.name);
    if (saveRefusal(ctx, m).empty()) return std::string();
    return " Error -- The name " + shownName(m.name) + " cannot be passed to a run of this program: its command line"
           " would not read the name of its save file " + shownName(m.stem + "00.sav") + " as one file name";
}

// The file words of each fitting run and their length in its command: the
// save files that the model run writes for the stems of the fitted models
// (one per model of that stem that it computes, fitted or not) and the save
// files given as models, each once, then the data file.
void countFitFiles(const Context& ctx, const MultiPlan& plan, std::size_t& files, std::size_t& length) {
    std::set<std::string> restarts, stems;
    for (const MultiModel& m : plan.models) {
        if (!m.fitted) continue;
        if (m.restart && restarts.insert(m.name).second) {
            ++files;
            length += 1 + joinedArgument(childArgument(ctx, m.name)).size();
        } else if (!m.restart && !m.stemless) {
            stems.insert(m.stem);
        }
    }
    for (const MultiModel& m : plan.models) {
        if (m.restart || m.stemless || stems.count(m.stem) == 0) continue;
        ++files;   // its serial has two digits, as "00" has
        length += 1 + joinedArgument(childArgument(ctx, m.stem + "00.sav")).size();
    }
    ++files;
}

// Sorts the file words into models and data files.  A model name that
// cannot be taken (a control character) is refused alone: it cannot pass
// through the joined command line of a child run, whose other models go on.
// Commands that their child runs would not read whole are refused before
// anything is deleted or run.
MultiPlan planMultiData(Context& ctx, const CommandWords& words, const ChildWords& child) {
    MultiPlan plan;
    plan.modelRun = childKeywords(ctx, child.model);
    plan.fitKeywords = childKeywords(ctx, child.fit);
    std::size_t modelRunFiles = 0;   // the file words of the model run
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
            ++modelRunFiles;
            plan.all = true;
        } else {
            // A word that the model run would refuse with all its models
            // stops the run, as in a run of one data file; a save file goes
            // to the fits only, which tell one that is missing.
            const std::string ext = upperExtension(w);
            refuseModelWord(ctx, w, modelExtension(ext), ext != "SAV");
        }
        // A wildcard that matches no file is told as a listing of one data
        // file tells it, and names no model.
        std::vector<std::string> expanded{w};
        if (!all && hasWildcard(w)) {
            if (const plon::Status st = plon::match_files(w, expanded); !st.ok()) {
                writeBoth(ctx, listingFailure(st));
                plan.failed = true;
                continue;
            }
        }
        std::vector<MultiModel> models = modelsOf(w, expanded);
        if (all) plan.folderWithoutModel = models.empty();
        for (MultiModel& m : models) {
            if (all) {
                // The model run that "all" starts refuses a name with a
                // control character itself, and computes every other model
                // of the folder, whose earlier save files go as the others
                // do; only the names of their save files go to a child run.
                if (!nameCannotBeTaken(m.name).empty()) {
                    plan.failed = true;
                    continue;
                }
                if (const std::string why = saveRefusal(ctx, m); !why.empty()) {
                    writeBoth(ctx, " Error -- The model " + shownName(m.name) + " is computed but not fitted: " + why);
                    plan.failed = true;
                    m.fitted = false;
                }
            } else if (const std::string refused = modelRefusal(ctx, m); !refused.empty()) {
                writeBoth(ctx, refused);
                plan.failed = true;
                continue;
            }
            // A save file needs no model run: the fits read it as it is
            // (and the model run would refuse it beside model files).
            if (!all && !m.restart) {
                plan.modelRun.push_back(childArgument(ctx, m.name));
                plan.modelFiles = true;
                ++modelRunFiles;
            }
            plan.models.push_back(std::move(m));
        }
    }
    // The model run takes "all" alone.
    if (plan.all && modelRunFiles > 1) {
        writeBoth(ctx, " Error -- Unexpected words encountered ");
        throw Stop(1);
    }
    plan.modelRun.insert(plan.modelRun.end(), {"/kp", "Y"});
    std::size_t fitFiles = 0;
    std::size_t fitLength = commandLength(ctx, plan.fitKeywords);
    countFitFiles(ctx, plan, fitFiles, fitLength);
    // A child run reads at most so many keywords and file words.
    if (child.model.size() + 1 > kWordSlots || modelRunFiles > kWordSlots) {
        writeBoth(ctx, " Error -- The command of the model run holds more than 32 keywords or 32 file names");
        throw Stop(1);
    }
    if (fitFiles > kWordSlots) {
        writeBoth(ctx, " Error -- The command of the fitting runs holds more than 32 file names");
        throw Stop(1);
    }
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
    if (data.size() > kDataNameCapacity) return " Error -- Data file name longer than 40 characters: " + shownName(data);
    // Such a name would start a run of several data files once more.
    if (hasWildcard(data)) return " Error -- Wildcard character in data file name: " + shownName(data);
    // The fitting run takes its last word as data only with this extension
    // (else as a model or save file).
    if (upperExtension(data) != "DAT") return " Error -- Wrong extension of data file name: " + shownName(data);
    return std::string();
}

// The data files of the data words, in order.  The list is held by this
// run alone (no list file that another run in the folder could replace or
// read).  A named data file that is missing, or one that its fitting run
// could not take (refused alone, with a message), is a requested fit not
// done: the run goes on with the others and ends with status 1.  With no
// data file to fit, nothing is computed (and no save file deleted).
std::vector<std::string> listDataFiles(Context& ctx, const CommandWords& words, const MultiPlan& plan,
                                       bool& failed, bool& namesModels) {
    std::vector<std::string> listed;
    std::vector<bool> typed;   // per listed name: given by a word without a wildcard
    for (std::size_t k = 0; k < words.files.size(); ++k) {
        if (!plan.dataWords[k]) continue;
        const plon::Status st = plon::list_names(words.files[k], listed);
        typed.resize(listed.size(), !hasWildcard(words.files[k]));
        if (st.ok()) continue;
        appendBoth(ctx, listingFailure(st));
        failed = true;
    }
    if (listed.empty()) {
        appendBoth(ctx, " Error -- No experimental data file exists; nothing is computed");
        throw Stop(1);
    }
    std::vector<std::string> dataList;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const std::string& data = listed[k];
        if (const std::string refused = dataRefusal(ctx, data); !refused.empty()) {
            appendBoth(ctx, refused);
            failed = true;
            // A model or a save file ("m.dat.pdb") given as data is refused
            // as such; typed, it still names a model, so that no fitting run
            // computes the folder's models in its place.  One that a wildcard
            // lists is refused alone: the word names data files, and the run
            // goes on as without it.
            namesModels = namesModels || (typed[k] && modelExtension(upperExtension(data)));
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
    if (!folder.alone()) {
        ctx.units.printList(kScreen, " Keeping the earlier save files of the models: " + folder.whyNotAlone());
    } else {
        for (const MultiModel& m : models) {
            if (m.restart || m.stemless) continue;
            for (const std::string& f : ownSaveFiles(m.stem)) {
                if (plon::input_behind(f, named)) continue;
                ctx.units.printList(kScreen, " Deleting the earlier save file " + shownName(f) + " of the model " +
                                                 shownName(m.name));
                // A screen whose reader has gone ends the run here, before
                // the file is deleted; from the first deletion on, the run
                // and its children go to their end whatever their screen
                // does, so that the model run writes the save files that
                // replace the deleted ones.
                ctx.units.commitToFinish();
                reportFailure(plon::remove_file(f));
            }
        }
    }
    if (const std::string why = folder.markUnderWay(ctx.units); !why.empty())
        ctx.units.printList(kScreen, " Warning -- The folder cannot be marked as in use by this run (" + why +
                                         "); the run goes on");
}

// Runs the model run, which keeps every save file it writes and reports
// its name; the names reported.  A report that cannot be made or read
// leaves the models without save files (an error, never a look at the
// folder, where other runs may be writing save files of the same names).
std::vector<std::string> runModels(Context& ctx, const MultiPlan& plan, bool& failed) {
    std::vector<std::string> written;
    if (!plan.modelFiles) return written;
    // What the screen holds goes before the report file is made: a screen
    // whose reader has gone ends the run here (by SIGPIPE), not with the
    // report file left in the temporary folder.
    plon::flush_all_output();
    SaveReport report;
    if (!report.ok()) {
        appendBoth(ctx, unreportedLine(report));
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
                            shownName(report.error()));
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
void runFits(Context& ctx, const MultiPlan& plan, const std::vector<std::string>& saves,
             const std::vector<std::string>& dataList, bool& failed) {
    for (const std::string& data : dataList) {
        std::vector<std::string> fit{ctx.selfPath};
        fit.insert(fit.end(), plan.fitKeywords.begin(), plan.fitKeywords.end());
        for (const std::string& save : saves) fit.push_back(childArgument(ctx, save));
        fit.push_back(childArgument(ctx, data));
        const plon::Status st = ctx.startProgram(fit);
        endWithChild(ctx, st);
        if (!st.ok()) {
            if (st.error != 0) I05MES(st.text);
            appendBoth(ctx, " Error -- The fitting run for " + shownName(data) + " ended with status " +
                                std::to_string(st.status));
            failed = true;
        }
    }
}

// The line of each data file of DATALIST that no fitting run is started
// for, and WHY.
void leaveUnfitted(Context& ctx, const std::vector<std::string>& dataList, const std::string& why) {
    for (const std::string& data : dataList)
        appendBoth(ctx, " Error -- The data file " + shownName(data) + " is not fitted: " + why);
}

}  // namespace

void multiData(Context& ctx, const CommandWords& words, const ChildWords& child,
               const std::vector<std::string>& named) {
    const MultiPlan plan = planMultiData(ctx, words, child);
    bool failed = !summaryClosed(ctx) || plan.failed;
    bool namesModels = plan.modelWords;
    const std::vector<std::string> dataList = listDataFiles(ctx, words, plan, failed, namesModels);
    FolderRuns folder;
    deleteEarlierSaves(ctx, plan.models, named, folder);
    const std::vector<std::string> written = runModels(ctx, plan, failed);
    const std::vector<std::string> saves = collectSaves(ctx, plan.models, written, failed);
    // Without a model word the fitting runs compute the folder's models, as
    // a run of one data file does.  Models named, listed or meant by "all"
    // are fitted only from their save files: with none (every model
    // refused, none in the folder, none computed) no fitting run starts,
    // for it would compute the folder's models instead, and each data file
    // is told as not fitted, with the reason.
    if (!namesModels || !saves.empty()) {
        runFits(ctx, plan, saves, dataList, failed);
    } else {
        bool fittable = false;
        for (const MultiModel& m : plan.models) fittable = fittable || m.fitted;
        leaveUnfitted(ctx, dataList,
                      fittable                  ? "no model has a save file"
                      : plan.folderWithoutModel ? "the folder holds no model (no .pdb or .ent file)"
                      : plan.all                ? "no model of the folder can be fitted"
                                                : "no model named on the command line can be fitted");
        failed = true;
    }
    throw Stop(failed ? 1 : 0);
}

}  // namespace vortan

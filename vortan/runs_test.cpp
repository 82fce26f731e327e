// Whole runs of the program that meet in one folder or are stopped by a
// signal: several runs started at once (job arrays, GNU parallel) each fit
// their own curves and append their own summary records, and leave a
// user's files named vortan_inp.lst and data_inp.lst alone; a run of
// several data files that receives SIGTERM, SIGINT or SIGHUP (or is
// killed) takes its running child with it.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/program_run.h"
#include "test_support/traced_program.h"
#include "test_support/work_dir.h"

#ifndef VORTAN_EXE
#error "VORTAN_EXE must name the vortan program"
#endif
#ifndef VORTAN_FIXTURES
#error "VORTAN_FIXTURES must name the folder of the test models"
#endif

namespace {

using Words = std::vector<std::string>;

const std::string kModel = std::string(VORTAN_FIXTURES) + "/1hel.pdb";

std::vector<double> numbersOf(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The lysozyme model's own intensity at its 51 s points, computed once.
const std::vector<std::vector<double>>& modelCurve() {
    static const std::vector<std::vector<double>> curve = [] {
        TempDir dir;
        std::filesystem::copy_file(kModel, dir.file("1hel.pdb"));
        const ProgramRun r = runProgram(VORTAN_EXE, {"1hel.pdb", "/kp", "y"}, dir.path());
        std::vector<std::vector<double>> points;
        if (r.status != 0) return points;
        const Words l = textLines(readFile(dir.file("1hel00.int")));
        for (std::size_t k = 1; k < l.size(); ++k) points.push_back(numbersOf(l[k]));
        return points;
    }();
    return curve;
}

// A curve of the model intensity times SCALE, points 2 to 40, 2 % errors:
// its intensities tell which curve a fit was made to.
std::string curveText(double scale) {
    std::string text = "lysozyme times " + std::to_string(scale) + "\n";
    char line[128];
    const auto& c = modelCurve();
    for (std::size_t k = 1; k < 40 && k < c.size(); ++k) {
        const double y = c[k][1] * scale;
        std::snprintf(line, sizeof line, "%.6e %.6e %.6e\n", c[k][0], y, 0.02 * y);
        text += line;
    }
    return text;
}

// The last data line of a curve or fit file: s and I.
std::vector<double> lastPoint(const std::string& file) {
    const Words l = textLines(readFile(file));
    return l.empty() ? std::vector<double>{} : numbersOf(l.back());
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::fabs(b); }

// ------------------------------------------------------ runs at once

enum class Mode { Single, Multi };

struct AtOnceCase {
    const char* name;   // what the row holds
    Mode mode;
    int runs;
};

void PrintTo(const AtOnceCase& c, std::ostream* os) {
    *os << c.runs << (c.mode == Mode::Single ? " single-data runs" : " multi-data runs");
}

class RunsAtOnce : public ::testing::TestWithParam<AtOnceCase> {};

// Run k (1..n) fits model mK.pdb to its curves eKa.dat (single-data mode)
// or eKa.dat and eKb.dat (multi-data mode), each curve scaled by its own
// factor; all runs start together in one folder, where a user keeps files
// named vortan_inp.lst and data_inp.lst.  Three rounds, each in a fresh
// folder.
TEST_P(RunsAtOnce, EveryRunFitsItsOwnCurvesAndAppendsItsOwnRecords) {
    ASSERT_EQ(modelCurve().size(), 51u);
    const AtOnceCase c = GetParam();
    const bool multi = c.mode == Mode::Multi;
    const Words curves = multi ? Words{"a", "b"} : Words{"a"};
    const auto scale = [](int run, std::size_t curve) { return 10.0 * run + 3.0 * curve + 1.0; };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        writeFile(dir.file("vortan_inp.lst"), "u.pdb\n");
        writeFile(dir.file("data_inp.lst"), "u.dat\n");
        std::vector<Words> args;
        for (int k = 1; k <= c.runs; ++k) {
            const std::string m = "m" + std::to_string(k);
            std::filesystem::copy_file(kModel, dir.file(m + ".pdb"));
            Words a{m + ".pdb"};
            for (std::size_t j = 0; j < curves.size(); ++j) {
                const std::string e = "e" + std::to_string(k) + curves[j] + ".dat";
                writeFile(dir.file(e), curveText(scale(k, j)));
                a.push_back(e);
            }
            args.push_back(a);
        }

        std::vector<ProgramRun> results(args.size());
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < args.size(); ++k)
            threads.emplace_back([&, k] { results[k] = runProgram(VORTAN_EXE, args[k], dir.path()); });
        for (std::thread& t : threads) t.join();
        for (std::size_t k = 0; k < args.size(); ++k)
            EXPECT_EQ(results[k].status, 0) << args[k][0] << "\n" << results[k].out << results[k].err;

        // Every fit is the model's own, made to its own curve: the fits of
        // multi-data mode have serials 01 and 02 (after the model run's 00).
        std::set<std::string> expected = {"vortan_inp.lst", "data_inp.lst", "vortan_summary.txt"};
        for (int k = 1; k <= c.runs; ++k) {
            const std::string m = "m" + std::to_string(k);
            expected.insert(m + ".pdb");
            // The model run of multi-data mode keeps its outputs.
            if (multi)
                for (const char* ext : {".log", ".sav", ".flm", ".int", ".alm"})
                    expected.insert(m + "00" + ext);
            for (std::size_t j = 0; j < curves.size(); ++j) {
                const std::string e = "e" + std::to_string(k) + curves[j] + ".dat";
                const std::string base = m + (multi ? "0" + std::to_string(j + 1) : "00");
                expected.insert({e, base + ".fit", base + ".log"});
                const std::string log = readFile(dir.file(base + ".log"));
                EXPECT_NE(log.find("Data file name ......................................... : " + e +
                                   "\n"),
                          std::string::npos)
                    << base;
                const std::vector<double> fit = lastPoint(dir.file(base + ".fit"));
                const std::vector<double> data = lastPoint(dir.file(e));
                ASSERT_GE(fit.size(), 2u) << base;
                ASSERT_GE(data.size(), 2u) << e;
                EXPECT_TRUE(near(fit[0], data[0]) && near(fit[1], data[1]))
                    << base << ": " << fit[1] << " is not the last intensity of " << e;
            }
        }
        // No other file: no list file, nothing of another run.
        const Words names = dir.names();
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
        EXPECT_EQ(readFile(dir.file("vortan_inp.lst")), "u.pdb\n");
        EXPECT_EQ(readFile(dir.file("data_inp.lst")), "u.dat\n");

        // Summary: every record whole, and exactly those of the runs.  A
        // multi-data run is itself, its model run and one run per curve.
        std::map<std::string, int> count;
        for (const std::string& l : textLines(readFile(dir.file("vortan_summary.txt")))) {
            std::string kind;
            if (l.empty()) {
                kind = "empty";
            } else if (l.rfind(" Created by VORTAN v. 10 on   ", 0) == 0 && l.size() == 52) {
                kind = "created";
            } else if (l.rfind(" Batch: ", 0) == 0) {
                kind = "batch " + l.substr(8);
            } else if (l.rfind(" Data file name ", 0) == 0) {
                kind = "data " + l.substr(l.rfind(' ') + 1);
            } else if (l.rfind(" PDB file: ", 0) == 0 && l.find("Theoretical Rg:") == 33) {
                kind = "model " + l.substr(11, l.find(' ', 11) - 11) +
                       (l.find("     Chi:") != std::string::npos ? " fitted" : "");
            } else {
                kind = "broken: " + l;
            }
            ++count[kind];
        }
        const int perRun = multi ? 2 + static_cast<int>(curves.size()) : 1;
        std::map<std::string, int> want = {{"empty", 2 * perRun * c.runs},
                                           {"created", perRun * c.runs}};
        for (int k = 1; k <= c.runs; ++k) {
            const std::string m = "m" + std::to_string(k);
            std::string line = m + ".pdb";
            for (const std::string& j : curves) line += " e" + std::to_string(k) + j + ".dat";
            ++want["batch " + line];
            if (multi) {
                ++want["batch " + m + ".pdb /kp Y"];
                ++want["model " + m + ".pdb"];
                for (const std::string& j : curves)
                    ++want["batch " + m + "00.sav e" + std::to_string(k) + j + ".dat"];
            }
            for (const std::string& j : curves) {
                ++want["data e" + std::to_string(k) + j + ".dat"];
                ++want["model " + m + ".pdb fitted"];
            }
        }
        EXPECT_EQ(count, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, RunsAtOnce,
                         ::testing::Values(AtOnceCase{"two_single_data_runs", Mode::Single, 2},
                                           AtOnceCase{"four_single_data_runs", Mode::Single, 4},
                                           AtOnceCase{"two_multi_data_runs", Mode::Multi, 2},
                                           AtOnceCase{"four_multi_data_runs", Mode::Multi, 4}),
                         [](const ::testing::TestParamInfo<AtOnceCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- signals

// The process numbers of the children of PARENT.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (d == nullptr) return out;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile("/proc/" + name + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    closedir(d);
    return out;
}


// The environment variable NAME set to VALUE while the object lives; the
// value it had (or its absence) is restored.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        if (::setenv(name, value.c_str(), 1) != 0) throw std::runtime_error("setenv");
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct StopCase {
    const char* label;
    int signal;          // sent to the run
    bool termIgnored;    // the run was started with SIGTERM ignored
    int childEnding;     // the signal that ends the model run of a killed run
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class RunStopped : public ::testing::TestWithParam<StopCase> {};

// The model run computes three models at a high order and many points (a
// few seconds).  The run is signalled while its model run works; afterwards
// the model run has ended with it, no fit was started and not every model
// was computed.  A run ended by SIGTERM, SIGINT or SIGHUP has waited for its
// model run and removed the report file it keeps in the temporary folder; a
// killed run's model run ends by SIGTERM, or by SIGKILL when it inherited
// SIGTERM ignored from a launcher.
TEST_P(RunStopped, ChildEndsWithTheRun) {
    const StopCase& c = GetParam();
    const int sig = c.signal;
    TempDir dir;
    // The run's temporary folder, removed with whatever a killed run left.
    const TempDir scratch("vortan_tmp");
    const ScopedVariable tmpdir("TMPDIR", scratch.path());
    for (const char* m : {"a.pdb", "b.pdb", "c.pdb"}) std::filesystem::copy_file(kModel, dir.file(m));
    writeFile(dir.file("e1.dat"), "c\n0.01 1 0.1\n0.02 1 0.1\n0.03 1 0.1\n");
    writeFile(dir.file("e2.dat"), "c\n0.01 2 0.1\n0.02 2 0.1\n0.03 2 0.1\n");
    // A model run that outlives the run comes back to this process, which
    // waits for it (or kills it when the test leaves).
    const Subreaper subreaper;
    ChildProcess run = startProgram(VORTAN_EXE,
                                    {"a.pdb", "b.pdb", "c.pdb", "e1.dat", "e2.dat", "/lm", "50", "/ns",
                                     "256", "/sm", "1.0"},
                                    dir.path(), dir.file("out.txt"), dir.file("err.txt"), 0, [&] {
                                        return !c.termIgnored || ::signal(SIGTERM, SIG_IGN) != SIG_ERR;
                                    });
    std::vector<pid_t> child;
    for (int k = 0; k < 20000 && child.empty(); ++k) {
        usleep(1000);
        child = childrenOf(run.pid());
    }
    ASSERT_EQ(child.size(), 1u) << "no model run started";
    ASSERT_EQ(scratch.names().size(), 1u) << "no report file in the temporary folder";

    ASSERT_TRUE(run.signal(sig));
    const int wstatus = run.wait(60);
    EXPECT_TRUE(wstatus != -1 && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
    std::optional<ChildProcess> orphan = ChildProcess::adopt(child[0]);
    if (sig == SIGKILL) {
        // Ended by its signal; or, killed before it could start, at once.
        ASSERT_TRUE(orphan.has_value()) << "the killed run's model run did not come back";
        const int childStatus = orphan->wait(60);
        EXPECT_TRUE(childStatus != -1 &&
                    ((WIFSIGNALED(childStatus) && WTERMSIG(childStatus) == c.childEnding) ||
                     (WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 127)))
            << childStatus;
    } else {
        EXPECT_FALSE(orphan.has_value()) << "the run ended before its model run";
        EXPECT_EQ(scratch.names(), Words{}) << "the report file was left";
    }

    for (const std::string& n : dir.names())
        EXPECT_NE(n.substr(n.size() - 4), ".fit") << n;
    EXPECT_FALSE(pathExists(dir.file("c00.alm")));
}

INSTANTIATE_TEST_SUITE_P(Signals, RunStopped,
                         ::testing::Values(StopCase{"TERM", SIGTERM, false, 0},
                                           StopCase{"INT", SIGINT, false, 0},
                                           StopCase{"HUP", SIGHUP, false, 0},
                                           StopCase{"KILL", SIGKILL, false, SIGTERM},
                                           StopCase{"KILL_TermIgnored", SIGKILL, true, SIGKILL}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.label);
                         });

// A run whose screen is a pipe that nothing reads any more (SIGPIPE at its
// default) ends by SIGPIPE at its first flush: it does so before it makes
// the report file of its model run, so that its temporary folder keeps
// nothing of it, and before it deletes the earlier save file whose
// deletion its screen tells.
TEST(ScreenWithoutReader, LeavesNoReportFile) {
    TempDir dir;
    const TempDir scratch("vortan_tmp");
    const ScopedVariable tmpdir("TMPDIR", scratch.path());
    std::filesystem::copy_file(kModel, dir.file("m.pdb"));
    writeFile(dir.file("e1.dat"), curveText(1.0));
    writeFile(dir.file("e2.dat"), curveText(2.0));
    writeFile(dir.file("m00.sav"), "an earlier save file\n");
    ChildProcess run = startProgram(VORTAN_EXE, {"m.pdb", "e1.dat", "e2.dat"}, dir.path(), dir.file("out.txt"),
                                    dir.file("err.txt"), 0, screenWithoutReader);
    const int status = run.wait(120);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(scratch.names(), Words{}) << "the report file was left";
    EXPECT_EQ(readFile(dir.file("m00.sav")), "an earlier save file\n");
}

// ------------------------------------------- names the children cannot take

// A model name that a wildcard or "all" lists and that holds a character
// which the joined command line of a child run cannot carry (a double or a
// single quote, an equals sign): the other model of the folder is still
// computed once and fitted to each data file.
struct OddNameCase {
    const char* label;
    const char* odd;    // the model name with the odd character
    const char* word;   // the model word of the command line
    const char* line;   // the line that refuses it
};

void PrintTo(const OddNameCase& c, std::ostream* os) { *os << c.label; }

class OddModelName : public ::testing::TestWithParam<OddNameCase> {};

TEST_P(OddModelName, OtherModelIsFittedToEveryDataFile) {
    const OddNameCase& c = GetParam();
    TempDir dir;
    for (const char* m : {"ok.pdb", c.odd}) std::filesystem::copy_file(kModel, dir.file(m));
    writeFile(dir.file("e1.dat"), curveText(1.0));
    writeFile(dir.file("e2.dat"), curveText(2.0));
    const ProgramRun r = runProgram(VORTAN_EXE, {c.word, "e1.dat", "e2.dat"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("  Error -- ") + c.line + "\n"), std::string::npos) << r.out;
    int fits = 0;
    for (const std::string& n : dir.names())
        if (n.rfind("ok", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".fit") ++fits;
    EXPECT_EQ(fits, 2) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    MultiData, OddModelName,
    ::testing::Values(
        OddNameCase{"double_quote_wildcard", "q\"x.pdb", "*.pdb",
                    "The name q\"x.pdb cannot be passed to a run of this program: its command line would "
                    "not read it as one file name"},
        OddNameCase{"single_quote_wildcard", "q'x.pdb", "*.pdb",
                    "The name q'x.pdb cannot be passed to a run of this program: its command line would "
                    "not read it as one file name"},
        OddNameCase{"equals_wildcard", "q=x.pdb", "*.pdb",
                    "The name q=x.pdb cannot be passed to a run of this program: its command line would "
                    "not read it as one file name"},
        OddNameCase{"wildcard_character", "o?.pdb", "*.pdb",
                    "Wildcard character in model file name: o?.pdb"},
        OddNameCase{"double_quote_all", "q\"x.pdb", "all",
                    "The model q\"x.pdb is computed but not fitted: the command line of the fitting runs "
                    "would not read the name of its save file as one file name"},
        OddNameCase{"wildcard_character_all", "a*b.pdb", "all",
                    "The model a*b.pdb is computed but not fitted: wildcard character in the name of its "
                    "save file"}),
    [](const ::testing::TestParamInfo<OddNameCase>& info) { return std::string(info.param.label); });

// What a run of several data files computes and fits when it names models
// or data files some or all of which a child run could not take, or that
// begin as a keyword does.  A model or data file refused alone leaves the
// others; a run whose every model is refused, or that finds no model under
// "all", starts no fitting run (each would compute every model of the
// folder instead), and one whose every data file is refused computes
// nothing.  A name that begins with "-" is taken in every form, whether or
// not an earlier save file of its stem is there.  "@" in a word stands for
// the folder of the run.
struct ModelWordCase {
    const char* label;
    std::vector<std::string> files;    // made in the folder besides e1.dat and e2.dat
    std::vector<std::string> words;    // the model words
    int status;
    std::map<std::string, int> fits;   // fit files per stem
    int runs;                          // the run, its model run and fitting runs
    std::vector<std::string> lines;    // lines of the run's output (none: no error at all)
    std::vector<std::string> data = {"e1.dat", "e2.dat"};   // the data words
    int computed = -1;                 // models computed (.int files), when it counts
    std::vector<std::string> keywords = {};   // after the data words
};

void PrintTo(const ModelWordCase& c, std::ostream* os) { *os << c.label; }

class ModelWords : public ::testing::TestWithParam<ModelWordCase> {};

TEST_P(ModelWords, ComputeAndFitOnlyTheModelsTaken) {
    const ModelWordCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_directory(dir.file("d?r"));
    Words files = c.files;
    files.insert(files.end(), {"e1.dat", "e2.dat"});
    for (const std::string& f : files) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(f)).parent_path());
        const std::string ext = f.size() > 4 ? f.substr(f.size() - 4) : "";
        if (ext == ".sav")
            writeFile(dir.file(f), "an earlier save file\n");
        else if (ext == ".dat")
            writeFile(dir.file(f), curveText(f == "e2.dat" ? 2.0 : 1.0));
        else
            std::filesystem::copy_file(kModel, dir.file(f));
    }
    Words args;
    for (std::string w : c.words) {
        if (w[0] == '@') w = dir.path() + w.substr(1);
        args.push_back(w);
    }
    for (std::string w : c.data) {
        if (w[0] == '@') w = dir.path() + w.substr(1);
        args.push_back(w);
    }
    args.insert(args.end(), c.keywords.begin(), c.keywords.end());
    const ProgramRun r = runProgram(VORTAN_EXE, args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& line : c.lines)
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
    if (c.lines.empty()) {
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    }
    std::map<std::string, int> fits;
    int computed = 0;
    for (const std::string& n : dir.names()) {
        const std::string ext = n.size() > 6 ? n.substr(n.size() - 4) : "";
        if (ext == ".fit") ++fits[n.substr(0, n.size() - 6)];
        if (ext == ".int") ++computed;
    }
    EXPECT_EQ(fits, c.fits) << r.out;
    if (c.computed >= 0) {
        EXPECT_EQ(computed, c.computed) << r.out;
    }
    int runs = 0;
    for (const std::string& l : textLines(readFile(dir.file("vortan_summary.txt"))))
        if (l.rfind(" Batch:", 0) == 0) ++runs;
    EXPECT_EQ(runs, c.runs) << r.out;
}

const std::string kLong41 = std::string(37, 'd') + ".dat";
const std::string kLong40 = std::string(36, 'd') + ".dat";
// The line of a data file that no fitting run is started for.
std::string unfitted(const std::string& data, const char* why) {
    return "  Error -- The data file " + data + " is not fitted: " + why;
}
const char* const kNoModelFittable = "no model named on the command line can be fitted";
const char* const kNoModelInFolder = "the folder holds no model (no .pdb or .ent file)";
// Model names of 253 and 254 characters that begin as a keyword does: in
// its quotes, only the first is a word of a child run.
std::string dashModel(std::size_t length) {
    return "-kp/" + std::string(200, 'd') + "/" + std::string(length - 211, 'e') + "/m.pdb";
}

INSTANTIATE_TEST_SUITE_P(
    MultiData, ModelWords,
    ::testing::Values(
        ModelWordCase{"every_model_refused_wildcard", {"other.pdb", "q=x.pdb"}, {"q*.pdb"}, 1, {}, 1,
                      {"  Error -- The name q=x.pdb cannot be passed to a run of this program: its command "
                       "line would not read it as one file name",
                       unfitted("e1.dat", kNoModelFittable), unfitted("e2.dat", kNoModelFittable)}},
        ModelWordCase{"every_model_refused_control", {"other.pdb", "t\tx.pdb"}, {"t*.pdb"}, 1, {}, 1,
                      {"  Error -- The name t\\tx.pdb cannot be taken: it holds a tab, a line end or "
                       "another control character"}},
        ModelWordCase{"every_model_refused_named", {"other.pdb", "a?b.pdb"}, {"a?b.pdb"}, 1, {}, 1,
                      {"  Error -- Wildcard character in model file name: a?b.pdb"}},
        ModelWordCase{"refused_beside_taken", {"a?b.pdb", "axb.pdb"}, {"a?b.pdb"}, 1, {{"axb", 2}}, 4,
                      {"  Error -- Wildcard character in model file name: a?b.pdb"}},
        ModelWordCase{"all_without_model", {}, {"all"}, 1, {}, 2,
                      {"  Error -- The model run ended with status 1", unfitted("e1.dat", kNoModelInFolder),
                       unfitted("e2.dat", kNoModelInFolder)}},
        ModelWordCase{"all_with_only_an_untakable_model", {"t\tx.pdb"}, {"all"}, 1, {}, 2,
                      {"  Error -- The model run ended with status 1",
                       unfitted("e1.dat", "no model of the folder can be fitted"),
                       unfitted("e2.dat", "no model of the folder can be fitted")}},
        ModelWordCase{"every_data_file_refused", {"m.pdb", "q\"1.dat", "w=2.dat"}, {"m.pdb"}, 1, {}, 1,
                      {"  Error -- The name q\"1.dat cannot be passed to a run of this program: its command "
                       "line would not read it as one file name",
                       "  Error -- The name w=2.dat cannot be passed to a run of this program: its command "
                       "line would not read it as one file name"},
                      {"q*.dat", "w*.dat"}, 0},
        ModelWordCase{"every_data_file_too_long", {"m.pdb", kLong41, "x" + kLong41}, {"m.pdb"}, 1, {}, 1,
                      {"  Error -- Data file name longer than 40 characters: " + kLong41,
                       "  Error -- Data file name longer than 40 characters: x" + kLong41},
                      {kLong41, "x" + kLong41}, 0},
        ModelWordCase{"data_file_of_40_characters", {"m.pdb", kLong40}, {"m.pdb"}, 0, {{"m", 2}}, 4, {},
                      {kLong40, "e1.dat"}},
        ModelWordCase{"data_file_refused_beside_taken", {"m.pdb", "w=2.dat"}, {"m.pdb"}, 1, {{"m", 1}}, 3,
                      {"  Error -- The name w=2.dat cannot be passed to a run of this program: its command "
                       "line would not read it as one file name"},
                      {"e1.dat", "w*.dat"}},
        ModelWordCase{"model_and_data_refused", {"d?r/m.pdb", "d?r/c.dat"}, {"d?r/m.pdb"}, 1, {}, 1,
                      {"  Error -- Wildcard character in model file name: d?r/m.pdb",
                       "  Error -- Wildcard character in data file name: d?r/c.dat",
                       unfitted("e1.dat", kNoModelFittable)},
                      {"d?r/c.dat", "e1.dat"}, 0},
        ModelWordCase{"dash_named", {"-m.pdb", "other.pdb"}, {"-m.pdb"}, 0, {{"-m", 2}}, 4, {}},
        ModelWordCase{"dash_dot_slash", {"-m.pdb", "other.pdb"}, {"./-m.pdb"}, 0, {{"-m", 2}}, 4, {}},
        ModelWordCase{"dash_in_folder", {"sub/-m.pdb", "other.pdb"}, {"sub/-m.pdb"}, 0, {{"-m", 2}}, 4, {}},
        ModelWordCase{"dash_full_path", {"-m.pdb", "other.pdb"}, {"@/-m.pdb"}, 0, {{"-m", 2}}, 4, {}},
        ModelWordCase{"dash_wildcard", {"-m.pdb", "other.pdb"}, {"*m.pdb"}, 0, {{"-m", 2}}, 4, {}},
        ModelWordCase{"dash_earlier_save", {"-m.pdb", "other.pdb", "-m00.sav"}, {"-m.pdb"}, 0, {{"-m", 2}},
                      4, {}},
        // Read by each fitting run as the file it is (not a save file).
        ModelWordCase{"dash_save_as_model", {"-k00.sav", "other.pdb"}, {"-k00.sav"}, 1, {}, 3,
                      {"  Error opening or reading file -k00.sav",
                       "  Error -- The fitting run for e1.dat ended with status 1"},
                      {"e1.dat", "e2.dat"}, 0},
        ModelWordCase{"dash_all", {"-m.pdb", "other.pdb"}, {"all"}, 0, {{"-m", 2}, {"other", 2}}, 4, {}},
        ModelWordCase{"dash_longest", {dashModel(253), "other.pdb"}, {dashModel(253)}, 0, {{"m", 2}}, 4, {}},
        ModelWordCase{"dash_too_long_for_its_quotes", {dashModel(254), "other.pdb"}, {dashModel(254)}, 1, {},
                      1,
                      {"  Error -- The name " + dashModel(254) +
                       " cannot be passed to a run of this program: its command line would not read it as "
                       "one file name"},
                      {"e1.dat", "e2.dat"}, 0},
        // A wildcard that matches no file is told as a run of one data file
        // tells it.
        ModelWordCase{"wildcard_matching_nothing", {"m.pdb"}, {"m.pdb", "z*.pdb"}, 1, {{"m", 2}}, 4,
                      {"  Error -- z*.pdb: No such file or directory"}},
        ModelWordCase{"only_wildcard_matching_nothing", {"other.pdb"}, {"z*.pdb"}, 1, {}, 1,
                      {"  Error -- z*.pdb: No such file or directory"}, {"e1.dat", "e2.dat"}, 0},
        // A data file that a fitting run would not take as data.
        ModelWordCase{"data_extension_refused", {"m.pdb", "e2.dat.txt"}, {"m.pdb"}, 1, {{"m", 1}}, 3,
                      {"  Error -- Wrong extension of data file name: e2.dat.txt"}, {"e1.dat", "e2.dat.txt"}},
        ModelWordCase{"every_data_extension_refused", {"m.pdb", "x.data", "y.dat.txt"}, {"m.pdb"}, 1, {}, 1,
                      {"  Error -- Wrong extension of data file name: x.data",
                       "  Error -- Wrong extension of data file name: y.dat.txt"},
                      {"x.data", "y.dat.txt"}, 0},
        // Names that go in the double quotes of their blank only.
        ModelWordCase{"blank_full_path", {"my dir/m.pdb", "-my c.dat"}, {"@/my dir/m.pdb"}, 0, {{"m", 2}}, 4,
                      {}, {"-my c.dat", "e1.dat"}},
        // Keyword values that begin as a keyword does, given in double
        // quotes: each child run reads them back as those values.
        ModelWordCase{"dash_value_of_the_model_run", {"m.pdb"}, {"m.pdb"}, 0, {{"m", 2}}, 4, {},
                      {"e1.dat", "e2.dat"}, 1, {"/dro", "\"-0.01\""}},
        ModelWordCase{"dash_value_of_the_fitting_runs", {"m.pdb"}, {"m.pdb"}, 0, {{"m", 2}}, 4, {},
                      {"e1.dat", "e2.dat"}, 1, {"/dns", "\"-0\""}},
        // A units code of two digits reaches the fitting runs as it was read
        // (any code beyond 1 to 4 reads as 1), not as a wildcard.
        ModelWordCase{"units_code_above_nine", {"m.pdb"}, {"m.pdb"}, 0, {{"m", 2}}, 4, {}, {"e1.dat", "e2.dat"},
                      1, {"/un", "12"}},
        // A data word that names a model is refused as a data file; the run
        // named a model, so no fitting run computes the folder's models, and
        // the other data files are told as not fitted.
        ModelWordCase{"data_word_naming_a_model", {"my.dat.pdb", "other.pdb"}, {}, 1, {}, 1,
                      {"  Error -- Wrong extension of data file name: my.dat.pdb",
                       unfitted("e1.dat", kNoModelFittable)},
                      {"my.dat.pdb", "e1.dat"}, 0},
        // One that a wildcard lists is refused alone: the word names no
        // model, and the fitting runs compute the folder's models.
        ModelWordCase{"data_wildcard_naming_a_model", {"my.dat.pdb", "other.pdb"}, {}, 1,
                      {{"my", 2}, {"other", 2}}, 3, {"  Error -- Wrong extension of data file name: my.dat.pdb"},
                      {"*.dat*"}},
        // Models of one stem under all: each is computed and fitted.
        ModelWordCase{"one_stem_under_all", {"m.pdb", "m.*.pdb"}, {"all"}, 0, {{"m", 4}}, 4, {}}),
    [](const ::testing::TestParamInfo<ModelWordCase>& info) { return std::string(info.param.label); });

// A file whose name begins as a keyword does ("-dat", "-kp", or "/" for
// a full path) and that is gone when its child run reads it: the child
// says that it does not exist, and computes nothing else.  Read as a
// keyword ("/dat b.dat", "/kp m.pdb") it would have the child compute and
// fit every model of the folder, or compute a model without its fit.  "@"
// in a word stands for the folder of the run; other.pdb is never named.

struct VanishedCase {
    const char* label;
    Words models;        // copies of the test model in the folder
    Words words;         // the command line; a save file s00.sav of s.pdb is made first
    const char* first;   // the log of the first fitting run
    const char* gone;    // removed once the first fitting run has ended
    const char* line;    // the fitting run's message ("@" the folder)
};

void PrintTo(const VanishedCase& c, std::ostream* os) { *os << c.label; }

// The name of the model that a save file holds is shown escaped when the
// save file is read again, whatever run reads it: no byte of it that a
// terminal acts on (a C1 control, a byte that is no UTF-8) reaches the
// screen.  The log keeps it as it is.
TEST(SavedModelName, IsShownEscapedWhenTheSaveFileIsRead) {
    const std::string model = "m\xc2\x9bq\x9b.pdb";
    const std::string shown = "m\\xc2\\x9bq\\x9b.pdb";
    TempDir dir;
    std::filesystem::copy_file(kModel, dir.file(model));
    ASSERT_EQ(runProgram(VORTAN_EXE, {model, "/kp", "y"}, dir.path()).status, 0);
    writeFile(dir.file("a.dat"), curveText(1.0));
    writeFile(dir.file("b.dat"), curveText(2.0));
    const std::string save = "m\xc2\x9bq\x9b" "00.sav";
    for (const Words& args : {Words{save}, Words{save, "a.dat", "b.dat"}}) {
        SCOPED_TRACE(args.size());
        const ProgramRun r = runProgram(VORTAN_EXE, args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(model), std::string::npos) << r.out;
    }
}

class VanishedName : public ::testing::TestWithParam<VanishedCase> {};

// The file goes between the two fitting runs: the run is held as it starts
// its second fitting run (its first has ended), the file removed, and the
// run let go on.
TEST_P(VanishedName, BeforeTheSecondFittingRun) {
    const VanishedCase& c = GetParam();
    TempDir dir;
    std::filesystem::copy_file(kModel, dir.file("s.pdb"));
    ASSERT_EQ(runProgram(VORTAN_EXE, {"s.pdb", "/kp", "y"}, dir.path()).status, 0);
    std::filesystem::remove(dir.file("s.pdb"));
    for (const std::string& m : c.models) std::filesystem::copy_file(kModel, dir.file(m));
    Words args;
    for (std::string w : c.words) {
        if (w.size() > 4 && w.substr(w.size() - 4) == ".dat") writeFile(dir.file(w), curveText(1.0));
        if (w[0] == '@') w = dir.path() + w.substr(1);
        args.push_back(w);
    }
    TracedProgram run(VORTAN_EXE, args, dir.path(), dir.file("out.txt"), dir.file("err.txt"));
    if (run.refused()) GTEST_SKIP() << "this system does not let a test trace its child: " << run.refusal();
    // Held as it starts a child once the first fit has begun: that is the
    // second fitting run, and the first has ended (and been reaped).
    ASSERT_TRUE(run.holdWhen([&](long call) {
        return (call == SYS_clone || call == SYS_clone3 || call == SYS_fork || call == SYS_vfork) &&
               pathExists(dir.file(c.first));
    })) << "no second fitting run: " << run.missed();
    EXPECT_EQ(childrenOf(run.pid()), std::vector<pid_t>{});
    ASSERT_EQ(::unlink(dir.file(c.gone).c_str()), 0);
    run.release();
    const int status = run.wait(60);
    const std::string out = readFile(dir.file("out.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    std::string line = c.line;
    if (line[0] == '@') line = dir.path() + line.substr(1);
    EXPECT_NE(out.find("  Error -- File does not exist " + line + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Error -- The fitting run for " + args.back() + " ended with status 1\n"),
              std::string::npos)
        << out;
    for (const std::string& n : dir.names()) {
        if (n.rfind("other", 0) == 0) {
            EXPECT_EQ(n, "other.pdb") << "a model never named was computed";
        }
        // Nothing of a second fit (serial 02): no curve computed without it.
        EXPECT_EQ(n.find("02."), std::string::npos) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, VanishedName,
    ::testing::Values(
        VanishedCase{"own_save_file", {"-dat.pdb", "other.pdb"}, {"-dat.pdb", "a.dat", "b.dat"},
                     "-dat01.log", "-dat00.sav", "-dat00.sav"},
        VanishedCase{"data_file", {"m.pdb", "other.pdb"}, {"m.pdb", "a.dat", "-kp.dat"}, "m01.log",
                     "-kp.dat", "-kp.dat"},
        VanishedCase{"save_file_by_full_path", {"other.pdb"}, {"@/s00.sav", "a.dat", "b.dat"}, "s01.log",
                     "s00.sav", "@/s00.sav"}),
    [](const ::testing::TestParamInfo<VanishedCase>& info) { return std::string(info.param.label); });

// The model goes while the run waits for the folder (another process holds
// its lock) before its model run.
class VanishedModel : public ::testing::TestWithParam<const char*> {};

TEST_P(VanishedModel, BeforeTheModelRun) {
    const std::string model = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    for (const char* m : {"-kp.pdb", "sub/a.pdb", "m.pdb", "other.pdb"})
        std::filesystem::copy_file(kModel, dir.file(m));
    writeFile(dir.file("a.dat"), curveText(1.0));
    writeFile(dir.file("b.dat"), curveText(2.0));
    const std::string word = model[0] == '@' ? dir.path() + model.substr(1) : model;
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    ChildProcess run = startProgram(VORTAN_EXE, {word, "m.pdb", "a.dat", "b.dat"}, dir.path(),
                                    dir.file("out.txt"), dir.file("err.txt"));
    // The line that tells why the run pauses is on the screen while the
    // run waits (before the warning that ends the wait).
    std::string seen;
    const bool waiting = waitUntil([&] {
        seen = readFile(dir.file("out.txt"));
        return seen.find("Keeping the earlier save files") != std::string::npos;
    });
    ::unlink(model[0] == '@' ? (dir.path() + model.substr(1)).c_str() : dir.file(model).c_str());
    ::close(folder);
    ASSERT_TRUE(waiting) << seen;
    EXPECT_EQ(seen.find("cannot be marked as in use"), std::string::npos) << seen;
    const int status = run.wait(60);
    const std::string out = readFile(dir.file("out.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("  Error -- File does not exist " + word + "\n"), std::string::npos) << out;
    for (const std::string& n : dir.names()) {
        if (n.rfind("other", 0) == 0) {
            EXPECT_EQ(n, "other.pdb") << "a model never named was computed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Names, VanishedModel, ::testing::Values("-kp.pdb", "@/sub/a.pdb"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '-' ? "dash" : "full_path");
                         });

// A model that "all" lists and whose save file the fitting runs cannot
// take is computed by the model run (which lists the folder itself) but not
// fitted, and says so; its earlier save file goes at the next such run as
// every model's does, so that save files do not pile up.
TEST(OddModelNameUnderAll, IsComputedNotFittedAndItsSaveFilesDoNotPileUp) {
    TempDir dir;
    for (const char* m : {"ok.pdb", "q'x.pdb"}) std::filesystem::copy_file(kModel, dir.file(m));
    writeFile(dir.file("e1.dat"), curveText(1.0));
    writeFile(dir.file("e2.dat"), curveText(2.0));
    const auto saves = [&] {
        int n = 0;
        for (const std::string& f : dir.names())
            if (f.rfind("q'x", 0) == 0 && f.size() > 4 && f.substr(f.size() - 4) == ".sav") ++n;
        return n;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ProgramRun r = runProgram(VORTAN_EXE, {"all", "e1.dat", "e2.dat"}, dir.path());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("  Error -- The model q'x.pdb is computed but not fitted: the command line "
                             "of the fitting runs would not read the name of its save file as one file "
                             "name\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(saves(), 1);
        int fits = 0;
        for (const std::string& n : dir.names()) {
            if (n.size() > 4 && n.substr(n.size() - 4) == ".fit") {
                EXPECT_EQ(n.rfind("ok", 0), 0u) << n;
                ++fits;
            }
        }
        EXPECT_EQ(fits, 2 * (round + 1));
    }
}

// Words of a command line that cannot be read are shown with their control
// characters escaped (a hostile file name that a shell's wildcard passed
// on, say), whichever reading refuses them.
TEST(CommandLineText, IsShownEscapedWhenTheLineCannotBeRead) {
    Words tooMany;
    for (int k = 0; k < 32; ++k) tooMany.insert(tooMany.end(), {"/lm", "5"});
    tooMany.push_back("-\x1b[2Jz");
    const struct {
        const char* label;
        Words args;
        const char* shown;
    } cases[] = {
        {"unsplittable", {"a\x1b[31mRED", "it's"}, "a\\x1b[31mRED"},
        {"word_too_long", {"\x1b]0;x\a" + std::string(300, 'w')}, "\\x1b]0;x\\x07"},
        {"too_many_keywords", tooMany, "-\\x1b[2Jz"},
    };
    const auto rawControl = [](const std::string& text) {
        for (char ch : text)
            if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f) return true;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const ProgramRun r = runProgram(VORTAN_EXE, c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(rawControl(r.out)) << r.out;
        EXPECT_FALSE(rawControl(r.err)) << r.err;
        EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
    }
}

// A refused argument holding control characters (a line end, an escape
// sequence) reaches the summary file only escaped, as in its error line:
// the file holds no control byte other than its line ends, and no line of
// the name stands as a record of its own.
TEST(SummaryFile, RefusedArgumentLeavesNoControlBytes) {
    TempDir dir;
    const std::string name = "x\n PDB file: fake.pdb              Theoretical Rg:  99.99\n\x1b[31m.pdb";
    const ProgramRun r = runProgram(VORTAN_EXE, {name}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string summary = readFile(dir.file("vortan_summary.txt"));
    for (char ch : summary)
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n')
            << "control byte " << int(ch) << " in:\n" << summary;
    for (const std::string& line : textLines(summary))
        EXPECT_NE(line.rfind(" PDB file: fake.pdb", 0), 0u) << summary;
}

}  // namespace

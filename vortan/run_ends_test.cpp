// What a run of the program leaves when it is ended at any moment, and what
// it does when a mechanism that it relies on cannot work: a batch ended by
// a signal keeps the summary records of the models it finished and the log
// of the model in progress so far; a model abandoned on the way leaves what
// its normal end leaves; a pipe never holds a run; the summary is never made
// through a link; a save file that cannot be reported fails its model; a run
// of several data files started with SIGCHLD ignored still learns how its
// children ended.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/lock_failure.h"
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

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string kModel = std::string(VORTAN_FIXTURES) + "/1hel.pdb";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of the summary file that record a model.
Words modelLines(const std::string& summary) {
    Words lines;
    for (const std::string& l : textLines(summary))
        if (l.compare(0, 11, " PDB file: ") == 0) lines.push_back(l);
    return lines;
}

// A started program, traced so that it is held at the moment the test
// signals it, ended (killed and reaped) on any way out of the test, with
// its standard output in a folder of its own.
class Started {
public:
    Started(const Words& args, const std::string& dir)
        : run_(VORTAN_EXE, args, dir, out_.file("out"), out_.file("err")) {}

    // True when the system does not let the test trace its child, and why.
    bool refused() const { return run_.refused(); }
    const std::string& refusal() const { return run_.refusal(); }

    // Lets the program go on until the file NAME holds TEXT while no entry
    // is at LATER yet, and holds it there; false when the program ended
    // first or did not get there in time (missed() says which).
    bool waitFor(const std::string& name, const std::string& text, const std::string& later) {
        return run_.holdWhen(
            [&](long) { return pathExists(name) && contains(readFile(name), text) && !pathExists(later); });
    }
    const std::string& missed() const { return run_.missed(); }
    // Sends SIG, lets the program go on and waits for the end; the wait
    // status.
    int end(int sig) {
        run_.release(sig);
        return run_.wait(60);
    }
    std::string out() const { return readFile(out_.file("out")); }

private:
    TempDir out_{"vortan_run_ends_out"};
    TracedProgram run_;
};

// ----------------------------------------------- runs ended by a signal

enum class Moment { InTheFirstModel, AfterTwoModels };

struct EndCase {
    int signal;
    Moment moment;
    const char* name;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndedBatch : public ::testing::TestWithParam<EndCase> {};

// Eight models a.pdb ... h.pdb with "all"; the signal comes once the log of
// the first (or the third) model shows its structure while the model is
// still computed (before its amplitude file, its last output, is there):
// the log reaches the file at each stage's end.  Every model that ended before the signal has its outputs and its
// summary record, in order, the header with the first; the model in
// progress has none.
TEST_P(EndedBatch, KeepsWhatItFinishedAndTheLogSoFar) {
    const EndCase& c = GetParam();
    TempDir d("vortan_ended");
    const Words stems = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const std::string& s : stems) fs::copy_file(kModel, d.file(s + ".pdb"));
    const std::size_t finished = c.moment == Moment::InTheFirstModel ? 0 : 2;

    Started run({"all"}, d.path());
    if (run.refused()) GTEST_SKIP() << "this system does not let a test trace its child: " << run.refusal();
    const std::string current = stems[finished] + "00";
    ASSERT_TRUE(run.waitFor(d.file(current + ".log"), "Structural parameters", d.file(current + ".alm")))
        << run.missed() << "\n" << run.out();
    const int status = run.end(c.signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    std::size_t started = 0;
    while (started < stems.size() && pathExists(d.file(stems[started] + "00.log"))) ++started;
    const std::string summary = readFile(d.file("vortan_summary.txt"));
    const Words lines = modelLines(summary);
    // The models before the one in progress ended, and so did at most the
    // last one started.
    ASSERT_GE(lines.size(), std::max(finished, started - 1)) << summary;
    ASSERT_LE(lines.size(), started) << summary;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(stems[k]);
        EXPECT_EQ(lines[k].substr(0, 17), " PDB file: " + stems[k] + ".pdb ");
        EXPECT_TRUE(contains(readFile(d.file(stems[k] + "00.log")), "terminated at"));
        EXPECT_TRUE(fs::is_regular_file(d.file(stems[k] + "00.int")));
        EXPECT_TRUE(fs::is_regular_file(d.file(stems[k] + "00.alm")));
    }
    if (lines.empty()) {
        EXPECT_EQ(summary, "");
    } else {
        EXPECT_EQ(summary.substr(0, 28), "\n Created by VORTAN v. 10 on");
        EXPECT_TRUE(contains(summary, "\n Batch: all\n PDB file: a.pdb "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SignalsAndMoments, EndedBatch,
    ::testing::Values(EndCase{SIGTERM, Moment::InTheFirstModel, "TermInTheFirstModel"},
                      EndCase{SIGTERM, Moment::AfterTwoModels, "TermAfterTwoModels"},
                      EndCase{SIGINT, Moment::AfterTwoModels, "IntAfterTwoModels"},
                      EndCase{SIGHUP, Moment::AfterTwoModels, "HupAfterTwoModels"},
                      EndCase{SIGKILL, Moment::InTheFirstModel, "KillInTheFirstModel"},
                      EndCase{SIGKILL, Moment::AfterTwoModels, "KillAfterTwoModels"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------ a screen whose reader goes

// The reader of the screen goes once the model's save and coefficient
// files are written, while the lines that tell of them still wait in the
// screen's buffer: the run ends at the screen (SIGPIPE) before it deletes
// the files that its normal end deletes, and so keeps them, as a run ended
// by another signal does.
TEST(ScreenReaderGone, BeforeTheModelsEndKeepsItsFiles) {
    TempDir d("vortan_reader_gone");
    fs::copy_file(kModel, d.file("1hel.pdb"));
    const std::string screen = d.file("screen");
    ASSERT_EQ(::mkfifo(screen.c_str(), 0600), 0);
    // Opened before the program, which then opens the pipe without waiting.
    int reader = ::open(screen.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    TempDir err("vortan_reader_gone_err");
    TracedProgram run(VORTAN_EXE, {"1hel.pdb"}, d.path(), screen, err.file("err"),
                      [] { return ::signal(SIGPIPE, SIG_DFL) != SIG_ERR; });
    if (run.refused()) {
        ::close(reader);
        GTEST_SKIP() << "this system does not let a test trace its child: " << run.refusal();
    }
    // What the program writes is read as it comes, so that it never waits
    // for the pipe.
    const auto drain = [&] {
        char buf[4096];
        while (::read(reader, buf, sizeof buf) > 0) {
        }
    };
    const bool held = run.holdWhen([&](long) {
        drain();
        return pathExists(d.file("1hel00.sav")) && pathExists(d.file("1hel00.flm"));
    });
    drain();
    ::close(reader);
    ASSERT_TRUE(held) << run.missed();
    run.release();
    const int status = run.wait(60);
    ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << readFile(err.file("err"));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_TRUE(fs::is_regular_file(d.file("1hel00.sav")));
    EXPECT_TRUE(fs::is_regular_file(d.file("1hel00.flm")));
}

// ------------------------------------- a model changed between its reads

// The file that descriptor FD of process PID is open on ("" when none).
std::string openFile(pid_t pid, unsigned long long fd) {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return ec ? std::string() : p.string();
}

struct ChangedCase {
    const char* name;
    std::string (*text)();   // what the model file holds at its second read
};

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class ModelChangedBetweenItsReads : public ::testing::TestWithParam<ChangedCase> {};

// The model is read twice through one descriptor: the run is held as it
// goes back to the start of the file, once it has read it, and the file is
// rewritten in place.  The model is refused with its name (the model read
// would be neither the old one nor the new one), and the next model of the
// list is computed.
TEST_P(ModelChangedBetweenItsReads, IsRefusedAndTheListGoesOn) {
    const ChangedCase& c = GetParam();
    TempDir d("vortan_changed_model");
    fs::copy_file(kModel, d.file("m.pdb"));
    fs::copy_file(kModel, d.file("n.pdb"));
    const std::string model = fs::canonical(d.file("m.pdb")).string();
    TempDir out("vortan_changed_model_out");
    TracedProgram run(VORTAN_EXE, {"m.pdb", "n.pdb"}, d.path(), out.file("out"), out.file("err"));
    if (run.refused()) GTEST_SKIP() << "this system does not let a test trace its child: " << run.refusal();
    bool read = false;   // the model's descriptor has been read from
    ASSERT_TRUE(run.holdWhen([&](long call) {
        if (call == SYS_read && openFile(run.pid(), run.argument(0)) == model) read = true;
        return call == SYS_lseek && read && run.argument(1) == 0 && run.argument(2) == SEEK_SET &&
               openFile(run.pid(), run.argument(0)) == model;
    })) << run.missed();
    writeFile(d.file("m.pdb"), c.text());   // in place: the same file, cut and written anew
    run.release();
    const int status = run.wait(60);
    const std::string screen = readFile(out.file("out"));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << screen;
    const std::string line = "  Error -- The model file m.pdb changed while it was read; the model is not computed\n";
    EXPECT_NE(screen.find(line), std::string::npos) << screen;
    const std::string summary = readFile(d.file("vortan_summary.txt"));
    EXPECT_NE(summary.find(line), std::string::npos) << summary;
    EXPECT_EQ(modelLines(summary).size(), 1u) << summary;
    EXPECT_NE(summary.find(" PDB file: n.pdb "), std::string::npos) << summary;
    EXPECT_FALSE(pathExists(d.file("m00.int")));
    EXPECT_TRUE(pathExists(d.file("n00.int")));
}

// The first half of the model's lines.
std::string shorterModel() {
    const Words lines = textLines(readFile(kModel));
    std::string text;
    for (std::size_t k = 0; k < lines.size() / 2; ++k) text += lines[k] + "\n";
    return text;
}
std::string emptyModel() { return std::string(); }
std::string anotherMolecule() { return readFile(std::string(VORTAN_FIXTURES) + "/1ejg.pdb"); }

INSTANTIATE_TEST_SUITE_P(Rewritten, ModelChangedBetweenItsReads,
                         ::testing::Values(ChangedCase{"shorter", shorterModel}, ChangedCase{"empty", emptyModel},
                                           ChangedCase{"another_molecule", anotherMolecule}),
                         [](const auto& info) { return std::string(info.param.name); });

// -------------------------------------------- error lines of the summary

// The summary holds the run's error lines: also the stop of a model file
// without atom records, and a log that cannot be opened (here for want of
// a descriptor: the run is started with the fewest that let it open its
// model file and not its log).
TEST(SummaryErrorLines, TellAModelWithoutAtomRecords) {
    TempDir d("vortan_summary_errors");
    writeFile(d.file("m.pdb"), "REMARK no atoms\nEND\n");
    const ProgramRun r = runProgram(VORTAN_EXE, {"m.pdb"}, d.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("STOP  Wrong PDB file"), std::string::npos) << r.err;
    const std::string summary = readFile(d.file("vortan_summary.txt"));
    EXPECT_NE(summary.find("\n  Error -- Wrong PDB file\n"), std::string::npos) << summary;
}

TEST(SummaryErrorLines, TellALogThatCannotBeOpened) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    const std::string line = "  Fatal error: cannot open logfile m00.log\n  Error -- Too many open files\n";
    bool met = false;
    for (rlim_t limit = 4; limit <= 12 && !met; ++limit) {
        TempDir d("vortan_summary_errors");
        fs::copy_file(kModel, d.file("m.pdb"));
        ChildProcess run = startProgram(VORTAN_EXE, {"m.pdb"}, d.path(), d.file("out"), d.file("err"), 0, [limit] {
            const rlimit few{limit, limit};
            return ::setrlimit(RLIMIT_NOFILE, &few) == 0;
        });
        const int status = run.wait(60);
        if (readFile(d.file("out")).find(line) == std::string::npos) continue;
        met = true;
        SCOPED_TRACE(limit);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string summary = readFile(d.file("vortan_summary.txt"));
        EXPECT_NE(summary.find(line), std::string::npos) << summary;
    }
    EXPECT_TRUE(met) << "no limit of descriptors left the log alone unopened";
}

// ---------------------------------------------- abandoned models

// A model abandoned because its curve cannot be fitted leaves what its
// normal end leaves: without /kp its save and coefficient files go, with
// /kp they stay.
TEST(AbandonedModel, LeavesWhatItsNormalEndLeaves) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "/kp y" : "no /kp");
        TempDir d("vortan_abandoned");
        fs::copy_file(kModel, d.file("1hel.pdb"));
        writeFile(d.file("few.dat"), "three points\n0.01 5 1\n0.02 4 1\n0.03 3 1\n");
        Words args = {"1hel.pdb", "few.dat"};
        if (keep) args.insert(args.end(), {"/kp", "y"});
        const ProgramRun r = runProgram(VORTAN_EXE, args, d.path());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "Too few experimental points")) << r.out;
        EXPECT_TRUE(fs::is_regular_file(d.file("1hel00.log")));
        for (const char* e : {".sav", ".flm"})
            EXPECT_EQ(fs::exists(d.file(std::string("1hel00") + e)), keep) << e;
        for (const std::string& n : d.names()) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    }
}

// ---------------------------------------------------------- pipes

struct PipeCase {
    Words args;
    const char* fifo;     // made as a named pipe
    const char* message;  // on standard output
    const char* name;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class PipeInput : public ::testing::TestWithParam<PipeCase> {};

// A named pipe given as an input is refused at once, whether no program
// writes to it or one holds it open without writing; the run goes on and
// ends with status 1.
TEST_P(PipeInput, IsRefusedWithoutWaiting) {
    const PipeCase& c = GetParam();
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "held open by a writer" : "no writer");
        TempDir d("vortan_pipe");
        fs::copy_file(kModel, d.file("1hel.pdb"));
        const std::string fifo = d.file(c.fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int held = writer ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
        const ProgramRun r = runProgram(VORTAN_EXE, c.args, d.path());
        if (held >= 0) ::close(held);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PipeInput,
    ::testing::Values(
        PipeCase{{"1hel.pdb", "p.dat"}, "p.dat",
                 " LOADATS --E- A pipe cannot be read as a data file: \"p.dat\".", "Curve"},
        PipeCase{{"f.pdb", "1hel.pdb"}, "f.pdb", "  Error -- cannot rewind file 'f.pdb' (unit 3)",
                 "Model"},
        PipeCase{{"f.sav"}, "f.sav", " Error opening or reading file f.sav", "SaveFile"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------- summary file

// The summary is appended to through a link that leads to a file (the
// user's choice), but never made through one: a link that leads nowhere
// ends the run before any model (status 2) and nothing is made where it
// points.
TEST(SummaryFile, IsNeverMadeThroughALink) {
    TempDir outside("vortan_summary_outside");
    TempDir d("vortan_summary_link");
    fs::copy_file(kModel, d.file("1hel.pdb"));
    const std::string target = outside.file("summary.txt");
    fs::create_symlink(target, d.file("vortan_summary.txt"));
    ProgramRun r = runProgram(VORTAN_EXE, {"1hel.pdb"}, d.path());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "symbolic link that leads to no file")) << r.err;
    EXPECT_FALSE(pathExists(target));
    EXPECT_FALSE(pathExists(d.file("1hel00.log")));

    writeFile(target, "mine\n");
    r = runProgram(VORTAN_EXE, {"1hel.pdb"}, d.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string summary = readFile(target);
    EXPECT_EQ(summary.substr(0, 5), "mine\n");
    EXPECT_EQ(modelLines(summary).size(), 1u) << summary;
    EXPECT_TRUE(fs::is_symlink(d.file("vortan_summary.txt")));
}

// The summary's hazards meet two kinds of run: a list of models ("all"),
// and a model fitted to two data files, whose parent writes the header and
// whose model and fitting runs append their records each.
struct SummaryRun {
    const char* label;
    Words files;     // in the folder besides the summary
    Words args;
    Words outputs;   // made by the run whatever becomes of its summary
    std::size_t records;      // the model records of its summary
    std::size_t processes;    // its processes, each telling a lock held too long once
    std::size_t lostAppends;  // the appends of its records (and error lines) to the summary
};

void PrintTo(const SummaryRun& r, std::ostream* os) { *os << r.label; }

// A curve of the test model, made once by the program itself.
const std::string& modelCurve() {
    static const std::string curve = [] {
        TempDir d("vortan_summary_curve");
        fs::copy_file(kModel, d.file("1hel.pdb"));
        const ProgramRun r = runProgram(VORTAN_EXE, {"1hel.pdb"}, d.path());
        EXPECT_EQ(r.status, 0) << r.out;
        return readFile(d.file("1hel00.int"));
    }();
    return curve;
}

class SummaryHazard : public ::testing::TestWithParam<SummaryRun> {
protected:
    void SetUp() override {
        for (const std::string& f : GetParam().files) {
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".dat") == 0)
                writeFile(d.file(f), modelCurve());
            else
                fs::copy_file(kModel, d.file(f));
        }
    }
    void expectOutputs() const {
        for (const std::string& out : GetParam().outputs)
            EXPECT_TRUE(fs::is_regular_file(d.file(out))) << out;
    }
    static std::size_t count(const std::string& text, const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }
    TempDir d{"vortan_summary_hazard"};
};

// A process that holds the summary's lock (a run stopped while it appends)
// holds no run for long: the records go without the lock, every process of
// the run says so once, and the run ends as it would have.
TEST_P(SummaryHazard, LockHeldByAnotherProcessDoesNotHoldTheRun) {
    writeFile(d.file("vortan_summary.txt"), "");
    const int held = ::open(d.file("vortan_summary.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const ProgramRun r = runProgram(VORTAN_EXE, GetParam().args, d.path());
    ::close(held);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "  Warning -- Another process holds the lock of vortan_summary.txt too "
                           "long; its records are appended without it\n"),
              GetParam().processes)
        << r.out;
    EXPECT_EQ(modelLines(readFile(d.file("vortan_summary.txt"))).size(), GetParam().records);
    expectOutputs();
}

// A file system without locks: the records go without the lock, every
// process of the run says so once with the lock's own reason (not as a
// lock held too long), and the run ends as it would have.
TEST_P(SummaryHazard, WhoseLockFailsIsToldWithItsOwnReason) {
    if (!locksCanBeMadeToFail()) GTEST_SKIP() << "locks cannot be made to fail here";
    const TempDir capture("vortan_lockless");
    ChildProcess run = startProgram(VORTAN_EXE, GetParam().args, d.path(), capture.file("out"),
                                    capture.file("err"), 0, [] { return failLocks(); });
    const int status = run.wait(120);
    const std::string out = readFile(capture.file("out"));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << readFile(capture.file("err"));
    EXPECT_EQ(count(out, "  Warning -- The lock of vortan_summary.txt cannot be taken (No locks "
                         "available); its records are appended without it\n"),
              GetParam().processes)
        << out;
    EXPECT_EQ(count(out, "too long"), 0u) << out;
    // The folder's lock fails too: its earlier save files stay, for that
    // reason (no other run is under way).
    EXPECT_EQ(count(out, "another run with several data files is under way"), 0u) << out;
    const bool severalData = std::string(GetParam().label) == "severalData";
    EXPECT_EQ(count(out, "  Keeping the earlier save files of the models: the folder cannot be locked "
                         "(No locks available)\n"),
              severalData ? 1u : 0u)
        << out;
    EXPECT_EQ(count(out, "  Warning -- The folder cannot be marked as in use by this run (its lock cannot be "
                         "taken: No locks available); the run goes on\n"),
              severalData ? 1u : 0u)
        << out;
    EXPECT_EQ(modelLines(readFile(d.file("vortan_summary.txt"))).size(), GetParam().records);
    expectOutputs();
}

// Records that the summary cannot take (a full device) fail the run loudly
// (a line for each append, status 1), and the run goes on: every model is
// computed and every data file fitted.
TEST_P(SummaryHazard, ThatCannotTakeRecordsLetsTheRunGoOn) {
    fs::create_symlink("/dev/full", d.file("vortan_summary.txt"));
    const ProgramRun r = runProgram(VORTAN_EXE, GetParam().args, d.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(count(r.out, "  Error -- Records could not be added to vortan_summary.txt: cannot "
                           "write to unit 77 (file 'vortan_summary.txt'): No space left on device\n"),
              GetParam().lostAppends)
        << r.out;
    expectOutputs();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryHazard,
    ::testing::Values(
        // One append per model.
        SummaryRun{"all", {"a.pdb", "b.pdb"}, {"all"}, {"a00.int", "b00.int"}, 2, 1, 2},
        // The parent's header, the model run's and each fitting run's
        // records, and the parent's line for each child that ended with
        // status 1.
        SummaryRun{"severalData", {"1hel.pdb", "a.dat", "b.dat"}, {"1hel.pdb", "a.dat", "b.dat"},
                   {"1hel00.int", "1hel01.fit", "1hel02.fit"}, 3, 4, 7}),
    [](const ::testing::TestParamInfo<SummaryRun>& i) { return std::string(i.param.label); });

// ---------------------------------------------- the folder of the run

// A folder that may not be read (its open fails) cannot be locked either:
// the earlier save files stay, the run says that the folder cannot be
// opened (not that it cannot be locked, nor that another run is under way),
// and it fits its data files as it would have.
TEST(FolderOfTheRun, ThatCannotBeOpenedIsToldAsSuch) {
    if (!locksCanBeMadeToFail()) GTEST_SKIP() << "opens cannot be made to fail here";
    TempDir d("vortan_unopened_folder");
    fs::copy_file(kModel, d.file("1hel.pdb"));
    writeFile(d.file("a.dat"), modelCurve());
    writeFile(d.file("b.dat"), modelCurve());
    writeFile(d.file("1hel00.sav"), "an earlier save file\n");
    const TempDir capture("vortan_unopened_out");
    ChildProcess run = startProgram(VORTAN_EXE, {"1hel.pdb", "a.dat", "b.dat"}, d.path(), capture.file("out"),
                                    capture.file("err"), 0, [] { return failFolderOpens(); });
    const int status = run.wait(120);
    const std::string out = readFile(capture.file("out"));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << readFile(capture.file("err"));
    EXPECT_TRUE(contains(out, "  Keeping the earlier save files of the models: the folder cannot be opened "
                              "(Permission denied)\n"))
        << out;
    EXPECT_TRUE(contains(out, "  Warning -- The folder cannot be marked as in use by this run (it cannot be "
                              "opened: Permission denied); the run goes on\n"))
        << out;
    EXPECT_FALSE(contains(out, "locked")) << out;
    EXPECT_FALSE(contains(out, "under way")) << out;
    EXPECT_EQ(readFile(d.file("1hel00.sav")), "an earlier save file\n");
    for (const char* fit : {"1hel02.fit", "1hel03.fit"}) EXPECT_TRUE(fs::is_regular_file(d.file(fit))) << fit;
}

// ------------------------------------------------ the save-file report

// A save file that the model run cannot report to the run that started it
// would not be fitted: the model fails with the reason.
TEST(SaveReport, ThatCannotBeWrittenFailsTheModel) {
    TempDir d("vortan_report");
    fs::copy_file(kModel, d.file("1hel.pdb"));
    writeFile(d.file("notes.txt"), "mine\n");
    ASSERT_EQ(::setenv("VORTAN_SAVE_REPORT", d.file("notes.txt").c_str(), 1), 0);
    const ProgramRun r = runProgram(VORTAN_EXE, {"1hel.pdb", "/kp", "y"}, d.path());
    ::unsetenv("VORTAN_SAVE_REPORT");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "  Error -- The save file 1hel00.sav cannot be reported to the run "
                                "with several data files: "))
        << r.out;
    EXPECT_EQ(readFile(d.file("notes.txt")), "mine\n");
    EXPECT_TRUE(modelLines(readFile(d.file("vortan_summary.txt"))).empty());
}

// ------------------------------------------- closed standard descriptors

// A run started with standard descriptors closed (a job without a
// terminal): the files it opens never take their numbers, so the summary
// holds only its own records (the screen and the messages go nowhere), and
// the run ends with the status and messages of a screen that fails: its
// standard output as on a full device, its standard error lost.  A model
// without atoms stops its run with a message on standard error while the
// summary is open.  Standard input closed alone has no row: a batch run
// never reads it, and the dialog reads it before it opens any file, so no
// run can tell a closed standard input from one opened on /dev/null.
struct ClosedCase {
    const char* label;
    std::vector<int> closed;
    bool severalData;
    bool withoutAtoms;   // the model holds no atom
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.label; }

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// TEXT without the lines that DROPPED picks.
std::string withoutLines(const std::string& text, const std::function<bool(const std::string&)>& dropped) {
    std::string kept;
    for (const std::string& l : textLines(text))
        if (!dropped(l)) kept += l + "\n";
    return kept;
}

// Whether LINE tells a time of day (hh:mm:ss).
bool tellsClock(const std::string& line) {
    const auto digit = [&](std::size_t k) { return std::isdigit(static_cast<unsigned char>(line[k])) != 0; };
    for (std::size_t k = 0; k + 8 <= line.size(); ++k)
        if (digit(k) && digit(k + 1) && line[k + 2] == ':' && digit(k + 3) && digit(k + 4) && line[k + 5] == ':' &&
            digit(k + 6) && digit(k + 7))
            return true;
    return false;
}

// TEXT without the lines that tell a time of day, which differs from run
// to run.
std::string withoutClock(const std::string& text) { return withoutLines(text, tellsClock); }

TEST_P(ClosedDescriptors, LeaveTheSummaryItsOwnRecords) {
    const ClosedCase& c = GetParam();
    const Words args = c.severalData ? Words{"1hel.pdb", "a.dat", "b.dat"} : Words{"1hel.pdb"};
    TempDir ref("vortan_closed"), closed("vortan_closed");
    for (const TempDir* d : {&ref, &closed}) {
        if (c.withoutAtoms)
            writeFile(d->file("1hel.pdb"), "REMARK no atoms\nEND\n");
        else
            fs::copy_file(kModel, d->file("1hel.pdb"));
        if (c.severalData) {
            writeFile(d->file("a.dat"), modelCurve());
            writeFile(d->file("b.dat"), modelCurve());
        }
    }
    const ClosedRuns r = runWithClosedDescriptors(VORTAN_EXE, args, ref.path(), closed.path(), c.closed);
    EXPECT_EQ(r.closed.status, r.reference.status);
    EXPECT_EQ(withoutClock(r.closed.out), withoutClock(r.reference.out));
    EXPECT_EQ(r.closed.err, r.reference.err);
    // The summary, the log and every other file of the run.
    ASSERT_EQ(closed.names(), ref.names());
    for (const std::string& name : ref.names())
        EXPECT_EQ(withoutClock(readFile(closed.file(name))), withoutClock(readFile(ref.file(name)))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Run, ClosedDescriptors,
    ::testing::Values(ClosedCase{"Output", {1}, false, false},
                      ClosedCase{"Error", {2}, false, true}, ClosedCase{"OutputError", {1, 2}, false, true},
                      ClosedCase{"All", {0, 1, 2}, false, true},
                      ClosedCase{"Output_SeveralData", {1}, true, false},
                      ClosedCase{"Error_SeveralData", {2}, true, true}),
    [](const ::testing::TestParamInfo<ClosedCase>& i) { return std::string(i.param.label); });

// --------------------------------- a screen whose reader leaves on the way

// A run of several data files that deletes the models' earlier save files,
// its screen a pipe whose reader leaves at a moment of the run (SIGPIPE at
// its default action): once the run has deleted an earlier file, it and
// its children go to their end without their screen, so that every output
// is that of an uninterrupted run and each model keeps a save file.  The
// moment is what the reader has seen: the screen's first line (the run is
// deleting the earlier save files), the model run's progress through the
// atoms of its first or of its second model, a fitting run's work.
struct ReaderCase {
    const char* name;
    const char* seen;   // the reader leaves once the screen has shown this
    int times;          // ... this many times
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ScreenReaderLeaves : public ::testing::TestWithParam<ReaderCase> {};

// The folder of a run of m.pdb and n.pdb on a.dat and b.dat, with the
// outputs of an earlier run of both models, save files kept.
void laySeveralDataRun(const TempDir& d) {
    for (const char* m : {"m.pdb", "n.pdb"}) fs::copy_file(kModel, d.file(m));
    writeFile(d.file("a.dat"), modelCurve());
    writeFile(d.file("b.dat"), modelCurve());
    const ProgramRun earlier = runProgram(VORTAN_EXE, {"/kp", "y", "m.pdb", "n.pdb"}, d.path());
    ASSERT_EQ(earlier.status, 0) << earlier.out;
    ASSERT_TRUE(fs::is_regular_file(d.file("m00.sav")));
    ASSERT_TRUE(fs::is_regular_file(d.file("n00.sav")));
}

// TEXT without the lines that tell of a child run that ended with status 2:
// its screen failed.
std::string withoutFailedScreens(const std::string& text) {
    return withoutLines(text, [](const std::string& l) {
        const std::string end = " ended with status 2";
        return l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0 &&
               (l == "  Error -- The model run" + end || l.rfind("  Error -- The fitting run for ", 0) == 0);
    });
}

TEST_P(ScreenReaderLeaves, LeavesEveryOutputOfTheWholeRun) {
    const ReaderCase& c = GetParam();
    const Words args{"m.pdb", "n.pdb", "a.dat", "b.dat"};
    TempDir ref("vortan_reader_leaves"), d("vortan_reader_leaves");
    laySeveralDataRun(ref);
    laySeveralDataRun(d);
    if (HasFatalFailure()) return;
    const ProgramRun whole = runProgram(VORTAN_EXE, args, ref.path());
    ASSERT_EQ(whole.status, 0) << whole.out;

    TempDir screenDir("vortan_reader_leaves_screen");
    const std::string screen = screenDir.file("screen");
    ASSERT_EQ(::mkfifo(screen.c_str(), 0600), 0);
    // Opened before the program, which then opens the pipe without waiting.
    int reader = ::open(screen.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ChildProcess run = startProgram(VORTAN_EXE, args, d.path(), screen, screenDir.file("err"), 0,
                                    [] { return ::signal(SIGPIPE, SIG_DFL) != SIG_ERR; });
    // What the run writes is read as it comes; the reader leaves once it has
    // seen the moment, or when the run has closed its end.
    std::string seen;
    const auto count = [&] {
        int n = 0;
        for (std::size_t at = seen.find(c.seen); at != std::string::npos; at = seen.find(c.seen, at + 1)) ++n;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool ended = false;
    while (count() < c.times && !ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{reader, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(reader, buf, sizeof buf);
        if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
        ended = n == 0;
    }
    ::close(reader);
    ASSERT_GE(count(), c.times) << "the reader did not see its moment:\n" << seen;
    const int status = run.wait(120);
    ASSERT_TRUE(WIFEXITED(status)) << status << " " << readFile(screenDir.file("err"));
    EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(screenDir.file("err"));
    EXPECT_NE(readFile(screenDir.file("err")).find("vortan: error writing standard output"), std::string::npos);
    // A save file of each model, and every output as the whole run left it.
    for (const char* save : {"m01.sav", "n01.sav"}) EXPECT_TRUE(fs::is_regular_file(d.file(save))) << save;
    ASSERT_EQ(d.names(), ref.names());
    for (const std::string& name : ref.names()) {
        std::string got = withoutClock(readFile(d.file(name)));
        if (name == "vortan_summary.txt") got = withoutFailedScreens(got);
        EXPECT_EQ(got, withoutClock(readFile(ref.file(name)))) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SeveralData, ScreenReaderLeaves,
    ::testing::Values(ReaderCase{"after_the_first_line", "\n", 1},
                      ReaderCase{"in_the_middle_of_the_model_runs_first_model", " Processing atoms   :>", 1},
                      ReaderCase{"in_the_middle_of_the_model_runs_second_model", " Processing atoms   :>", 2},
                      ReaderCase{"in_a_fitting_run", " Fitting the experimental data", 1}),
    [](const ::testing::TestParamInfo<ReaderCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------- inherited SIGCHLD

// A launcher may pass SIGCHLD ignored through exec: the run of several data
// files still learns that its children ended well, and ends with status 0.
TEST(InheritedChildSignal, IgnoredStillGivesTheChildrensStatus) {
    TempDir d("vortan_sigchld");
    fs::copy_file(kModel, d.file("1hel.pdb"));
    // Curves of the model itself, from a first run.
    const ProgramRun r = runProgram(VORTAN_EXE, {"1hel.pdb", "/kp", "y"}, d.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string curve = readFile(d.file("1hel00.int"));
    writeFile(d.file("a.dat"), curve);
    writeFile(d.file("b.dat"), curve);

    ChildProcess run =
        startProgram(VORTAN_EXE, {"1hel.pdb", "a.dat", "b.dat"}, d.path(), "/dev/null",
                     "/dev/null", 0, [] { return ::signal(SIGCHLD, SIG_IGN) != SIG_ERR; });
    const int status = run.wait(120);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(d.file("vortan_summary.txt"));
    EXPECT_TRUE(fs::is_regular_file(d.file("1hel02.fit")));
    EXPECT_TRUE(fs::is_regular_file(d.file("1hel03.fit")));
}

}  // namespace

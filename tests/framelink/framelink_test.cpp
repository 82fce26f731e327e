// End-to-end tests of framelink: each case copies its input files into a
// fresh temporary folder, runs the built program there (standard input not
// a terminal, so a fatal message does not wait for Return) and compares the
// exit status, the message and every file left in the folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "test_support/files.h"
#include "test_support/program_run.h"
#include "test_support/traced_program.h"
#include "test_support/work_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = FRAMELINK_FIXTURES;
const char *const kProgram = FRAMELINK_EXE;

// A temporary folder holding the working folder "run" of one program run.
class Scratch : public TempDir {
public:
    Scratch() : TempDir("framelink") { fs::create_directory(run()); }

    fs::path run() const { return fs::path(path()) / "run"; }
};

using Outcome = ProgramRun;

// Runs the program with the given arguments in the scratch's working folder,
// standard input from /dev/null; FILE_LIMIT above 0 caps the size of the
// files it writes.  A run that does not end within a minute is killed and
// counts as a failure.
Outcome run_framelink(const Scratch &s, const std::vector<std::string> &args,
                      rlim_t file_limit = 0)
{
    return runProgram(kProgram, args, s.run().string(), file_limit);
}

// Names and contents of the files in a folder (symbolic links and folders
// are listed with an empty content).
std::map<std::string, std::string> snapshot(const fs::path &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(dir)) {
        const bool plain = e.is_regular_file() && !e.is_symlink();
        files[e.path().filename().string()] = plain ? readFile(e.path()) : "";
    }
    return files;
}

void copy_inputs(const std::vector<std::string> &folders, const fs::path &to)
{
    for (const auto &f : folders)
        for (const auto &e : fs::directory_iterator(kFixtures / f))
            fs::copy_file(e.path(), to / e.path().filename(),
                          fs::copy_options::overwrite_existing);
}

// A fatal message shows on standard error and goes to the toolkit's log
// "error.log" with the program's context.
void expect_fatal(const Outcome &r, const fs::path &run, const std::string &message)
{
    EXPECT_NE(r.err.find("FATAL ERROR:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    const std::string log = readFile(run / "error.log");
    EXPECT_NE(log.find("FATAL ERROR: [001.001] {framelink, line "), std::string::npos) << log;
    EXPECT_NE(log.find(message), std::string::npos) << log;
}

// Compares the files left in the working folder with the ones before the
// run, the expected outputs added (and the toolkit's log after a failure).
void expect_files(const std::map<std::string, std::string> &before, const fs::path &run,
                  const char *expected, bool failed)
{
    // A failed run leaves what it wrote of the movie beside the movie's
    // name, with ".part" added.
    auto want = before;
    if (expected != nullptr)
        for (const auto &e : fs::directory_iterator(kFixtures / expected))
            want[e.path().filename().string() + (failed ? ".part" : "")] = readFile(e.path());
    auto got = snapshot(run);
    if (failed) {
        EXPECT_EQ(got.count("error.log"), 1u) << "no error.log";
        got.erase("error.log");
    }
    std::set<std::string> names;
    for (const auto &f : want) names.insert(f.first);
    for (const auto &f : got) names.insert(f.first);
    for (const auto &n : names) {
        ASSERT_EQ(want.count(n), got.count(n)) << "file " << n;
        EXPECT_EQ(want[n], got[n]) << "file " << n;
    }
}

// Folder preparations beyond the copied inputs.
using Prepare = void (*)(const fs::path &run);
void base_is_folder(const fs::path &run)
{
    fs::remove(run / "protein.prt");
    fs::create_directory(run / "protein.prt");
}
void output_is_folder(const fs::path &run) { fs::create_directory(run / "protein_movie.prt"); }

struct Case {
    const char *name;
    std::vector<std::string> inputs;   // fixture folders copied in this order
    std::vector<std::string> args;
    Prepare prepare;
    int status;
    std::string message;               // fatal message, or empty
    const char *expected;              // fixture folder of the outputs, or nullptr
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Join : public testing::TestWithParam<Case> {};

TEST_P(Join, StatusMessageAndFiles)
{
    const Case &c = GetParam();
    Scratch s;
    copy_inputs(c.inputs, s.run());
    if (c.prepare != nullptr) c.prepare(s.run());
    const auto before = snapshot(s.run());

    const Outcome r = run_framelink(s, c.args);

    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.message.empty()) {
        expect_fatal(r, s.run(), c.message);
    } else {
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.out, "");
    expect_files(before, s.run(), c.expected, c.status != 0);
}

const std::string kEnds = " ends inside its first model";

INSTANTIATE_TEST_SUITE_P(
    Framelink, Join,
    testing::Values(
        // Base with several models: its first element, step 1's element
        // renumbered (4 -> 5), then the kept " ," and the base's other models.
        Case{"one_step", {"one_step/in"}, {"-n", "1"}, nullptr, 0, "", "one_step/expected"},
        // Base with one model; ids 4, 42 and 400 become k + 4, ids 1 and 14
        // stay; a 306-character line inside an element keeps its braces.
        Case{"three_steps", {"three_steps/in"}, {"-i", "lysozyme", "-n", "3"}, nullptr, 0,
             "", "three_steps/expected"},
        // No options: base name "protein", ten steps.
        Case{"defaults", {"defaults/in"}, {}, nullptr, 0, "", "defaults/expected"},
        // Model elements written on one line: the base's first one (the
        // steps go right behind it, inside the model list) and a step's.
        Case{"one_line_model", {"one_line_model/in"}, {"-n", "2"}, nullptr, 0, "",
             "one_line_model/expected"},
        // Braces and quotes inside strings, strings over two lines (a line
        // inside a string that looks like "model {" or "id 4" is text).
        Case{"quoted_braces", {"quoted_braces/in"}, {"-n", "1"}, nullptr, 0, "",
             "quoted_braces/expected"},
        // CRLF line endings: the renumbered id lines and the " ," that closes
        // the base's and a step's element keep the carriage return.
        Case{"crlf", {"crlf/in"}, {"-n", "2"}, nullptr, 0, "", "crlf/expected"},
        // Lone carriage returns end the lines as newlines do, and the lines
        // written anew end with one too.
        Case{"lone_cr", {"lone_cr/in"}, {"-n", "2"}, nullptr, 0, "", "lone_cr/expected"},
        // The last "-n" counts, its value joined to the tag.
        Case{"last_steps_option", {"one_step/in"}, {"-n", "99999999999", "-n1"}, nullptr, 0, "",
             "one_step/expected"},
        Case{"missing_base", {}, {}, nullptr, 1, "Unable to open input file protein.prt: No such file or directory", nullptr},
        // Steps 1 to 3 stay in the output, each closed by " ,".
        Case{"missing_step", {"three_steps/in"}, {"-i", "lysozyme", "-n", "4"}, nullptr, 1,
             "Unable to open input file lysozyme_4.prt: No such file or directory", "missing_step/expected"},
        Case{"no_models", {"no_models/in"}, {}, nullptr, 1, "No models in input file protein.prt",
             "no_models/expected"},
        // "model" and its brace in two pieces of a 210-character line.
        Case{"long_model_line", {"long_model_line/in"}, {}, nullptr, 1,
             "No models in input file protein.prt",
             "long_model_line/expected"},
        Case{"empty_base", {"empty_base/in"}, {}, nullptr, 1, "No models in input file protein.prt",
             "empty_base/expected"},
        Case{"step_without_models", {"defaults/in", "step_without_models/in"}, {"-n", "3"},
             nullptr, 1, "No models in input file protein_2.prt", "step_without_models/expected"},
        Case{"base_ends_in_model", {"base_ends_in_model/in"}, {}, nullptr, 1,
             "Input file protein.prt" + kEnds, "base_ends_in_model/expected"},
        Case{"base_ends_after_model_line", {"base_ends_after_model_line/in"}, {}, nullptr, 1,
             "Input file protein.prt" + kEnds, "base_ends_after_model_line/expected"},
        Case{"step_ends_after_model_line", {"defaults/in", "step_ends_after_model_line/in"}, {},
             nullptr, 1, "Input file protein_1.prt" + kEnds, "step_ends_after_model_line/expected"},
        Case{"step_ends_in_model", {"defaults/in", "step_ends_in_model/in"}, {"-n", "3"}, nullptr,
             1, "Input file protein_2.prt" + kEnds, "step_ends_in_model/expected"},
        // Refused before anything is read: no movie is begun.
        Case{"base_is_folder", {"defaults/in"}, {}, base_is_folder, 1,
             "Input file protein.prt is not a regular file: it is a folder", nullptr},
        Case{"output_is_folder", {"defaults/in"}, {}, output_is_folder, 1,
             "Unable to open output file protein_movie.prt: Is a directory", nullptr}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Command lines that the toolkit's argument parser refuses: status 1, no
// file opened, the refusal in the toolkit's log.
struct Refusal {
    const char *name;
    std::vector<std::string> args;
    const char *logged;
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, NoFileTouched)
{
    const Refusal &c = GetParam();
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    const auto before = snapshot(s.run());

    const Outcome r = run_framelink(s, c.args);

    EXPECT_EQ(r.status, 1);
    expect_files(before, s.run(), nullptr, true);
    const std::string log = readFile(s.run() / "error.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // The refusal is shown on the screen too, with the way to the usage.
    EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("framelink -h lists the arguments"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Framelink, Refused,
    testing::Values(
        Refusal{"zero_steps", {"-n", "0"},
                "Number of steps to concatenate [0] is bad or out of range [1 to 2147483647]"},
        Refusal{"negative_steps", {"-n", "-3"}, "Number of steps to concatenate [-3]"},
        Refusal{"too_many_steps", {"-n", "2147483648"},
                "Number of steps to concatenate [2147483648]"},
        Refusal{"steps_not_a_number", {"-n", "ten"}, "Number of steps to concatenate [ten]"},
        // Numbers that wrap into the range when read into 32 bits.
        Refusal{"steps_wrapping_into_range", {"-n", "99999999999"},
                "Number of steps to concatenate [99999999999] is bad or out of range "
                "[1 to 2147483647]"},
        Refusal{"steps_wrapping_to_one", {"-n4294967297"},
                "Number of steps to concatenate [4294967297] is bad"},
        Refusal{"negative_steps_wrapping_to_one", {"-n", "-4294967295"},
                "Number of steps to concatenate [-4294967295] is bad"},
        Refusal{"last_steps_wrapping", {"-n", "3", "-i", "protein", "-n", "99999999999"},
                "Number of steps to concatenate [99999999999] is bad"},
        Refusal{"unknown_option", {"-x"}, "Invalid argument: -x"}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// The usage listing, asked for: the toolkit's table of arguments, status 0,
// no file touched.
TEST(Framelink, UsageListing)
{
    for (const char *word : {"-h", "--help", "-"}) {
        Scratch s;
        const Outcome r = run_framelink(s, {word});
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_NE(r.out.find("frame link   arguments:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("-n  Number of steps to concatenate [Integer]  Optional"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(snapshot(s.run()).empty());
    }
}

// A movie name that leads to an input (symbolic or hard link): refused with
// both names, every input unchanged.
TEST(Framelink, MovieLinkedToAnInputIsRefused)
{
    for (const char *input : {"protein.prt", "protein_1.prt", "protein_10.prt"}) {
        for (bool hard : {false, true}) {
            Scratch s;
            copy_inputs({"defaults/in"}, s.run());
            const auto before = snapshot(s.run());
            if (hard)
                fs::create_hard_link(s.run() / input, s.run() / "protein_movie.prt");
            else
                fs::create_symlink(input, s.run() / "protein_movie.prt");

            const Outcome r = run_framelink(s, {});

            const std::string what = std::string(hard ? "hard" : "symbolic") + " link to " + input;
            EXPECT_EQ(r.status, 1) << what;
            expect_fatal(r, s.run(),
                         std::string("Output file protein_movie.prt is the same file as input file ") +
                             input);
            auto after = snapshot(s.run());
            for (const auto &f : before) EXPECT_EQ(after[f.first], f.second) << what << ": " << f.first;
        }
    }
}

// An "error.log" that leads to an input (symbolic or hard link) is never
// written: a run is refused as for the movie, the refusal only shown, and a
// refused command line is shown without being logged.  Every input is
// unchanged.
TEST(Framelink, LogLinkedToAnInputIsNeverWritten)
{
    const struct {
        const char *input;
        std::vector<std::string> args;
        const char *message;   // on standard error
    } cases[] = {
        {"protein.prt", {}, "Log file error.log is the same file as input file protein.prt"},
        {"protein_1.prt", {}, "Log file error.log is the same file as input file protein_1.prt"},
        {"protein_10.prt", {}, "Log file error.log is the same file as input file protein_10.prt"},
        {"protein_3.prt", {"-n", "0"}, "Number of steps to concatenate [0] is bad"},
        {"protein.prt", {"-x"}, "Invalid argument: -x"},
    };
    for (const auto &c : cases) {
        for (bool hard : {false, true}) {
            Scratch s;
            copy_inputs({"defaults/in"}, s.run());
            const auto before = snapshot(s.run());
            if (hard)
                fs::create_hard_link(s.run() / c.input, s.run() / "error.log");
            else
                fs::create_symlink(c.input, s.run() / "error.log");

            const Outcome r = run_framelink(s, c.args);

            const std::string what = std::string(hard ? "hard" : "symbolic") + " link to " +
                                     c.input + (c.args.empty() ? "" : " with " + c.args[0]);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n" << r.err;
            auto after = snapshot(s.run());
            for (const auto &f : before)
                EXPECT_EQ(after[f.first], f.second) << what << ": " << f.first;
            EXPECT_FALSE(fs::exists(s.run() / "protein_movie.prt")) << what;
        }
    }
}

// An "error.log" that leads to the movie (an earlier one, or the partial
// one of this run) or to no file at all is never written, whatever fails:
// the messages are only shown, and an earlier movie stays as it was.
TEST(Framelink, LogLinkedToTheMovieIsNeverWritten)
{
    const std::string earlier = "Biostruc ::= { an earlier movie }\n";
    const struct {
        const char *name;
        const char *target;               // what error.log leads to
        bool hard;
        std::vector<std::string> args;
        const char *message;              // on standard error
    } cases[] = {
        {"symbolic, failed run", "protein_movie.prt", false, {"-n", "11"},
         "Unable to open input file protein_11.prt"},
        {"hard, failed run", "protein_movie.prt", true, {"-n", "11"},
         "Unable to open input file protein_11.prt"},
        {"symbolic, refused argument", "protein_movie.prt", false, {"-n", "0"},
         "Number of steps to concatenate [0] is bad"},
        {"hard, refused argument", "protein_movie.prt", true, {"-n", "0"},
         "Number of steps to concatenate [0] is bad"},
        {"symbolic to the partial movie", "protein_movie.prt.part", false, {"-n", "11"},
         "Unable to open input file protein_11.prt"},
        {"symbolic to no file", "nowhere/protein_movie.prt", false, {"-n", "11"},
         "Unable to open input file protein_11.prt"},
    };
    for (const auto &c : cases) {
        Scratch s;
        copy_inputs({"defaults/in"}, s.run());
        std::ofstream(s.run() / "protein_movie.prt", std::ios::binary) << earlier;
        if (c.hard)
            fs::create_hard_link(s.run() / c.target, s.run() / "error.log");
        else
            fs::create_symlink(c.target, s.run() / "error.log");
        const auto before = snapshot(s.run());

        const Outcome r = run_framelink(s, c.args);

        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(readFile(s.run() / "protein_movie.prt"), earlier) << c.name;
        auto after = snapshot(s.run());
        for (const auto &f : before) {
            if (f.first == "protein_movie.prt.part") continue;
            EXPECT_EQ(after[f.first], f.second) << c.name << ": " << f.first;
        }
        if (fs::exists(s.run() / "protein_movie.prt.part")) {
            const std::string part = readFile(s.run() / "protein_movie.prt.part");
            EXPECT_EQ(part.find("FATAL"), std::string::npos) << c.name;
        }
        EXPECT_FALSE(fs::exists(s.run() / "nowhere")) << c.name;
    }
}

// A log that leads to a file the run does not read (a step after the last
// one) is no input: the run completes.
TEST(Framelink, LogLinkedBeyondTheLastStepIsNoInput)
{
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    fs::create_symlink("protein_3.prt", s.run() / "error.log");
    const Outcome r = run_framelink(s, {"-n", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(s.run() / "protein_movie.prt"));
}

// The usage listing that standard output cannot take is a failure.
TEST(Framelink, UsageListingToAFullDevice)
{
    Scratch s;
    const Outcome r = runProgram(kProgram, {"-h"}, s.run().string(), 0, "/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("framelink: error writing standard output"), std::string::npos) << r.err;
}

// A run started with standard descriptors closed (a job without a
// terminal): no file that it writes takes their numbers, so the movie (or
// what a failed run wrote of it) and the log hold only their own records,
// and it ends with the status and messages of a screen that fails
// (standard output as on a full device, standard error lost).  Standard
// input closed alone is no row: the run reads it only to wait for Return
// after a fatal message, and only when it is a terminal, and no file that
// the run holds then can be one (a device is refused and closed before its
// message), so a file at its number would change nothing.
TEST(Framelink, ClosedStandardDescriptorsLeaveTheFilesTheirOwnRecords)
{
    const std::vector<std::vector<int>> closedSets = {{1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    const std::vector<std::vector<std::string>> runs = {{"-n", "3"}, {"-n", "11"}, {"-h"}};
    for (const std::vector<int> &closed : closedSets) {
        for (const std::vector<std::string> &args : runs) {
            std::string label;
            for (int fd : closed) label += std::to_string(fd);
            SCOPED_TRACE("closed " + label + ", " + args[0] + (args.size() > 1 ? " " + args[1] : ""));
            Scratch ref, s;
            copy_inputs({"defaults/in"}, ref.run());
            copy_inputs({"defaults/in"}, s.run());
            const ClosedRuns r =
                runWithClosedDescriptors(kProgram, args, ref.run().string(), s.run().string(), closed);
            EXPECT_EQ(r.closed.status, r.reference.status);
            EXPECT_EQ(r.closed.out, r.reference.out);
            EXPECT_EQ(r.closed.err, r.reference.err);
            EXPECT_EQ(snapshot(s.run()), snapshot(ref.run()));
        }
    }
}

// What a run said on its standard output and error, kept in CAPTURE.
std::string said_in(const TempDir &capture)
{
    return programRunRead(capture.file("out")) + programRunRead(capture.file("err"));
}

// A library loaded with the program whose initialiser opens a file (here
// preloaded, as the toolkit is loaded when linked shared) runs after the
// closed standard descriptors are taken: its file takes none of their
// numbers, and what the run shows on a closed stream does not land in it.
struct EarlyOpen {
    const char *name;
    std::vector<int> closed;
    std::vector<std::string> args;
    int status;   // as with the stream on a full device, or lost
};

void PrintTo(const EarlyOpen &c, std::ostream *os) { *os << c.name; }

class EarlyOpenedFile : public testing::TestWithParam<EarlyOpen> {};

TEST_P(EarlyOpenedFile, TakesNoStandardDescriptor)
{
    const EarlyOpen &c = GetParam();
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    const TempDir capture("framelink_capture");
    const std::string early = capture.file("early");
    // A sanitizer runtime asks to come first among the loaded libraries.
    const char *sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string sanitizerOptions =
        std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    ChildProcess run = startProgram(kProgram, c.args, s.run().string(), capture.file("out"),
                                    capture.file("err"), 0, [&] {
                                        for (int fd : c.closed) ::close(fd);
                                        return ::setenv("LD_PRELOAD", FRAMELINK_EARLY_OPEN, 1) == 0 &&
                                               ::setenv("EARLY_OPENED_FILE", early.c_str(), 1) == 0 &&
                                               ::setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1) == 0;
                                    });
    const int wstatus = run.wait(60);
    ASSERT_TRUE(wstatus != -1 && WIFEXITED(wstatus)) << wstatus;
    EXPECT_EQ(WEXITSTATUS(wstatus), c.status) << said_in(capture);
    ASSERT_TRUE(pathExists(early)) << "the preloaded initialiser did not run: " << said_in(capture);
    EXPECT_EQ(readFile(early), "");
}

INSTANTIATE_TEST_SUITE_P(
    Framelink, EarlyOpenedFile,
    testing::Values(EarlyOpen{"standard_output_closed", {1}, {"-h"}, 2},
                    EarlyOpen{"standard_error_closed", {2}, {"-n", "0"}, 1}),
    [](const testing::TestParamInfo<EarlyOpen> &info) { return std::string(info.param.name); });

// A failed run leaves an earlier movie as it was and says where its own
// partial output is.
TEST(Framelink, EarlierMovieKeptAfterAFailedRun)
{
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    const std::string earlier = "Biostruc ::= { an earlier movie }\n";
    std::ofstream(s.run() / "protein_movie.prt", std::ios::binary) << earlier;

    const Outcome r = run_framelink(s, {"-n", "11"});   // there are 10 steps

    EXPECT_EQ(r.status, 1);
    expect_fatal(r, s.run(), "Unable to open input file protein_11.prt");
    EXPECT_NE(r.err.find("the partial output is in protein_movie.prt.part"), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(s.run() / "protein_movie.prt"), earlier);
    // The partial output: the complete ten-step movie up to its last
    // element, which is still closed by " ," awaiting the next step.
    const std::string whole = readFile(kFixtures / "defaults/expected/protein_movie.prt");
    const std::string part = readFile(s.run() / "protein_movie.prt.part");
    EXPECT_GT(part.size(), whole.size() / 2);
    EXPECT_EQ(part.substr(0, part.size() - 3), whole.substr(0, part.size() - 3));

    // The next complete run replaces the movie; the partial output of the
    // failed run is not its own and stays as it was.
    const Outcome ok = run_framelink(s, {});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(readFile(s.run() / "protein_movie.prt"), whole);
    EXPECT_EQ(readFile(s.run() / "protein_movie.prt.part"), part);
    EXPECT_FALSE(fs::exists(s.run() / "protein_movie.prt.part1"));
}

// A movie that cannot be written whole (here: beyond a file-size limit, as
// on a full device) is a failure; no movie takes the name.
TEST(Framelink, MovieThatCannotBeWrittenIsAFailure)
{
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    const Outcome r = run_framelink(s, {}, 1000);   // the movie has 1254 bytes
    EXPECT_EQ(r.status, 1);
    expect_fatal(r, s.run(), "Unable to write output file protein_movie.prt");
    EXPECT_FALSE(fs::exists(s.run() / "protein_movie.prt"));
}

// Inputs that no movie can be joined from (nesting past the parser's
// depth, a NUL byte, no model, a model list out of its form, a string left
// open): each ends the run with status 1 and its message, and no movie is
// written.
TEST(Framelink, BrokenInputsAreRefused)
{
    const std::string base = readFile(kFixtures / "defaults/in/protein.prt");
    const std::string step = readFile(kFixtures / "defaults/in/protein_1.prt");
    auto after_model_line = [](const std::string &text, const std::string &insert) {
        const size_t at = text.find("model {\n");
        return text.substr(0, at + 8) + insert + text.substr(at + 8);
    };
    const std::string deep = std::string(40000, '{') + "\n" + std::string(40000, '}') + "\n";
    std::string nul_base = base;
    nul_base.insert(nul_base.find("descr"), std::string(1, '\0'));
    const struct {
        const char *name;
        std::string file;      // replaced input
        std::string text;
        std::string message;
    } cases[] = {
        {"40000 nested braces in a step", "protein_1.prt", after_model_line(step, "  {\n" + deep),
         "Input file protein_1.prt nests too deeply"},
        {"40000 nested braces in the base", "protein.prt", after_model_line(base, "  {\n" + deep),
         "Input file protein.prt nests too deeply"},
        {"NUL byte in the base", "protein.prt", nul_base,
         "Input file protein.prt is not a text file: it holds a NUL byte"},
        {"NUL byte in a step element", "protein_3.prt",
         after_model_line(step, std::string("  {\n   id 4 ,\0  }\n", 18)),
         "Input file protein_3.prt is not a text file: it holds a NUL byte"},
        {"empty model list", "protein.prt", "Biostruc ::= {\n  model {\n  }\n}\n",
         "No models in input file protein.prt"},
        {"element on the model line", "protein.prt",
         "Biostruc ::= {\n  model { {\n    id 1\n  } }\n}\n",
         "Input file protein.prt: nothing may follow \"model {\" on its line"},
        {"element without its brace", "protein_2.prt",
         "Biostruc ::= {\n  model {\n    id 4 ,\n    type ncbi-backbone\n  }\n}\n",
         "Input file protein_2.prt: its first model does not begin with \"{\""},
        {"string left open in a step", "protein_1.prt",
         "Biostruc ::= {\n  model {\n    {\n      name \"open }\n    }\n  }\n}\n",
         "Input file protein_1.prt ends inside its first model"},
    };
    for (const auto &c : cases) {
        Scratch s;
        copy_inputs({"defaults/in"}, s.run());
        std::ofstream(s.run() / c.file, std::ios::binary) << c.text;
        const Outcome r = run_framelink(s, {});
        EXPECT_EQ(r.status, 1) << c.name;
        expect_fatal(r, s.run(), c.message);
        EXPECT_FALSE(fs::exists(s.run() / "protein_movie.prt")) << c.name;
    }
}

// A blank line between "model {" and the element's opening line: the
// element is still the next piece with a word, and the steps go inside the
// model list.
TEST(Framelink, BlankLineAfterModelLine)
{
    Scratch s;
    copy_inputs({"one_step/in"}, s.run());
    for (const char *name : {"protein.prt", "protein_1.prt"}) {
        std::string text = readFile(s.run() / name);
        text.insert(text.find("model {\n") + 8, "\n  \t\n");
        std::ofstream(s.run() / name, std::ios::binary) << text;
    }
    const Outcome r = run_framelink(s, {"-n", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The base file's blank lines are copied; the step's are not.
    std::string want = readFile(kFixtures / "one_step/expected/protein_movie.prt");
    want.insert(want.find("model {\n") + 8, "\n  \t\n");
    EXPECT_EQ(readFile(s.run() / "protein_movie.prt"), want);
}

// A base name that leaves room for the input file's name but not for the
// output file's within the system's 4095-character limit: the base file is
// found through nested folders, the output name is refused by the system and
// reported.  Its base name + "_movie.prt" overflows a 4096-byte name buffer.
TEST(Framelink, OutputNameBeyondSystemLimit)
{
    Scratch s;
    // 16 folders of 250 characters, then the base name: 16 * 251 + 72 = 4088.
    const std::string folder(250, 'd');
    const std::string leaf(72, 'p');
    std::string base;
    int dirfd = open(s.run().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirfd, 0);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(mkdirat(dirfd, folder.c_str(), 0755), 0);
        int next = openat(dirfd, folder.c_str(), O_RDONLY | O_DIRECTORY);
        close(dirfd);
        ASSERT_GE(next, 0);
        dirfd = next;
        base += folder + "/";
    }
    base += leaf;
    ASSERT_EQ(base.size(), 4088u);
    const std::string text = readFile(kFixtures / "defaults/in/protein.prt");
    int fd = openat(dirfd, (leaf + ".prt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    const Outcome r = run_framelink(s, {"-i", base, "-n", "1"});

    EXPECT_EQ(r.status, 1);
    expect_fatal(r, s.run(), "Unable to open output file " + folder);

    // Nothing was created beside the base file.
    fd = openat(dirfd, (leaf + "_movie.prt").c_str(), O_RDONLY);
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
    close(dirfd);
}

// A base name far beyond any file-name limit is reported, not overrun.
TEST(Framelink, VeryLongBaseName)
{
    Scratch s;
    const std::string base(100000, 'b');

    const Outcome r = run_framelink(s, {"-i", base});

    EXPECT_EQ(r.status, 1);
    expect_fatal(r, s.run(), "Unable to open input file bbbbbbbbbbbbbbbb");
    expect_files({}, s.run(), nullptr, true);
}

// The log: where each kind of "error.log" meets each kind of run.  The log
// is written only when its name holds nothing (it is created) or a regular
// file with one link that is none of the files the run reads (the base file
// and every step name up to -n, also past a missing step) nor the movie or
// its ".part"; otherwise the messages are only shown and nothing is written
// or created through the name.

// The run's situation: a folder with the ten steps of "defaults", one of
// them missing, and a command line that fails.
struct LogRun {
    const char *name;
    std::string folder;                // "" or the folder of the inputs
    std::vector<std::string> args;
    std::string message;               // shown, and logged when the log may be
    bool refused_when_input;           // a log that is an input refuses the run
    std::string later;                 // a step the run may read, past the missing one
};

std::string in_folder(const LogRun &r, const std::string &name)
{
    return r.folder.empty() ? name : r.folder + "/" + name;
}

// What "error.log" is before the run.
struct LogKind {
    const char *name;
    void (*prepare)(const fs::path &run, const LogRun &r);
    bool written;                      // the message lands in error.log
    bool input;                        // error.log leads to an input
    bool reader;                       // a reader holds the FIFO open
};

void log_nothing(const fs::path &, const LogRun &) {}
void log_plain(const fs::path &run, const LogRun &)
{
    std::ofstream(run / "error.log", std::ios::binary) << "an earlier message\n";
}
void log_symlink_to_later_step(const fs::path &run, const LogRun &r)
{
    fs::create_symlink(in_folder(r, r.later), run / "error.log");
}
void log_hard_link_to_later_step(const fs::path &run, const LogRun &r)
{
    fs::create_hard_link(run / in_folder(r, r.later), run / "error.log");
}
void log_dangling_symlink(const fs::path &run, const LogRun &)
{
    fs::create_symlink("new.log", run / "error.log");
}
const std::string kEarlierMovie = "Biostruc ::= { an earlier movie }\n";
void log_symlink_to_movie(const fs::path &run, const LogRun &r)
{
    std::ofstream(run / in_folder(r, "protein_movie.prt"), std::ios::binary) << kEarlierMovie;
    fs::create_symlink(in_folder(r, "protein_movie.prt"), run / "error.log");
}
void log_hard_link_to_movie(const fs::path &run, const LogRun &r)
{
    std::ofstream(run / in_folder(r, "protein_movie.prt"), std::ios::binary) << kEarlierMovie;
    fs::create_hard_link(run / in_folder(r, "protein_movie.prt"), run / "error.log");
}
void log_symlink_to_partial(const fs::path &run, const LogRun &r)
{
    fs::create_symlink(in_folder(r, "protein_movie.prt.part"), run / "error.log");
}
void log_two_links(const fs::path &run, const LogRun &)
{
    std::ofstream(run / "other.log", std::ios::binary) << "another file\n";
    fs::create_hard_link(run / "other.log", run / "error.log");
}
void log_folder(const fs::path &run, const LogRun &) { fs::create_directory(run / "error.log"); }
void log_fifo(const fs::path &run, const LogRun &)
{
    ASSERT_EQ(mkfifo((run / "error.log").c_str(), 0644), 0);
}

// Whether TEXT is one line in the toolkit's words: "FATAL ERROR: [001.001]
// {framelink" or "ERROR: [000.000] {ncbiargs.c", then ", line N} " and the
// message, ended by a line end.
bool isToolkitLine(const std::string &text)
{
    std::size_t at = 0;
    for (const char *head : {"FATAL ERROR: [001.001] {framelink", "ERROR: [000.000] {ncbiargs.c"})
        if (text.rfind(head, 0) == 0) at = std::strlen(head);
    const std::string line = ", line ";
    if (at == 0 || text.compare(at, line.size(), line) != 0) return false;
    at += line.size();
    const std::size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits || text.compare(at, 2, "} ") != 0) return false;
    return text.find('\n', at) == text.size() - 1;
}

// The entries below a folder, links not followed: a regular file by its
// contents, a link by its target, anything else by its kind.
std::map<std::string, std::string> tree(const fs::path &dir)
{
    std::map<std::string, std::string> entries;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        if (e.is_symlink())
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            entries[name] = "file " + readFile(e.path());
        else if (e.is_directory())
            entries[name] = "folder";
        else
            entries[name] = "other";
    }
    return entries;
}

// The read end of a FIFO, held open while the program runs.
struct FifoReader {
    int fd = -1;
    ~FifoReader()
    {
        if (fd >= 0) close(fd);
    }
};

void PrintTo(const LogKind &k, std::ostream *os) { *os << k.name; }
void PrintTo(const LogRun &r, std::ostream *os) { *os << r.name; }

class LogGuard : public testing::TestWithParam<std::tuple<LogKind, LogRun>> {};

TEST_P(LogGuard, WrittenOnlyIntoItsOwnFile)
{
    const LogKind &kind = std::get<0>(GetParam());
    const LogRun &run = std::get<1>(GetParam());
    Scratch s;
    const fs::path inputs = run.folder.empty() ? s.run() : s.run() / run.folder;
    fs::create_directories(inputs);
    copy_inputs({"defaults/in"}, inputs);
    fs::remove(inputs / "protein_2.prt");
    fs::copy_file(inputs / "protein_1.prt", s.run() / in_folder(run, run.later),
                  fs::copy_options::skip_existing);
    kind.prepare(s.run(), run);
    FifoReader reader;
    if (kind.reader) {
        reader.fd = open((s.run() / "error.log").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader.fd, 0);
    }
    const auto before = tree(s.run());

    const Outcome r = run_framelink(s, run.args);

    const std::string message =
        kind.input && run.refused_when_input
            ? "Log file error.log is the same file as input file " + in_folder(run, run.later)
            : run.message;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;

    auto after = tree(s.run());
    if (kind.written) {
        const std::string earlier = before.count("error.log") ? before.at("error.log") : "file ";
        const std::string log = after["error.log"];
        ASSERT_EQ(log.substr(0, earlier.size()), earlier) << log;
        const std::string added = log.substr(earlier.size());
        // One line in the toolkit's words: severity, codes, where, message.
        EXPECT_TRUE(isToolkitLine(added)) << added;
        EXPECT_NE(added.find(message), std::string::npos) << added;
        after.erase("error.log");
    }
    std::map<std::string, std::string> want = before;
    if (kind.written) want.erase("error.log");
    // A failed run leaves its partial movie.
    const std::string partial = in_folder(run, "protein_movie.prt.part");
    if (after.count(partial) && !want.count(partial)) {
        EXPECT_EQ(after[partial].find("FATAL"), std::string::npos);
        after.erase(partial);
    }
    EXPECT_EQ(after, want);
    if (reader.fd >= 0) {
        char buf[256];
        EXPECT_LE(read(reader.fd, buf, sizeof buf), 0) << "the log went into the FIFO";
    }
}

const LogKind kLogKinds[] = {
    // name, preparation, written, leads to an input, FIFO reader
    {"nothing", log_nothing, true, false, false},
    {"plain_file", log_plain, true, false, false},
    {"symbolic_link_to_a_later_step", log_symlink_to_later_step, false, true, false},
    {"hard_link_to_a_later_step", log_hard_link_to_later_step, false, true, false},
    {"dangling_symbolic_link", log_dangling_symlink, false, false, false},
    {"symbolic_link_to_the_movie", log_symlink_to_movie, false, false, false},
    {"hard_link_to_the_movie", log_hard_link_to_movie, false, false, false},
    {"symbolic_link_to_the_partial_movie", log_symlink_to_partial, false, false, false},
    {"file_with_two_links", log_two_links, false, false, false},
    {"folder", log_folder, false, false, false},
    {"fifo", log_fifo, false, false, false},
    {"fifo_with_a_reader", log_fifo, false, false, true},
};

const LogRun kLogRuns[] = {
    {"missing_step", "", {"-n", "3"}, "Unable to open input file protein_2.prt", true,
     "protein_3.prt"},
    {"refused_command_line", "", {"-n", "0"}, "Number of steps to concatenate [0] is bad", false,
     "protein_3.prt"},
    {"base_in_a_folder", "sub", {"-i", "sub/protein", "-n", "3"},
     "Unable to open input file sub/protein_2.prt", true, "protein_3.prt"},
    {"many_steps", "", {"-n", "2000000000"}, "Unable to open input file protein_2.prt", true,
     "protein_1999999999.prt"},
};

INSTANTIATE_TEST_SUITE_P(
    Framelink, LogGuard, testing::Combine(testing::ValuesIn(kLogKinds), testing::ValuesIn(kLogRuns)),
    [](const testing::TestParamInfo<std::tuple<LogKind, LogRun>> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A log that the system does not let the run write (here: a file-size
// limit, as on a full device) is said on the screen beside the message.
TEST(Framelink, LogThatCannotBeWrittenIsSaidSo)
{
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    const std::string earlier(1000, 'x');
    std::ofstream(s.run() / "error.log", std::ios::binary) << earlier;

    const Outcome r = run_framelink(s, {"-n", "0"}, earlier.size());

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Number of steps to concatenate [0] is bad"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("framelink: error.log is not written: File too large"), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(s.run() / "error.log"), earlier);
}

bool exited_with(int wstatus, int code)
{
    return wstatus != -1 && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == code;
}

// Lets the traced RUN go on until it enters write(2) on a descriptor of the
// file that FILE names at that moment, and holds it there: false when it
// ended before.
bool hold_at_write_to(TracedProgram &run, const fs::path &file)
{
    return run.holdWhen([&](long call) {
        if (call != SYS_write) return false;
        const std::string fd_name =
            "/proc/" + std::to_string(run.pid()) + "/fd/" + std::to_string(run.argument(0));
        struct stat fd, target;
        return ::stat(fd_name.c_str(), &fd) == 0 && ::stat(file.c_str(), &target) == 0 &&
               fd.st_dev == target.st_dev && fd.st_ino == target.st_ino;
    });
}

// The ten-step movie of "defaults" as tree() shows it, and the first name
// of a partial movie.
const std::string kWhole = "file " + readFile(kFixtures / "defaults/expected/protein_movie.prt");
const std::string kPartial = "protein_movie.prt.part";

// Two runs on one base name in one folder: each writes its movie under a
// name of its own and gives the movie name only to its own complete file.
// The first run (ten steps) is held as it writes its complete movie; the
// second run (one step) runs from start to end meanwhile; the first then
// ends and its movie takes the name.
TEST(Framelink, TwoRunsOnOneBaseEachNameTheirOwnMovie)
{
    Scratch alone;
    copy_inputs({"defaults/in"}, alone.run());
    ASSERT_EQ(run_framelink(alone, {"-n", "1"}).status, 0);
    const std::string one_step = readFile(alone.run() / "protein_movie.prt");

    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    const auto inputs = tree(s.run());
    const TempDir capture("framelink_capture");
    TracedProgram first(kProgram, {}, s.run().string(), capture.file("out"), capture.file("err"));
    if (first.refused())
        GTEST_SKIP() << "this system does not let a test trace its child: " << first.refusal();
    ASSERT_TRUE(hold_at_write_to(first, s.run() / kPartial))
        << first.missed() << "\n" << said_in(capture);

    const Outcome second = run_framelink(s, {"-n", "1"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readFile(s.run() / "protein_movie.prt"), one_step);

    first.release();
    const int wstatus = first.wait(60);
    EXPECT_TRUE(exited_with(wstatus, 0)) << wstatus << ": " << said_in(capture);
    auto want = inputs;
    want["protein_movie.prt"] = kWhole;
    EXPECT_EQ(tree(s.run()), want);
}

// The partial name changed while the run writes its movie: the run gives
// the movie name only to its own file, and only while the partial name
// still holds that file.  Otherwise it fails, says why, and leaves the
// earlier movie and whatever is at the partial name as they are.
struct Tampering {
    const char *name;
    void (*act)(const fs::path &run);   // done while the run is held
    int status;
    std::map<std::string, std::string> changes;   // entries of tree() changed by the run
};

void PrintTo(const Tampering &t, std::ostream *os) { *os << t.name; }

void leave_alone(const fs::path &) {}
void remove_partial(const fs::path &run) { fs::remove(run / kPartial); }
void partial_replaced_by_a_file(const fs::path &run)
{
    fs::remove(run / kPartial);
    std::ofstream(run / kPartial, std::ios::binary) << "someone else's file\n";
}
void partial_replaced_by_a_link(const fs::path &run)
{
    fs::remove(run / kPartial);
    fs::create_symlink("protein.prt", run / kPartial);
}
void partial_renamed(const fs::path &run) { fs::rename(run / kPartial, run / "kept.prt"); }

class HeldRun : public testing::TestWithParam<Tampering> {};

TEST_P(HeldRun, MovieNamedOnlyFromItsOwnFile)
{
    const Tampering &t = GetParam();
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    std::ofstream(s.run() / "protein_movie.prt", std::ios::binary) << kEarlierMovie;
    const auto before = tree(s.run());
    const TempDir capture("framelink_capture");
    TracedProgram run(kProgram, {}, s.run().string(), capture.file("out"), capture.file("err"));
    if (run.refused())
        GTEST_SKIP() << "this system does not let a test trace its child: " << run.refusal();
    ASSERT_TRUE(hold_at_write_to(run, s.run() / kPartial))
        << run.missed() << "\n" << said_in(capture);

    t.act(s.run());

    run.release();
    const int wstatus = run.wait(60);
    const std::string said = said_in(capture);
    EXPECT_TRUE(exited_with(wstatus, t.status)) << wstatus << ": " << said;
    auto after = tree(s.run());
    auto want = before;
    for (const auto &c : t.changes) want[c.first] = c.second;
    if (t.status != 0) {
        EXPECT_NE(said.find("Unable to write output file protein_movie.prt"), std::string::npos)
            << said;
        EXPECT_NE(said.find("framelink: protein_movie.prt.part no longer holds this run's movie"),
                  std::string::npos)
            << said;
        EXPECT_NE(after["error.log"].find("Unable to write output file protein_movie.prt"),
                  std::string::npos);
        after.erase("error.log");
    }
    EXPECT_EQ(after, want);
}

INSTANTIATE_TEST_SUITE_P(
    Framelink, HeldRun,
    testing::Values(
        Tampering{"left_alone", leave_alone, 0, {{"protein_movie.prt", kWhole}}},
        Tampering{"removed", remove_partial, 1, {}},
        Tampering{"replaced_by_another_file", partial_replaced_by_a_file, 1,
                  {{kPartial, "file someone else's file\n"}}},
        Tampering{"replaced_by_a_link_to_the_base", partial_replaced_by_a_link, 1,
                  {{kPartial, "link to protein.prt"}}},
        // The run's own file, under another name: it stays there, whole.
        Tampering{"renamed", partial_renamed, 1, {{"kept.prt", kWhole}}}),
    [](const testing::TestParamInfo<Tampering> &info) { return std::string(info.param.name); });

// Entries at the partial names before the run (left by a run that was
// killed, by another run at work, or by anyone): the run writes its movie
// under the first of "<movie>.part", ".part1", ".part2" ... that is free,
// as a new file of its own, and never opens, removes or writes through an
// entry that was there.  A failed run keeps its own partial file and
// shows its name.
struct TakenNames {
    const char *name;
    void (*prepare)(const fs::path &run);
    std::vector<std::string> args;
    int status;
    std::string message;   // fatal message, or empty
    std::string own;       // the failed run's partial file, or empty
};

void PrintTo(const TakenNames &t, std::ostream *os) { *os << t.name; }

void stale_partial(const fs::path &run)
{
    std::ofstream(run / kPartial, std::ios::binary) << "the output of a killed run\n";
}
void partial_is_folder(const fs::path &run) { fs::create_directory(run / kPartial); }
void partial_links_to_a_step(const fs::path &run)
{
    fs::create_symlink("protein_1.prt", run / kPartial);
}
void partial_hard_links_to_the_base(const fs::path &run)
{
    fs::create_hard_link(run / "protein.prt", run / kPartial);
}
void partial_links_to_nothing(const fs::path &run)
{
    fs::create_symlink("nowhere/new.prt", run / kPartial);
}
void partial_is_fifo(const fs::path &run) { ASSERT_EQ(mkfifo((run / kPartial).c_str(), 0644), 0); }
void two_partials(const fs::path &run)
{
    stale_partial(run);
    fs::create_directory(run / (kPartial + "1"));
}
void every_partial_name(const fs::path &run)
{
    stale_partial(run);
    for (int k = 1; k < 1000; ++k) fs::create_directory(run / (kPartial + std::to_string(k)));
}

class PartialNames : public testing::TestWithParam<TakenNames> {};

TEST_P(PartialNames, TakenOnesAreLeftAsTheyAre)
{
    const TakenNames &t = GetParam();
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    t.prepare(s.run());
    const auto before = tree(s.run());

    const Outcome r = run_framelink(s, t.args);

    EXPECT_EQ(r.status, t.status) << r.err;
    auto after = tree(s.run());
    auto want = before;
    if (t.status == 0) {
        EXPECT_EQ(r.err, "");
        want["protein_movie.prt"] = kWhole;
    } else {
        expect_fatal(r, s.run(), t.message);
        after.erase("error.log");
        if (!t.own.empty()) {
            EXPECT_NE(r.err.find("the partial output is in " + t.own + "\n"), std::string::npos)
                << r.err;
            // The ten steps, the last one still closed by " ," awaiting the next.
            const std::string part = after[t.own];
            EXPECT_GT(part.size(), kWhole.size() / 2);
            EXPECT_EQ(part.substr(0, part.size() - 3), kWhole.substr(0, part.size() - 3));
            after.erase(t.own);
        }
    }
    EXPECT_EQ(after, want);
}

INSTANTIATE_TEST_SUITE_P(
    Framelink, PartialNames,
    testing::Values(
        TakenNames{"stale_file", stale_partial, {}, 0, "", ""},
        TakenNames{"folder", partial_is_folder, {}, 0, "", ""},
        TakenNames{"symbolic_link_to_a_step", partial_links_to_a_step, {}, 0, "", ""},
        TakenNames{"hard_link_to_the_base", partial_hard_links_to_the_base, {}, 0, "", ""},
        TakenNames{"dangling_symbolic_link", partial_links_to_nothing, {}, 0, "", ""},
        TakenNames{"fifo", partial_is_fifo, {}, 0, "", ""},
        TakenNames{"part_and_part1", two_partials, {}, 0, "", ""},
        TakenNames{"failed_run_beside_a_stale_file", stale_partial, {"-n", "11"}, 1,
                   "Unable to open input file protein_11.prt", kPartial + "1"},
        TakenNames{"failed_run_beside_two", two_partials, {"-n", "11"}, 1,
                   "Unable to open input file protein_11.prt", kPartial + "2"},
        // No name left: the one that failed last is named.
        TakenNames{"every_name_taken", every_partial_name, {}, 1,
                   "Unable to open output file protein_movie.prt.part999: File exists", ""}),
    [](const testing::TestParamInfo<TakenNames> &info) { return std::string(info.param.name); });

// A movie name as long as a name in a folder may be: the partial name,
// which would be longer, is cut to fit, and the movie takes its full name.
TEST(Framelink, MovieNameAtTheLengthLimit)
{
    Scratch s;
    const std::string base(255 - std::string("_movie.prt").size(), 'm');
    fs::copy_file(kFixtures / "one_step/in/protein.prt", s.run() / (base + ".prt"));
    fs::copy_file(kFixtures / "one_step/in/protein_1.prt", s.run() / (base + "_1.prt"));
    const auto before = tree(s.run());

    const Outcome r = run_framelink(s, {"-i", base, "-n", "1"});

    EXPECT_EQ(r.status, 0) << r.err;
    auto want = before;
    want[base + "_movie.prt"] =
        "file " + readFile(kFixtures / "one_step/expected/protein_movie.prt");
    EXPECT_EQ(tree(s.run()), want);
}

// Inputs that are not regular files (a named pipe, a folder, a socket, a
// device) are refused before anything is read from them: the run neither
// waits for a writer nor reads a stream without end.  A refused step
// leaves the partial movie, whose name is shown; a refused base file
// begins none.
struct OddInput {
    const char *name;
    const char *file;
    void (*make)(const fs::path &at);
    const char *kind;
};

void PrintTo(const OddInput &o, std::ostream *os) { *os << o.name; }

void make_fifo(const fs::path &at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }
void make_folder(const fs::path &at) { fs::create_directory(at); }
void make_device_link(const fs::path &at) { fs::create_symlink("/dev/zero", at); }
void make_socket(const fs::path &at)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(at.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, at.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    ::close(fd);
    ASSERT_EQ(bound, 0);
}

class OddInputs : public testing::TestWithParam<OddInput> {};

TEST_P(OddInputs, RefusedBeforeReading)
{
    const OddInput &o = GetParam();
    Scratch s;
    copy_inputs({"defaults/in"}, s.run());
    fs::remove(s.run() / o.file);
    o.make(s.run() / o.file);
    const auto before = tree(s.run());

    const Outcome r = run_framelink(s, {});

    EXPECT_EQ(r.status, 1) << r.err;
    expect_fatal(r, s.run(),
                 std::string("Input file ") + o.file + " is not a regular file: it is " + o.kind);
    auto after = tree(s.run());
    after.erase("error.log");
    const bool step = std::string(o.file) != "protein.prt";
    EXPECT_EQ(after.count(kPartial), step ? 1u : 0u);
    if (step) {
        EXPECT_NE(r.err.find("the partial output is in protein_movie.prt.part\n"),
                  std::string::npos)
            << r.err;
        after.erase(kPartial);
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Framelink, OddInputs,
    testing::Values(OddInput{"base_fifo", "protein.prt", make_fifo, "a named pipe"},
                    OddInput{"step_fifo", "protein_2.prt", make_fifo, "a named pipe"},
                    OddInput{"step_folder", "protein_10.prt", make_folder, "a folder"},
                    OddInput{"base_device", "protein.prt", make_device_link, "a device"},
                    OddInput{"step_device", "protein_1.prt", make_device_link, "a device"},
                    OddInput{"base_socket", "protein.prt", make_socket, "a socket"},
                    OddInput{"step_socket", "protein_3.prt", make_socket, "a socket"}),
    [](const testing::TestParamInfo<OddInput> &info) { return std::string(info.param.name); });

// Names with control characters (C0 and C1) or bytes that are no UTF-8 are
// shown escaped (\t, \n, \r, \xNN) on the screen and in the log, never
// raw; printable UTF-8 is shown as it is.
struct ControlName {
    const char *name;
    std::string base;                  // the inputs of "defaults" renamed to it, or ""
    std::string folder;                // a folder made beforehand, or ""
    std::vector<std::string> args;
    std::string message;               // the fatal message, on the screen and in the log
    std::string screen;                // also on the screen, or ""
};

void PrintTo(const ControlName &c, std::ostream *os) { *os << c.name; }

class ControlNames : public testing::TestWithParam<ControlName> {};

TEST_P(ControlNames, ShownEscaped)
{
    const ControlName &c = GetParam();
    Scratch s;
    if (!c.base.empty())
        for (const auto &e : fs::directory_iterator(kFixtures / "defaults/in")) {
            const std::string leaf = e.path().filename().string();
            fs::copy_file(e.path(), s.run() / (c.base + leaf.substr(std::strlen("protein"))));
        }
    if (!c.folder.empty()) fs::create_directory(s.run() / c.folder);

    const Outcome r = run_framelink(s, c.args);

    EXPECT_EQ(r.status, 1) << r.err;
    const std::string log = readFile(s.run() / "error.log");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_NE(r.err.find(c.screen), std::string::npos) << r.err;
    for (const char raw : {'\x1b', '\t', '\r', '\x7f', '\x01'}) {
        EXPECT_EQ(r.err.find(raw), std::string::npos) << r.err;
        EXPECT_EQ(log.find(raw), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Framelink, ControlNames,
    testing::Values(
        ControlName{"missing_base", "", "", {"-i", "a\x1b[2Jb"},
                    "Unable to open input file a\\x1b[2Jb.prt: No such file or directory", ""},
        ControlName{"each_escape", "", "", {"-i", "t\tn\nr\rd\x7f" "c\x01\xc3\xa9"},
                    "Unable to open input file t\\tn\\nr\\rd\\x7fc\\x01\xc3\xa9.prt", ""},
        ControlName{"missing_step", "p\x1bq", "", {"-i", "p\x1bq", "-n", "11"},
                    "Unable to open input file p\\x1bq_11.prt",
                    "the partial output is in p\\x1bq_movie.prt.part\n"},
        ControlName{"movie_is_a_folder", "p\tq", "p\tq_movie.prt", {"-i", "p\tq"},
                    "Unable to open output file p\\tq_movie.prt: Is a directory", ""},
        ControlName{"steps_word", "", "", {"-n", "99999999999\x1b"},
                    "Number of steps to concatenate [99999999999\\x1b] is bad", ""},
        // The toolkit's own refusals of the command line.
        ControlName{"steps_not_a_number", "", "", {"-n", "x\x1b[31m"},
                    "Number of steps to concatenate [x\\x1b[31m] is bad or out of range", ""},
        ControlName{"invalid_argument", "", "", {"-\x1b[31m", "3"}, "Invalid argument: -\\x1b[31m", ""},
        ControlName{"argument_without_dash", "", "", {"x\x1b[2J"},
                    "Arguments must start with '-' (the offending argument #1 was: 'x\\x1b[2J')", ""},
        // C1 controls in UTF-8 and as raw bytes, and bytes that are no UTF-8.
        ControlName{"base_with_a_c1_control", "", "", {"-i", "a\xc2\x9b" "2Jb"},
                    "Unable to open input file a\\xc2\\x9b2Jb.prt: No such file or directory", ""},
        ControlName{"invalid_argument_with_a_c1_control", "", "", {"-\xc2\x9d" "0;t", "3"},
                    "Invalid argument: -\\xc2\\x9d0;t", ""},
        ControlName{"steps_with_a_raw_c1_byte", "", "", {"-n", "x\x9b" "31m"},
                    "Number of steps to concatenate [x\\x9b31m] is bad or out of range", ""},
        ControlName{"steps_with_bytes_that_are_no_utf8", "", "", {"-n", "x\xed\xa0\x80\xf4\x90"},
                    "Number of steps to concatenate [x\\xed\\xa0\\x80\\xf4\\x90] is bad or out of range",
                    ""}),
    [](const testing::TestParamInfo<ControlName> &info) { return std::string(info.param.name); });

} // namespace

// The program as a user runs it: settings from the command line (the
// defaults, each option's field, the refused values), runs in the
// bead-model mode, outputs that lead to inputs through links, text of the
// input files on the screen, runs ended by a signal at known points, and
// outputs on a full device.

#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/program_run.h"
#include "lib/test_support/work_dir.h"

namespace zorfatom {
namespace {

namespace fs = std::filesystem;

Settings parsed(const std::vector<std::string>& args) {
    Settings s;
    std::string message;
    EXPECT_EQ(parseOptions(args, s, message), OptionsOutcome::Run) << message;
    return s;
}

TEST(Options, NoArgumentsGiveTheDefaultSettings) {
    // The values of the settings table, written out here independently.
    const Settings s = parsed({});
    EXPECT_EQ(s.modezorfa.IMODE, 21);
    EXPECT_EQ(s.modezorfa.IND, 1);
    EXPECT_EQ(s.modepub, 0);
    EXPECT_EQ(s.modeadvan, 0);
    EXPECT_EQ(s.modeorder, 1);
    EXPECT_EQ(s.ivolcorr.IVOLG, 0);
    EXPECT_EQ(s.ivolcorr.IVOLR, 0);
    EXPECT_EQ(s.ivolcorr.IVOLV, 0);
    EXPECT_EQ(s.ivolcorr.IP, 0);
    EXPECT_EQ(s.dobsumfacs.FACTORT, 1.0f);
    EXPECT_EQ(s.dobsumfacs.FACTORR, 1.0f);
    EXPECT_EQ(s.dobsumfacs.FACTORV, 1.0f);
    // The iterative method's own defaults, as the usage text states them.
    EXPECT_EQ(s.iter.sweeps, 5);
    EXPECT_EQ(s.iter.maxblocks, 200);
    EXPECT_EQ(s.iter.tolerance, 1.0E-4f);
}

struct FieldCase {
    std::vector<std::string> args;
    std::function<double(const Settings&)> field;
    double expected;
};

TEST(Options, EachOptionSetsItsField) {
    const auto imode = [](const Settings& s) { return s.modezorfa.IMODE; };
    const auto ind = [](const Settings& s) { return s.modezorfa.IND; };
    const FieldCase cases[] = {
        {{"--mode", "beads"}, imode, 11},
        {{"--mode", "atoms"}, imode, 21},
        {{"--mode", "nmr"}, imode, 25},
        {{"--mode", "map"}, imode, 31},
        {{"--mode", "voxels"}, imode, 34},
        {{"--mode", "subunits"}, imode, 41},
        {{"--mode", "41"}, imode, 41},
        {{"--mode=11"}, imode, 11},
        {{"--mode=voxels"}, imode, 34},
        {{"--treatment", "0"}, ind, 0},
        {{"--treatment", "2"}, ind, 2},
        {{"--treatment", "3"}, ind, 3},
        {{"--treatment=4"}, ind, 4},
        {{"--treatment", "9"}, ind, 9},
        {{"--internal"}, [](const Settings& s) { return s.modepub; }, 1},
        {{"--advanced"}, [](const Settings& s) { return s.modeadvan; }, 1},
        {{"--degree", "10"}, [](const Settings& s) { return s.modeorder; }, 10},
        {{"--volume-rg"}, [](const Settings& s) { return s.ivolcorr.IVOLG; }, 1},
        {{"--volume-rotation"}, [](const Settings& s) { return s.ivolcorr.IVOLR; }, 1},
        {{"--volume-viscosity"}, [](const Settings& s) { return s.ivolcorr.IVOLV; }, 1},
        {{"--trace"}, [](const Settings& s) { return s.ivolcorr.IP; }, 1},
        {{"--factor-dt", "0.85"}, [](const Settings& s) { return s.dobsumfacs.FACTORT; }, 0.85f},
        {{"--factor-dr=-1"}, [](const Settings& s) { return s.dobsumfacs.FACTORR; }, -1.0f},
        {{"--factor-eta", "1.2e0"}, [](const Settings& s) { return s.dobsumfacs.FACTORV; }, 1.2f},
        {{"--sweeps", "1"}, [](const Settings& s) { return s.iter.sweeps; }, 1},
        {{"--max-blocks", "9999"}, [](const Settings& s) { return s.iter.maxblocks; }, 9999},
        {{"--tolerance", "1e-6"}, [](const Settings& s) { return s.iter.tolerance; }, 1e-6f},
        // The last of a repeated option counts.
        {{"--mode", "beads", "--mode", "map"}, imode, 31},
    };
    for (const FieldCase& c : cases) {
        const Settings s = parsed(c.args);
        EXPECT_EQ(c.field(s), c.expected) << c.args[0];
    }
    // One option leaves every other field at its default.
    const Settings s = parsed({"--treatment", "0"});
    EXPECT_EQ(s.modezorfa.IMODE, 21);
    EXPECT_EQ(s.modepub, 0);
    EXPECT_EQ(s.dobsumfacs.FACTORT, 1.0f);
}

TEST(Options, RefusedValuesAndUnknownOptionsLeaveTheSettingsAlone) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--mode", "22"}, "option '--mode': '22' is not beads, atoms, nmr, map, voxels"},
        {{"--mode", "Beads"}, "'Beads' is not beads"},
        {{"--mode", "21x"}, "'21x' is not"},
        {{"--mode="}, "'' is not"},
        {{"--treatment", "5"}, "option '--treatment': '5' is not 0, 1, 2, 3, 4 or 9"},
        {{"--treatment", "1.0"}, "'1.0' is not 0, 1"},
        {{"--treatment", "99999999999"}, "'99999999999' is not"},
        {{"--degree", "0"}, "'0' is not an integer from 1 to 10"},
        {{"--degree", "11"}, "'11' is not an integer from 1 to 10"},
        {{"--degree", " 2"}, "' 2' is not"},
        {{"--factor-dt", "0"}, "'0' is not a number other than 0"},
        {{"--factor-dr", "nan"}, "'nan' is not"},
        {{"--factor-eta", "1e40"}, "'1e40' is not"},
        {{"--factor-eta", "1,5"}, "'1,5' is not"},
        {{"--sweeps", "-1"}, "'-1' is not an integer from 1 to 9999"},
        // No sweeps: every block repeats its start vectors and the results
        // would look converged.
        {{"--sweeps", "0"}, "'0' is not an integer from 1 to 9999"},
        {{"--max-blocks", "10000"}, "'10000' is not an integer from 0 to 9999"},
        {{"--tolerance", "-1e-4"}, "'-1e-4' is not a number of at least 0"},
        {{"--tolerance", "inf"}, "'inf' is not"},
        {{"--mode"}, "option '--mode' needs a value"},
        {{"--internal=1"}, "option '--internal' takes no value"},
        {{"--modes", "beads"}, "unknown option '--modes'"},
        {{"-m", "beads"}, "unknown option '-m'"},
        {{"--"}, "unknown option '--'"},
        {{"zorfa.dat"}, "unexpected argument 'zorfa.dat'"},
        {{"--mode", "beads", "extra"}, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        Settings s = defaultSettings();
        s.modezorfa.IMODE = 99;   // a value that no option gives
        std::string message;
        EXPECT_EQ(parseOptions(c.args, s, message), OptionsOutcome::Refused) << c.args[0];
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(s.modezorfa.IMODE, 99) << c.args[0];
    }
}

TEST(Options, HelpWherever) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"--mode", "beads", "--help"}}) {
        Settings s;
        std::string message;
        EXPECT_EQ(parseOptions(args, s, message), OptionsOutcome::Help);
    }
}

// ------------------------------------------------------- the program

// A scratch folder for runs of the program, with fixtures copied in.
class Folder : public TempDir {
public:
    Folder() : TempDir("zorfatom_options") {}
    std::set<std::string> names() const {
        const std::vector<std::string> n = TempDir::names();
        return {n.begin(), n.end()};
    }
    void copy(const std::string& fixture) const {
        fs::copy_file(kFixtures + "/beads/" + fixture, file(fixture));
    }
};

ProgramRun zorfatomIn(const Folder& f, const std::vector<std::string>& args) {
    return runProgram(ZORFATOM_EXE, args, f.path());
}

TEST(Program, BeadModeFromTheCommandLine) {
    Folder f;
    for (const char* name : {"zorfa.dat", "five.bea", "twin.bea"}) f.copy(name);
    const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
    // The case "twin" has no results: the run goes on to its end and says so.
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "zorfatom: 1 case gave no results\n");
    const std::set<std::string> want = {"zorfa.dat", "five.bea",   "twin.bea",  "summary.txt",
                                        "fivea.res", "fivea.vmt",  "fiveb.res", "fiveb.vmt",
                                        "twin.res",  "abcdefghijklmnopqrstuvwxyz0123.res",
                                        "abcdefghijklmnopqrstuvwxyz0123.vmt",
                                        // pictures; "twin.bea" is the bead file of its
                                        // case and is not replaced by its picture
                                        "fivea.bea", "fivea.vrml", "fiveb.bea", "fiveb.vrml",
                                        "twin.vrml", "abcdefghijklmnopqrstuvwxyz0123.bea",
                                        "abcdefghijklmnopqrstuvwxyz0123.vrml"};
    EXPECT_EQ(f.names(), want);
    EXPECT_EQ(readFile(f.path() + "/twin.bea"), readFile(kFixtures + "/beads/twin.bea"));
    EXPECT_EQ(readFile(f.path() + "/fiveb.res"),
              readFile(kFixtures + "/beads/expected/fiveb.res"));
}

TEST(Program, NoArgumentsRunTheAtomicStructureMode) {
    // Only the bead-model data file is present: the default mode looks for
    // zorfatom.dat and fails to open it.
    Folder f;
    f.copy("zorfa.dat");
    const ProgramRun r = zorfatomIn(f, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("'zorfatom.dat'"), std::string::npos) << r.err;
}

TEST(Program, RefusedOptionOpensNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--mode", "12"}, {"--treatment", "7"}, {"-x"}, {"--verbose"}}) {
        Folder f;
        f.copy("zorfa.dat");
        const ProgramRun r = zorfatomIn(f, args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("zorfatom: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("zorfatom --help"), std::string::npos) << r.err;
        EXPECT_EQ(f.names(), std::set<std::string>{"zorfa.dat"});
    }
}

TEST(Program, UsageOnHelp) {
    Folder f;
    for (const char* word : {"-h", "--help"}) {
        const ProgramRun r = zorfatomIn(f, {word});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usageText());
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(f.names().empty());
}

// An output that is one of the run's inputs under another name (a symbolic
// or hard link) is refused before it is written; the input is unchanged.
TEST(Program, OutputsNeverReplaceInputs) {
    const struct {
        const char* output;
        const char* input;
        bool hard;
        std::vector<std::string> args;
    } cases[] = {
        {"summary.txt", "zorfa.dat", false, {}},
        {"summary.txt", "zorfa.dat", true, {}},
        {"fivea.res", "five.bea", false, {}},
        {"fivea.res", "five.bea", true, {}},
        {"fivea.res", "zorfa.dat", true, {}},
        {"fivea.vmt", "five.bea", false, {}},
        {"fivea.vmt", "zorfa.dat", true, {}},
        {"fivea.log", "five.bea", true, {"--internal"}},
    };
    for (const auto& c : cases) {
        Folder f;
        for (const char* name : {"zorfa.dat", "five.bea", "twin.bea"}) f.copy(name);
        const std::string in = f.path() + "/" + c.input, out = f.path() + "/" + c.output;
        const std::string before = readFile(in);
        if (c.hard)
            fs::create_hard_link(in, out);
        else
            fs::create_symlink(c.input, out);
        std::vector<std::string> args = {"--mode", "beads"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = zorfatomIn(f, args);
        const std::string what = std::string(c.output) + (c.hard ? " hard" : " symbolic") +
                                 " link to " + c.input;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_NE(r.out.find(" ***ERROR: Output file " + std::string(c.output) +
                             " is the same file as input file " + c.input),
                  std::string::npos)
            << what << "\n" << r.out;
        EXPECT_EQ(readFile(in), before) << what;
    }
}

// The working files of the internal mode (PDB-reading log, shell set,
// extrapolation report, iteration table) are outputs as well: a link from
// one of their names to an input is refused before the case creates any
// output, so neither the input nor a half-written results file is left.
TEST(Program, WorkingFilesNeverReplaceInputs) {
    const struct {
        const char* output;
        const char* input;
        std::vector<std::string> args;
    } cases[] = {
        {"pdblog001.txt", "small.pdb", {}},
        {"pdblog001.txt", "zorfatom.dat", {}},
        {"shellcoords.txt", "zorfatom.dat", {}},
        {"shellcoords.txt", "small.pdb", {}},
        {"small.ext", "small.pdb", {}},
        {"small.ext", "zorfatom.dat", {}},
        {"iterations.txt", "small.pdb", {"--treatment", "4"}},
        {"small.log", "small.pdb", {}},
    };
    const std::string pdb =
        "ATOM      1  CA  GLY A   1       0.000   0.000   0.000  1.00  0.00           C\n"
        "ATOM      2  CA  GLY A   2       3.800   0.000   0.000  1.00  0.00           C\n"
        "ATOM      3  CA  GLY A   3       7.600   0.000   0.000  1.00  0.00           C\n";
    for (const auto& c : cases) {
        Folder f;
        {
            std::ofstream(f.path() + "/small.pdb") << pdb;
            std::ofstream(f.path() + "/zorfatom.dat")
                << "Small\nsmall\nsmall.pdb\n3.0\n2\n1.0\n1.5\n-1.\n-1.\n1000.\n0.73\n1.0\n"
                   "      0\n      0\n      0\n0\n*\n";
        }
        const std::string in = f.path() + "/" + c.input;
        const std::string before = programRunRead(in);
        fs::create_symlink(c.input, f.path() + "/" + c.output);
        std::vector<std::string> args = {"--internal"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = zorfatomIn(f, args);
        const std::string what = std::string(c.output) + " -> " + c.input;
        EXPECT_EQ(r.status, 1) << what << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(" ***ERROR: Output file " + std::string(c.output) +
                             " is the same file as input file " + c.input),
                  std::string::npos)
            << what << "\n" << r.out;
        EXPECT_EQ(programRunRead(in), before) << what;
        EXPECT_FALSE(fs::exists(f.path() + "/small.res")) << what;
    }
}

// A case without results does not stop the run, but the exit status and a
// line on standard error tell a script that results are missing.
TEST(Program, CasesWithoutResultsGiveStatusOne) {
    const struct {
        const char* data;
        int status;
        const char* err;
    } cases[] = {
        {"Bad\nbad\nflat.bea\n293.\n0.01\n15000.\n0.73\n1.0\n0\n0\n0\n0\n"
         "Good\ngood\nfive.bea\n293.\n0.01\n15000.\n0.73\n1.0\n0\n0\n0\n0\n*\n",
         1, "zorfatom: 1 case gave no results\n"},
        {"Bad\nbad\nflat.bea\n293.\n0.01\n15000.\n0.73\n1.0\n0\n0\n0\n0\n"
         "Bad again\nbad2\nflat.bea\n293.\n0.01\n15000.\n0.73\n1.0\n0\n0\n0\n0\n*\n",
         1, "zorfatom: 2 cases gave no results\n"},
        {"Good\ngood\nfive.bea\n293.\n0.01\n15000.\n0.73\n1.0\n0\n0\n0\n0\n*\n", 0, ""},
    };
    for (const auto& c : cases) {
        Folder f;
        f.copy("five.bea");
        {
            // A length unit of 0 leaves the model without physical results.
            std::ofstream(f.path() + "/flat.bea") << "0.\n     2\n0 0 0 1\n3 0 0 1\n";
            std::ofstream(f.path() + "/zorfa.dat") << c.data;
        }
        const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
        EXPECT_EQ(r.status, c.status) << c.data << r.out;
        EXPECT_EQ(r.err, c.err) << c.data;
        if (std::string(c.data).find("good") != std::string::npos) {
            EXPECT_TRUE(fs::exists(f.path() + "/good.vmt")) << c.data;
        }
    }
}

// One case of the bead-model data file on `bead`, with `T` and `eta` as
// written in their F8.4 records.
std::string beadCase(const std::string& title, const std::string& job, const std::string& bead,
                     const std::string& T = "293.", const std::string& eta = "0.01") {
    return title + "\n" + job + "\n" + bead + "\n" + T + "\n" + eta +
           "\n15000.\n0.73\n1.0\n      0\n      0\n      0\n0\n";
}

// An output of one case that leads to an input of a later case (by its
// name, or through a symbolic or hard link) never replaces it.  The case's
// own outputs are refused before the first is written; a picture is passed
// over with a message, as for the case's own bead file.
TEST(Program, OutputsNeverReplaceTheInputsOfLaterCases) {
    const std::string data = beadCase("First", "tetramer", "other.bea") +
                             beadCase("Second", "second", "tetramer.bea") + "*\n";
    {
        // Case 1 draws its picture "tetramer.bea": the bead file of case 2.
        Folder f;
        f.copy("five.bea");
        fs::copy_file(f.file("five.bea"), f.file("other.bea"));
        fs::copy_file(f.file("five.bea"), f.file("tetramer.bea"));
        std::ofstream(f.file("zorfa.dat")) << data;
        const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(" *** Visualization file not generated: tetramer.bea is the same file "
                             "as input file tetramer.bea"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(readFile(f.file("tetramer.bea")), readFile(kFixtures + "/beads/five.bea"));
        // Case 2 read its own bead file: the results of the two agree.
        const std::vector<std::string> summary = textLines(readFile(f.file("summary.txt")));
        ASSERT_EQ(summary.size(), 2u);
        EXPECT_EQ(summary[0].substr(10), summary[1].substr(10));
    }
    for (const char* output : {"tetramer.res", "tetramer.vmt"}) {
        for (bool hard : {false, true}) {
            Folder f;
            f.copy("five.bea");
            fs::copy_file(f.file("five.bea"), f.file("other.bea"));
            fs::copy_file(f.file("five.bea"), f.file("third.bea"));
            std::ofstream(f.file("zorfa.dat"))
                << beadCase("First", "tetramer", "other.bea") +
                       beadCase("Second", "second", "five.bea") +
                       beadCase("Third", "third", "third.bea") + "*\n";
            if (hard)
                fs::create_hard_link(f.file("third.bea"), f.file(output));
            else
                fs::create_symlink("third.bea", f.file(output));
            const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
            const std::string what = std::string(output) + (hard ? " hard" : " symbolic");
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.out.find(" ***ERROR: Output file " + std::string(output) +
                                 " is the same file as input file third.bea"),
                      std::string::npos)
                << what << "\n" << r.out;
            EXPECT_EQ(readFile(f.file("third.bea")), readFile(kFixtures + "/beads/five.bea")) << what;
            // The run creates "summary.txt" at its start; no case wrote a line.
            EXPECT_EQ(readFile(f.file("summary.txt")), "") << what;
            EXPECT_FALSE(fs::exists(f.file("tetramer.bea"))) << what;
        }
    }
}

// The NMR mode: an output of the first case that leads to the user dipole
// file of the second is refused before the first case writes anything.
TEST(Program, NmrOutputsNeverReplaceALaterDipoleFile) {
    const struct {
        const char* output;
        std::vector<std::string> args;
    } cases[] = {
        {"ub.res", {}},
        {"ub.t12", {}},
        {"ub.log", {"--internal"}},
        {"ub.bon", {"--internal"}},
    };
    const std::string dipoles = "  2\n0 0.6 0.8\n1 1 1\n";
    for (const auto& c : cases) {
        for (bool hard : {false, true}) {
            Folder f;
            writeFile(f.file("ub.pdb"), readFile(kFixtures + "/pdb/2k39_truncated.pdb"));
            writeFile(f.file("zorfarel.dat"), readFile(kFixtures + "/nmr/zorfarel.dat"));
            writeFile(f.file("user.dip"), dipoles);
            if (hard)
                fs::create_hard_link(f.file("user.dip"), f.file(c.output));
            else
                fs::create_symlink("user.dip", f.file(c.output));
            std::vector<std::string> args = {"--mode", "nmr"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const ProgramRun r = zorfatomIn(f, args);
            const std::string what = std::string(c.output) + (hard ? " hard" : " symbolic");
            EXPECT_EQ(r.status, 1) << what << "\n" << r.out << r.err;
            EXPECT_NE(r.out.find(" ***ERROR: Output file " + std::string(c.output) +
                                 " is the same file as input file user.dip"),
                      std::string::npos)
                << what << "\n" << r.out;
            EXPECT_EQ(readFile(f.file("user.dip")), dipoles) << what;
        }
    }
}

// A job name that gives no usable output names stops the run before the
// case creates anything, naming the case.
TEST(Program, JobNamesWithoutUsableOutputNamesAreRefused) {
    const struct {
        const char* name;
        std::string job;
        const char* message;
    } cases[] = {
        {"NUL byte", std::string("u\0b", 3), " ***ERROR: The job name of case \"Odd job\" holds a NUL byte\n"},
        {"NUL byte first", std::string("\0ub", 3), " ***ERROR: The job name of case \"Odd job\" holds a NUL byte\n"},
        {"leading blank", " ub", " ***ERROR: The job name of case \"Odd job\" begins with a blank\n"},
        {"blanks only", "   ", " ***ERROR: The job name of case \"Odd job\" begins with a blank\n"},
        {"empty", "", " ***ERROR: The job name of case \"Odd job\" begins with a blank\n"},
    };
    for (const auto& c : cases) {
        for (bool second : {false, true}) {
            Folder f;
            f.copy("five.bea");
            const std::string first = second ? beadCase("Fine", "fine", "five.bea") : "";
            std::ofstream(f.file("zorfa.dat"), std::ios::binary)
                << first + beadCase("Odd job", c.job, "five.bea") + "*\n";
            std::set<std::string> before = f.names();
            before.insert("summary.txt");   // created at the start of the run
            const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), std::strlen(c.message))),
                      c.message)
                << c.name << "\n" << r.out;
            if (!second) {
                EXPECT_EQ(f.names(), before) << c.name;
                EXPECT_EQ(readFile(f.file("summary.txt")), "") << c.name;
            }
        }
    }
}

// T and eta are read from F8.4 fields with their implied decimal point, as
// written; a value far from water at room conditions gets a warning that
// names it and the rule.
TEST(Program, ImpliedDecimalsOfTemperatureAndViscosityAreWarnedOf) {
    const char* const kRule =
        " *** A number without a decimal point in its F8.4 field has an implied decimal point\n"
        "     before its last 4 digits: 298 is read as 0.0298; write 298. for 298 K\n";
    const struct {
        const char* T;
        const char* eta;
        std::vector<std::string> warnings;
    } cases[] = {
        {"298", "0.01", {" *** WARNING: The temperature was read as T= 2.9800E-02 K, outside 200 to 500 K\n"}},
        {"298.", "100", {}},   // 100 is 0.0100 poise
        {"-1.", "-1.", {}},
        {"200.", "1.", {}},
        {"500.", "0.0001", {}},
        {"501.", "2.", {" *** WARNING: The temperature was read as T= 5.0100E+02 K, outside 200 to 500 K\n",
                        " *** WARNING: The solvent viscosity was read as eta= 2.0000E+00 poise, outside 1E-4 to 1 poise\n"}},
        {"293.", "1", {}},   // 0.0001 poise, the lower bound
        {"293.", "2.E-5", {" *** WARNING: The solvent viscosity was read as eta= 2.0000E-05 poise, outside 1E-4 to 1 poise\n"}},
    };
    for (const auto& c : cases) {
        Folder f;
        f.copy("five.bea");
        std::ofstream(f.file("zorfa.dat")) << beadCase("Warm", "warm", "five.bea", c.T, c.eta) + "*\n";
        const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
        EXPECT_EQ(r.status, 0) << c.T << " " << c.eta << "\n" << r.out;
        const std::string res = readFile(f.file("warm.res"));
        std::string want;
        for (const std::string& w : c.warnings) want += w;
        if (!want.empty()) want += kRule;
        for (const std::string* text : {&r.out, &res}) {
            if (want.empty()) {
                EXPECT_EQ(text->find("WARNING: The"), std::string::npos) << c.T << " " << c.eta;
            } else {
                EXPECT_NE(text->find(want), std::string::npos) << c.T << " " << c.eta << "\n" << *text;
            }
        }
    }
}

// Screen lines that standard output cannot take fail the run (status 2).
TEST(Program, StandardOutputThatCannotBeWrittenFailsTheRun) {
    Folder f;
    f.copy("five.bea");
    std::ofstream(f.file("zorfa.dat")) << beadCase("Five", "five", "five.bea") + "*\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--mode", "beads"}, {"--help"}}) {
        const ProgramRun r = runProgram(ZORFATOM_EXE, args, f.path(), 0, "/dev/full");
        EXPECT_EQ(r.status, 2) << args[0] << "\n" << r.err;
        EXPECT_NE(r.err.find("zorfatom: "), std::string::npos) << r.err;
    }
}

// A line without end (a device of zeros, a line of megabytes) is refused
// with a message instead of filling the memory.
TEST(Program, LinesWithoutEndAreRefused) {
    const struct {
        const char* name;
        std::string bead;    // bead file name of the case
        std::string extra;   // a line appended to the data file's case
        const char* message;
    } cases[] = {
        {"bead file of zeros", "/dev/zero", "",
         "zorfatom: line longer than 1048576 characters on unit 1 (file '/dev/zero', record 1)\n"},
        {"data-file line of 2 MB", "five.bea", std::string(2u << 20, '9'),
         "zorfatom: line longer than 1048576 characters on unit 4 (file 'zorfa.dat', record 13)\n"},
    };
    for (const auto& c : cases) {
        Folder f;
        f.copy("five.bea");
        std::ofstream(f.file("zorfa.dat")) << beadCase("Long", "long", c.bead) + c.extra + "\n*\n";
        const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
    }
}

// ------------------------------------------- input text on the screen

// Text of the input files that the screen shows (names of files, the title
// and job name of a case, fields of records, the item of a record that does
// not read) has its control characters (C0 and C1) and the bytes that are
// no UTF-8 escaped there (\t, \xNN), on standard output and on standard
// error alike; printable UTF-8 is shown as it is.  The log and the results files keep the text as read.  (No
// such text holds a line end: every reader ends a record there.)
struct ShownInput {
    const char* name;
    std::vector<std::string> args;
    // The files of the run; a text "@path" is the fixture of that path.
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::vector<std::string> out;   // on standard output
    std::vector<std::string> err;   // on standard error
    // Text that a file of the run holds as it was read.
    std::vector<std::pair<std::string, std::string>> kept = {};
};

void PrintTo(const ShownInput& s, std::ostream* os) { *os << s.name; }

// The first byte of TEXT that is a control character other than a line
// end, or npos.
std::size_t rawControl(const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return k;
    }
    return std::string::npos;
}

// A refused option is shown as it was given, its control characters
// escaped (as a wildcard of a shell may pass a hostile file name on).
TEST(Program, RefusedOptionTextIsShownEscaped) {
    const struct {
        std::vector<std::string> args;
        const char* shown;
    } cases[] = {
        {{"--mode=x\x1b[31mRED"}, "x\\x1b[31mRED"},
        {{"--treatment", "\x1b]0;t\a"}, "\\x1b]0;t\\x07"},
        {{"--bad\x1b[2J"}, "--bad\\x1b[2J"},
        {{"--degree=1\r2"}, "1\\r2"},
        // C1 controls in UTF-8 and as raw bytes, and bytes that are no UTF-8.
        {{"--mode=x\xc2\x9b" "31mRED"}, "x\\xc2\\x9b31mRED"},
        {{"--treatment", "\x9d" "0;t\xc2\x9c"}, "\\x9d0;t\\xc2\\x9c"},
        {{"--bad\xff\xc0\xaf"}, "--bad\\xff\\xc0\\xaf"},
    };
    for (const auto& c : cases) {
        Folder f;
        f.copy("zorfa.dat");
        const ProgramRun r = zorfatomIn(f, c.args);
        EXPECT_EQ(r.status, 1) << c.shown;
        EXPECT_EQ(rawControl(r.err), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << c.shown << "\n" << r.err;
    }
}

class InputTextOnTheScreen : public ::testing::TestWithParam<ShownInput> {};

TEST_P(InputTextOnTheScreen, IsEscapedThereAndKeptInTheFiles) {
    const ShownInput& c = GetParam();
    Folder f;
    for (const auto& file : c.files)
        writeFile(f.file(file.first), file.second.rfind('@', 0) == 0
                                          ? readFile(kFixtures + "/" + file.second.substr(1))
                                          : file.second);
    const ProgramRun r = zorfatomIn(f, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(rawControl(r.out), std::string::npos) << r.out;
    EXPECT_EQ(rawControl(r.err), std::string::npos) << r.err;
    for (const std::string& text : c.out) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    for (const std::string& text : c.err) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    for (const auto& kept : c.kept) {
        const std::string text = readFile(f.file(kept.first));
        EXPECT_NE(text.find(kept.second), std::string::npos) << kept.first << "\n" << text;
    }
}

// A case of the atomic mode on the PDB file PDB, with two coarse shell
// models and the molecular weight from the model.
std::string atomCase(const std::string& job, const std::string& pdb) {
    return "Atoms\n" + job + "\n" + pdb +
           "\n3.0\n2\n1.0\n1.5\n-1.\n-1.\n-1.\n0.73\n1.0\n      0\n      0\n      0\n0\n*\n";
}
const std::string kAtoms =
    "ATOM      1  CA  GLY A   1       0.000   0.000   0.000  1.00  0.00           C\n"
    "ATOM      2  CA  GLY A   2       3.800   0.000   0.000  1.00  0.00           C\n"
    "ATOM      3  CA  GLY A   3       7.600   0.000   0.000  1.00  0.00           C\n";
// The records of a case after its names in the map and subunit modes: two
// minibead radii, T and eta defaulted, M, v-bar, rho, no requests.
const std::string kRadiiAndConditions =
    "2\n1.5\n2.5\n-1.\n-1.\n15000.\n0.73\n1.0\n      0\n      0\n      0\n0\n*\n";

// An escape sequence that colours, one that clears the screen, one that sets
// the terminal's title (ended by BEL), and a letter of two bytes above 0x7f.
const std::string kRed = "\x1b[31m", kRedShown = "\\x1b[31m";
const std::string kClear = "\x1b[2J", kClearShown = "\\x1b[2J";
const std::string kTitle = "\x1b]0;owned\x07", kTitleShown = "\\x1b]0;owned\\x07";
const std::string kE = "\xc3\xa9";
const std::string kNul("N\0L", 3);

const std::string kJob = "j" + kClear + "k", kJobShown = "j" + kClearShown + "k";
const std::string kBeads = "b\tq" + kRed + ".bea", kBeadsShown = "b\\tq" + kRedShown + ".bea";

const ShownInput kShownInputs[] = {
    {"bead_mode_names",
     {"--mode", "beads", "--internal"},
     {{"zorfa.dat", beadCase("T" + kTitle + kE, kJob, kBeads) + "*\n"}, {kBeads, "@beads/five.bea"}},
     0,
     {" Case: T" + kTitleShown + kE + "       \n", " Input file: " + kBeadsShown + " ",
      " Main results file: " + kJobShown + ".res ", " Reading ZORFA (beads) file: " + kBeadsShown + " ",
      "   * Output file will be :" + kJobShown + ".vrml "},
     {},
     {{kJob + ".log", " Case: T" + kTitle + kE + "       \n"},
      {kJob + ".log", " Input file: " + kBeads + " "},
      {kJob + ".log", " Main results file: " + kJob + ".res "},
      {kJob + ".log", " Reading ZORFA (beads) file: " + kBeads + " "},
      {kJob + ".log", "   * Output file will be :" + kJob + ".vrml "},
      {kJob + ".res", "Case:  T" + kTitle + kE + "       \n"},
      {kJob + ".res", "Structural file:  " + kBeads + " "},
      {"summary.txt", "T" + kTitle.substr(0, 9)}}},
    {"title_with_a_nul",
     {"--mode", "beads"},
     {{"zorfa.dat", beadCase(kNul, "nul", "five.bea") + "*\n"}, {"five.bea", "@beads/five.bea"}},
     0,
     {" Case: N\\x00L "},
     {},
     {{"nul.res", "Case:  " + kNul + " "}}},
    {"picture_over_its_bead_file",
     {"--mode", "beads", "--internal"},
     {{"zorfa.dat", beadCase("Picture", "p" + kRed, "p" + kRed + ".bea") + "*\n"},
      {"p" + kRed + ".bea", "@beads/five.bea"}},
     0,
     {" *** Visualization file not generated: p" + kRedShown + ".bea is the same file as input file p" +
      kRedShown + ".bea\n"},
     {},
     {{"p" + kRed + ".log",
       " *** Visualization file not generated: p" + kRed + ".bea is the same file as input file p" + kRed +
           ".bea\n"}}},
    {"output_over_an_input",
     {"--mode", "beads"},
     {{"zorfa.dat", beadCase("Over", "b\t" + kRed, "b\t" + kRed + ".res") + "*\n"},
      {"b\t" + kRed + ".res", "@beads/five.bea"}},
     1,
     {" ***ERROR: Output file b\\t" + kRedShown + ".res is the same file as input file b\\t" + kRedShown +
      ".res\n"},
     {}},
    {"job_name_with_a_nul",
     {"--mode", "beads"},
     {{"zorfa.dat", beadCase(kRed + "Odd", std::string("u\0b", 3), "five.bea") + "*\n"},
      {"five.bea", "@beads/five.bea"}},
     1,
     {" ***ERROR: The job name of case \"" + kRedShown + "Odd\" holds a NUL byte\n"},
     {}},
    {"item_of_the_bead_file",
     {"--mode", "beads"},
     {{"zorfa.dat", beadCase("Bad", "bad", "bad.bea") + "*\n"}, {"bad.bea", "1.0E-8\n" + kClear + "\n"}},
     2,
     {},
     {"zorfatom: bad integer '" + kClearShown +
      "' in item 1 (I6) of formatted input (unit 1, file 'bad.bea', record 2)\n"}},
    {"item_of_the_data_file",
     {"--mode", "beads"},
     {{"zorfa.dat", beadCase("Bad", "bad", "five.bea", "2" + kTitle + ".") + "*\n"},
      {"five.bea", "@beads/five.bea"}},
     2,
     {},
     {"zorfatom: bad real number '2\\x1b]0;own' in item 1 (F8.4) of formatted input (unit 4, file "
      "'zorfa.dat', record 4)\n"}},
    {"missing_bead_file",
     {"--mode", "beads"},
     {{"zorfa.dat", beadCase("Missing", "missing", "no" + kClear + ".bea") + "*\n"}},
     2,
     {" Reading ZORFA (beads) file: no" + kClearShown + ".bea "},
     {"zorfatom: cannot open file 'no" + kClearShown + ".bea' (unit 1): No such file or directory\n"}},
    // A residue code of a SEQRES record with an escape and a chain that is
    // a tab.
    {"atom_mode_names_and_residue_codes",
     {"--internal"},
     {{"zorfatom.dat", atomCase("a" + kRed, "a" + kRed + ".pdb")},
      {"a" + kRed + ".pdb", "SEQRES   1 \t    3  GLY \x1b[2 GLY\n" + kAtoms}},
     0,
     {" Reading atomic coordinates from PDB file: a" + kRedShown + ".pdb ",
      " Estimating MW and VBAR from: a" + kRedShown + ".pdb ",
      "    v-bar in file:a" + kRedShown + ".pdb ",
      " Aminoacid number   2 in chain \\t  code:\\x1b[2 NOT IDENTIFIED\n",
      " Open file for reporting shell extrapolations :a" + kRedShown + ".ext "},
     {},
     {{"a" + kRed + ".log", " Reading atomic coordinates from PDB file: a" + kRed + ".pdb "},
      {"a" + kRed + ".log", " Estimating MW and VBAR from: a" + kRed + ".pdb "},
      {"a" + kRed + ".log", " Aminoacid number   2 in chain \t  code:\x1b[2 NOT IDENTIFIED\n"},
      {"a" + kRed + ".log", " Open file for reporting shell extrapolations :a" + kRed + ".ext "},
      {"pdblog001.txt", "    v-bar in file:a" + kRed + ".pdb "},
      {"pdblog001.txt", " Aminoacid number   2 in chain \t  code:\x1b[2 NOT IDENTIFIED\n"}}},
    {"coordinate_of_a_pdb_file",
     {},
     {{"zorfatom.dat", atomCase("c", "c" + kRed + ".pdb")},
      {"c" + kRed + ".pdb",
       "ATOM      1  CA  GLY A   1    " + kClear + "       0.000   0.000  1.00  0.00           C\n"}},
     2,
     {},
     {"zorfatom: PDB file 'c" + kRedShown + ".pdb', line 1: the x (columns 31-38) coordinate '" + kClearShown +
      "' is not a number\n"}},
    {"pdb_file_without_atoms",
     {"--internal"},
     {{"zorfatom.dat", atomCase("e", "e" + kRed + ".pdb")}, {"e" + kRed + ".pdb", "END\n"}},
     1,
     {" ***ERROR: No atom of file e" + kRedShown + ".pdb is taken for the primary model\n"},
     {},
     {{"e.log", " ***ERROR: No atom of file e" + kRed + ".pdb is taken for the primary model\n"}}},
    {"map_without_voxels",
     {"--mode", "map", "--internal"},
     {{"zorfamap.dat", "Map\nm\nm" + kRed + ".fmt\n0.5\n2.0\n4\n1\n1\n1\n" + kRadiiAndConditions},
      {"m" + kRed + ".fmt", "    0.0000\n"}},
     1,
     {" Reading FORMATTED file: m" + kRedShown + ".fmt ",
      " ***ERROR: No voxel of file m" + kRedShown + ".fmt is above the threshold:\n"},
     {},
     {{"m.log", " Reading FORMATTED file: m" + kRed + ".fmt "},
      {"m.log", " ***ERROR: No voxel of file m" + kRed + ".fmt is above the threshold:\n"}}},
    {"subunit_file",
     {"--mode", "subunits", "--internal"},
     {{"zorfaell.dat", "Subunits\ns\ns" + kRed + ".sub\n" + kRadiiAndConditions}, {"s" + kRed + ".sub", "-1\n"}},
     1,
     {" Reading ZORFAELL multisubunits file: s" + kRedShown + ".sub "},
     {},
     {{"s.log", " Reading ZORFAELL multisubunits file: s" + kRed + ".sub "}}},
    // A C1 control (CSI) in the name of a missing PDB file.
    {"atom_mode_name_with_a_c1_control",
     {},
     {{"zorfatom.dat", atomCase("c", "c\xc2\x9b" "2J.pdb")}},
     2,
     {" Reading atomic coordinates from PDB file: c\\xc2\\x9b2J.pdb "},
     {"zorfatom: cannot open file 'c\\xc2\\x9b2J.pdb' (unit "}},
    // A NUL in a number of the data file: the whole message comes through.
    {"item_of_the_data_file_with_a_nul",
     {},
     {{"zorfatom.dat", atomCase("n", "n.pdb").replace(std::string("Atoms\nn\nn.pdb\n").size(), 3, kNul)},
      {"n.pdb", kAtoms}},
     2,
     {},
     {"zorfatom: bad real number 'N\\x00L' in item 1 of list input (unit 4, file 'zorfatom.dat', record 4)\n"}},
    {"user_dipole_file",
     {"--mode", "nmr", "--internal"},
     {{"zorfarel.dat",
       "Dipoles\nd\nub.pdb\n2.9\n2\n2.5\n3.5\n-1.\n-1.\n9\nu" + kRed + ".dip\n-2.71\n1.02\n-160.\n1\n14.1\n*\n"},
      {"ub.pdb", "@nmr/ubq20.pdb"},
      {"u" + kRed + ".dip", "x" + kClear + "\n"}},
     2,
     {" User dipoles file:u" + kRedShown + ".dip "},
     {"zorfatom: dipole file 'u" + kRedShown +
      ".dip', line 1: the number of dipoles (columns 1-3) 'x\\x1b[' is not an integer\n"},
     {{"d.log", " User dipoles file:u" + kRed + ".dip "}}},
};

INSTANTIATE_TEST_SUITE_P(Program, InputTextOnTheScreen, ::testing::ValuesIn(kShownInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------- runs ended at any moment

// A run is ended by a signal at a known point of its data file: the data
// file is a named pipe that the test fills record by record, and the run
// reads a record only when its step needs it.  Once it has taken every
// record given and waits for the next, the signal comes.  What the run
// leaves is compared with the files of an uninterrupted run of the same
// cases: the finished cases' outputs whole, their lines of "summary.txt",
// and the results file and log of the case under way as far as its last
// step that ended.

// The records of one case, one per line.
using CaseRecords = std::vector<std::string>;

// An atomic-structure case on the C-alpha atoms of a PDB file, with two
// coarse shell models: a fraction of a second.
CaseRecords alphaCase(const std::string& title, const std::string& job, const std::string& pdb) {
    return {title, job, pdb, "-3.0", "2", "2.0", "2.8", "-1.", "-1.", "-1.", "-1.", "1.0",
            "      0", "      0", "      0", "0"};
}

const std::vector<CaseRecords> kAtomCases = {
    alphaCase("BPTI", "bpti", "bpti_2ptc.pdb"),
    alphaCase("Crambin", "crn", "1ejg.pdb"),
    alphaCase("Lysozyme", "hel", "1hel.pdb"),
};

// Relaxation cases on an NMR model of ubiquitin: the dipoles of its
// hydrogens at two fields, then the dipoles of a user file at one.
const std::vector<CaseRecords> kNmrCases = {
    {"Ubiquitin 1-10", "ub", "ub.pdb", "2.9", "2", "1.2", "2.0", "-1.", "-1.", "2", "-2.71", "1.02",
     "-160.", "2", "14.1", "18.8"},
    {"User dipoles", "user", "ub.pdb", "2.9", "2", "1.2", "2.0", "-1.", "-1.", "9", "user.dip", "-2.71",
     "1.02", "-160.", "1", "14.1"},
};

struct KillMoment {
    const char* name;
    bool nmr;        // the relaxation mode, else the atomic-structure mode
    bool internal;   // named logs and working files
    int signal;
    int current;     // the case under way (from 1); the cases before it are finished
    int records;     // its records given before the run waits for the next
    // Texts that the results file and the log of the case under way hold
    // (the last step that ended) and do not hold (the next step).
    const char* resLast;
    const char* resNext;
    const char* logLast;
    const char* logNext;
};

void PrintTo(const KillMoment& k, std::ostream* os) { *os << k.name; }

// Lines that tell the time a run took, which differs from run to run.
std::string withoutTimes(const std::string& text) {
    std::string out;
    for (const std::string& l : textLines(text))
        if (l.find("CPU TIME SECONDS=") == std::string::npos && l.find("CPU SECONDS") == std::string::npos)
            out += l + "\n";
    return out;
}

bool isPrefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

std::string joined(const std::vector<CaseRecords>& cases, std::size_t count) {
    std::string text;
    for (std::size_t c = 0; c < count; ++c)
        for (const std::string& r : cases[c]) text += r + "\n";
    return text;
}

// The write end of the named pipe that stands for the data file (opened
// for reading too, so that neither end waits for the other), closed on
// every way out.
class DataPipe {
public:
    explicit DataPipe(const std::string& path) {
        if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~DataPipe() {
        if (fd_ >= 0) ::close(fd_);
    }
    DataPipe(const DataPipe&) = delete;
    DataPipe& operator=(const DataPipe&) = delete;
    bool ok() const { return fd_ >= 0; }
    bool write(const std::string& text) const {
        return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Bytes written and not yet taken by the reader.
    int waiting() const {
        int n = -1;
        return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
    }

private:
    int fd_ = -1;
};

// Waits until the program has taken every byte of the pipe and sleeps (the
// only wait of a run is for the next record), twice in a row; false when it
// ends or a minute passes first.
bool waitsForTheNextRecord(const ChildProcess& run, const DataPipe& pipe) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int calm = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (run.ended()) return false;
        calm = pipe.waiting() == 0 && processState(run.pid()) == 'S' ? calm + 1 : 0;
        if (calm >= 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class KilledRun : public ::testing::TestWithParam<KillMoment> {};

TEST_P(KilledRun, LeavesTheFinishedCasesWholeAndTheCurrentOneToItsLastStep) {
    const KillMoment& k = GetParam();
    const std::vector<CaseRecords>& cases = k.nmr ? kNmrCases : kAtomCases;
    const std::string dataName = k.nmr ? "zorfarel.dat" : "zorfatom.dat";
    std::vector<std::string> args = {"--mode", k.nmr ? "nmr" : "atoms"};
    if (k.internal) args.push_back("--internal");

    Folder ref, killed, capture;
    std::set<std::string> inputs = {dataName};
    for (const Folder* f : {&ref, &killed}) {
        if (k.nmr) {
            writeFile(f->file("ub.pdb"), readFile(kFixtures + "/pdb/2k39_truncated.pdb"));
            writeFile(f->file("user.dip"), "  2\n0 0.6 0.8\n1 0 0\n");
            inputs.insert({"ub.pdb", "user.dip"});
        } else {
            for (const char* pdb : {"bpti_2ptc.pdb", "1ejg.pdb", "1hel.pdb"}) {
                writeFile(f->file(pdb), readFile(kFixtures + "/pdb/" + pdb));
                inputs.insert(pdb);
            }
        }
    }

    // The uninterrupted run: the finished cases, and the current one when
    // it has begun.
    const std::size_t done = static_cast<std::size_t>(k.current - 1);
    const std::size_t refCases = k.records > 0 ? done + 1 : done;
    writeFile(ref.file(dataName), joined(cases, refCases) + "*\n");
    const ProgramRun whole = runProgram(ZORFATOM_EXE, args, ref.path());
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;

    DataPipe pipe(killed.file(dataName));
    ASSERT_TRUE(pipe.ok()) << std::strerror(errno);
    std::string given = joined(cases, done);
    for (int r = 0; r < k.records; ++r) given += cases[done][static_cast<std::size_t>(r)] + "\n";
    ASSERT_TRUE(pipe.write(given));
    // The run is killed and reaped on every way out of the test.
    ChildProcess run = startProgram(ZORFATOM_EXE, args, killed.path(), capture.file("out"), capture.file("err"));
    ASSERT_TRUE(waitsForTheNextRecord(run, pipe)) << readFile(capture.file("out")) << readFile(capture.file("err"));
    ASSERT_TRUE(run.signal(k.signal));
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), k.signal);

    // Outputs of the finished cases: named after their job names.
    const auto finished = [&](const std::string& name) {
        for (std::size_t c = 0; c < done; ++c) {
            const std::string& job = cases[c][1];
            if (name.rfind(job + ".", 0) == 0 || name.rfind(job + "-", 0) == 0) return true;
        }
        return false;
    };
    const std::string job = cases[done][1];
    const std::set<std::string> left = killed.names();
    for (const std::string& name : ref.names()) {
        if (inputs.count(name) || !finished(name)) continue;
        EXPECT_TRUE(left.count(name)) << name << " of a finished case is missing";
    }
    for (const std::string& name : left) {
        if (inputs.count(name)) continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(pathExists(ref.file(name))) << "not an output of the uninterrupted run";
        const std::string got = withoutTimes(readFile(killed.file(name)));
        const std::string want = withoutTimes(readFile(ref.file(name)));
        if (name == "summary.txt") {
            // The lines of the finished cases, each whole.
            const std::vector<std::string> lines = textLines(want);
            ASSERT_GE(lines.size(), done);
            std::string first;
            for (std::size_t c = 0; c < done; ++c) first += lines[c] + "\n";
            EXPECT_EQ(got, first);
        } else if (finished(name)) {
            EXPECT_EQ(got, want);
        } else {
            EXPECT_TRUE(isPrefix(got, want)) << got;
        }
    }
    if (k.records == 0) {
        for (const std::string& name : left) EXPECT_TRUE(inputs.count(name) || finished(name) ||
                                                         name == "summary.txt" || name == "shellcoords.txt" ||
                                                         name.rfind("pdblog", 0) == 0)
            << name << " of the case that has not begun";
    } else {
        const std::string res = readFile(killed.file(job + ".res"));
        EXPECT_NE(res.find(k.resLast), std::string::npos) << res;
        EXPECT_EQ(res.find(k.resNext), std::string::npos) << res;
        if (k.internal) {
            const std::string log = readFile(killed.file(job + ".log"));
            EXPECT_NE(log.find(k.logLast), std::string::npos) << log;
            EXPECT_EQ(log.find(k.logNext), std::string::npos) << log;
        }
    }
    // The screen as far as the last step that ended.
    const std::string screen = withoutTimes(readFile(capture.file("out")));
    const std::string wholeScreen = withoutTimes(whole.out);
    EXPECT_TRUE(isPrefix(screen, wholeScreen)) << screen;
    if (k.records == 0)
        EXPECT_EQ(screen, wholeScreen);
    else
        EXPECT_NE(screen.find(" Case: " + cases[done][0]), std::string::npos) << screen;
}

// After a case: the next one has read its title.  In a case: after its
// hydrodynamic results (the run waits for the requests of the
// non-hydrodynamic step), after its shell models (it waits for the
// temperature), after its dipoles (it waits for the nucleus constants).
constexpr int kAfter = 0;
const char* const kAfterResults[4] = {"Solution viscosity assumed 0.01 poise", "Longest distance",
                                      "End of hydrodynamic calculations\n\n Non-hydrodynamic calculations\n",
                                      "Non-hydrodynamic calculations for"};
const char* const kAfterShells[4] = {"Structural file:", "Temperature:", "Building shell  2 for sigma",
                                     "Physical constants from data file:"};
const char* const kAfterDipoles[4] = {"Dipoles taken from an user-supplied file", "Calculation for",
                                      "Number of dipoles +3:", "Calculation for"};

KillMoment moment(const char* name, bool nmr, bool internal, int signal, int current, int records,
                  const char* const* texts) {
    return {name, nmr, internal, signal, current, records, texts ? texts[0] : "", texts ? texts[1] : "",
            texts ? texts[2] : "", texts ? texts[3] : ""};
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledRun,
    ::testing::Values(
        moment("afterCase1_TERM", false, true, SIGTERM, 2, kAfter, nullptr),
        moment("afterCase1_INT", false, true, SIGINT, 2, kAfter, nullptr),
        moment("afterCase1_HUP", false, true, SIGHUP, 2, kAfter, nullptr),
        moment("inCase2_TERM", false, true, SIGTERM, 2, 12, kAfterResults),
        moment("inCase2_INT", false, true, SIGINT, 2, 12, kAfterResults),
        moment("inCase2_HUP", false, true, SIGHUP, 2, 12, kAfterResults),
        moment("inCase3_TERM", false, true, SIGTERM, 3, 7, kAfterShells),
        moment("inCase3_INT", false, true, SIGINT, 3, 7, kAfterShells),
        moment("inCase3_HUP", false, true, SIGHUP, 3, 7, kAfterShells),
        moment("public_afterCase1_HUP", false, false, SIGHUP, 2, kAfter, nullptr),
        moment("public_inCase2_INT", false, false, SIGINT, 2, 12, kAfterResults),
        moment("public_inCase3_TERM", false, false, SIGTERM, 3, 7, kAfterShells),
        moment("nmr_inCase2_TERM", true, true, SIGTERM, 2, 11, kAfterDipoles),
        moment("nmr_public_afterCase1_INT", true, false, SIGINT, 2, kAfter, nullptr)),
    [](const ::testing::TestParamInfo<KillMoment>& i) { return std::string(i.param.name); });

// The three atomic cases run in F with the output FULL leading to
// /dev/full.
ProgramRun atomCasesWithAFullOutput(const Folder& f, const char* full, bool internal) {
    for (const char* pdb : {"bpti_2ptc.pdb", "1ejg.pdb", "1hel.pdb"})
        writeFile(f.file(pdb), readFile(kFixtures + "/pdb/" + pdb));
    writeFile(f.file("zorfatom.dat"), joined(kAtomCases, kAtomCases.size()) + "*\n");
    EXPECT_EQ(::symlink("/dev/full", f.file(full).c_str()), 0) << full;
    std::vector<std::string> args;
    if (internal) args.push_back("--internal");
    return zorfatomIn(f, args);
}

// An output that cannot be written (a full device) stops the run at the end
// of the step that wrote it, with a message naming it, once, and status 2:
// the run does not go on through the next cases.
TEST(Program, OutputsOnAFullDeviceStopTheRunAtTheirStep) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const struct {
        const char* full;   // the output that leads to /dev/full
        bool internal;
        const char* message;
        std::vector<std::string> written;   // outputs there
        std::vector<std::string> absent;    // outputs not begun
    } cases[] = {
        {"summary.txt", false, "zorfatom: cannot write to unit 10 (file 'summary.txt'): No space left on device\n",
         {"bpti.res", "bpti.vmt", "bpti-pri.vrml"}, {"crn.res", "hel.res"}},
        {"crn.log", true, "zorfatom: cannot write to unit 2 (file 'crn.log'): No space left on device\n",
         {"bpti.res", "bpti.log", "crn.res"}, {"pdblog002.txt", "crn.vmt", "hel.res"}},
    };
    for (const auto& c : cases) {
        Folder f;
        const ProgramRun r = atomCasesWithAFullOutput(f, c.full, c.internal);
        EXPECT_EQ(r.status, 2) << c.full;
        EXPECT_EQ(r.err, c.message) << c.full;
        for (const std::string& name : c.written) EXPECT_TRUE(pathExists(f.file(name))) << c.full << " " << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(pathExists(f.file(name))) << c.full << " " << name;
    }
}

// A named pipe at an output name is no file that keeps what is written to
// it: with no reader, the records of the case would go nowhere (or, once
// the pipe's buffer is full, the run would wait for ever).  Such a name
// ends the run with a message and a status other than 0, and the pipe stays
// as it was.
TEST(Program, AnOutputNameHoldingANamedPipeIsNotWrittenQuietly) {
    for (const char* name : {"summary.txt", "fivea.res", "fivea.vrml", "fivea.vmt"}) {
        Folder f;
        f.copy("five.bea");
        // The first case of the bead fixtures, which has results.
        const std::string data = readFile(kFixtures + "/beads/zorfa.dat");
        std::size_t end = 0;
        for (int line = 0; line < 12; ++line) end = data.find('\n', end) + 1;
        writeFile(f.file("zorfa.dat"), data.substr(0, end) + "*\n");
        ASSERT_EQ(::mkfifo(f.file(name).c_str(), 0600), 0) << name;
        const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
        EXPECT_NE(r.status, 0) << name << "\n" << r.err;
        EXPECT_NE(r.err.find(name), std::string::npos) << name << "\n" << r.err;
        struct stat st;
        ASSERT_EQ(::lstat(f.file(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
    }
}

// An output written in pieces larger than its stream's buffer (a picture, a
// working file) that cannot be written (a full device) is reported once, as
// the outputs whose loss shows when their step ends are: one line on
// standard error, status 2.
TEST(Program, ALargeOutputOnAFullDeviceIsReportedOnce) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const struct {
        const char* full;   // the output that leads to /dev/full
        bool internal;
    } cases[] = {{"bpti-pri.vrml", false}, {"bpti-pri.bea", false}, {"pdblog001.txt", true},
                 {"shellcoords.txt", true}};
    for (const auto& c : cases) {
        Folder f;
        const ProgramRun r = atomCasesWithAFullOutput(f, c.full, c.internal);
        EXPECT_EQ(r.status, 2) << c.full;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.full << "\n" << r.err;
        EXPECT_NE(r.err.find(c.full), std::string::npos) << c.full << "\n" << r.err;
    }
}

// ------------------------------------------------- the screen of a run

// Whether the wait status STATUS is an end by SIGPIPE.
bool endedBySigpipe(int status) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE; }

// The outputs of the jobs "one" and "two" that an earlier run left.
void earlierOutputs(const Folder& f, bool internal) {
    for (const char* name : {"one.res", "two.res", "summary.txt"}) writeFile(f.file(name), std::string("earlier ") + name + "\n");
    if (internal)
        for (const char* name : {"one.log", "two.log"}) writeFile(f.file(name), std::string("earlier ") + name + "\n");
}

const std::string kTwoCases = beadCase("First", "one", "five.bea") + beadCase("Second", "two", "five.bea") + "*\n";

// A screen whose reader has gone from the start (SIGPIPE at its default):
// the run ends by SIGPIPE before it cuts an earlier output, the log of
// --internal included.
TEST(ScreenWithoutReader, KeepsTheEarlierOutputs) {
    for (const bool internal : {false, true}) {
        SCOPED_TRACE(internal ? "internal" : "public");
        Folder f, capture;
        f.copy("five.bea");
        writeFile(f.file("zorfa.dat"), kTwoCases);
        earlierOutputs(f, internal);
        const std::set<std::string> before = f.names();
        std::vector<std::string> args = {"--mode", "beads"};
        if (internal) args.push_back("--internal");
        ChildProcess run = startProgram(ZORFATOM_EXE, args, f.path(), capture.file("out"), capture.file("err"), 0,
                                        screenWithoutReader);
        EXPECT_TRUE(endedBySigpipe(run.wait(60))) << readFile(capture.file("err"));
        EXPECT_EQ(f.names(), before);
        for (const std::string& name : before)
            if (name != "five.bea" && name != "zorfa.dat") {
                EXPECT_EQ(readFile(f.file(name)), "earlier " + name + "\n");
            }
    }
}

// A screen whose reader goes after the first case: the run ends by SIGPIPE
// at its next flush, before the second case cuts an earlier output of its
// job; the first case's outputs are whole.
TEST(ScreenWithoutReader, AfterTheFirstCaseEndsTheRunThere) {
    for (const bool internal : {false, true}) {
        SCOPED_TRACE(internal ? "internal" : "public");
        std::vector<std::string> args = {"--mode", "beads"};
        if (internal) args.push_back("--internal");
        const std::string firstCase = beadCase("First", "one", "five.bea");
        Folder ref, f, capture;
        ref.copy("five.bea");
        writeFile(ref.file("zorfa.dat"), firstCase + "*\n");
        const ProgramRun whole = runProgram(ZORFATOM_EXE, args, ref.path());
        ASSERT_EQ(whole.status, 0) << whole.out << whole.err;

        f.copy("five.bea");
        earlierOutputs(f, internal);
        DataPipe data(f.file("zorfa.dat"));
        ASSERT_TRUE(data.ok()) << std::strerror(errno);
        int screen[2];
        ASSERT_EQ(::pipe2(screen, O_CLOEXEC), 0);
        ChildProcess run = startProgram(ZORFATOM_EXE, args, f.path(), capture.file("out"), capture.file("err"), 0,
                                        [&] { return ::dup2(screen[1], 1) == 1 && ::signal(SIGPIPE, SIG_DFL) != SIG_ERR; });
        ::close(screen[1]);
        ASSERT_TRUE(data.write(firstCase));
        const bool waits = waitsForTheNextRecord(run, data);
        ::close(screen[0]);
        ASSERT_TRUE(waits) << readFile(capture.file("err"));
        ASSERT_TRUE(data.write(beadCase("Second", "two", "five.bea") + "*\n"));
        EXPECT_TRUE(endedBySigpipe(run.wait(60))) << readFile(capture.file("err"));

        for (const std::string& name : ref.names()) {
            if (name == "five.bea" || name == "zorfa.dat") continue;
            EXPECT_EQ(withoutTimes(readFile(f.file(name))), withoutTimes(readFile(ref.file(name)))) << name;
        }
        EXPECT_EQ(readFile(f.file("two.res")), "earlier two.res\n");
        if (internal) {
            EXPECT_EQ(readFile(f.file("two.log")), "earlier two.log\n");
        }
        for (const std::string& name : f.names())
            EXPECT_TRUE(ref.names().count(name) || name.rfind("two.", 0) == 0) << name << " of the second case";
    }
}

// A run started with standard descriptors closed (a job without a
// terminal): no file that it writes takes their numbers, so its outputs
// hold only their own records, and it ends with the status and messages of
// a screen that fails (standard output as on a full device, standard error
// lost).
TEST(ClosedDescriptors, LeaveTheOutputsTheirOwnRecords) {
    const std::vector<std::vector<int>> rows = {{0}, {1}, {2}, {0, 1}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : rows) {
        std::string label;
        for (int fd : closed) label += std::to_string(fd);
        SCOPED_TRACE("closed " + label);
        Folder ref, f;
        for (const Folder* d : {&ref, &f})
            for (const char* name : {"zorfa.dat", "five.bea", "twin.bea"}) d->copy(name);
        const ClosedRuns r = runWithClosedDescriptors(ZORFATOM_EXE, {"--mode", "beads"}, ref.path(), f.path(), closed);
        EXPECT_EQ(r.closed.status, r.reference.status);
        EXPECT_EQ(withoutTimes(r.closed.out), withoutTimes(r.reference.out));
        EXPECT_EQ(r.closed.err, r.reference.err);
        EXPECT_EQ(f.names(), ref.names());
        for (const std::string& name : ref.names()) {
            if (name == "summary.txt" || (name.size() > 4 && name.substr(name.size() - 4) == ".res")) {
                EXPECT_EQ(withoutTimes(readFile(f.file(name))), withoutTimes(readFile(ref.file(name)))) << name;
            }
        }
    }
}

}  // namespace
}  // namespace zorfatom

// The program as a user runs it: settings from the command line (the
// defaults, each option's field, the refused values), runs in the
// bead-model mode, outputs that lead to inputs through links, text of the
// input files on the screen, runs ended by a signal at known points, and
// outputs on a full device.

#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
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
#include <elf.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/program_run.h"
#include "lib/test_support/traced_program.h"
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
        {{"--max-blocks", "10000"}, "'10000' is not an integer from 1 to 9999"},
        // No block: every case that iterates would fail.
        {{"--max-blocks", "0"}, "'0' is not an integer from 1 to 9999"},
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
    // Outputs of a case that stops on its input before it has read it:
    // not written.
    std::vector<std::string> unwritten = {};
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
    for (const std::string& name : c.unwritten) EXPECT_FALSE(pathExists(f.file(name))) << name;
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
     {},
     {"e.log", "e.res", "pdblog001.txt"}},
    {"map_without_voxels",
     {"--mode", "map", "--internal"},
     {{"zorfamap.dat", "Map\nm\nm" + kRed + ".fmt\n0.5\n2.0\n4\n1\n1\n1\n" + kRadiiAndConditions},
      {"m" + kRed + ".fmt", "    0.0000\n"}},
     1,
     {" Reading FORMATTED file: m" + kRedShown + ".fmt ",
      " ***ERROR: No voxel of file m" + kRedShown + ".fmt is above the threshold:\n"},
     {},
     {},
     {"m.log", "m.res", "pdbspi.pdb"}},
    {"subunit_file",
     {"--mode", "subunits", "--internal"},
     {{"zorfaell.dat", "Subunits\ns\ns" + kRed + ".sub\n" + kRadiiAndConditions}, {"s" + kRed + ".sub", "-1\n"}},
     1,
     {" Reading ZORFAELL multisubunits file: s" + kRedShown + ".sub "},
     {},
     {},
     {"s.log", "s.res"}},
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
     {},
     {"d.log", "d.res", "d.t12"}},
};

INSTANTIATE_TEST_SUITE_P(Program, InputTextOnTheScreen, ::testing::ValuesIn(kShownInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------- runs ended at any moment

// A run ended by a signal at a known moment of a case: the run is traced,
// held at its first write of a text of the step after the moment, and
// killed there before that write happens.  What it leaves is compared with
// the files of an uninterrupted run: the finished cases' outputs whole,
// their lines of "summary.txt", and the results file and log of the case
// under way as far as its last step that ended once it has read its
// inputs; before that, the case under way has written none of its outputs
// and its earlier files are as they were.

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

// Where the case under way stands when the run is killed.
enum class Under {
    NotBegun,   // it has written nothing, not even to the screen
    Held,       // it has not read all its inputs: no output of it is written
    Written,    // its outputs are written as far as its last step that ended
};

struct KillMoment {
    const char* name;
    bool nmr;        // the relaxation mode, else the atomic-structure mode
    bool internal;   // named logs and working files
    int signal;
    int current;     // the case under way (from 1); the cases before it are finished
    Under under;
    // Texts of the step after the moment: the run is killed right before
    // its first write that holds one.
    std::vector<std::string> next;
    // Texts that the results file and the log of the case under way hold
    // (its last step that ended), when it has written them.
    const char* resLast;
    const char* logLast;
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

// The bytes at ADDR in the memory of the traced program held by RUN, COUNT
// at most.
std::string heldBytes(const TracedProgram& run, unsigned long long addr, std::size_t count) {
    std::string bytes(count, '\0');
    iovec local{bytes.data(), count};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(addr)), count};
    const ssize_t n = ::process_vm_readv(run.pid(), &local, 1, &remote, 1, 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// Whether CALL, entered by the program that RUN holds, writes a text that
// holds one of TEXTS (to any descriptor); any write, when TEXTS is empty.
bool writesOneOf(const TracedProgram& run, long call, const std::vector<std::string>& texts) {
    if (call != SYS_write) return false;
    if (texts.empty()) return true;
    const std::string written = heldBytes(run, run.argument(1), static_cast<std::size_t>(run.argument(2)));
    for (const std::string& t : texts)
        if (written.find(t) != std::string::npos) return true;
    return false;
}

// Whether CALL, entered by the program that RUN holds, writes to its
// standard output.
bool writesTheScreen(const TracedProgram& run, long call) { return call == SYS_write && run.argument(0) == 1; }

// The system call that RUN holds at its entry is not made (it fails with
// ENOSYS): the program is held at its exit.  False where this build does
// not know how to do that.
bool skipHeldCall(TracedProgram& run) {
#if defined(__x86_64__)
    if (::ptrace(PTRACE_POKEUSER, run.pid(), offsetof(user_regs_struct, orig_rax), reinterpret_cast<void*>(-1L)) != 0)
        return false;
#elif defined(__aarch64__)
    int none = -1;
    iovec number{&none, sizeof none};
    if (::ptrace(PTRACE_SETREGSET, run.pid(), NT_ARM_SYSTEM_CALL, &number) != 0) return false;
#else
    return false;
#endif
    return run.holdWhen([](long call) { return call == -1; });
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
    const std::size_t done = static_cast<std::size_t>(k.current - 1);
    const std::string job = cases[done][1];
    // Earlier outputs of the job under way, which it replaces only once it
    // has read its inputs.
    std::map<std::string, std::string> earlier;
    for (const char* ext : {".res", ".log"}) {
        if (std::string(ext) == ".log" && !k.internal) continue;
        earlier[job + ext] = "earlier " + job + ext + "\n";
    }
    for (const auto& e : earlier) writeFile(killed.file(e.first), e.second);

    // The uninterrupted run: the finished cases, and the current one when
    // it has written its outputs.
    const std::size_t refCases = k.under == Under::Written ? done + 1 : done;
    writeFile(ref.file(dataName), joined(cases, refCases) + "*\n");
    const ProgramRun whole = runProgram(ZORFATOM_EXE, args, ref.path());
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;

    writeFile(killed.file(dataName), joined(cases, cases.size()) + "*\n");
    // The run is killed and reaped on every way out of the test.
    TracedProgram run(ZORFATOM_EXE, args, killed.path(), capture.file("out"), capture.file("err"));
    if (run.refused()) GTEST_SKIP() << "tracing is refused: " << run.refusal();
    // Once the case under way has begun (its heading written), when the
    // moment is in it.
    if (k.under != Under::NotBegun) {
        ASSERT_TRUE(run.holdWhen([&](long call) { return writesOneOf(run, call, {" Case: " + cases[done][0]}); }))
            << run.missed();
    }
    ASSERT_TRUE(run.holdWhen([&](long call) { return writesOneOf(run, call, k.next); })) << run.missed();
    if (!skipHeldCall(run)) GTEST_SKIP() << "no way to pass over a system call in this build";
    run.release(k.signal);
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), k.signal);

    // Outputs of the finished cases: named after their job names.
    const auto finished = [&](const std::string& name) {
        for (std::size_t c = 0; c < done; ++c) {
            const std::string& j = cases[c][1];
            if (name.rfind(j + ".", 0) == 0 || name.rfind(j + "-", 0) == 0) return true;
        }
        return false;
    };
    const std::set<std::string> left = killed.names();
    for (const std::string& name : ref.names()) {
        if (inputs.count(name) || !finished(name)) continue;
        EXPECT_TRUE(left.count(name)) << name << " of a finished case is missing";
    }
    for (const std::string& name : left) {
        if (inputs.count(name)) continue;
        SCOPED_TRACE(name);
        const std::string got = readFile(killed.file(name));
        if (k.under != Under::Written && earlier.count(name)) {
            EXPECT_EQ(got, earlier[name]);
            continue;
        }
        ASSERT_TRUE(pathExists(ref.file(name))) << "not an output of the uninterrupted run";
        const std::string want = withoutTimes(readFile(ref.file(name)));
        if (k.under != Under::Written) {
            // Nothing of the case under way: as the run of the finished cases left it.
            EXPECT_EQ(withoutTimes(got), want);
        } else if (name == "summary.txt") {
            // The lines of the finished cases, each whole.
            const std::vector<std::string> lines = textLines(want);
            ASSERT_GE(lines.size(), done);
            std::string first;
            for (std::size_t c = 0; c < done; ++c) first += lines[c] + "\n";
            EXPECT_EQ(withoutTimes(got), first);
        } else if (finished(name)) {
            EXPECT_EQ(withoutTimes(got), want);
        } else {
            EXPECT_TRUE(isPrefix(withoutTimes(got), want)) << got;
        }
    }
    if (k.under == Under::Written) {
        const std::string res = readFile(killed.file(job + ".res"));
        EXPECT_NE(res.find(k.resLast), std::string::npos) << res;
        const std::string log = k.internal ? readFile(killed.file(job + ".log")) : std::string();
        if (k.internal) {
            EXPECT_NE(log.find(k.logLast), std::string::npos) << log;
        }
        for (const std::string& text : k.next) {
            EXPECT_EQ(res.find(text), std::string::npos) << res;
            EXPECT_EQ(log.find(text), std::string::npos) << log;
        }
    }
    // The screen as far as the last step that ended.
    const std::string screen = withoutTimes(readFile(capture.file("out")));
    const std::string wholeScreen = withoutTimes(whole.out);
    if (k.under == Under::NotBegun) {
        EXPECT_EQ(screen, wholeScreen);
    } else {
        EXPECT_TRUE(isPrefix(k.under == Under::Written ? screen : wholeScreen,
                             k.under == Under::Written ? wholeScreen : screen))
            << screen;
        EXPECT_NE(screen.find(" Case: " + cases[done][0]), std::string::npos) << screen;
    }
    // Nothing of the step after the moment, in the case under way.
    const std::size_t heading = screen.find(" Case: " + cases[done][0]);
    for (const std::string& text : k.next)
        EXPECT_EQ(screen.find(text, heading == std::string::npos ? screen.size() : heading), std::string::npos)
            << screen;
}

// After a case: the next one has not written anything.  In a case: after
// its hydrodynamic results (before the non-hydrodynamic step writes), after
// its shell models (before its solution conditions are written: its inputs
// are not all read), after its dipoles (before the relaxation is written),
// after its hydrodynamic results in a case that reads a user dipole file
// (its outputs wait for that file).
const std::vector<std::string> kCaseCrambin = {" Case: Crambin"};
const std::vector<std::string> kCaseUserDipoles = {" Case: User dipoles"};
const std::vector<std::string> kNonHydro = {"Longest distance", "Non-hydrodynamic calculations for"};
const std::vector<std::string> kConditions = {"Physical constants from data file:", "Temperature:"};
const std::vector<std::string> kRelaxation = {"Calculation for"};
const std::vector<std::string> kUserDipoles = {"User dipoles file:"};
const char* const kHydroRes = "Solution viscosity assumed 0.01 poise";
const char* const kHydroLog = "End of hydrodynamic calculations";
const char* const kDipolesRes = "Dipoles taken from an user-supplied file";
const char* const kDipolesLog = "Number of dipoles +3:";

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledRun,
    ::testing::Values(
        KillMoment{"afterCase1_TERM", false, true, SIGTERM, 2, Under::NotBegun, kCaseCrambin, "", ""},
        KillMoment{"afterCase1_INT", false, true, SIGINT, 2, Under::NotBegun, kCaseCrambin, "", ""},
        KillMoment{"afterCase1_HUP", false, true, SIGHUP, 2, Under::NotBegun, kCaseCrambin, "", ""},
        KillMoment{"inCase2_TERM", false, true, SIGTERM, 2, Under::Written, kNonHydro, kHydroRes, kHydroLog},
        KillMoment{"inCase2_INT", false, true, SIGINT, 2, Under::Written, kNonHydro, kHydroRes, kHydroLog},
        KillMoment{"inCase2_HUP", false, true, SIGHUP, 2, Under::Written, kNonHydro, kHydroRes, kHydroLog},
        KillMoment{"inCase3_TERM", false, true, SIGTERM, 3, Under::Held, kConditions, "", ""},
        KillMoment{"inCase3_INT", false, true, SIGINT, 3, Under::Held, kConditions, "", ""},
        KillMoment{"inCase3_HUP", false, true, SIGHUP, 3, Under::Held, kConditions, "", ""},
        KillMoment{"public_afterCase1_HUP", false, false, SIGHUP, 2, Under::NotBegun, kCaseCrambin, "", ""},
        KillMoment{"public_inCase2_INT", false, false, SIGINT, 2, Under::Written, kNonHydro, kHydroRes, ""},
        KillMoment{"public_inCase3_TERM", false, false, SIGTERM, 3, Under::Held, kConditions, "", ""},
        KillMoment{"nmr_inCase2_TERM", true, true, SIGTERM, 2, Under::Written, kRelaxation, kDipolesRes,
                   kDipolesLog},
        KillMoment{"nmr_inCase2_beforeItsDipoleFile_TERM", true, true, SIGTERM, 2, Under::Held, kUserDipoles,
                   "", ""},
        KillMoment{"nmr_public_afterCase1_INT", true, false, SIGINT, 2, Under::NotBegun, kCaseUserDipoles, "",
                   ""}),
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
         {"bpti.res", "bpti.log"}, {"crn.res", "pdblog002.txt", "crn.vmt", "hel.res"}},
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

// ------------------------------------- a run that stops on its input

// The entries of a folder: for a file its bytes, for a symbolic link where
// it leads, for anything else its kind.
std::map<std::string, std::string> folderState(const Folder& f) {
    std::map<std::string, std::string> state;
    for (const std::string& name : f.names()) {
        struct stat st;
        const std::string path = f.file(name);
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode))
            state[name] = "link to " + fs::read_symlink(path).string();
        else if (S_ISREG(st.st_mode))
            state[name] = readFile(path);
        else
            state[name] = "not a file";
    }
    return state;
}

// The data file of CASES, each case's records one per line.
std::string dataText(const std::vector<CaseRecords>& cases) { return joined(cases, cases.size()) + "*\n"; }

// A mistake in the input of a rerun in a folder that holds the results of
// an earlier run of the same cases: the run stops as it does today, and
// the outputs of the case that stops (and of the cases after it) are left
// as they were; those of a case before it are its whole outputs again, and
// "summary.txt" holds their lines.
struct InputMistake {
    const char* name;
    const char* mode;   // "atoms", "beads" or "nmr"
    bool internal;
    int stops;          // the case (from 1) that the run stops in
    // Makes the mistake in the folder, given the cases of the data file.
    std::function<void(const Folder&, std::vector<CaseRecords>&)> make;
    int status;
    const char* said;   // a text of standard error, or of standard output
};

void PrintTo(const InputMistake& m, std::ostream* os) { *os << m.name; }

class EarlierResults : public ::testing::TestWithParam<InputMistake> {};

TEST_P(EarlierResults, AreLeftAsTheyWereByARunThatStopsOnItsInput) {
    const InputMistake& m = GetParam();
    const std::string mode = m.mode;
    std::vector<std::string> args = {"--mode", mode};
    if (m.internal) args.push_back("--internal");
    Folder f;
    std::vector<CaseRecords> cases;
    std::string dataName;
    if (mode == "atoms") {
        for (const char* pdb : {"bpti_2ptc.pdb", "1ejg.pdb"}) writeFile(f.file(pdb), readFile(kFixtures + "/pdb/" + pdb));
        cases = {kAtomCases[0], kAtomCases[1]};
        dataName = "zorfatom.dat";
    } else if (mode == "nmr") {
        writeFile(f.file("ub.pdb"), readFile(kFixtures + "/pdb/2k39_truncated.pdb"));
        writeFile(f.file("user.dip"), "  2\n0 0.6 0.8\n1 0 0\n");
        cases = kNmrCases;
        dataName = "zorfarel.dat";
    } else {
        for (const char* bead : {"one.bea", "two.bea"}) writeFile(f.file(bead), readFile(kFixtures + "/beads/five.bea"));
        cases = {textLines(beadCase("First", "one", "one.bea")), textLines(beadCase("Second", "two", "two.bea"))};
        dataName = "zorfa.dat";
    }
    writeFile(f.file(dataName), dataText(cases));
    const ProgramRun first = zorfatomIn(f, args);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::map<std::string, std::string> before = folderState(f);

    m.make(f, cases);
    writeFile(f.file(dataName), dataText(cases));
    const std::map<std::string, std::string> mistaken = folderState(f);
    const ProgramRun r = zorfatomIn(f, args);
    EXPECT_EQ(r.status, m.status) << r.out << r.err;
    EXPECT_NE((r.err + r.out).find(m.said), std::string::npos) << r.err << r.out;

    // The jobs of the cases that the run completed.
    const auto completed = [&](const std::string& name) {
        for (int c = 0; c + 1 < m.stops; ++c) {
            const std::string& job = cases[static_cast<std::size_t>(c)][1];
            if (name.rfind(job + ".", 0) == 0 || name.rfind(job + "-", 0) == 0) return true;
        }
        return false;
    };
    const std::map<std::string, std::string> after = folderState(f);
    for (const auto& entry : mistaken) {
        SCOPED_TRACE(entry.first);
        ASSERT_TRUE(after.count(entry.first)) << "removed";
        const std::string& now = after.at(entry.first);
        if (entry.first == "summary.txt" && m.stops > 1) {
            // The lines of the completed cases.
            const std::vector<std::string> lines = textLines(before.at("summary.txt"));
            std::string kept;
            for (int c = 0; c + 1 < m.stops; ++c) kept += lines[static_cast<std::size_t>(c)] + "\n";
            EXPECT_EQ(now, kept);
        } else if (completed(entry.first)) {
            EXPECT_EQ(withoutTimes(now), withoutTimes(before.at(entry.first)));
        } else {
            EXPECT_EQ(now, entry.second) << "changed";
        }
    }
    for (const auto& entry : after) EXPECT_TRUE(mistaken.count(entry.first)) << entry.first << " made";
}

// The line of RECORD (from 0) of case C (from 0) set to TEXT.
std::function<void(const Folder&, std::vector<CaseRecords>&)> record(std::size_t c, std::size_t record,
                                                                     const std::string& text) {
    return [=](const Folder&, std::vector<CaseRecords>& cases) { cases[c][record] = text; };
}

// The file NAME of the folder removed and put back as a folder (a picture
// or working file name that cannot be opened).
std::function<void(const Folder&, std::vector<CaseRecords>&)> folderAt(const std::string& name) {
    return [=](const Folder& f, std::vector<CaseRecords>&) {
        fs::remove(f.file(name));
        fs::create_directory(f.file(name));
    };
}

// The file NAME removed and put back as a symbolic link that leads nowhere.
std::function<void(const Folder&, std::vector<CaseRecords>&)> linkNowhereAt(const std::string& name) {
    return [=](const Folder& f, std::vector<CaseRecords>&) {
        fs::remove(f.file(name));
        fs::create_symlink("nowhere/" + name, f.file(name));
    };
}

// The file NAME removed and put back as a named pipe that nothing reads.
std::function<void(const Folder&, std::vector<CaseRecords>&)> pipeAt(const std::string& name) {
    return [=](const Folder& f, std::vector<CaseRecords>&) {
        fs::remove(f.file(name));
        ASSERT_EQ(::mkfifo(f.file(name).c_str(), 0600), 0);
    };
}

// The input file NAME renamed (a structural file moved or misspelt).
std::function<void(const Folder&, std::vector<CaseRecords>&)> moved(const std::string& name) {
    return [=](const Folder& f, std::vector<CaseRecords>&) { fs::rename(f.file(name), f.file(name + ".moved")); };
}

const InputMistake kInputMistakes[] = {
    {"StructuralFileMoved_firstCase", "atoms", false, 1, moved("bpti_2ptc.pdb"), 2,
     "zorfatom: cannot open file 'bpti_2ptc.pdb' (unit 3): No such file or directory\n"},
    {"StructuralFileMoved_secondCase", "atoms", false, 2, moved("1ejg.pdb"), 2,
     "zorfatom: cannot open file '1ejg.pdb' (unit 3): No such file or directory\n"},
    {"MalformedNumber_firstCase", "atoms", false, 1, record(0, 4, "x"), 2,
     "zorfatom: bad integer 'x' in item 1 of list input (unit 4, file 'zorfatom.dat', record 5)\n"},
    {"MalformedNumber_secondCase", "atoms", false, 2, record(1, 10, "0.7x"), 2,
     "(unit 4, file 'zorfatom.dat', record 27)\n"},
    {"SummaryIsAFolder", "atoms", false, 1, folderAt("summary.txt"), 2,
     "zorfatom: cannot open file 'summary.txt' (unit 10): Is a directory\n"},
    {"VemtakFileLinksNowhere_firstCase", "atoms", false, 1, linkNowhereAt("bpti.vmt"), 2,
     "zorfatom: cannot open file 'bpti.vmt' (unit 16): it is a symbolic link that leads to no file"},
    {"VemtakFileLinksNowhere_secondCase", "atoms", false, 2, linkNowhereAt("crn.vmt"), 2,
     "zorfatom: cannot open file 'crn.vmt' (unit 16): it is a symbolic link that leads to no file"},
    {"TemperatureZero_secondCase", "atoms", false, 2, record(1, 7, "0."), 1,
     " ***ERROR: The temperature T="},
    {"ScatteringPointsAbove500_secondCase", "atoms", false, 2, record(1, 12, "    501"), 1,
     "***ERROR NH= 501  GREATER THAN NHMAX= 500"},
    {"LargestScatteringVectorZero_firstCase", "atoms", false, 1, record(0, 12, "      5\n0."), 1,
     " ***ERROR: The largest scattering vector HMAX="},
    {"PictureIsAFolder_secondCase", "atoms", false, 2, folderAt("crn-pri.vrml"), 2,
     "zorfatom: cannot open file 'crn-pri.vrml' (unit 14): Is a directory\n"},
    {"WorkingFileIsAFolder_firstCase", "atoms", true, 1, folderAt("shellcoords.txt"), 2,
     "zorfatom: cannot open file 'shellcoords.txt' (unit 13): Is a directory\n"},
    {"VemtakFileIsAPipeWithoutReader_firstCase", "atoms", false, 1, pipeAt("bpti.vmt"), 2,
     "zorfatom: cannot open file 'bpti.vmt' (unit 16): it is a named pipe that nothing reads\n"},
    {"PictureIsAPipeWithoutReader_secondCase", "atoms", false, 2, pipeAt("crn-pri.vrml"), 2,
     "zorfatom: cannot open file 'crn-pri.vrml' (unit 14): it is a named pipe that nothing reads\n"},
    {"ExtrapolationReportIsAPipeWithoutReader_firstCase", "atoms", true, 1, pipeAt("bpti.ext"), 2,
     "zorfatom: cannot open file 'bpti.ext' (unit"},
    {"RelaxationTableIsAPipeWithoutReader_firstCase", "nmr", false, 1, pipeAt("ub.t12"), 2,
     "zorfatom: cannot open file 'ub.t12' (unit"},
    {"BeadFileMalformed_secondCase", "beads", false, 2,
     [](const Folder& f, std::vector<CaseRecords>&) { writeFile(f.file("two.bea"), "1.0E-8\n     x\n"); }, 2,
     "zorfatom: bad integer 'x' in item 1 (I6) of formatted input (unit 1, file 'two.bea', record 2)\n"},
    {"DipoleFileMissing_secondCase", "nmr", false, 2, moved("user.dip"), 2,
     "zorfatom: cannot open file 'user.dip'"},
    {"DipoleFileMalformed_secondCase", "nmr", true, 2,
     [](const Folder& f, std::vector<CaseRecords>&) { writeFile(f.file("user.dip"), "  2\n0 0.6 x\n"); }, 2,
     "zorfatom: "},
};

INSTANTIATE_TEST_SUITE_P(Rerun, EarlierResults, ::testing::ValuesIn(kInputMistakes),
                         [](const ::testing::TestParamInfo<InputMistake>& i) { return std::string(i.param.name); });

// A data file that is a named pipe is read whole before the first case, so
// that the reading ahead knows the inputs of every case: an output of the
// first case that is the bead file of the second is refused before it is
// written, as it is with a data file that is a file.
TEST(DataFileNoRegularFile, IsReadAheadAsAFileIs) {
    Folder f, capture;
    f.copy("five.bea");
    const std::string bead = readFile(kFixtures + "/beads/five.bea");
    writeFile(f.file("a.res"), bead);
    const std::string data = beadCase("A", "a", "five.bea") + beadCase("B", "b", "a.res") + "*\n";
    ASSERT_EQ(::mkfifo(f.file("zorfa.dat").c_str(), 0600), 0);
    // The pipe holds the data file, written through a descriptor that the
    // test closes once the run has opened the pipe: the run then reads it
    // to its end.
    const int writer = ::open(f.file("zorfa.dat").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    TracedProgram run(ZORFATOM_EXE, {"--mode", "beads"}, f.path(), capture.file("out"), capture.file("err"));
    if (run.refused()) {
        ::close(writer);
        GTEST_SKIP() << "tracing is refused: " << run.refusal();
    }
    const bool opened = run.holdWhen([&](long call) {
        return call == SYS_openat && heldBytes(run, run.argument(1), 10) == std::string("zorfa.dat", 10);
    }) && run.holdWhen([](long call) { return call == -1; });
    ::close(writer);
    ASSERT_TRUE(opened) << run.missed();
    run.release();
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(capture.file("err"));
    EXPECT_NE(readFile(capture.file("out")).find(" ***ERROR: Output file a.res is the same file as input file a.res"),
              std::string::npos)
        << readFile(capture.file("out"));
    EXPECT_EQ(readFile(f.file("a.res")), bead);
}

// A data file that is no regular file and never ends (a device) is read up
// to the limit and refused with a message, status 2.
TEST(DataFileNoRegularFile, LongerThanTheLimitIsRefused) {
    if (!pathExists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    Folder f;
    ASSERT_EQ(::symlink("/dev/zero", f.file("zorfa.dat").c_str()), 0);
    const ProgramRun r = zorfatomIn(f, {"--mode", "beads"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zorfatom: cannot read file 'zorfa.dat' (unit 4) whole: it is not a regular file and holds "
                     "more than 4194304 bytes\n");
    EXPECT_EQ(f.names(), std::set<std::string>{"zorfa.dat"});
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

// A screen whose reader leaves while the run replaces earlier outputs (the
// run is traced and held where the reader leaves): once an earlier output
// is taken to be replaced, the run no longer ends by SIGPIPE; it goes to
// its end, every output as an uninterrupted run writes it, and ends with
// status 2 and the message of a screen that fails.
struct ReaderLeaves {
    const char* name;
    bool internal;
    // The reader leaves after the first write to the screen that holds one
    // of these texts (any first write, when empty); before it, when BEFORE.
    std::vector<std::string> texts;
    bool before;
};

void PrintTo(const ReaderLeaves& r, std::ostream* os) { *os << r.name; }

class ScreenReaderLeaves : public ::testing::TestWithParam<ReaderLeaves> {};

TEST_P(ScreenReaderLeaves, TheRunGoesToItsEndWithEveryOutputWhole) {
    const ReaderLeaves& c = GetParam();
    std::vector<std::string> args = {"--mode", "beads"};
    if (c.internal) args.push_back("--internal");
    Folder ref, f, capture;
    for (const Folder* d : {&ref, &f}) {
        d->copy("five.bea");
        writeFile(d->file("zorfa.dat"), kTwoCases);
        earlierOutputs(*d, c.internal);
    }
    const ProgramRun whole = runProgram(ZORFATOM_EXE, args, ref.path());
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;

    int screen[2];
    ASSERT_EQ(::pipe2(screen, O_CLOEXEC), 0);
    TracedProgram run(ZORFATOM_EXE, args, f.path(), capture.file("out"), capture.file("err"),
                      [&] { return ::dup2(screen[1], 1) == 1 && ::signal(SIGPIPE, SIG_DFL) != SIG_ERR; });
    ::close(screen[1]);
    if (run.refused()) {
        ::close(screen[0]);
        GTEST_SKIP() << "tracing is refused: " << run.refusal();
    }
    const bool held = run.holdWhen([&](long call) { return writesTheScreen(run, call) && writesOneOf(run, call, c.texts); });
    // After the write: held at its exit.
    const bool there = held && (c.before || run.holdWhen([](long call) { return call == -1; }));
    ::close(screen[0]);
    ASSERT_TRUE(there) << run.missed();
    run.release();
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "ended by signal " << (status != -1 ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(capture.file("err")), "zorfatom: error writing standard output\n");
    EXPECT_EQ(f.names(), ref.names());
    for (const std::string& name : ref.names())
        EXPECT_EQ(withoutTimes(readFile(f.file(name))), withoutTimes(readFile(ref.file(name)))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    ScreenWithoutReader, ScreenReaderLeaves,
    ::testing::Values(ReaderLeaves{"AfterTheFirstLine", false, {}, false},
                      ReaderLeaves{"AfterTheFirstLine_internal", true, {}, false},
                      ReaderLeaves{"InTheMiddleOfACase", false, {"Physical constants from data file:"}, false},
                      ReaderLeaves{"InTheMiddleOfACase_internal", true, {"Physical constants from data file:"},
                                   false},
                      ReaderLeaves{"BetweenTwoCases", false, {" Case: Second"}, true},
                      ReaderLeaves{"BetweenTwoCases_internal", true, {" Case: Second"}, true}),
    [](const ::testing::TestParamInfo<ReaderLeaves>& i) { return std::string(i.param.name); });

// A run started with standard descriptors closed (a job without a
// terminal): no file that it writes takes their numbers, so its outputs
// hold only their own records, and it ends with the status and messages of
// a screen that fails (standard output as on a full device, standard error
// lost).
TEST(ClosedDescriptors, LeaveTheOutputsTheirOwnRecords) {
    // Standard input alone closed: see StandardInputReadsAsEmpty.
    const std::vector<std::vector<int>> rows = {{1}, {2}, {0, 1}, {0, 2}, {0, 1, 2}};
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

// Standard input closed alone: no run reads it after it has opened a file,
// but one whose data file leads to it (a link to /dev/stdin) reads it as
// an empty file, as with standard input on /dev/null, and not the file
// that took its number.
TEST(ClosedDescriptors, StandardInputReadsAsEmpty) {
    Folder ref, f;
    for (const Folder* d : {&ref, &f}) ASSERT_EQ(::symlink("/dev/stdin", d->file("zorfa.dat").c_str()), 0);
    const ClosedRuns r = runWithClosedDescriptors(ZORFATOM_EXE, {"--mode", "beads"}, ref.path(), f.path(), {0});
    EXPECT_EQ(r.reference.status, 2);
    EXPECT_EQ(r.closed.status, r.reference.status);
    EXPECT_EQ(r.closed.err, r.reference.err);
    EXPECT_EQ(f.names(), ref.names());
}

}  // namespace
}  // namespace zorfatom

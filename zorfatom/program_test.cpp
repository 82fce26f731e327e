// The program as a user runs it: settings from the command line (the
// defaults, each option's field, the refused values), runs in the
// bead-model mode, and outputs that lead to inputs through links.

#include "options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace zorfatom

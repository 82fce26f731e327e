// The batch driver of vortan with test doubles in place of the per-model
// computation and of the child processes: the usage text and the summary
// header, keyword errors, settings, file words, input lists, multi-data
// mode with its child argument vectors and save files, and hostile file
// names run end to end through the program itself.

#include "driver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_names.h"
#include "libplon/process.h"
#include "libquib/system_services.h"
#include "libtresk/shown_names.h"
#include "libtresk/stop.h"
#include "save_report.h"
#include "test_support/child_process.h"
#include "test_support/clock.h"
#include "test_support/files.h"
#include "test_support/printed.h"
#include "test_support/work_dir.h"

#ifndef VORTAN_EXE
#error "VORTAN_EXE must name the vortan program"
#endif

namespace vortan {
namespace {

using Words = std::vector<std::string>;

// Usage text as gfortran writes it with list-directed output.
const char* const kUsage =
    "\n"
    "  Use in the batch mode: \n"
    "  vortan [<Inp_File1>]...[<Inp_FileK>] [<Dat_File>]\n"
    "  [/param1 <param1>]...[/paramN <paramN>] \n"
    "\n"
    "  where the arguments Inp_File can be either the       \n"
    "  names of a PDB format file (extension .pdb or .ent)  \n"
    "  or VORTAN save file (extension .sav). Wildcards      \n"
    "  (e.g. m?.sav or 1a*.ent or *.pdb) are permitted, in  \n"
    "  which case the program makes a loop over these files \n"
    "  If Inp_File is not specified or Inp_File = all       \n"
    "  then all PDB and ENT files will be processed         \n"
    "  Dat_File is experimental scattering data file name.  \n"
    "  When no experimental file name is given the intensity\n"
    "  is predicted with default parameters (no fitting)    \n"
    "                                                  \n"
    "  The following program options can be given as   \n"
    "  keys with parameters                            \n"
    "  /lm   Maximum order of harmonics (default 15)  \n"
    "  /fb   Order of Fibonacci grid (default 17)     \n"
    "  /sm   Maximum scattering vector (default 0.5)  \n"
    "  /ns   # points in computed curve (default 51)  \n"
    "  /un   Angular units (default 1)                \n"
    "  /dns  Solvent density (default 0.334 e/A**3)   \n"
    "  /dro  Contrast of hydration shell (0.03 e/A**3)\n"
    "  /kp   Whether to keep output files other than  \n"
    "        (i)  in fitting mode: *.log and *.fit      \n"
    "        (ii) in prediction mode: *.log, *.alm and *.int\n"
    "        (default No, i.e. other files will be deleted) \n"
    "  /cs   Constant subtraction <Y>es/<N>o (default no)   \n"
    "                                                  \n"
    "  Examples:                                       \n"
    "                                                  \n"
    "  vortan 6lyz.pdb  /lm 20                      \n"
    "  for calculation of the scattering intensity     \n"
    "  from the PDB file 6lyz.pdb with Lmax = 20 and   \n"
    "  without fitting                                 \n"
    "                                                  \n"
    "  vortan mod*.pdb exp.dat /un 2            \n"
    "  for processing all PDB files with the names     \n"
    "  beginning with \"mod\" and fitting experimental   \n"
    "  data exp.dat in which scattering vector is      \n"
    "  given in inverse nanometers.                    \n"
    "                                                  \n"
    "  vortan *.sav lyzexp.dat                  \n"
    "  for restoring the scattering intensity from all \n"
    "  sav files in the current directory and fitting  \n"
    "  the experimental data in the file lyzexp.dat    \n"
    "\n"
    ;

// The summary header of a run with the command line LINE at the fixed clock.
std::string header(const std::string& line) {
    return "\n Created by VORTAN v. 10 on   05-Mar-2026   14:07:09\n\n Batch: " + line + "\n";
}

void touch(const std::string& name) { std::ofstream(name) << "x\n"; }

// Names that a user's own lists of models and data may carry: a run keeps
// its lists in memory and creates, reads or deletes no file of these names.
const char* const kInputListFile = "vortan_inp.lst";
const char* const kDataListFile = "data_inp.lst";


// What the per-model double saw of one model.
struct Seen {
    std::string name;
    bool batch;
    int OPTION;
    char FITDATA, KEEPOUT, CSUB;
    std::string dataFile;
    RunPar par;
    int NS, UNITS, unitsGiven;
};

class Driver : public ::testing::Test {
protected:
    WorkDir dir;
    std::vector<Seen> models;
    std::vector<Words> children;
    // Called at each child start; returns its status.
    std::function<int(const Words&)> child = [](const Words&) { return 0; };
    // Called for each model; may throw.
    std::function<void(const std::string&)> model = [](const std::string&) {};
    // The signal that the starter reports as passed on to the child.
    int childSignal = 0;
    int endSignal = 0;  // what the run left in its context
    std::string out;

    int run(const Words& args) {
        Words argv{"vortan"};
        argv.insert(argv.end(), args.begin(), args.end());
        systemHooks().arguments = argv;
        systemHooks().localTime = [] { return clockAt(2026, 3, 5, 14, 7, 9); };
        resetCommandLineStores();
        Context ctx;
        ctx.selfPath = "SELF";
        ctx.computeModel = [this](Context& c, const std::string& name) {
            models.push_back({name, c.batch, c.OPTION, c.FITDATA, c.KEEPOUT, c.CSUB,
                              c.dataFile, c.RUNPAR, c.NS, c.UNITS, c.unitsGiven});
            model(name);
        };
        ctx.startProgram = [this](const Words& a) {
            children.push_back(a);
            plon::Status st;
            st.status = child(a);
            st.signal = childSignal;
            return st;
        };
        int status = -1;
        out = printed([&] { status = runVortan(ctx); });
        endSignal = ctx.endSignal;
        systemHooks().arguments.reset();
        systemHooks().localTime = nullptr;
        resetCommandLineStores();
        return status;
    }

    Words names() const {
        Words n;
        for (const Seen& s : models) n.push_back(s.name);
        return n;
    }
};

// ----------------------------------------------------------------- help

TEST_F(Driver, HelpPrintsUsageAfterTheSummaryHeader) {
    for (const Words& args : {Words{"/h"}, Words{"-help"}, Words{"x.pdb", "/HELP"}}) {
        std::remove(kSummaryFile);
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(out, kUsage);
        std::string line = args[0];
        for (std::size_t k = 1; k < args.size(); ++k) line += " " + args[k];
        EXPECT_EQ(readFile(kSummaryFile), header(line));
    }
    EXPECT_TRUE(models.empty());
}

// ------------------------------------------------------------- keywords

struct KeywordErrorCase {
    Words args;
    const char* what;  // first line
    std::string line;  // the keyword line
};

TEST_F(Driver, KeywordErrorsStopWithTheKeywordLine) {
    const std::string name41(37, 'd');  // with ".dat": 41 characters
    const KeywordErrorCase cases[] = {
        {{"/lm", "20", "/h"}, "unknown", " Keyword #   2:  [/H]  =  [ ]"},
        {{"/fb", "12", "/x", "3"}, "unknown", " Keyword #   2:  [/X]  =  [3]"},
        {{"/lm"}, "illegal", " Keyword #   1:  [/LM]  =  [ ]"},
        {{"/lm", "/fb", "12"}, "illegal", " Keyword #   1:  [/LM]  =  [ ]"},
        {{"/lm", "1.5"}, "illegal", " Keyword #   1:  [/LM]  =  [1.5]"},
        // "-" starts a keyword: a negative value is given between quotes.
        {{"/lm", "\"-1\""}, "illegal", " Keyword #   1:  [/LM]  =  [-1]"},
        {{"/lm", "-1"}, "illegal", " Keyword #   1:  [/LM]  =  [ ]"},
        {{"/ns", "1"}, "illegal", " Keyword #   1:  [/NS]  =  [1]"},
        {{"/sm", "0"}, "illegal", " Keyword #   1:  [/SM]  =  [0]"},
        {{"/sm", "1000.5"}, "illegal", " Keyword #   1:  [/SM]  =  [1000.5]"},
        {{"/sm", "1e308"}, "illegal", " Keyword #   1:  [/SM]  =  [1e308]"},
        {{"/dns", "x"}, "illegal", " Keyword #   1:  [/DNS]  =  [x]"},
        {{"/dns", "\"-0.1\""}, "illegal", " Keyword #   1:  [/DNS]  =  [-0.1]"},
        {{"/cs", "x"}, "illegal", " Keyword #   1:  [/CS]  =  [x]"},
        {{"/cs"}, "illegal", " Keyword #   1:  [/CS]  =  [ ]"},
        {{"/dat"}, "illegal", " Keyword #   1:  [/DAT]  =  [ ]"},
        {{"/un", "2", "/dat", name41 + ".dat"}, "illegal",
         " Keyword #   2:  [/DAT]  =  [" + name41 + ".dat]"},
    };
    for (const KeywordErrorCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.line);
        std::remove(kSummaryFile);
        EXPECT_EQ(run(c.args), 1);
        const std::string first = std::string(c.what) == "unknown"
                                      ? "  Error: unknown keyword: \n"
                                      : "  Error: Illegal keyword value: \n";
        const std::string lines = first + c.line + "\n";
        EXPECT_EQ(out, lines);
        const std::string summary = readFile(kSummaryFile);
        ASSERT_GE(summary.size(), lines.size());
        EXPECT_EQ(summary.substr(summary.size() - lines.size()), lines);
    }
    EXPECT_TRUE(models.empty());
}

TEST_F(Driver, KeywordsSetTheRunSettings) {
    touch("a.pdb");
    ASSERT_EQ(run({"a.pdb"}), 0);
    ASSERT_EQ(models.size(), 1u);
    const Seen d = models[0];
    EXPECT_EQ(d.par.LM, 15);
    EXPECT_EQ(d.par.IORD, 17);
    EXPECT_EQ(d.NS, 51);
    EXPECT_EQ(d.par.SMAX, 0.5);
    EXPECT_EQ(d.par.DNS, 0.33399999141693115);
    EXPECT_EQ(d.par.DRO, 0.03);
    EXPECT_EQ(d.par.SHELLW, 3.0);
    EXPECT_EQ(d.UNITS, 0);
    EXPECT_EQ(d.unitsGiven, 0);
    EXPECT_EQ(d.KEEPOUT, 'N');
    EXPECT_EQ(d.FITDATA, 'N');
    EXPECT_EQ(d.CSUB, 'N');
    EXPECT_TRUE(d.batch);

    models.clear();
    // Spellings that begin with a keyword's name count as that keyword;
    // "=" separates a keyword from its value.
    ASSERT_EQ(run({"/lmax", "20", "-fb", "12", "/ns=101", "/sm", "1.0", "/dns", "0.33", "/dro",
                   "5e-2", "/units", "2", "/cs", "y", "/kp", "yes", "a.pdb"}),
              0);
    ASSERT_EQ(models.size(), 1u);
    const Seen s = models[0];
    EXPECT_EQ(s.par.LM, 20);
    EXPECT_EQ(s.par.IORD, 12);
    EXPECT_EQ(s.NS, 101);
    EXPECT_EQ(s.par.SMAX, 1.0);
    EXPECT_EQ(s.par.DNS, 0.33);
    EXPECT_EQ(s.par.DRO, 0.05);
    EXPECT_EQ(s.UNITS, 2);
    EXPECT_EQ(s.unitsGiven, 1);
    EXPECT_EQ(s.CSUB, 'y');
    EXPECT_EQ(s.KEEPOUT, 'Y');
    EXPECT_EQ(s.name, "a.pdb");
}

TEST_F(Driver, KeepKeywordTakesTheNextWordAsItsValue) {
    touch("a.pdb");
    touch("b.pdb");
    struct Case {
        Words args;
        char keep;
        Words models;
    } const cases[] = {
        {{"/kp"}, 'Y', {"a.pdb", "b.pdb"}},
        {{"a.pdb", "/kp", "n"}, 'N', {"a.pdb"}},
        {{"a.pdb", "/kp", "No"}, 'N', {"a.pdb"}},
        {{"a.pdb", "/kp"}, 'Y', {"a.pdb"}},
        // a.pdb is the value: no file word is left, so every model is run.
        {{"/kp", "a.pdb"}, 'Y', {"a.pdb", "b.pdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        models.clear();
        EXPECT_EQ(run(c.args), 0);
        EXPECT_EQ(names(), c.models);
        for (const Seen& s : models) EXPECT_EQ(s.KEEPOUT, c.keep);
    }
}

// ----------------------------------------------------------- file words

TEST_F(Driver, FileWordErrorsStopBeforeAnyModel) {
    touch("a.pdb");
    touch("x.sav");
    touch("y.pdb");
    const std::string long41 = std::string(37, 'e') + ".dat";
    touch(long41);
    struct Case {
        Words args;
        std::string line;
    } const cases[] = {
        {{"a.pdb", "b.data"}, "  Error -- Wrong extension: DATA"},
        {{"x.sav", "y.pdb"}, "  Error -- Wrong extension: PDB"},
        {{"all", "a.pdb"}, "  Error -- Unexpected words encountered "},
        {{"missing.pdb"}, "  Error -- File does not exist missing.pdb"},
        {{"a.pdb", "missing.dat"}, "  Error -- File does not exist missing.dat"},
        {{"a.pdb", long41}, "  Error -- Data file name longer than 40 characters: " + long41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::remove(kSummaryFile);
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(out, c.line + "\n");
        const std::string summary = readFile(kSummaryFile);
        EXPECT_NE(summary.find(c.line + "\n"), std::string::npos);
        EXPECT_FALSE(fileExists(kInputListFile));
    }
    EXPECT_TRUE(models.empty());
}

// An argument that ends with a blank names a file that the words of the
// command line would read without it (another file, when both are there):
// it is refused as a name that cannot be taken, before any model or child
// run, judged on the argument as given.
struct BlankEndCase {
    const char* name;
    Words args;
    std::string line;   // the refusal, on the screen and in the summary
};

void PrintTo(const BlankEndCase& c, std::ostream* os) { *os << c.name; }

class ArgumentEndingWithABlank : public Driver, public ::testing::WithParamInterface<BlankEndCase> {};

TEST_P(ArgumentEndingWithABlank, IsRefusedBeforeAnyModel) {
    const BlankEndCase& c = GetParam();
    for (const char* f : {"m.pdb", "m.pdb ", "x.dat", "x.dat ", "y.dat"}) touch(f);
    EXPECT_EQ(run(c.args), 1);
    EXPECT_EQ(out, c.line + "\n");
    EXPECT_NE(readFile(kSummaryFile).find(c.line + "\n"), std::string::npos) << readFile(kSummaryFile);
    EXPECT_TRUE(models.empty());
    EXPECT_TRUE(children.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Driver, ArgumentEndingWithABlank,
    ::testing::Values(
        BlankEndCase{"data_word", {"m.pdb", "x.dat "}, "  Error -- The name x.dat  cannot be taken: it ends with a blank"},
        BlankEndCase{"model_word", {"m.pdb ", "x.dat"}, "  Error -- The name m.pdb  cannot be taken: it ends with a blank"},
        BlankEndCase{"value_of_dat", {"m.pdb", "/dat", "x.dat "},
                     "  Error -- The name x.dat  cannot be taken: it ends with a blank"},
        BlankEndCase{"data_word_of_several", {"m.pdb", "x.dat ", "y.dat"},
                     "  Error -- The name x.dat  cannot be taken: it ends with a blank"},
        BlankEndCase{"blanks_only", {"m.pdb", "  ", "x.dat"}, "  Error -- The name    cannot be taken: it ends with a blank"}),
    [](const ::testing::TestParamInfo<BlankEndCase>& info) { return std::string(info.param.name); });

// "/dat" beside a data word: the word's file is fitted, and the summary
// names that file alone.
TEST_F(Driver, SummaryNamesOnlyTheDataFileThatIsFitted) {
    for (const char* f : {"m.pdb", "x.dat", "y.dat"}) touch(f);
    EXPECT_EQ(run({"m.pdb", "x.dat", "/dat", "y.dat"}), 0) << out;
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].dataFile, "x.dat");
    Words named;
    for (const std::string& l : textLines(readFile(kSummaryFile)))
        if (l.rfind(" Data file name", 0) == 0) named.push_back(l.substr(l.rfind(' ') + 1));
    EXPECT_EQ(named, Words{"x.dat"}) << readFile(kSummaryFile);
    // Without a data word, the file of /dat.
    std::remove(kSummaryFile);
    EXPECT_EQ(run({"m.pdb", "/dat", "y.dat"}), 0) << out;
    named.clear();
    for (const std::string& l : textLines(readFile(kSummaryFile)))
        if (l.rfind(" Data file name", 0) == 0) named.push_back(l.substr(l.rfind(' ') + 1));
    EXPECT_EQ(named, Words{"y.dat"}) << readFile(kSummaryFile);
}

// The text of a stop (a model file without atom records) is one of the
// run's error lines: the summary holds it, besides standard error.
TEST_F(Driver, StopTextIsAnErrorLineOfTheSummary) {
    touch("m.pdb");
    model = [](const std::string&) { throw Stop(1, " Wrong PDB file "); };
    EXPECT_EQ(run({"m.pdb"}), 1);
    EXPECT_NE(readFile(kSummaryFile).find("\n  Error -- Wrong PDB file\n"), std::string::npos)
        << readFile(kSummaryFile);
}

TEST_F(Driver, InputListsInListingOrder) {
    for (const char* f : {"b.pdb", "a.pdb", "c.ent", "m1.sav", "m2.sav", "m10.sav", "e.dat"}) touch(f);
    struct Case {
        Words args;
        Words models;
        int option;
        std::string data;
    } const cases[] = {
        {{}, {"a.pdb", "b.pdb", "c.ent"}, 0, ""},
        {{"ALL"}, {"a.pdb", "b.pdb", "c.ent"}, 0, ""},
        {{"all", "e.dat"}, {"a.pdb", "b.pdb", "c.ent"}, 0, "e.dat"},
        {{"c.ent", "b.pdb"}, {"c.ent", "b.pdb"}, 0, ""},
        {{"m?.sav", "e.dat"}, {"m1.sav", "m2.sav"}, 2, "e.dat"},
        {{"a.pdb", "/dat", "e.dat"}, {"a.pdb"}, 0, "e.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        models.clear();
        std::remove(kSummaryFile);
        Words args = c.args;
        args.push_back("/lm");  // a batch run even without file words
        args.push_back("15");
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(names(), c.models);
        for (const Seen& s : models) {
            EXPECT_EQ(s.OPTION, c.option);
            EXPECT_EQ(s.dataFile, c.data);
            EXPECT_EQ(s.FITDATA, c.data.empty() ? 'N' : 'Y');
        }
        const bool labelled =
            readFile(kSummaryFile).find("\n Data file name ......................................... : " +
                                        c.data + "\n") != std::string::npos;
        EXPECT_EQ(labelled, !c.data.empty());
        EXPECT_FALSE(fileExists(kInputListFile));
    }
}

// A model word that lists no model is told, and the run ends with status
// 1, also when other words list models, which are computed.
TEST_F(Driver, PatternWithoutMatchIsToldAndFails) {
    const struct {
        Words args;
        Words models;
        std::string out;
    } cases[] = {
        {{"q*.pdb"}, {}, " q*.pdb: No such file or directory\n"},
        {{"all"}, {}, " *.pdb: No such file or directory\n *.ent: No such file or directory\n"},
        {{"a.pdb", "z*.pdb", "e.dat"}, {"a.pdb"}, " z*.pdb: No such file or directory\n"},
        {{"z*.pdb", "a.pdb"}, {"a.pdb"}, " z*.pdb: No such file or directory\n"},
        {{"m?.sav", "z*.sav", "e.dat"}, {"m1.sav"}, " z*.sav: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
        plon::remove_matching("*");
        for (const std::string& f : c.models) touch(f);
        touch("e.dat");
        models.clear();
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(names(), c.models);
        EXPECT_EQ(out, c.out);
        EXPECT_FALSE(fileExists(kInputListFile));
    }
}

TEST_F(Driver, FailedModelIsSkippedAndStopEndsTheList) {
    for (const char* f : {"a.pdb", "b.pdb", "c.pdb"}) touch(f);
    model = [](const std::string& name) {
        if (name == "a.pdb") throw ModelFailed{};
    };
    EXPECT_EQ(run({"all"}), 1);
    EXPECT_EQ(names(), (Words{"a.pdb", "b.pdb", "c.pdb"}));

    models.clear();
    model = [](const std::string& name) {
        if (name == "b.pdb") throw Stop(1);
    };
    EXPECT_EQ(run({"all"}), 1);
    EXPECT_EQ(names(), (Words{"a.pdb", "b.pdb"}));
    EXPECT_FALSE(fileExists(kInputListFile));
}

TEST_F(Driver, ListedNameLongerThanItsTextIsRefused) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    const std::string longName = "sub/" + std::string(248, 'p') + ".pdb";  // 256 characters
    touch(longName);
    touch("sub/a.pdb");
    EXPECT_EQ(run({"sub/*.pdb"}), 1);
    EXPECT_EQ(names(), (Words{"sub/a.pdb"}));
    EXPECT_NE(out.find("  Error -- Input file name longer than 255 characters: " + longName),
              std::string::npos);
}

// Names and typed values are shown in the messages with every byte that a
// terminal acts on escaped: C0 controls, C1 controls (U+0080 to U+009F in
// UTF-8, and the raw bytes 0x80 to 0x9F) and bytes that are no UTF-8.  A
// name that holds only C1 controls is still taken as a name.
struct ShownNameCase {
    const char* name;
    Words files;         // made beforehand, in the folder "sub" when they name it
    Words args;
    std::string shown;   // a message line on the screen
};

void PrintTo(const ShownNameCase& c, std::ostream* os) { *os << c.name; }

class ShownNames : public Driver, public ::testing::WithParamInterface<ShownNameCase> {};

TEST_P(ShownNames, AreEscapedOnTheScreen) {
    const ShownNameCase& c = GetParam();
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    for (const std::string& f : c.files) touch(f);
    EXPECT_EQ(run(c.args), 1);
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    // Nothing on the screen is left for escaping.
    EXPECT_EQ(shownLines(out), out);
    EXPECT_TRUE(models.empty());
}

// A leaf of 253 bytes: with "sub/" a name of 257.
const std::string kLongLeaf = "e\x1b[31m\x07\xc2\x9b" + std::string(240, 'p') + ".pdb";

INSTANTIATE_TEST_SUITE_P(
    Driver, ShownNames,
    ::testing::Values(
        // The length of a listed name is judged before its characters.
        ShownNameCase{"listed_name_longer_than_255",
                      {"sub/" + kLongLeaf},
                      {"sub/*.pdb"},
                      "  Error -- Input file name longer than 255 characters: sub/e\\x1b[31m\\x07\\xc2\\x9b" +
                          std::string(240, 'p') + ".pdb\n"},
        ShownNameCase{"missing_model_with_a_c1_control",
                      {},
                      {"m\xc2\x9b[2J.pdb"},
                      "  Error -- File does not exist m\\xc2\\x9b[2J.pdb\n"},
        ShownNameCase{"missing_model_with_raw_c1_bytes",
                      {},
                      {"m\x9b[2J\x9d.pdb"},
                      "  Error -- File does not exist m\\x9b[2J\\x9d.pdb\n"},
        ShownNameCase{"untakable_argument_with_a_c1_control",
                      {},
                      {"a\t\xc2\x9d" "0;t\x07.pdb"},
                      "  Error -- The name a\\t\\xc2\\x9d0;t\\x07.pdb cannot be taken"},
        ShownNameCase{"keyword_value_with_a_c1_control",
                      {},
                      {"/cs", "\xc2\x9b" "1m"},
                      " Keyword #   1:  [/CS]  =  [\\xc2\\x9b1m]\n"},
        ShownNameCase{"data_file_name_with_bytes_that_are_no_utf8",
                      {},
                      {"a.pdb", std::string(38, 'd') + "\xff\xc0.dat"},
                      "  Error -- Data file name longer than 40 characters: " + std::string(38, 'd') +
                          "\\xff\\xc0.dat\n"}),
    [](const ::testing::TestParamInfo<ShownNameCase>& info) { return std::string(info.param.name); });

TEST_F(Driver, HostileNamesAreFileNamesOnly) {
    touch("a;touch X.pdb");
    touch("$(touch Y).pdb");
    EXPECT_EQ(run({"all"}), 0);
    EXPECT_EQ(names(), (Words{"$(touch Y).pdb", "a;touch X.pdb"}));
    models.clear();
    // An argument with a blank names its file.
    EXPECT_EQ(run({"a;touch X.pdb"}), 0);
    EXPECT_EQ(names(), (Words{"a;touch X.pdb"}));
    EXPECT_FALSE(fileExists("X"));
    EXPECT_FALSE(fileExists("Y"));
}

TEST_F(Driver, NoArgumentsRunsTheDialogModel) {
    EXPECT_EQ(run({}), 0);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].name, "");
    EXPECT_FALSE(models[0].batch);
    EXPECT_EQ(models[0].KEEPOUT, 'Y');
    EXPECT_FALSE(fileExists(kSummaryFile));
}

// ------------------------------------------------------- multi-data mode

// The model run of the double writes a save file for every model file it
// is given, as the program names it (stem, serial 00 or the next one).
void writeSaves(const Words& argv) {
    Words files;
    for (std::size_t k = 1; k < argv.size(); ++k) {
        Words m;
        if (argv[k] == "ALL") {
            for (const char* p : {"*.pdb", "*.ent"})
                if (plon::match_files(p, m).ok()) files.insert(files.end(), m.begin(), m.end());
        } else {
            files.push_back(argv[k]);
        }
    }
    for (const std::string& a : files) {
        if (a.size() < 4 || a.compare(a.size() - 4, 4, ".pdb") != 0) continue;
        // A model that forms no output name is refused by its run.
        const std::optional<std::string> formed = outputStem(a);
        if (!formed) continue;
        const std::string stem = *formed;
        for (int serial = 0; serial < 100; ++serial) {
            char s[3];
            std::snprintf(s, sizeof s, "%02d", serial);
            if (!fileExists(stem + s + ".sav")) {
                touch(stem + s + ".sav");
                reportSaveFile(stem + s + ".sav");
                break;
            }
        }
    }
}

TEST_F(Driver, MultiDataRunsTheModelsThenOneFitPerDataFile) {
    for (const char* f : {"m1.pdb", "m2.pdb", "e1.dat", "e2.dat"}) touch(f);
    // What the folder holds, save files and summary aside, while each child
    // runs: the inputs only, no list file.
    std::vector<Words> folders;
    child = [&](const Words& a) {
        if (a.back() == "Y") writeSaves(a);
        Words all, kept;
        plon::match_files("*", all);
        for (const std::string& f : all)
            if (f != kSummaryFile && f.find(".sav") == std::string::npos) kept.push_back(f);
        folders.push_back(kept);
        return 0;
    };
    const std::string line = "m1.pdb m2.pdb e1.dat e2.dat /un 2 /dns 0.3 /cs n /kp";
    EXPECT_EQ(run({"m1.pdb", "m2.pdb", "e1.dat", "e2.dat", "/un", "2", "/dns", "0.3", "/cs", "n",
                   "/kp"}),
              0);
    const std::vector<Words> expected = {
        {"SELF", "/un", "2", "/dns", "0.3", "/cs", "n", "/kp", "Y", "m1.pdb", "m2.pdb", "/kp", "Y"},
        {"SELF", "/un", "2", "/dns", "0.3", "/cs", "n", "/kp", "Y", "m100.sav", "m200.sav", "e1.dat"},
        {"SELF", "/un", "2", "/dns", "0.3", "/cs", "n", "/kp", "Y", "m100.sav", "m200.sav", "e2.dat"},
    };
    EXPECT_EQ(children, expected);
    const Words inputs{"e1.dat", "e2.dat", "m1.pdb", "m2.pdb"};
    EXPECT_EQ(folders, (std::vector<Words>{inputs, inputs, inputs}));
    EXPECT_TRUE(models.empty());
    EXPECT_FALSE(fileExists(kDataListFile));
    EXPECT_EQ(readFile(kSummaryFile), header(line));

    // A data word with a wildcard is multi-data mode on its own.
    children.clear();
    // A units code beyond one digit reaches the fitting runs as it was read
    // (as one character it would be "*", a wildcard to them).
    EXPECT_EQ(run({"m1.pdb", "e*.dat", "/un", "12"}), 0);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], (Words{"SELF", "/un", "12", "m1.pdb", "/kp", "Y"}));
    EXPECT_EQ(children[2], (Words{"SELF", "/un", "12", "m100.sav", "e2.dat"}));
}

TEST_F(Driver, MultiDataDeletesOnlyTheModelsOwnSaveFiles) {
    for (const char* f : {"m1.pdb", "m10.pdb", "e1.dat", "e2.dat", "m100.sav", "m107.sav", "m1000.sav",
                          "m1.sav", "m1ab.sav", "pdb.pdb", "00.sav"})
        touch(f);
    Words before;
    child = [&](const Words& a) {
        if (a.back() == "Y") {
            std::vector<std::string> saves;
            plon::match_files("*.sav", saves);
            before = saves;
            writeSaves(a);
        }
        return 0;
    };
    EXPECT_EQ(run({"m1.pdb", "e1.dat", "e2.dat"}), 0);
    EXPECT_EQ(before, (Words{"00.sav", "m1.sav", "m1000.sav", "m1ab.sav"}));
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1], (Words{"SELF", "m100.sav", "e1.dat"}));

    // "all" names every model file; pdb.pdb forms no output name (it would
    // name every two-digit save file): it deletes nothing, has no save file
    // and no fits, and the run ends with status 1.
    children.clear();
    EXPECT_EQ(run({"ALL", "e1.dat", "e2.dat"}), 1);
    EXPECT_EQ(before, (Words{"00.sav", "m1.sav", "m1ab.sav"}));
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], (Words{"SELF", "ALL", "/kp", "Y"}));
    EXPECT_EQ(children[1], (Words{"SELF", "m100.sav", "m1000.sav", "e1.dat"}));
    EXPECT_TRUE(fileExists("00.sav"));
    EXPECT_NE(out.find("  Error -- No save file of the model pdb.pdb; its fits are skipped\n"),
              std::string::npos)
        << out;
}

// A save file that the command line names, or that a named file links to,
// is never deleted; every save file that is deleted is named on the screen.
TEST_F(Driver, MultiDataNeverDeletesANamedSaveFileAndNamesTheOthers) {
    for (const char* f : {"1hel.pdb", "1hel00.sav", "1hel03.sav", "1hel05.sav", "1hel07.sav",
                          "a.dat", "b.dat"})
        touch(f);
    ASSERT_EQ(::symlink("1hel03.sav", "keep.sav"), 0);
    ASSERT_EQ(::link("1hel07.sav", "hard.sav"), 0);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    EXPECT_EQ(run({"1hel.pdb", "1hel05.sav", "keep.sav", "hard.sav", "a.dat", "b.dat"}), 0);
    for (const char* kept : {"1hel03.sav", "1hel05.sav", "1hel07.sav"})
        EXPECT_EQ(readFile(kept), "x\n") << kept;
    EXPECT_EQ(out, "  Deleting the earlier save file 1hel00.sav of the model 1hel.pdb\n");
    // The fits take the new save file and the named ones, not twice.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1], (Words{"SELF", "1hel00.sav", "1hel05.sav", "keep.sav", "hard.sav",
                                  "a.dat"}));
}

// The fits take the save files that the model run reports as written: not
// an earlier save file that could not be deleted, nor one of the same stem
// that another run in the folder writes meanwhile.
TEST_F(Driver, MultiDataFitsOnlyTheSaveFilesItsModelRunWrote) {
    for (const char* f : {"1hel.pdb", "a.dat", "b.dat"}) touch(f);
    ASSERT_EQ(::mkdir("1hel00.sav", 0755), 0);  // cannot be deleted as a file
    child = [](const Words& a) {
        if (a.back() != "Y") return 0;
        writeSaves(a);        // 1hel01.sav, reported
        touch("1hel02.sav");  // another run's
        return 0;
    };
    EXPECT_EQ(run({"1hel.pdb", "a.dat", "b.dat"}), 0);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1], (Words{"SELF", "1hel01.sav", "a.dat"}));
    EXPECT_EQ(children[2], (Words{"SELF", "1hel01.sav", "b.dat"}));
    // The report is the run's own and goes with it.
    EXPECT_EQ(std::getenv(kSaveReportVariable), nullptr);
}

// While another run of several data files is under way in the folder (it
// holds the folder's shared lock), the earlier save files stay: they may
// be that run's, about to be fitted.  A process that holds the exclusive
// lock (a run stopped in its deletions) holds no run for long: the earlier
// save files stay, the run says why and goes on.
TEST_F(Driver, MultiDataKeepsEarlierSaveFilesWhileAnotherSuchRunIsUnderWay) {
    const std::string keeping =
        "  Keeping the earlier save files of the models: another run with several data files"
        " is under way in this folder\n";
    const struct {
        int lock;
        std::string out;
    } cases[] = {
        {LOCK_SH, keeping},
        {LOCK_EX, keeping + "  Warning -- The folder cannot be marked as in use by this run (another"
                            " process holds its lock); the run goes on\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock == LOCK_SH ? "shared" : "exclusive");
        plon::remove_matching("*");
        for (const char* f : {"1hel.pdb", "a.dat", "b.dat", "1hel00.sav"}) touch(f);
        child = [](const Words& a) {
            if (a.back() == "Y") writeSaves(a);
            return 0;
        };
        children.clear();
        const int other = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, c.lock), 0);
        EXPECT_EQ(run({"1hel.pdb", "a.dat", "b.dat"}), 0);
        EXPECT_TRUE(fileExists("1hel00.sav"));
        EXPECT_EQ(out, c.out);
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[1], (Words{"SELF", "1hel01.sav", "a.dat"}));

        // Once that run has ended, they go.
        ::close(other);
        children.clear();
        EXPECT_EQ(run({"1hel.pdb", "a.dat", "b.dat"}), 0);
        EXPECT_FALSE(fileExists("1hel01.sav"));
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[1], (Words{"SELF", "1hel00.sav", "a.dat"}));  // the new one
    }
}

// Save files named as models go to the fits as they are: the model run
// gets the model files only, and is not started without any.
TEST_F(Driver, MultiDataFitsNamedSaveFilesWithoutAModelRun) {
    for (const char* f : {"m1.pdb", "m105.sav", "s1.sav", "e1.dat", "e2.dat"}) touch(f);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    EXPECT_EQ(run({"m1.pdb", "s*.sav", "m105.sav", "e1.dat", "e2.dat"}), 0);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], (Words{"SELF", "m1.pdb", "/kp", "Y"}));
    EXPECT_EQ(children[2], (Words{"SELF", "m100.sav", "s1.sav", "m105.sav", "e2.dat"}));

    children.clear();
    EXPECT_EQ(run({"s1.sav", "m105.sav", "e1.dat", "e2.dat"}), 0);
    EXPECT_EQ(children, (std::vector<Words>{{"SELF", "s1.sav", "m105.sav", "e1.dat"},
                                            {"SELF", "s1.sav", "m105.sav", "e2.dat"}}));
}

TEST_F(Driver, MultiDataKeepsTheSaveFilesOfTheLastWordOfANameWithABlank) {
    for (const char* f : {"a b.pdb", "e1.dat", "e2.dat", "b00.sav", "a b00.sav"}) touch(f);
    EXPECT_EQ(run({"a b.pdb", "e1.dat", "e2.dat"}), 1);  // the double writes no save file
    EXPECT_TRUE(fileExists("b00.sav"));
    EXPECT_FALSE(fileExists("a b00.sav"));
}

// A model whose name gives no output stem: its save files are not looked
// for (an empty stem would take every two-digit save file), its fits are
// skipped and the run fails.
TEST_F(Driver, MultiDataModelWithoutAStemDeletesNothing) {
    const std::string name = std::string(140, 'n') + ".pdb";
    for (const std::string& f : {name, std::string("e1.dat"), std::string("e2.dat"),
                                 std::string("00.sav")})
        touch(f);
    child = [](const Words&) { return 1; };
    EXPECT_EQ(run({name, "e1.dat", "e2.dat"}), 1);
    EXPECT_TRUE(fileExists("00.sav"));
    EXPECT_NE(out.find("  Error -- No save file of the model " + name + "; its fits are skipped\n"),
              std::string::npos)
        << out;
}

TEST_F(Driver, MultiDataWithoutAnyDataFileDeletesAndRunsNothing) {
    for (const char* f : {"m1.pdb", "m100.sav"}) touch(f);
    const Words cases[] = {{"m1.pdb", "x1.dat", "x2.dat"}, {"m1.pdb", "z*.dat"}};
    for (const Words& args : cases) {
        EXPECT_EQ(run(args), 1);
        EXPECT_TRUE(children.empty());
        EXPECT_TRUE(fileExists("m100.sav"));
        EXPECT_FALSE(fileExists(kDataListFile));
        EXPECT_NE(out.find("  Error -- No experimental data file exists; nothing is computed\n"),
                  std::string::npos)
            << out;
    }
}

// A named data file that does not exist: the other fits are done, the run
// ends with status 1 and the summary names the missing file.
TEST_F(Driver, MultiDataWithAMissingDataFileFitsTheOthersAndFails) {
    for (const char* f : {"m1.pdb", "e1.dat"}) touch(f);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    EXPECT_EQ(run({"m1.pdb", "e1.dat", "nosuch.dat"}), 1);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1], (Words{"SELF", "m100.sav", "e1.dat"}));
    const std::string message = "  Error -- nosuch.dat: No such file or directory\n";
    EXPECT_EQ(out, message);
    const std::string summary = readFile(kSummaryFile);
    EXPECT_NE(summary.find(message), std::string::npos) << summary;
}

// A summary that another hand makes unusable while the children run (a
// link that leads nowhere) takes none of the parent's error lines: each is
// still shown, with the reason why the summary did not take it, and every
// data file is still fitted.
TEST_F(Driver, MultiDataGoesOnWhenTheSummaryCannotBeOpenedAgain) {
    for (const char* f : {"m1.pdb", "e1.dat", "e2.dat"}) touch(f);
    child = [](const Words& a) {
        if (a.back() != "Y") return 0;
        writeSaves(a);
        std::remove(kSummaryFile);
        return ::symlink("nowhere/summary.txt", kSummaryFile) == 0 ? 1 : 0;
    };
    EXPECT_EQ(run({"m1.pdb", "e1.dat", "e2.dat"}), 1);
    EXPECT_EQ(children.size(), 3u);
    EXPECT_EQ(out, std::string("  Error -- Records could not be added to vortan_summary.txt: cannot "
                               "open file 'vortan_summary.txt' (unit 77): it is a symbolic link "
                               "that leads to no file, and no file is made through a link\n") +
                       "  Error -- The model run ended with status 1\n");
}

TEST_F(Driver, FailedModelRunSkipsItsFits) {
    for (const char* f : {"m1.pdb", "m2.pdb", "e1.dat", "e2.dat"}) touch(f);
    // The model run computes m1 and stops at m2.
    child = [&](const Words& a) {
        touch("m100.sav");
        reportSaveFile("m100.sav");
        return a.back() == "Y" ? 1 : 0;
    };
    EXPECT_EQ(run({"m1.pdb", "m2.pdb", "e1.dat", "e2.dat"}), 1);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1], (Words{"SELF", "m100.sav", "e1.dat"}));
    const std::string messages =
        "  Error -- The model run ended with status 1\n"
        "  Error -- No save file of the model m2.pdb; its fits are skipped\n";
    EXPECT_EQ(out, messages);
    const std::string summary = readFile(kSummaryFile);
    EXPECT_EQ(summary.substr(summary.size() - messages.size()), messages);

    // No save file at all: no fitting run, and each data file is told as
    // not fitted.
    children.clear();
    std::remove("m100.sav");
    child = [](const Words&) { return 1; };
    EXPECT_EQ(run({"m1.pdb", "e1.dat", "e2.dat"}), 1);
    EXPECT_EQ(children.size(), 1u);
    EXPECT_FALSE(fileExists(kDataListFile));
    EXPECT_EQ(out, "  Error -- The model run ended with status 1\n"
                   "  Error -- No save file of the model m1.pdb; its fits are skipped\n"
                   "  Error -- The data file e1.dat is not fitted: no model has a save file\n"
                   "  Error -- The data file e2.dat is not fitted: no model has a save file\n");
}

TEST_F(Driver, MultiDataRefusesWhatItCannotPassOn) {
    for (const char* f : {"m1.pdb", "e1.dat", "e*.dat"}) touch(f);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    // A listed name with a wildcard would start multi-data mode again.
    EXPECT_EQ(run({"m1.pdb", "e*.dat"}), 1);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].back(), "e1.dat");
    EXPECT_NE(out.find("  Error -- Wildcard character in data file name: e*.dat\n"),
              std::string::npos);

    // Listed names with control characters are refused as such.
    touch("e\t2.dat");
    touch("e\n3.dat");
    children.clear();
    EXPECT_EQ(run({"m1.pdb", "e?*.dat"}), 1);
    for (const char* shown : {"e\\t2.dat", "e\\n3.dat"})
        EXPECT_NE(out.find(std::string("  Error -- The name ") + shown +
                           " cannot be taken: it holds a tab, a line end or another control character\n"),
                  std::string::npos)
            << shown << out;
    for (const Words& c : children) EXPECT_EQ(c.back().find_first_of("\t\n"), std::string::npos);
    std::remove("e\t2.dat");
    std::remove("e\n3.dat");

    // Commands longer than their texts: nothing is deleted or run.
    touch("m100.sav");
    children.clear();
    // The model run receives the matches of a wildcard word: 30 names of
    // 40 characters.
    for (int k = 0; k < 30; ++k) touch("w" + std::string(33, 'a' + k % 26) + std::to_string(k % 10) + ".pdb");
    EXPECT_EQ(run({"w*.pdb", "m1.pdb", "e1.dat", "e2.dat"}), 1);
    EXPECT_EQ(out, "  Error -- The command of the model run is longer than 1024 characters\n");
    Words stems;
    for (char c = 'a'; c < 'e'; ++c) {
        stems.push_back(std::string(60, c) + ".pdb");
        touch(stems.back());
    }
    stems.insert(stems.end(), {"m1.pdb", "e1.dat", "e2.dat"});
    EXPECT_EQ(run(stems), 1);
    EXPECT_EQ(out, "  Error -- The command of the fitting runs is longer than 256 characters\n");
    EXPECT_TRUE(children.empty());
    EXPECT_TRUE(fileExists("m100.sav"));
}

// Keyword values reach the child runs in a form that their command lines
// read back as those values: one that begins as a keyword does ("-0.01",
// which the user gives as '"-0.01"') in double quotes, any other as it is.
TEST_F(Driver, MultiDataPassesKeywordValuesAsTheChildrenReadThem) {
    for (const char* f : {"m1.pdb", "e1.dat", "e2.dat"}) touch(f);
    child = [](const Words& a) {
        if (a.back() == "Y") writeSaves(a);
        return 0;
    };
    const struct {
        Words keywords;
        Words model;   // of the model run, before its model
        Words fit;     // of each fitting run, before its save file
    } cases[] = {
        {{"/dro", "\"-0.01\""}, {"/dro", "\"-0.01\""}, {}},
        {{"/dns", "\"-0\""}, {"/dns", "\"-0\""}, {"/dns", "\"-0\""}},
        {{"/sm", "\"0.3\"", "/dns", "0.3"}, {"/sm", "0.3", "/dns", "0.3"}, {"/dns", "0.3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords[1]);
        plon::remove_matching("m1*.sav");
        children.clear();
        Words args{"m1.pdb", "e1.dat", "e2.dat"};
        args.insert(args.end(), c.keywords.begin(), c.keywords.end());
        EXPECT_EQ(run(args), 0) << out;
        Words model{"SELF"}, fit{"SELF"};
        model.insert(model.end(), c.model.begin(), c.model.end());
        model.insert(model.end(), {"m1.pdb", "/kp", "Y"});
        fit.insert(fit.end(), c.fit.begin(), c.fit.end());
        fit.insert(fit.end(), {"m100.sav", "e2.dat"});
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[0], model);
        EXPECT_EQ(children[2], fit);
    }
}

// The fitting runs' command holds 256 characters, counted as their command
// lines hold the names: a save file that begins as a keyword does, or that
// holds a blank, with its double quotes.  "SELF" and its quotes take 6.
TEST_F(Driver, MultiDataCountsTheQuotesOfTheFittingCommand) {
    for (const char* f : {"e1.dat", "e2.dat"}) touch(f);
    const struct {
        std::string save;
        int status;
    } cases[] = {
        {"-" + std::string(242, 'x') + ".sav", 0},   // 6 + 1 + 249 characters
        {"-" + std::string(243, 'x') + ".sav", 1},
        {"x " + std::string(241, 'x') + ".sav", 0},
        {"x " + std::string(242, 'x') + ".sav", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save.size());
        touch(c.save);
        children.clear();
        EXPECT_EQ(run({c.save, "e1.dat", "e2.dat"}), c.status);
        if (c.status == 0) {
            const std::string given = c.save[0] == '-' ? '"' + c.save + '"' : c.save;
            EXPECT_EQ(children, (std::vector<Words>{{"SELF", given, "e1.dat"}, {"SELF", given, "e2.dat"}}));
        } else {
            EXPECT_EQ(out, "  Error -- The command of the fitting runs is longer than 256 characters\n");
            EXPECT_TRUE(children.empty());
        }
        std::remove(c.save.c_str());
    }
}

// The model run's command holds 1024 characters, counted as its command
// line holds the names: a model with a blank in its name with its double
// quotes.  "SELF" and its quotes take 6, " /kp Y" 6, and each of the four
// models (of the one stem "m", whose save files the fits take) a blank,
// its quotes and its name.
TEST_F(Driver, MultiDataCountsTheQuotesOfTheModelCommand) {
    for (const char* f : {"e1.dat", "e2.dat"}) touch(f);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    // A name of LENGTH characters with a blank: "m.<c> xx...x.pdb".
    const auto model = [](char c, std::size_t length) {
        return "m." + std::string(1, c) + " " + std::string(length - 8, 'x') + ".pdb";
    };
    const struct {
        std::size_t last;   // the length of the fourth name; the others have 250
        int status;
    } cases[] = {
        {250, 0},   // 6 + 4 * (1 + 2 + 250) + 6 = 1024
        {251, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        const Words models{model('a', 250), model('b', 250), model('c', 250), model('d', c.last)};
        for (const std::string& m : models) touch(m);
        children.clear();
        // A word that the run lists itself: its own command line holds 1024
        // characters too.
        EXPECT_EQ(run({"m.*.pdb", "e1.dat", "e2.dat"}), c.status);
        if (c.status == 0) {
            EXPECT_EQ(out, "");
            Words modelRun{"SELF"};
            modelRun.insert(modelRun.end(), models.begin(), models.end());
            modelRun.insert(modelRun.end(), {"/kp", "Y"});
            EXPECT_EQ(children.size(), 3u);
            if (!children.empty()) {
                EXPECT_EQ(children[0], modelRun);
            }
        } else {
            EXPECT_EQ(out, "  Error -- The command of the model run is longer than 1024 characters\n");
            EXPECT_TRUE(children.empty());
        }
        plon::remove_matching("m.*");
        plon::remove_matching("*.sav");
    }
}

// A child run reads at most 32 keywords and 32 file words: a command that
// would hold more stops the run before anything is deleted or run, as one
// too long does.  The model run gets "/kp" besides the run's keywords; each
// fitting run a save file per model and its data file.
TEST_F(Driver, MultiDataCountsTheWordsOfItsChildRuns) {
    for (const char* f : {"e1.dat", "e2.dat"}) touch(f);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    // N files a0EXT, b0EXT, ..., which the word "?0*EXT" or "*EXT" lists.
    const auto files = [](const char* ext, int n) {
        Words w;
        for (int k = 0; k < n; ++k) w.push_back(std::string(1, char('a' + k % 26)) + std::to_string(k / 26) + ext);
        return w;
    };
    const auto keywords = [](int n) {
        Words w;
        for (int k = 0; k < n; ++k) w.insert(w.end(), {"/lm", "5"});
        return w;
    };
    const std::string modelRun =
        "  Error -- The command of the model run holds more than 32 keywords or 32 file names\n";
    const std::string fits = "  Error -- The command of the fitting runs holds more than 32 file names\n";
    const struct {
        const char* label;
        Words files;
        Words words;
        std::string refusal;   // "" when the run goes on
    } cases[] = {
        {"31 keywords", {"m1.pdb"}, keywords(31), ""},
        {"32 keywords", {"m1.pdb"}, keywords(32), modelRun},
        // 32 models go to the model run; their 32 save files and the data
        // file would be 33 words of a fitting run.
        {"32 models", files(".pdb", 32), {}, fits},
        {"33 models", files(".pdb", 33), {}, modelRun},
        {"31 save files", files(".sav", 31), {}, ""},
        {"32 save files", files(".sav", 32), {}, fits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& f : c.files) touch(f);
        children.clear();
        const std::string ext = c.files[0].substr(c.files[0].size() - 4);
        Words args{"*" + ext, "e1.dat", "e2.dat"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        run(args);
        if (c.refusal.empty()) {
            EXPECT_EQ(out.find("Error"), std::string::npos) << out;
            EXPECT_FALSE(children.empty());
        } else {
            EXPECT_EQ(out, c.refusal);
            EXPECT_TRUE(children.empty());
        }
        for (const std::string& f : c.files) std::remove(f.c_str());
        plon::remove_matching("*.sav");
    }
}

// Models of one stem share the names of their save files ("m.pdb" and
// "m.*.pdb" under all both give m00.sav, m01.sav), and a save file given
// twice goes once: the fitting runs' words are counted as they get them.
TEST_F(Driver, MultiDataCountsTheSaveFilesThatTheFitsGet) {
    for (const char* f : {"e1.dat", "e2.dat", "m.pdb", "m.*.pdb"}) touch(f);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    EXPECT_EQ(run({"ALL", "e1.dat", "e2.dat"}), 0) << out;
    EXPECT_EQ(out, "");
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1], (Words{"SELF", "m00.sav", "m01.sav", "e1.dat"}));

    plon::remove_matching("*.sav");
    for (int k = 2; k <= 31; ++k) touch("m." + std::to_string(k) + "*.pdb");
    children.clear();
    EXPECT_EQ(run({"ALL", "e1.dat", "e2.dat"}), 1);
    EXPECT_EQ(out, "  Error -- The command of the fitting runs holds more than 32 file names\n");
    EXPECT_TRUE(children.empty());
    plon::remove_matching("m.*");

    Words saves;
    for (char c = 'a'; c < 'a' + 26; ++c) saves.push_back(std::string(1, c) + ".sav");
    for (char c = 'A'; c < 'A' + 5; ++c) saves.push_back(std::string(1, c) + ".sav");
    for (const std::string& f : saves) touch(f);
    children.clear();
    EXPECT_EQ(run({"?.sav", "a.sav", "e1.dat", "e2.dat"}), 0) << out;
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].size(), 33u);
}

// A model word that the model run would refuse with all its models (as a
// run of one data file refuses it) stops the run before anything is
// deleted or run.
TEST_F(Driver, MultiDataRefusesWhatItsModelRunWouldRefuse) {
    const struct {
        Words models;
        std::string line;
    } cases[] = {
        {{"1hel.pdb", "x.txt"}, "  Error -- Wrong extension: TXT\n"},
        {{"nothere.pdb", "1hel.pdb"}, "  Error -- File does not exist nothere.pdb\n"},
        {{"all", "1hel.pdb"}, "  Error -- Unexpected words encountered \n"},
        {{"1hel.pdb", "all"}, "  Error -- Unexpected words encountered \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        for (const char* f : {"1hel.pdb", "x.txt", "1hel00.sav", "a.dat", "b.dat"}) touch(f);
        children.clear();
        Words args = c.models;
        args.insert(args.end(), {"a.dat", "b.dat"});
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(out, c.line);
        EXPECT_TRUE(children.empty());
        EXPECT_TRUE(fileExists("1hel00.sav"));
    }
}

// The keywords go to the model run as typed: a file whose name is the
// keyword in another case ("-LM" beside "-lm") is no keyword's name, and
// the run goes on as without it.
TEST_F(Driver, MultiDataPassesKeywordsAsTyped) {
    for (const char* f : {"m1.pdb", "e1.dat", "e2.dat", "-LM"}) touch(f);
    child = [](const Words& a) {
        if (a.back() == "Y") writeSaves(a);
        return 0;
    };
    for (const char* key : {"-lm", "-Lm"}) {
        SCOPED_TRACE(key);
        plon::remove_matching("m1*.sav");
        children.clear();
        EXPECT_EQ(run({"m1.pdb", "e1.dat", "e2.dat", key, "10"}), 0) << out;
        EXPECT_EQ(out, "");
        EXPECT_EQ(children.size(), 3u);
        if (!children.empty()) {
            EXPECT_EQ(children[0], (Words{"SELF", key, "10", "m1.pdb", "/kp", "Y"}));
        }
    }
}

// A model name that cannot be taken, among the matches of a wildcard, is
// refused alone: the other models are computed and fitted.
TEST_F(Driver, MultiDataRefusesAnUntakableModelNameAlone) {
    for (const char* f : {"ok.pdb", "a\tb.pdb", "e1.dat", "e2.dat"}) touch(f);
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    EXPECT_EQ(run({"*.pdb", "e1.dat", "e2.dat"}), 1);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], (Words{"SELF", "ok.pdb", "/kp", "Y"}));
    EXPECT_EQ(children[1], (Words{"SELF", "ok00.sav", "e1.dat"}));
    EXPECT_EQ(children[2], (Words{"SELF", "ok00.sav", "e2.dat"}));
    const std::string refusal = "  Error -- The name a\\tb.pdb cannot be taken: it holds a tab, a line "
                                "end or another control character\n";
    EXPECT_EQ(out, refusal);
    EXPECT_NE(readFile(kSummaryFile).find(refusal.substr(1)), std::string::npos);
}

// Whether a file word names data files is told by its file name, not by a
// folder on its way: a model or a save file in a folder whose name holds
// ".dat" is a model, fitted to the one data file.
TEST_F(Driver, AFolderOnTheWayMakesNoDataFile) {
    for (const char* d : {"exp.data", "old.dat"}) ASSERT_EQ(::mkdir(d, 0755), 0);
    for (const char* f : {"exp.data/1hel.pdb", "exp.data/other.pdb", "old.dat/1hel00.sav", "lyso.dat"})
        touch(f);
    EXPECT_EQ(run({"exp.data/1hel.pdb", "lyso.dat"}), 0);
    EXPECT_EQ(run({"old.dat/1hel00.sav", "lyso.dat"}), 0);
    EXPECT_TRUE(children.empty());
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].name, "exp.data/1hel.pdb");
    EXPECT_EQ(models[0].OPTION, 0);
    EXPECT_EQ(models[1].name, "old.dat/1hel00.sav");
    EXPECT_EQ(models[1].OPTION, 2);
    for (const Seen& m : models) {
        EXPECT_EQ(m.FITDATA, 'Y');
        EXPECT_EQ(m.dataFile, "lyso.dat");
    }
}

// With $TMPDIR unusable, the report of the save files goes to another
// temporary folder: the fits take the model run's own save files, never
// those that the folder shows.
TEST_F(Driver, MultiDataReportsElsewhereWhenTheTemporaryFolderIsMissing) {
    for (const char* f : {"1hel.pdb", "a.dat", "b.dat"}) touch(f);
    child = [](const Words& a) {
        if (a.back() != "Y") return 0;
        writeSaves(a);        // 1hel00.sav, reported
        touch("1hel01.sav");  // another run's
        return 0;
    };
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old != nullptr ? old : "";
    ASSERT_EQ(::setenv("TMPDIR", "/nonexistent-folder", 1), 0);
    const int status = run({"1hel.pdb", "a.dat", "b.dat"});
    if (old != nullptr)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1], (Words{"SELF", "1hel00.sav", "a.dat"}));
    EXPECT_EQ(children[2], (Words{"SELF", "1hel00.sav", "b.dat"}));
}

// A report of the save files that no temporary folder can take is told
// with the folders tried, $TMPDIR among them, escaped.  /tmp and /var/tmp
// are made read-only for the run alone (a mount namespace of its own).
TEST_F(Driver, MultiDataShowsTheTemporaryFolderEscapedWhenNoReportCanBeMade) {
    for (const char* f : {"1hel.pdb", "a.dat", "b.dat"}) touch(f);
    const std::string tmpdir = "/no\x1b]0;t\x07\xc2\x9b" "dir";
    // The program is opened before the mounts, which may hide the folder
    // it was built in (a build under /tmp).
    const int exe = ::open(VORTAN_EXE, O_PATH | O_CLOEXEC);
    ASSERT_GE(exe, 0);
    ChildProcess program([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        for (const char* folder : {"/tmp", "/var/tmp"})
            if (::mount("none", folder, "tmpfs", MS_RDONLY, nullptr) != 0) return 77;
        // The working folder, entered before, stays reachable.
        const int screen = ::open("screen.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (screen < 0 || ::dup2(screen, 1) < 0 || ::setenv("TMPDIR", tmpdir.c_str(), 1) != 0) return 126;
        const char* argv[] = {VORTAN_EXE, "1hel.pdb", "a.dat", "b.dat", nullptr};
        ::fexecve(exe, const_cast<char**>(argv), environ);
        return 126;
    });
    const int wstatus = program.wait();
    ::close(exe);
    ASSERT_TRUE(WIFEXITED(wstatus));
    if (WEXITSTATUS(wstatus) == 77) GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(wstatus), 1);
    const std::string screen = readFile("screen.txt");
    EXPECT_NE(screen.find("  Error -- The save files of the model run cannot be reported: "
                          "/no\\x1b]0;t\\x07\\xc2\\x9bdir/vortan-saves-"),
              std::string::npos)
        << screen;
    EXPECT_EQ(shownLines(screen), screen);
}

// --------------------------------------------------------- end to end

struct ProgramRun {
    int status;
    std::string out;
};

ProgramRun runProgram(const Words& args) {
    Words argv{VORTAN_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramRun r{};
    r.out = printed([&] { r.status = plon::run_program(argv).status; });
    return r;
}

TEST(Program, HostileNamesThroughAllCreateNothing) {
    WorkDir dir;
    touch("a;touch X.pdb");
    touch("e1.dat");
    touch("e2.dat");
    // The model file holds no atoms: the model computation stops.
    const std::string noEnt = " *.ent: No such file or directory\n";
    const auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    ProgramRun r = runProgram({"all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, noEnt.size()), noEnt);
    r = runProgram({"all", "e1.dat", "e2.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, noEnt.size()), noEnt);
    EXPECT_TRUE(endsWith(r.out, "  Error -- The model run ended with status 1\n"
                                "  Error -- No save file of the model a;touch X.pdb; its fits are skipped\n"
                                "  Error -- The data file e1.dat is not fitted: no model has a save file\n"
                                "  Error -- The data file e2.dat is not fitted: no model has a save file\n"))
        << r.out;
    EXPECT_FALSE(fileExists("X"));
    EXPECT_FALSE(fileExists(kDataListFile));
    EXPECT_EQ(runProgram({"/h"}).out, kUsage);
}

TEST_F(Driver, SummaryFileThatLeadsToAnInputIsRefusedBeforeItIsWritten) {
    struct Case {
        const char* target;  // the input that the summary name leads to
        bool hard;           // a hard link, else a symbolic one
        Words args;
    };
    const Case cases[] = {
        {"m.pdb", false, {"m.pdb"}},
        {"m.pdb", true, {"all"}},
        {"m.pdb", false, {"/lm", "20"}},
        {"m1.pdb", false, {"m*.pdb"}},
        {"e.dat", true, {"m.pdb", "e.dat"}},
        {"e.dat", false, {"m.pdb", "/dat", "e.dat"}},
        {"e.dat", false, {"m.pdb", "e.dat", "e2.dat"}},
    };
    for (const Case& c : cases) {
        for (const char* f : {"m.pdb", "m1.pdb", "e.dat", "e2.dat"}) touch(f);
        ::unlink(kSummaryFile);
        ASSERT_EQ(c.hard ? ::link(c.target, kSummaryFile) : ::symlink(c.target, kSummaryFile), 0);
        models.clear();
        children.clear();
        EXPECT_EQ(run(c.args), 1) << c.target;
        EXPECT_EQ(out, std::string("  Error -- Output file vortan_summary.txt leads to the input file ") +
                           c.target + "\n");
        EXPECT_EQ(readFile(c.target), "x\n") << c.target;
        EXPECT_TRUE(models.empty());
        EXPECT_TRUE(children.empty());
    }
}

// The input and data lists are the run's own: a user's files named
// vortan_inp.lst and data_inp.lst are neither read as lists nor replaced
// nor deleted, also when the command line names them.
TEST_F(Driver, UsersListFilesAreLeftAlone) {
    struct Case {
        Words args;
        Words models;       // the models computed in this process
        Words lastChild;    // the last child run, when there are any
    };
    const Case cases[] = {
        {{"m.pdb", "/dat", kInputListFile}, {"m.pdb"}, {}},
        {{"m.pdb", "/dat", kDataListFile}, {"m.pdb"}, {}},
        {{"all"}, {"m.pdb"}, {}},
        {{"/lm", "15"}, {"m.pdb"}, {}},
        {{"m.pdb", "e1.dat", "e2.dat"}, {}, {"SELF", "m00.sav", "e2.dat"}},
        {{"m.pdb", "e*.dat"}, {}, {"SELF", "m00.sav", "e2.dat"}},
    };
    child = [](const Words& a) {
        writeSaves(a);
        return 0;
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        for (const char* f : {"m.pdb", "e1.dat", "e2.dat"}) touch(f);
        std::ofstream(kInputListFile) << "u.pdb\n";
        std::ofstream(kDataListFile) << "u.dat\n";
        models.clear();
        children.clear();
        EXPECT_EQ(run(c.args), 0) << out;
        EXPECT_EQ(names(), c.models);
        if (!c.lastChild.empty()) {
            ASSERT_EQ(children.size(), 3u);
            EXPECT_EQ(children.back(), c.lastChild);
        }
        EXPECT_EQ(readFile(kInputListFile), "u.pdb\n");
        EXPECT_EQ(readFile(kDataListFile), "u.dat\n");
        plon::remove_matching("*.sav");
    }
}

// A signal that reached the run while a child ran (and was passed on to
// it) ends the run at once: no further child, no message, the signal's
// conventional status, and the signal left for the process to end by.
TEST_F(Driver, SignalDuringAChildRunEndsTheRun) {
    for (const char* f : {"m1.pdb", "e1.dat", "e2.dat"}) touch(f);
    struct Case {
        int signal;
        std::size_t atChild;  // the child run during which it arrives
    } const cases[] = {{SIGTERM, 1}, {SIGINT, 1}, {SIGHUP, 1}, {SIGTERM, 2}, {SIGHUP, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + " at " + std::to_string(c.atChild));
        children.clear();
        std::remove(kSummaryFile);
        plon::remove_matching("*.sav");
        child = [&](const Words& a) {
            writeSaves(a);
            childSignal = children.size() == c.atChild ? c.signal : 0;
            return childSignal == 0 ? 0 : 128 + childSignal;
        };
        EXPECT_EQ(run({"m1.pdb", "e1.dat", "e2.dat"}), 128 + c.signal);
        EXPECT_EQ(endSignal, c.signal);
        EXPECT_EQ(children.size(), c.atChild);
        EXPECT_EQ(out, "");
        EXPECT_EQ(readFile(kSummaryFile), header("m1.pdb e1.dat e2.dat"));
    }
    childSignal = 0;
}

TEST(FileNames, OutputStem) {
    const std::pair<const char*, const char*> cases[] = {
        {"pdb6lyz.ent", "6lyz"}, {"PDBX.pdb", "X"},     {"mypdb.pdb", "mypdb"},
        {"Pdbx.pdb", "Pdbx"},    {"dir/m10.pdb", "m10"}, {"pdb.pdb", "?"},
        {"a b.pdb", "a b"},      {"d x/a  b.c.pdb", "a  b"}, {"pdba b.pdb", "a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(outputStem(c.first).value_or("?"), c.second) << c.first;
    // The directory, however long, is no part of the stem; a name element
    // longer than the file specification takes gives none (after its own
    // message), never a cut one.
    EXPECT_EQ(outputStem(std::string(300, 'd') + "/sub/m.pdb").value_or("?"), "m");
    std::optional<std::string> none;
    const std::string out = printed([&] { none = outputStem(std::string(140, 'n') + ".pdb"); });
    EXPECT_FALSE(none.has_value()) << none.value_or("");
    EXPECT_NE(out.find("R02PFS"), std::string::npos) << out;
}

// ----------------------------------------------------------- save report

// The report of written save files goes only into a report file as a
// starting run makes it: never into another file that the environment
// names, through a link, or into a pipe (which would hold the run).
TEST(SaveReportFile, TakesOnlyAReportFileOfItsOwn) {
    WorkDir dir;
    {
        SaveReport report;
        ASSERT_TRUE(report.ok()) << report.error();
        EXPECT_EQ(reportSaveFile("m00.sav"), "");
        EXPECT_EQ(reportSaveFile("m01.sav"), "");
        std::vector<std::string> names;
        ASSERT_TRUE(report.names(names)) << report.error();
        EXPECT_EQ(names, (std::vector<std::string>{"m00.sav", "m01.sav"}));
    }
    EXPECT_EQ(std::getenv(kSaveReportVariable), nullptr);

    std::ofstream("victim.txt") << "precious\n";
    std::ofstream("vortan-saves-target") << "precious\n";
    ASSERT_EQ(::symlink("vortan-saves-target", "vortan-saves-link"), 0);
    ASSERT_EQ(::mkfifo("vortan-saves-fifo", 0600), 0);
    for (const char* named : {"victim.txt", "vortan-saves-link", "vortan-saves-fifo"}) {
        const std::string path = dir.path() + "/" + named;
        ASSERT_EQ(::setenv(kSaveReportVariable, path.c_str(), 1), 0);
        // Refused at once, with the reason.
        EXPECT_NE(reportSaveFile("m00.sav"), "") << named;
    }
    ::unsetenv(kSaveReportVariable);
    EXPECT_EQ(readFile("victim.txt"), "precious\n");
    EXPECT_EQ(readFile("vortan-saves-target"), "precious\n");
}

// The line of a report that no temporary folder could take shows each
// folder tried, $TMPDIR among them, escaped.
TEST(SaveReportFile, ThatCannotBeMadeIsToldWithItsFoldersEscaped) {
    const SaveReport report({"/no\x1b]0;t\x07\xc2\x9b" "dir", "/nonexistent-b"});
    ASSERT_FALSE(report.ok());
    const std::string line = unreportedLine(report);
    EXPECT_EQ(line.rfind(" Error -- The save files of the model run cannot be reported: "
                         "/no\\x1b]0;t\\x07\\xc2\\x9bdir/vortan-saves-",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find("; /nonexistent-b/vortan-saves-"), std::string::npos) << line;
    EXPECT_EQ(shownLines(line), line);
}

// A report that can be made in no folder says why for each; a name that
// cannot be written to it whole (a full device) is an error, and what was
// not written whole is not read back.
TEST(SaveReportFile, FailuresAreErrors) {
    WorkDir dir;
    {
        const SaveReport report({"/nonexistent-a", "/nonexistent-b"});
        EXPECT_FALSE(report.ok());
        EXPECT_NE(report.error().find("/nonexistent-a/vortan-saves-"), std::string::npos)
            << report.error();
        EXPECT_NE(report.error().find("/nonexistent-b/vortan-saves-"), std::string::npos)
            << report.error();
    }
    SaveReport report({dir.path()});
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(reportSaveFile("m00.sav"), "");
    // The file may grow by 4 bytes more: "m01.sav\n" does not fit.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit tight{12, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const std::string failed = reportSaveFile("m01.sav");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_NE(failed, "");
    EXPECT_EQ(reportSaveFile("m02.sav"), "");
    std::vector<std::string> names;
    ASSERT_TRUE(report.names(names)) << report.error();
    EXPECT_EQ(names, (std::vector<std::string>{"m00.sav", "m02.sav"}));
}

}  // namespace
}  // namespace vortan

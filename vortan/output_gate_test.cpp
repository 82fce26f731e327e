// Every output path of vortan (a model run, a restart from a save file, the
// fits of several data files, a name typed at the dialog's new-name prompt)
// against every hazard at an output name (a user's file, a read-only file,
// a dangling link, a link to an input, a folder) and against model names
// that give no stem of their own or carry a folder; then a run killed while
// it writes, and the gate's own rules.

#include "output_gate.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context.h"
#include "file_names.h"
#include "libtresk/stop.h"
#include "model.h"
#include "model_data.h"
#include "model_setup.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/printed.h"
#include "test_support/program_run.h"
#include "test_support/standard_input.h"
#include "test_support/work_dir.h"

#ifndef VORTAN_EXE
#error "VORTAN_EXE must name the vortan program"
#endif

namespace vortan {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string kFixtures = VORTAN_FIXTURES;

ProgramRun runVortan(const Words& args, const std::string& dir) {
    return runProgram(VORTAN_EXE, args, dir);
}

// A start-up step that caps the files the program writes at BYTES and lets
// the limit's signal end it, as a shell that leaves SIGXFSZ alone does.
std::function<bool()> fileLimitKills(rlim_t bytes) {
    return [bytes] {
        const rlimit lim{bytes, bytes};
        return ::signal(SIGXFSZ, SIG_DFL) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    };
}

// A save file and a curve of lysozyme, made once by the program itself.
struct Lysozyme {
    std::string save;   // the bytes of a save file of 1hel.pdb
    std::string curve;  // its intensity file, read as a curve
};

const Lysozyme& lysozyme() {
    static const Lysozyme l = [] {
        TempDir d("gate_fixture");
        fs::copy_file(kFixtures + "/1hel.pdb", d.file("1hel.pdb"));
        const ProgramRun r = runVortan({"1hel.pdb", "/kp", "y"}, d.path());
        if (r.status != 0) throw std::runtime_error("the lysozyme run failed: " + r.out);
        return Lysozyme{readFile(d.file("1hel00.sav")), readFile(d.file("1hel00.int"))};
    }();
    return l;
}

// The save file of lysozyme as if made from the model file MODEL (the name
// stored in its first record, 255 characters from byte 28).
std::string saveMadeFrom(const std::string& model) {
    std::string s = lysozyme().save;
    std::string name = model;
    name.resize(255, ' ');
    s.replace(28, 255, name);
    return s;
}

// ------------------------------------------------------ paths x hazards

enum class Path { ModelRun, Restart, MultiData };
enum class Hazard {
    UserFile, ReadOnlyFile, DanglingLink, LinkToModel, LinkToCurve, Folder,
    MissingFolder  // a name in a folder that is not there
};

struct HazardCase {
    Path path;
    Hazard hazard;
    const char* ext;   // the output name of serial 00 where the hazard stands
    const char* name;
};

void PrintTo(const HazardCase& c, std::ostream* os) { *os << c.name; }

const char* const kUserText = "the user's own\n";

// Puts the hazard H at the name AT; a link to an input leads to MODEL or
// to the curve a.dat.
void placeHazard(Hazard h, const std::string& at, const std::string& model) {
    switch (h) {
    case Hazard::UserFile: writeFile(at, kUserText); break;
    case Hazard::ReadOnlyFile:
        writeFile(at, kUserText);
        ASSERT_EQ(::chmod(at.c_str(), 0444), 0);
        break;
    case Hazard::DanglingLink: fs::create_symlink("nowhere/x", at); break;
    case Hazard::LinkToModel: fs::create_symlink(model, at); break;
    case Hazard::LinkToCurve: fs::create_symlink("a.dat", at); break;
    case Hazard::Folder: fs::create_directory(at); break;
    case Hazard::MissingFolder: break;
    }
}

// The hazard H at AT is as placeHazard left it, and nothing was made for
// it in the folder WHERE ("" the working folder).
void expectHazardKept(Hazard h, const std::string& at, const std::string& model,
                      const std::string& where) {
    switch (h) {
    case Hazard::UserFile: EXPECT_EQ(readFile(at), kUserText); break;
    case Hazard::ReadOnlyFile: {
        EXPECT_EQ(readFile(at), kUserText);
        struct stat st;
        ASSERT_EQ(::lstat(at.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        break;
    }
    case Hazard::DanglingLink:
        EXPECT_EQ(fs::read_symlink(at), "nowhere/x");
        EXPECT_FALSE(fs::exists(where + "nowhere"));
        break;
    case Hazard::LinkToModel: EXPECT_EQ(fs::read_symlink(at), model); break;
    case Hazard::LinkToCurve: EXPECT_EQ(fs::read_symlink(at), "a.dat"); break;
    case Hazard::Folder: EXPECT_TRUE(fs::is_empty(at)); break;
    case Hazard::MissingFolder: EXPECT_FALSE(fs::exists(where + "gone")); break;
    }
}

class BatchOutputs : public ::testing::TestWithParam<HazardCase> {
protected:
    void SetUp() override {
        fs::copy_file(kFixtures + "/1hel.pdb", dir.file("1hel.pdb"));
        writeFile(dir.file("keep.sav"), lysozyme().save);
        writeFile(dir.file("a.dat"), lysozyme().curve);
        writeFile(dir.file("b.dat"), lysozyme().curve);
    }
    // The input that the path reads as its model.
    const char* model() const { return GetParam().path == Path::Restart ? "keep.sav" : "1hel.pdb"; }
    Words args() const {
        switch (GetParam().path) {
        case Path::ModelRun: return {"1hel.pdb"};
        case Path::Restart: return {"keep.sav"};
        case Path::MultiData: return {"1hel.pdb", "a.dat", "b.dat"};
        }
        return {};
    }
    // The outputs left by the path when it starts at serial FIRST.
    Words outputs(int first) const {
        const auto base = [](int s) { return std::string("1hel0") + std::to_string(s); };
        if (GetParam().path == Path::MultiData) {
            Words w;
            for (const char* e : {".log", ".sav", ".flm", ".int", ".alm"}) w.push_back(base(first) + e);
            for (int fit = 1; fit <= 2; ++fit)
                for (const char* e : {".log", ".fit"}) w.push_back(base(first + fit) + e);
            return w;
        }
        return {base(first) + ".log", base(first) + ".int", base(first) + ".alm"};
    }
    TempDir dir{"gate_batch"};
};

TEST_P(BatchOutputs, AnEntryAtAnOutputNameTakesItsSerialAndStaysAsItWas) {
    const HazardCase& c = GetParam();
    const std::string at = dir.file(std::string("1hel00") + c.ext);
    placeHazard(c.hazard, at, model());
    const ProgramRun r = runVortan(args(), dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    expectHazardKept(c.hazard, at, model(), dir.path() + "/");
    // The inputs are as they were.
    EXPECT_EQ(readFile(dir.file("keep.sav")), lysozyme().save);
    EXPECT_EQ(readFile(dir.file("a.dat")), lysozyme().curve);
    EXPECT_EQ(readFile(dir.file("1hel.pdb")), readFile(kFixtures + "/1hel.pdb"));
    // Serial 00 is taken by the entry alone; the outputs follow it.
    for (const std::string& o : outputs(1)) EXPECT_TRUE(fs::is_regular_file(dir.file(o))) << o;
    for (const std::string& n : dir.names()) {
        EXPECT_TRUE(n.compare(0, 6, "1hel00") != 0 || n == std::string("1hel00") + c.ext) << n;
        EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PathsAndHazards, BatchOutputs,
    ::testing::Values(
        HazardCase{Path::ModelRun, Hazard::UserFile, ".log", "ModelRunUserLog"},
        HazardCase{Path::ModelRun, Hazard::ReadOnlyFile, ".sav", "ModelRunReadOnlySave"},
        HazardCase{Path::ModelRun, Hazard::DanglingLink, ".int", "ModelRunDanglingInt"},
        HazardCase{Path::ModelRun, Hazard::LinkToModel, ".alm", "ModelRunLinkToModel"},
        HazardCase{Path::ModelRun, Hazard::Folder, ".flm", "ModelRunFolder"},
        HazardCase{Path::Restart, Hazard::UserFile, ".int", "RestartUserInt"},
        HazardCase{Path::Restart, Hazard::ReadOnlyFile, ".alm", "RestartReadOnlyAlm"},
        HazardCase{Path::Restart, Hazard::DanglingLink, ".log", "RestartDanglingLog"},
        HazardCase{Path::Restart, Hazard::LinkToModel, ".int", "RestartLinkToSave"},
        HazardCase{Path::Restart, Hazard::Folder, ".fit", "RestartFolder"},
        HazardCase{Path::MultiData, Hazard::UserFile, ".fit", "MultiDataUserFit"},
        HazardCase{Path::MultiData, Hazard::ReadOnlyFile, ".log", "MultiDataReadOnlyLog"},
        HazardCase{Path::MultiData, Hazard::DanglingLink, ".flm", "MultiDataDanglingFlm"},
        HazardCase{Path::MultiData, Hazard::LinkToModel, ".int", "MultiDataLinkToModel"},
        HazardCase{Path::MultiData, Hazard::LinkToCurve, ".fit", "MultiDataLinkToCurve"},
        HazardCase{Path::MultiData, Hazard::Folder, ".alm", "MultiDataFolder"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ paths x names

struct NameCase {
    Path path;
    const char* model;    // the model file's name as the run or the save names it
    bool refused;         // no output file name can be formed
    const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class BatchNames : public ::testing::TestWithParam<NameCase> {
protected:
    TempDir dir{"gate_names"};
};

TEST_P(BatchNames, OutputsAreNamedByTheModelRunsRuleInTheWorkingFolder) {
    const NameCase& c = GetParam();
    const std::string model = c.model;
    fs::create_directory(dir.file("m"));
    fs::create_directory(dir.file("w"));
    const std::string work = dir.file("w");
    fs::create_directory(work + "/sub");
    const std::string at = work + "/" + model;
    Words args;
    if (c.path == Path::Restart) {
        writeFile(work + "/keep.sav", saveMadeFrom(model));
        args = {"keep.sav"};
    } else {
        fs::copy_file(kFixtures + "/1hel.pdb", at);
        writeFile(work + "/a.dat", lysozyme().curve);
        writeFile(work + "/b.dat", lysozyme().curve);
        args = {model};
        if (c.path == Path::MultiData) args.insert(args.end(), {"a.dat", "b.dat"});
    }
    // A model run may have been made in a folder that is gone since.
    if (c.path == Path::Restart) fs::remove_all(work + "/sub");
    const ProgramRun r = runVortan(args, work);
    const auto names = [&]() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(work)) out.push_back(e.path().filename());
        return out;
    };
    if (c.refused) {
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(" Error -- No output file name can be formed from the model file name"),
                  std::string::npos)
            << r.out;
        for (const std::string& n : names()) {
            for (const char* e : {".log", ".sav", ".flm", ".int", ".fit", ".alm"}) {
                const std::string ext = e;
                EXPECT_FALSE(n.size() == 6 && n.compare(2, 4, ext) == 0) << n;
            }
        }
        return;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> expected = {"1hel00.log", "1hel00.int", "1hel00.alm"};
    if (c.path == Path::MultiData)
        expected = {"1hel00.log", "1hel00.sav", "1hel01.fit", "1hel01.log", "1hel02.fit"};
    for (const std::string& o : expected) EXPECT_TRUE(fs::is_regular_file(work + "/" + o)) << o;
    // Nothing in the model's folder (which may be gone) nor above.
    if (fs::exists(work + "/sub")) {
        for (const auto& e : fs::directory_iterator(work + "/sub")) {
            EXPECT_EQ(e.path().filename(), "1hel.pdb");
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.file("m")));
    for (const std::string& n : names()) EXPECT_NE(n.compare(0, 2, "00"), 0) << n;
}

const std::string kLongName = std::string(140, 'n') + ".pdb";

INSTANTIATE_TEST_SUITE_P(
    PathsAndNames, BatchNames,
    ::testing::Values(
        NameCase{Path::ModelRun, "   .pdb", true, "ModelRunBlank"},
        NameCase{Path::ModelRun, ".pdb", true, "ModelRunNothingBeforeTheExtension"},
        NameCase{Path::ModelRun, kLongName.c_str(), true, "ModelRunLong"},
        NameCase{Path::ModelRun, "./1hel.pdb", false, "ModelRunDotSlash"},
        NameCase{Path::ModelRun, "sub/1hel.pdb", false, "ModelRunInAFolder"},
        NameCase{Path::Restart, "   .pdb", true, "RestartBlank"},
        NameCase{Path::Restart, kLongName.c_str(), true, "RestartLong"},
        NameCase{Path::Restart, "./1hel.pdb", false, "RestartDotSlash"},
        NameCase{Path::Restart, "../m/1hel.pdb", false, "RestartFolderAbove"},
        NameCase{Path::Restart, "sub/1hel.pdb", false, "RestartFolderGone"},
        NameCase{Path::MultiData, "   .pdb", true, "MultiDataBlank"},
        NameCase{Path::MultiData, kLongName.c_str(), true, "MultiDataLong"},
        NameCase{Path::MultiData, "./1hel.pdb", false, "MultiDataDotSlash"},
        NameCase{Path::MultiData, "sub/1hel.pdb", false, "MultiDataInAFolder"},
        NameCase{Path::ModelRun, "pdb.pdb", true, "ModelRunOnlyThePrefix"},
        NameCase{Path::ModelRun, "PDB.ent", true, "ModelRunOnlyTheCapitalPrefix"},
        NameCase{Path::ModelRun, "pdb   .pdb", true, "ModelRunThePrefixAndBlanks"},
        NameCase{Path::Restart, "pdb.pdb", true, "RestartOnlyThePrefix"},
        NameCase{Path::Restart, "sub/PDB.ent", true, "RestartOnlyTheCapitalPrefix"},
        NameCase{Path::MultiData, "pdb.pdb", true, "MultiDataOnlyThePrefix"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name holding a tab or a line end cannot pass the command line: it is
// refused as such, not as a missing file, and nothing is computed.
TEST(BatchNamesWithControlCharacters, AreRefusedAsNamesThatCannotBeTaken) {
    const std::pair<const char*, const char*> cases[] = {
        {"a\tb.pdb", "a\\tb.pdb"}, {"a\nb.pdb", "a\\nb.pdb"}, {"a.pdb\n", "a.pdb\\n"}};
    for (const auto& c : cases) {
        TempDir d("gate_tab");
        fs::copy_file(kFixtures + "/1hel.pdb", d.file(c.first));
        const ProgramRun r = runVortan({c.first}, d.path());
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(std::string("  Error -- The name ") + c.second +
                             " cannot be taken: it holds a tab, a line end or another control "
                             "character\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("File does not exist"), std::string::npos) << r.out;
        EXPECT_NE(readFile(d.file("vortan_summary.txt")).find("cannot be taken"), std::string::npos);
        EXPECT_EQ(d.names(), (Words{c.first, "vortan_summary.txt"}));
    }
}

// A name with a tab or a line end that reaches a run by another way than
// the command line (a wildcard, "all", the model name stored in a save file)
// is refused by the same message, with the summary line of a refused model;
// the other models go on, and no output takes the stem of the name's part
// after the control character ("b" of "z<tab>b.pdb").
struct UntakableCase {
    const char* file;    // the model file in the folder
    bool restart;        // the name is stored in a save file instead
    Words args;
    const char* shown;   // the name as the message shows it
    const char* name;
};

void PrintTo(const UntakableCase& c, std::ostream* os) { *os << c.name; }

class UntakableNames : public ::testing::TestWithParam<UntakableCase> {};

TEST_P(UntakableNames, AreRefusedOnEveryPath) {
    const UntakableCase& c = GetParam();
    TempDir d("gate_untakable");
    fs::copy_file(kFixtures + "/1hel.pdb", d.file("b.pdb"));
    if (c.restart)
        writeFile(d.file("keep.sav"), saveMadeFrom(c.file));
    else
        fs::copy_file(kFixtures + "/1hel.pdb", d.file(c.file));
    const ProgramRun r = runVortan(c.args, d.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string line = std::string("  Error -- The name ") + c.shown +
                             " cannot be taken: it holds a tab, a line end or another control "
                             "character\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(readFile(d.file("vortan_summary.txt")).find(line.substr(1)), std::string::npos);
    // "all" goes on with b.pdb, whose outputs are its own; nothing else is
    // named after b.
    const bool all = c.args.front() == "all";
    for (const std::string& n : d.names()) {
        if (n.compare(0, 3, "b00") == 0) {
            EXPECT_TRUE(all) << n;
        } else {
            EXPECT_EQ(n.find("00."), std::string::npos) << n;
        }
    }
    if (all) {
        EXPECT_TRUE(fs::is_regular_file(d.file("b00.int")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UntakableNames,
    ::testing::Values(
        UntakableCase{"z\tb.pdb", false, {"z*.pdb"}, "z\\tb.pdb", "WildcardTab"},
        UntakableCase{"z\nb.pdb", false, {"z*.pdb"}, "z\\nb.pdb", "WildcardLineEnd"},
        UntakableCase{"y\nq.pdb", false, {"all"}, "y\\nq.pdb", "AllLineEnd"},
        UntakableCase{"a\tb.pdb", true, {"keep.sav"}, "a\\tb.pdb", "RestartStoredTab"}),
    [](const auto& info) { return std::string(info.param.name); });

// A save file whose own name holds a line end, listed by a wildcard, is
// refused the same way (its name would break the lines that name it),
// though its outputs are named from the model it stores.
TEST(UntakableSaveName, IsRefusedWhenListed) {
    TempDir d("gate_untakable_save");
    writeFile(d.file("k\ne.sav"), saveMadeFrom("1hel.pdb"));
    const ProgramRun r = runVortan({"k*.sav"}, d.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("  Error -- The name k\\ne.sav cannot be taken: it holds a tab, a line end or "
                         "another control character\n"),
              std::string::npos)
        << r.out;
    for (const std::string& n : d.names()) EXPECT_EQ(n.find("00."), std::string::npos) << n;
}

// ------------------------------------------------ the dialog's prompt

// The coefficient file's name is taken by a folder once the serial is
// chosen, so the dialog asks for a new name: a name typed there passes the
// same checks as every other output name and is asked again when refused.
struct PromptCase {
    Hazard hazard;
    const char* typed;    // the answer at the prompt (".flm" is added)
    const char* message;  // the line that refuses it
    const char* name;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class DialogPrompt : public ::testing::TestWithParam<PromptCase> {
protected:
    void TearDown() override {
        for (int u : {kWork, kLog}) ctx.units.close(u);
        modelStages().atoms = atoms;
    }
    // Runs the dialog for 1hel.pdb (option 0, the model, defaults up to the
    // hydrogens) with a folder at its coefficient file's name: TYPED (names,
    // one a line) then "good" answer the new-name prompt; then no fit and
    // the defaults.  What the run printed.
    std::string answerThePrompt(const std::string& typed) {
        modelStages().atoms = [this](Context& cx, ModelData& md, int lm, int ns, int noamp) {
            fs::create_directory("1hel00.flm");
            atoms(cx, md, lm, ns, noamp);
        };
        StandardInput in;
        in.feed("0\n1hel\n\n\n\n\n\n" + typed + "good\nn\n\n\n\n\n");
        ctx.batch = false;
        ctx.KEEPOUT = 'Y';
        return printed([&] { runModel(ctx, std::string()); });
    }
    WorkDir dir{"gate_prompt"};
    Context ctx;
    decltype(ModelStages::atoms) atoms = modelStages().atoms;
};

TEST_P(DialogPrompt, ATypedNameIsCheckedAsEveryOutputName) {
    const PromptCase& c = GetParam();
    fs::copy_file(kFixtures + "/1hel.pdb", "1hel.pdb");
    const std::string model = readFile("1hel.pdb");
    const std::string typed = std::string(c.typed) + ".flm";
    placeHazard(c.hazard, typed, "1hel.pdb");
    const std::string out = answerThePrompt(std::string(c.typed) + "\n");
    EXPECT_NE(out.find(" LOASAV: Error  --  cannot open file  1hel00.flm\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string(" LOASAV: Error  --  cannot open file  ") + typed + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file("good.flm"));
    EXPECT_NE(out.find("Coefficients   saved to file good.flm"), std::string::npos) << out;
    EXPECT_EQ(readFile("1hel.pdb"), model);
    expectHazardKept(c.hazard, typed, "1hel.pdb", "");
    for (const std::string& n : dir.names()) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

INSTANTIATE_TEST_SUITE_P(
    TypedNames, DialogPrompt,
    ::testing::Values(
        PromptCase{Hazard::UserFile, "mine", "  Error -- Output file mine.flm exists already\n",
                   "UserFile"},
        PromptCase{Hazard::ReadOnlyFile, "ro", "  Error -- Output file ro.flm exists already\n",
                   "ReadOnlyFile"},
        PromptCase{Hazard::DanglingLink, "dangling",
                   "  Error -- Output file dangling.flm exists already\n", "DanglingLink"},
        PromptCase{Hazard::LinkToModel, "tomodel",
                   "  Error -- Output file tomodel.flm leads to the input file 1hel.pdb\n",
                   "LinkToModel"},
        PromptCase{Hazard::Folder, "dir", "  Error -- Output file dir.flm exists already\n",
                   "Folder"},
        PromptCase{Hazard::MissingFolder, "gone/x",
                   "  Error -- cannot open file 'gone/x.flm' (unit 3): No such file or directory\n",
                   "FolderThatIsNotThere"}),
    [](const auto& info) { return std::string(info.param.name); });

// The model itself, typed with its extension, is refused as the input.
TEST_F(DialogPrompt, TheModelTypedAtThePromptIsRefused) {
    fs::copy_file(kFixtures + "/1hel.pdb", "1hel.pdb");
    const std::string model = readFile("1hel.pdb");
    const std::string out = answerThePrompt("1hel.pdb\n./1hel.pdb\n");
    EXPECT_NE(out.find("  Error -- Output file 1hel.pdb leads to the input file 1hel.pdb\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Error -- Output file ./1hel.pdb leads to the input file 1hel.pdb\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile("1hel.pdb"), model);
    EXPECT_TRUE(fs::is_regular_file("good.flm"));
}

// Another output name of the model, typed in place of the coefficient file,
// is refused as a name taken: written now, it would stop the model's own
// output later (or hold coefficients under the save file's name).
TEST_F(DialogPrompt, AnotherOutputOfTheModelTypedAtThePromptIsRefused) {
    fs::copy_file(kFixtures + "/1hel.pdb", "1hel.pdb");
    const std::string out =
        answerThePrompt("1hel00.sav\n./1hel00.int\n1hel00.alm\n1hel00.fit\nvortan_summary.txt\n");
    for (const char* own : {"1hel00.sav", "./1hel00.int", "1hel00.alm", "1hel00.fit"}) {
        EXPECT_NE(out.find(std::string("  Error -- Output file ") + own +
                           " is another output of this model\n"),
                  std::string::npos)
            << own << out;
    }
    EXPECT_NE(out.find("  Error -- Output file vortan_summary.txt is the summary file of the runs\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists("vortan_summary.txt"));
    EXPECT_TRUE(fs::is_regular_file("good.flm"));
    EXPECT_NE(out.find("VORTAN data    saved to file 1hel00.sav"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error writing file"), std::string::npos) << out;
    EXPECT_NE(readFile("1hel00.sav").find("1hel.pdb"), std::string::npos);
}

// A save file that cannot be made gives the system's reason after its
// warning.
TEST(SaveFileNotMade, GivesTheSystemsReason) {
    TempDir d("gate_reason");
    fs::copy_file(kFixtures + "/1hel.pdb", d.file("1hel.pdb"));
    writeFile(d.file("1hel00.sav.part"), "");
    for (int k = 1; k <= 999; ++k) writeFile(d.file("1hel00.sav.part" + std::to_string(k)), "");
    const ProgramRun r = runVortan({"1hel.pdb", "/kp", "y"}, d.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("  Warning: Error writing file 1hel00.sav\n  Error -- cannot open file "
                         "'1hel00.sav' (unit 3): File exists\n"),
              std::string::npos)
        << r.out;
}

// ------------------------------------------- removal and interruption

// A batch model of 1hel.pdb with a fit and without /kp, whose fit stage
// the test replaces; the stage is given back when the test ends.
class OutputRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(kFixtures + "/1hel.pdb", "1hel.pdb");
        ctx.batch = true;
        ctx.KEEPOUT = 'N';
        ctx.NS = 51;
        ctx.inputName = "1hel.pdb";
        ctx.FITDATA = 'Y';
    }
    void TearDown() override {
        modelStages().fit = fit;
        ctx.units.close(kLog);
    }
    WorkDir dir{"gate_removal"};
    Context ctx;
    const decltype(ModelStages::fit) fit = modelStages().fit;
};

// The outputs that batch mode deletes are removed only while they are the
// files that the run wrote: a file put in their place is the user's.
TEST_F(OutputRemoval, OnlyTheFilesThisRunWroteAreDeleted) {
    // In place of the fit: the save and coefficient files are replaced by
    // the user's own (a new file under each name).
    modelStages().fit = [](Context&, ModelData& md) {
        for (const char* e : {".sav", ".flm"}) {
            const std::string n = md.BASENAME + e;
            ASSERT_EQ(::unlink(n.c_str()), 0) << n;
            writeFile(n, kUserText);
        }
    };
    printed([&] { runModel(ctx, "1hel.pdb"); });
    EXPECT_EQ(readFile("1hel00.sav"), kUserText);
    EXPECT_EQ(readFile("1hel00.flm"), kUserText);
    for (const char* gone : {"1hel00.int", "1hel00.alm"}) EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::is_regular_file("1hel00.log"));
}

// A model left on the way, abandoned or stopped (here by a failed
// allocation in its fit), leaves what its normal end leaves: without /kp
// its save and coefficient files go, its log stays.
TEST_F(OutputRemoval, AModelLeftOnTheWayLeavesWhatItsNormalEndLeaves) {
    modelStages().fit = [](Context&, ModelData&) { throw std::bad_alloc(); };
    printed([&] { EXPECT_THROW(runModel(ctx, "1hel.pdb"), std::bad_alloc); });
    EXPECT_EQ(dir.names(), (Words{"1hel.pdb", "1hel00.log"}));
}

// A run killed while it writes its save file (here by the file-size limit's
// signal, at a known point of the write) leaves nothing under the save
// file's name: a later restart meets no empty or partial save file, and the
// next run takes the next serial.
TEST(KilledWhileWriting, LeavesNoPartialOutputUnderItsName) {
    TempDir dir("gate_kill");
    fs::copy_file(kFixtures + "/1hel.pdb", dir.file("1hel.pdb"));
    // The save file of 51 points is 333 KB.
    ChildProcess run = startProgram(VORTAN_EXE, {"1hel.pdb", "/kp", "y"}, dir.path(), "/dev/null",
                                    "/dev/null", 0, fileLimitKills(100000));
    const int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_TRUE(fs::is_regular_file(dir.file("1hel00.log")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("1hel00.flm")));
    EXPECT_FALSE(fs::exists(dir.file("1hel00.sav")));
    EXPECT_EQ(fs::file_size(dir.file("1hel00.sav.part")), 100000u);

    ProgramRun r = runVortan({"1hel00.sav"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error -- File does not exist 1hel00.sav"), std::string::npos) << r.out;
    r = runVortan({"1hel.pdb", "/kp", "y"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(dir.file("1hel01.sav")), lysozyme().save);
}

// A run whose summary record the file-size limit cuts (its signal left as
// the shell leaves it) leaves no cut record in the summary file: the file
// holds what it held, or that and the run's records whole.  Here the
// records (the header alone is longer) cannot fit in the 50 bytes left
// below the limit: their append is cut, the signal does not end the run
// between its parts, and the part that went is taken back, so the file
// holds what it held and the run ends with its failure told.
TEST(KilledWhileWriting, LeavesNoCutRecordInTheSummary) {
    TempDir dir("gate_summary_limit");
    TempDir capture("gate_summary_limit_out");
    fs::copy_file(kFixtures + "/1hel.pdb", dir.file("1hel.pdb"));
    constexpr rlim_t kLimit = 400000;   // above every output of the model
    const std::string earlier = std::string(kLimit - 50, 'x') + "\n";
    writeFile(dir.file("vortan_summary.txt"), earlier);
    ChildProcess run = startProgram(VORTAN_EXE, {"1hel.pdb"}, dir.path(), capture.file("out"),
                                    "/dev/null", 0, fileLimitKills(kLimit));
    const int status = run.wait(60);
    const std::string out = readFile(capture.file("out"));
    // Not ended by the limit's signal: the run went on to its end and
    // failed for the records it could not add.
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("  Error -- Records could not be added to vortan_summary.txt: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("File too large"), std::string::npos) << out;
    // The model itself was computed and written.
    EXPECT_NE(out.find("Net amplitudes saved to file 1hel00.alm"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file(dir.file("1hel00.alm")));
    // Nothing of the cut append is left: the file is as it was.
    const std::string summary = readFile(dir.file("vortan_summary.txt"));
    ASSERT_EQ(summary.compare(0, earlier.size(), earlier), 0);
    const std::string added = summary.substr(earlier.size());
    EXPECT_EQ(added, "");
}

// A model refused before its first output (a link to its input appeared
// at an output name once its serial was claimed) takes its empty log away.
TEST(ClaimedLog, GoesWithAModelRefusedBeforeItsFirstOutput) {
    WorkDir dir("gate_claim");
    writeFile("1hel.pdb", "model\n");
    auto md = std::make_unique<ModelData>();
    Context ctx;
    ctx.batch = true;
    ctx.inputName = "1hel.pdb";
    makeBaseName(ctx, *md, "1hel");
    EXPECT_EQ(md->BASENAME, "1hel00");
    EXPECT_TRUE(fs::is_regular_file("1hel00.log"));
    fs::create_symlink("1hel.pdb", "1hel00.alm");
    const std::string out = printed([&] { EXPECT_THROW(openLog(ctx, *md), ModelFailed); });
    EXPECT_NE(out.find(" Error -- Output file 1hel00.alm leads to the input file 1hel.pdb"),
              std::string::npos)
        << out;
    EXPECT_EQ(dir.names(), (Words{"1hel.pdb", "1hel00.alm"}));
    EXPECT_EQ(readFile("1hel.pdb"), "model\n");
}

// ------------------------------------------------------------ the gate

TEST(Gate, ClaimsAndOutputsAreNewEntriesAndOnlyOwnFilesGo) {
    WorkDir dir("gate_unit");
    OutputGate gate;
    writeFile("in.pdb", "model\n");
    gate.protect({"in.pdb", ""});
    EXPECT_EQ(gate.claim(4, "m00.log"), 0);
    EXPECT_TRUE(gate.created("m00.log"));
    EXPECT_EQ(gate.claim(4, "m00.log"), EEXIST);  // a second run finds it taken
    fs::create_symlink("nowhere", "m01.log");
    EXPECT_EQ(gate.claim(4, "m01.log"), EEXIST);
    CHANNELS().close(4);

    EXPECT_EQ(gate.refusal("  "), " Error -- No output file name is given");
    EXPECT_EQ(gate.refusal("in.pdb"), " Error -- Output file in.pdb leads to the input file in.pdb");
    EXPECT_EQ(gate.refusal("m01.log"), " Error -- Output file m01.log exists already");
    EXPECT_EQ(gate.refusal("x\ty"),
              " Error -- The name x\\ty cannot be taken: it holds a tab, a line end or another "
              "control character");
    EXPECT_EQ(gate.refusal("m00.int"), "");

    gate.open(3, "m00.int");
    EXPECT_FALSE(fs::exists("m00.int"));  // written beside its name
    CHANNELS().print(3, "(A)", "whole");
    gate.finish(3);
    EXPECT_EQ(readFile("m00.int"), "whole\n");
    EXPECT_THROW(gate.open(3, "m00.int"), OutputRefused);

    gate.open(3, "m00.alm");
    CHANNELS().print(3, "(A)", "part");
    gate.abandon(3);
    EXPECT_EQ(dir.names(), (Words{"in.pdb", "m00.int", "m00.log", "m01.log"}));

    // Removal: a file this run made goes; a file of the same name made by
    // someone else, or never made by the run, stays.
    gate.remove("in.pdb");
    gate.remove("m01.log");
    EXPECT_TRUE(fs::exists("in.pdb"));
    EXPECT_TRUE(fs::is_symlink("m01.log"));
    ::unlink("m00.int");
    writeFile("m00.int", kUserText);
    gate.remove("m00.int");
    EXPECT_EQ(readFile("m00.int"), kUserText);
    gate.remove("m00.log");
    EXPECT_FALSE(fs::exists("m00.log"));
}

// ------------------------------------------------- the gate's own files

// A file put in place of one of the run's files, however soon after the
// run's file went, is never taken for it: the gate holds its files open,
// so no other file can have their numbers.  Many rounds, each within one
// tick of the clock that stamps the files' changes.
TEST(GateFiles, AFileInPlaceOfTheRunsOwnIsNeverTakenForIt) {
    WorkDir dir("gate_own");
    OutputGate gate;
    for (int round = 0; round < 200; ++round) {
        gate.open(3, "m00.int");
        CHANNELS().print(3, "(A)", "run");
        gate.finish(3);
        ASSERT_EQ(::unlink("m00.int"), 0);
        writeFile("m00.int", kUserText);
        gate.remove("m00.int");
        ASSERT_EQ(readFile("m00.int"), kUserText) << round;
        ASSERT_EQ(::unlink("m00.int"), 0);

        // The same for a file still being written, under its temporary name.
        gate.open(3, "m00.alm");
        ASSERT_EQ(::unlink("m00.alm.part"), 0);
        writeFile("m00.alm.part", kUserText);
        gate.abandon(3);
        ASSERT_EQ(readFile("m00.alm.part"), kUserText) << round;
        ASSERT_EQ(::unlink("m00.alm.part"), 0);
    }
}

// A symbolic link put in place of one of the run's files, leading to that
// very file (moved to another name), is not the run's file: the link is
// the user's entry and stays, and the file it leads to with it.  Both for
// a finished output that the run removes and for one still being written,
// under its temporary name, that the run abandons.
TEST(GateFiles, ALinkInPlaceOfTheRunsOwnFileLeadingToItIsLeftAlone) {
    struct LinkCase {
        const char* output;   // the output's name
        const char* at;       // the name that the link takes
        bool finished;        // finished and removed, or abandoned
    };
    const LinkCase cases[] = {
        {"m00.int", "m00.int", true},
        {"m00.alm", "m00.alm.part", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.at);
        WorkDir dir("gate_own_link");
        OutputGate gate;
        gate.open(3, c.output);
        CHANNELS().print(3, "(A)", "run");
        if (c.finished) gate.finish(3);
        ASSERT_EQ(::rename(c.at, "moved"), 0);
        ASSERT_EQ(::symlink("moved", c.at), 0);
        if (c.finished) {
            EXPECT_FALSE(gate.created(c.at));
            gate.remove(c.at);
        } else {
            gate.abandon(3);
        }
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(c.at, error), fs::path("moved")) << error.message();
        EXPECT_EQ(readFile("moved"), "run\n");
        EXPECT_EQ(dir.names(), (Words{c.at, "moved"}));
    }
}

// Every way out of a model or a run (an exception other than a failed
// write included) takes away the temporary file of an output still being
// written; the files that the model kept are then the user's, which the
// gate no longer removes.
TEST(GateFiles, EveryWayOutTakesAwayWhatIsStillBeingWritten) {
    WorkDir dir("gate_way_out");
    {
        OutputGate gate;
        gate.open(3, "m00.sav", fortio::Form::Unformatted);
        gate.open(7, "m00.flm");
        CHANNELS().print(7, "(A)", "part");
        ASSERT_TRUE(fs::exists("m00.sav.part"));
        ASSERT_TRUE(fs::exists("m00.flm.part"));
        gate.endModel();
        EXPECT_TRUE(dir.names().empty());
        EXPECT_FALSE(CHANNELS().isOpen(3));
        EXPECT_FALSE(CHANNELS().isOpen(7));

        gate.open(3, "m00.int");
        gate.finish(3);
        gate.endModel();
        gate.remove("m00.int");
        EXPECT_TRUE(fs::is_regular_file("m00.int"));

        gate.open(3, "m01.int");
    }  // the gate ends with the run
    EXPECT_EQ(dir.names(), (Words{"m00.int"}));
    EXPECT_FALSE(CHANNELS().isOpen(3));
}

// With no descriptor left to hold a new file by, the output cannot be made
// (an error, or another serial for the log) and nothing is left behind.
TEST(GateFiles, NoDescriptorLeftMakesNoOutputAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    // The sanitizers' own checks open descriptors (a pipe to probe memory):
    // with none left they report faults of their own.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
#endif
    WorkDir dir("gate_no_descriptor");
    OutputGate gate;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // The lowest free descriptor: the open takes it, and no other is left.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    const rlimit tight{static_cast<rlim_t>(lowest) + 1, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int claimed = gate.claim(4, "m00.log");
    bool refused = false;
    try {
        gate.open(3, "m00.int");
    } catch (const fortio::Error&) {
        refused = true;
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(claimed, EMFILE);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(dir.names().empty());
    EXPECT_FALSE(CHANNELS().isOpen(3));
    EXPECT_FALSE(CHANNELS().isOpen(4));
}

}  // namespace
}  // namespace vortan

// The walker of a data file's cases against the run itself: in every mode
// and branch the input files the walker finds are the files the run opens,
// in the same order, and a record that stops the run is where the walker
// finds the run's stop, reading on for the files of the later cases.

#include "case_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"
#include "driver_run_for_tests.h"
#include "fixtures_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/work_dir.h"
#include "map_files_for_tests.h"

namespace zorfatom {
namespace {

// ---------------------------------------------------------- input files

const std::string kBeads = "1.0E-8\n     3\n0 0 0 2\n5 0 0 2\n0 5 0 2\n";
// Two overlapping beads: with the Oseen tensor the supermatrix cannot be
// factorised and the case fails.
const std::string kCloseBeads = "1.0E-8\n     2\n0 0 0 1\n0.5 0 0 1\n";
const std::string kOneAtom =
    "ATOM      1  CA  GLY A   1      12.000  -3.000   7.500  1.00  0.00           C\nEND\n";
const std::string kSubunits = "1\n1 0 0 0 0 0 6 6\n0\n";
const std::string kUserDipoles = "  2\n0 0.6 0.8\n1 1 1\n";
// A file of the fixtures folder, copied when the test runs.
const std::string kUbiquitin = "@nmr/ubq20.pdb";

Grid cube() {
    Grid g(3, 3, 3);
    for (float& v : g.v) v = 1.0f;
    return g;
}

// The formatted map of the cube: one (6F10.4) record per row.
std::string formattedCube() {
    std::string out;
    for (int row = 0; row < 9; ++row) out += "    1.0000    1.0000    1.0000\n";
    return out;
}

// ------------------------------------------------------------ records

std::string names(const std::string& title, const std::string& job, const std::string& file) {
    return title + "\n" + job + "\n" + file + "\n";
}

// Minibead radii 1.5 and 2.5 A.
const std::string kTwoRadii = "2\n1.5\n2.5\n";

// T and eta defaulted, M, v-bar and rho, the requests (NQ, NDIST and
// their maxima), no covolume, no 6x6 matrix.
std::string conditions(const std::string& requests = "      0\n      0\n") {
    return "-1.\n-1.\n15000.\n0.73\n1.0\n" + requests + "      0\n0\n";
}
const std::string kRequests = "     11\n1.0E7\n     10\n-1.\n";

// The NMR records after the radii: T and eta defaulted, the dipole set
// (and file), the constants of 15N and one field.
std::string nmrTail(const std::string& dipoles,
                    const std::string& constants = "-2.71\n1.02\n-160.\n1\n14.1\n") {
    return "-1.\n-1.\n" + dipoles + constants;
}

// --------------------------------------------------------------- table

struct Branch {
    const char* name;
    int IMODE;
    int IND;
    std::vector<std::pair<std::string, std::string>> files;
    std::string data;
    int status;   // of the run: 0 at the closing title, 1 at an error stop
    // The inputs that the walker finds beyond those of the cases that the
    // run reaches: the files named after the stopping value, its own case's
    // and the later cases'.
    std::vector<std::string> later = {};
    // Files the walker finds that the run passes over: the dipole file of
    // a case whose calculation failed.
    std::vector<std::string> skipped = {};
    bool failsACase = false;   // a case of the run has no results
    bool readsOn = true;       // the walker reads on to the case after a stop
};

void PrintTo(const Branch& b, std::ostream* os) { *os << b.name; }

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class WalkerAgainstRun : public ::testing::TestWithParam<Branch> {};

TEST_P(WalkerAgainstRun, FindsTheFilesTheRunOpensAndEndsWhereItEnds) {
    const Branch& b = GetParam();
    WorkDir dir;
    for (const auto& f : b.files)
        writeFile(f.first, f.second.rfind('@', 0) == 0 ? readFile(kFixtures + "/" + f.second.substr(1)) : f.second);
    const std::string datafile = dataFileName(b.IMODE);
    writeFile(datafile, b.data);

    const DataFileWalk walk = walkDataFile(b.IMODE, datafile);

    auto ctx = std::make_unique<Context>();
    ctx->settings.modezorfa.IND = b.IND;
    std::vector<std::string> opened;
    ctx->units.observeOpens([&](int, const std::string& file, fortio::Status status) {
        if (status == fortio::Status::Old && file != datafile) opened.push_back(file);
    });
    const int status = runDriver(*ctx, b.IMODE);
    const std::string screen = readFile("screen.txt");
    ASSERT_EQ(status, b.status) << screen;

    // The cases whose names were read, each announced on the screen.
    EXPECT_EQ(walk.cases, countOf(screen, "\n Case: ")) << screen;
    EXPECT_EQ(screen.find(" *** No results are written for this case") != std::string::npos, b.failsACase)
        << screen;
    if (b.status == 0) {
        EXPECT_EQ(walk.end, DataFileWalk::End::ClosingTitle);
        std::vector<std::string> expected;
        for (const std::string& name : walk.inputs)
            if (std::find(b.skipped.begin(), b.skipped.end(), name) == b.skipped.end()) expected.push_back(name);
        EXPECT_EQ(expected.size() + b.skipped.size(), walk.inputs.size());
        EXPECT_EQ(expected, opened) << screen;
    } else {
        // The run stops at a record: the walker finds the stop there, the
        // run opening only files of the cases up to it, and reads on to the
        // later case.
        EXPECT_EQ(walk.end, DataFileWalk::End::Stop) << screen;
        EXPECT_EQ(walk.named > walk.cases, b.readsOn);
        ASSERT_LE(opened.size(), walk.runInputs);
        ASSERT_LE(walk.runInputs, walk.inputs.size());
        EXPECT_EQ(std::vector<std::string>(walk.inputs.begin(), walk.inputs.begin() + static_cast<long>(opened.size())),
                  opened);
    }
    // The files beyond the run's reach are still found, so that no output
    // of the run can replace them.
    EXPECT_EQ(std::vector<std::string>(walk.inputs.begin() + static_cast<long>(walk.runInputs), walk.inputs.end()),
              b.later);
}

// Every mode, and in each the branches of its records; two cases where the
// order of the files counts.
const Branch kSoundRuns[] = {
    {"beads_requests_then_none", 11, 1,
     {{"three.bea", kBeads}, {"again.bea", kBeads}},
     names("Requests", "three", "three.bea") + conditions(kRequests) + names("None", "again", "again.bea") +
         conditions() + "*\n",
     0},
    {"beads_failed_case_skips_its_requests", 11, 0,
     {{"close.bea", kCloseBeads}, {"three.bea", kBeads}},
     names("Fails", "close", "close.bea") + conditions(kRequests) + names("Next", "three", "three.bea") +
         conditions(kRequests) + "*\n",
     0, {}, {}, true},
    // The automatic range of radii builds shells of up to 2000 minibeads:
    // the double-sum approximation calculates them in a short time.
    {"atoms_automatic_radii_then_c_alpha_two_radii", 21, 2,
     {{"one.pdb", kOneAtom}, {"ca.pdb", kOneAtom}},
     names("Atoms", "one", "one.pdb") + "4.0\n-1\n" + conditions(kRequests) + names("CA", "ca", "ca.pdb") +
         "-4.0\n" + kTwoRadii + conditions() + "*\n",
     0},
    {"nmr_dipole_sets_0_and_9", 25, 1,
     {{"ub.pdb", kUbiquitin}, {"user.dip", kUserDipoles}},
     names("No dipoles", "none", "ub.pdb") + "2.9\n2\n2.5\n3.5\n" + nmrTail("0\n") +
         names("User dipoles", "user", "ub.pdb") + "2.9\n2\n2.5\n3.5\n" + nmrTail("9\nuser.dip\n") + "*\n",
     0},
    // Eight fields, as many as the tables take: all are read, and the case
    // is relaxed at each.
    {"nmr_eight_fields", 25, 1,
     {{"ub.pdb", kUbiquitin}, {"user.dip", kUserDipoles}},
     names("Eight fields", "eight", "ub.pdb") + "2.9\n2\n2.5\n3.5\n" +
         nmrTail("9\nuser.dip\n", "-2.71\n1.02\n-160.\n8\n9.4\n11.7\n14.1\n16.4\n18.8\n21.1\n23.5\n28.2\n") + "*\n",
     0},
    // The first case fails (its extrapolation gives no rotational
    // diffusion): its dipole file is passed over with its records.
    {"nmr_failed_case_then_c_alpha_two_fields", 25, 1,
     {{"ub.pdb", kUbiquitin}, {"user.dip", kUserDipoles}, {"other.dip", kUserDipoles}},
     names("Fails", "fails", "ub.pdb") + "-2.9\n2\n2.5\n3.5\n" +
         nmrTail("9\nuser.dip\n", "-2.71\n1.02\n-160.\n2\n14.1\n18.8\n") +
         names("C-alpha", "ca", "ub.pdb") + "-2.9\n2\n1.5\n2.5\n" +
         nmrTail("9\nother.dip\n", "-2.71\n1.02\n-160.\n2\n14.1\n18.8\n") + "*\n",
     0, {}, {"user.dip"}, true},
    {"map_types_2_3_4", 31, 1,
     {{"cube.spi", spiderFile(cube(), 1032, 1032.0f)},
      {"cube.mrc", mrcFile(cube(), MrcHeader{})},
      {"cube.fmt", formattedCube()}},
     names("Spider", "spi", "cube.spi") + "0.5\n2.0\n2\n" + kTwoRadii + conditions(kRequests) +
         names("MRC", "mrc", "cube.mrc") + "0.5\n2.0\n3\n" + kTwoRadii + conditions() +
         names("Formatted", "fmt", "cube.fmt") + "0.5\n2.0\n4\n3\n3\n3\n" + kTwoRadii + conditions() + "*\n",
     0},
    {"voxels", 34, 1,
     {{"cube.pix", pixbitFile(4, 4, 4, 2.0f, {0xFF})}, {"again.pix", pixbitFile(4, 4, 4, 2.0f, {0xFF})}},
     names("Voxels", "pix", "cube.pix") + "2\n0.8\n1.2\n" + conditions(kRequests) +
         names("Again", "again", "again.pix") + "2\n0.8\n1.2\n" + conditions() + "*\n",
     0},
    {"subunits", 41, 1,
     {{"model.sub", kSubunits}, {"again.sub", kSubunits}},
     names("Sphere", "ell", "model.sub") + kTwoRadii + conditions(kRequests) +
         names("Again", "again", "again.sub") + kTwoRadii + conditions() + "*\n",
     0},
};

INSTANTIATE_TEST_SUITE_P(EveryMode, WalkerAgainstRun, ::testing::ValuesIn(kSoundRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// A record whose value stops the run, in the first case of two: the walker
// finds the run's stop at that case and still names the second's files.
const std::string kLater = "later.bea";

std::string beadsStop(const std::string& first) {
    return first + names("Later", "later", kLater) + conditions() + "*\n";
}
std::string atomsStop(const std::string& records) {
    return names("Stops", "one", "one.pdb") + records + names("Later", "later", "later.pdb") + "4.0\n-1\n" +
           conditions() + "*\n";
}
std::string mapStop(const std::string& records) {
    return names("Stops", "fmt", "cube.fmt") + records + names("Later", "later", "later.fmt") +
           "0.5\n2.0\n4\n3\n3\n3\n-1\n" + conditions() + "*\n";
}
std::string nmrStop(const std::string& tail) {
    return names("Stops", "one", "one.pdb") + "4.0\n" + kTwoRadii + tail + names("Later", "later", "later.pdb") +
           "4.0\n-1\n" + nmrTail("9\nlater.dip\n") + "*\n";
}

const std::vector<std::string> kLaterBeads = {kLater};
const std::vector<std::string> kLaterPdb = {"later.pdb"};
const std::vector<std::string> kLaterMap = {"later.fmt"};
const std::vector<std::string> kLaterNmr = {"later.pdb", "later.dip"};

const Branch kStoppingRuns[] = {
    // The structural file of the stopping case is read after its job name.
    {"job_name_begins_with_a_blank", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("Blank", " three", "three.bea") + conditions()), 1, {"three.bea", kLater}},
    {"temperature_not_positive", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("Cold", "three", "three.bea") + "-5.\n-1.\n15000.\n0.73\n1.0\n      0\n      0\n      0\n0\n"), 1,
     kLaterBeads},
    {"viscosity_zero", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("Thin", "three", "three.bea") + "-1.\n0.\n15000.\n0.73\n1.0\n      0\n      0\n      0\n0\n"), 1,
     kLaterBeads},
    {"negative_molecular_weight_of_beads", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("M", "three", "three.bea") + "-1.\n-1.\n-1.\n0.73\n1.0\n      0\n      0\n      0\n0\n"), 1,
     kLaterBeads},
    {"nq_above_the_table", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("NQ", "three", "three.bea") + conditions("    501\n1.0E7\n      0\n")), 1, kLaterBeads},
    {"hmax_zero", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("HMAX", "three", "three.bea") + conditions("     11\n0.\n      0\n")), 1, kLaterBeads},
    {"ndist_above_the_table", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("NDIST", "three", "three.bea") + conditions("      0\n   1001\n-1.\n")), 1, kLaterBeads},
    {"nq_above_the_table_in_a_failed_case", 11, 0, {{"close.bea", kCloseBeads}},
     beadsStop(names("NQ", "close", "close.bea") + conditions("    501\n1.0E7\n      0\n")), 1, kLaterBeads, {},
     true},
    // The reading on ends at a record of the stopping case that does not
    // read: the run stops at the value before it.
    {"temperature_not_positive_before_an_unread_record", 11, 1, {{"three.bea", kBeads}},
     beadsStop(names("Cold", "three", "three.bea") + "-5.\n-1.\n15000.\n0.73\n1.0\n      0\n$     0\n      0\n0\n"),
     1, {}, {}, false, false},
    {"nsigma_1", 21, 1, {{"one.pdb", kOneAtom}}, atomsStop("4.0\n1\n" + conditions()), 1, kLaterPdb},
    {"nsigma_0", 21, 1, {{"one.pdb", kOneAtom}}, atomsStop("4.0\n0\n" + conditions()), 1, kLaterPdb},
    {"nsigma_above_50", 21, 1, {{"one.pdb", kOneAtom}}, atomsStop("4.0\n51\n1.5\n2.5\n" + conditions()), 1,
     kLaterPdb},
    {"equal_radii", 21, 1, {{"one.pdb", kOneAtom}}, atomsStop("4.0\n2\n1.5\n1.5\n" + conditions()), 1, kLaterPdb},
    {"map_spacing_zero", 31, 1, {{"cube.fmt", formattedCube()}}, mapStop("0.5\n0.\n4\n3\n3\n3\n-1\n" + conditions()),
     1, kLaterMap},
    {"map_type_1", 31, 1, {{"cube.fmt", formattedCube()}}, mapStop("0.5\n2.0\n1\n-1\n" + conditions()), 1,
     kLaterMap},
    {"map_type_5", 31, 1, {{"cube.fmt", formattedCube()}}, mapStop("0.5\n2.0\n5\n-1\n" + conditions()), 1,
     kLaterMap},
    {"formatted_map_of_1001_rows", 31, 1, {{"cube.fmt", formattedCube()}},
     mapStop("0.5\n2.0\n4\n1001\n3\n3\n-1\n" + conditions()), 1, kLaterMap},
    {"formatted_map_of_0_slices", 31, 1, {{"cube.fmt", formattedCube()}},
     mapStop("0.5\n2.0\n4\n3\n3\n0\n-1\n" + conditions()), 1, kLaterMap},
    {"nmr_dipole_set_5", 25, 1, {{"one.pdb", kOneAtom}}, nmrStop(nmrTail("5\n")), 1, kLaterNmr},
    // Nine fields, one more than the table takes, are all read past.
    {"nmr_nine_fields", 25, 1, {{"one.pdb", kOneAtom}},
     nmrStop(nmrTail("0\n", "-2.71\n1.02\n-160.\n9\n1.\n2.\n3.\n4.\n5.\n6.\n7.\n8.\n9.\n")), 1, kLaterNmr},
    {"nmr_field_zero", 25, 1, {{"one.pdb", kOneAtom}, {"user.dip", kUserDipoles}},
     nmrStop(nmrTail("9\nuser.dip\n", "-2.71\n1.02\n-160.\n1\n0.\n")), 1, kLaterNmr},
    // The dipole file of the stopping case is read after the stop.
    {"nmr_temperature_zero_before_a_dipole_file", 25, 1, {{"one.pdb", kOneAtom}},
     nmrStop("0.\n-1.\n9\nuser.dip\n-2.71\n1.02\n-160.\n1\n14.1\n"), 1, {"user.dip", "later.pdb", "later.dip"}},
    {"nmr_nsigma_0_before_a_dipole_file", 25, 1, {{"one.pdb", kOneAtom}},
     names("Stops", "one", "one.pdb") + "4.0\n0\n" + nmrTail("9\nuser.dip\n") + names("Later", "later", "later.pdb") +
         "4.0\n-1\n" + nmrTail("9\nlater.dip\n") + "*\n",
     1, {"user.dip", "later.pdb", "later.dip"}},
};

INSTANTIATE_TEST_SUITE_P(StoppingRecords, WalkerAgainstRun, ::testing::ValuesIn(kStoppingRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// A case that writes its outputs before a record whose value stops the run
// (here the first of job "a"), and a later case whose input is named like
// one of them: the reading ahead goes on past the stop, so the case is
// refused before it writes anything and the user's file keeps its bytes.
struct PastAStop {
    const char* name;
    int IMODE;
    std::string data;
    std::string kept;   // the later case's input, named like an output of "a"
};

void PrintTo(const PastAStop& p, std::ostream* os) { *os << p.name; }

class ReadingOnPastAStop : public ::testing::TestWithParam<PastAStop> {};

TEST_P(ReadingOnPastAStop, RefusesTheOutputOverALaterCasesInput) {
    const PastAStop& p = GetParam();
    WorkDir dir;
    writeFile("t.bea", kBeads);
    writeFile("one.pdb", kOneAtom);
    writeFile("cube.fmt", formattedCube());
    const std::string mine = "the user's own file\n";
    writeFile(p.kept, mine);
    writeFile(dataFileName(p.IMODE), p.data);

    auto ctx = std::make_unique<Context>();
    ctx->settings.modezorfa.IND = 1;
    // Only the internal working mode writes a log.
    const bool log = p.kept == "a.log";
    if (log) ctx->settings.modepub = 1;
    const int status = runDriver(*ctx, p.IMODE);
    const std::string screen = readFile("screen.txt");
    EXPECT_EQ(status, 1) << screen;
    EXPECT_NE(screen.find(" ***ERROR: Output file " + p.kept), std::string::npos) << screen;
    EXPECT_EQ(readFile(p.kept), mine);
    for (const char* other : {"a.res", "a.log", "a.vmt"}) {
        if (p.kept != other) {
            EXPECT_FALSE(pathExists(other)) << other;
        }
    }
}

std::string laterBeads(const std::string& file) { return names("Later", "later", file) + conditions() + "*\n"; }

const PastAStop kPastAStop[] = {
    // 1E-99 is read as 0.
    {"temperature_read_as_0", 11,
     names("Cold", "a", "t.bea") + "1E-99\n-1.\n15000.\n0.73\n1.0\n      0\n      0\n      0\n0\n" +
         laterBeads("a.res"),
     "a.res"},
    {"nq_above_the_table", 11,
     names("NQ", "a", "t.bea") + conditions("    501\n1.0E7\n      0\n") + laterBeads("a.log"), "a.log"},
    {"hmax_zero", 11, names("HMAX", "a", "t.bea") + conditions("     11\n0.\n      0\n") + laterBeads("a.res"),
     "a.res"},
    // The sound first case writes its outputs before the second stops the
    // run at its job name.
    {"job_name_of_the_next_case", 11,
     names("First", "a", "t.bea") + conditions() + names("Blank", " b", "t.bea") + conditions() +
         laterBeads("a.vmt"),
     "a.vmt"},
    {"nsigma_0", 21,
     names("N", "a", "one.pdb") + "4.0\n0\n" + conditions() + names("Later", "later", "a.log") + "4.0\n-1\n" +
         conditions() + "*\n",
     "a.log"},
    {"map_type_1", 31,
     names("Type 1", "a", "cube.fmt") + "0.5\n2.0\n1\n-1\n" + conditions() + names("Later", "later", "a.res") +
         "0.5\n2.0\n4\n3\n3\n3\n-1\n" + conditions() + "*\n",
     "a.res"},
    {"dipole_set_5", 25,
     names("Set 5", "a", "one.pdb") + "4.0\n" + kTwoRadii + nmrTail("5\n") + names("Later", "later", "one.pdb") +
         "4.0\n-1\n" + nmrTail("9\na.log\n") + "*\n",
     "a.log"},
    {"nine_fields", 25,
     names("Nine", "a", "one.pdb") + "4.0\n" + kTwoRadii +
         nmrTail("0\n", "-2.71\n1.02\n-160.\n9\n1.\n2.\n3.\n4.\n5.\n6.\n7.\n8.\n9.\n") +
         names("Later", "later", "one.pdb") + "4.0\n-1\n" + nmrTail("9\na.log\n") + "*\n",
     "a.log"},
    // The stopping case's own dipole file is read past, not acted on.
    {"temperature_before_a_dipole_file", 25,
     names("Cold", "a", "one.pdb") + "4.0\n" + kTwoRadii + "0.\n-1.\n9\nuser.dip\n-2.71\n1.02\n-160.\n1\n14.1\n" +
         names("Later", "later", "one.pdb") + "4.0\n-1\n" + nmrTail("9\na.res\n") + "*\n",
     "a.res"},
};

INSTANTIATE_TEST_SUITE_P(LaterInputs, ReadingOnPastAStop, ::testing::ValuesIn(kPastAStop),
                         [](const auto& info) { return std::string(info.param.name); });

// A walker that walks again reads as a new one would: nothing read in an
// earlier walk (a relaxation stop, a dipole set, a stopping value) decides
// a later one.
struct Walks {
    const char* name;
    int IMODE;
    std::string data;
    std::vector<std::pair<RecordGroup, RecordGroup>> walks;   // one after the other
};

void PrintTo(const Walks& w, std::ostream* os) { *os << w.name; }

// What one walk gave: its end, whether it stopped, why its relaxation
// records stop, and every record as read.
std::string walkResult(CaseWalker& walker, RecordGroup first, RecordGroup last) {
    std::string out;
    const WalkEnd end = walker.walk(first, last, [&](const RecordValue& v) {
        out += std::to_string(static_cast<int>(v.record)) + " " + std::to_string(v.whole) + " " +
               std::to_string(v.real) + " [" + v.text + "]\n";
    });
    const char* why = walker.relaxationStop();
    return out + "end " + std::to_string(static_cast<int>(end)) + (walker.stopped() ? " stopped" : "") + " " +
           (why ? why : "-");
}

class WalkingAgain : public ::testing::TestWithParam<Walks> {};

TEST_P(WalkingAgain, ReadsAsANewWalker) {
    const Walks& w = GetParam();
    WorkDir dir;
    writeFile("cases.dat", w.data);
    fortio::Units u;
    u.open(1, "cases.dat", fortio::Status::Old);
    u.open(2, "cases.dat", fortio::Status::Old);
    CaseWalker again(u, 1, w.IMODE, AtStop::ReadOn);
    for (const auto& groups : w.walks) {
        CaseWalker fresh(u, 2, w.IMODE, AtStop::ReadOn);
        EXPECT_EQ(walkResult(again, groups.first, groups.second), walkResult(fresh, groups.first, groups.second));
    }
    u.closeAll();
}

const auto kWholeCase = std::make_pair(RecordGroup::Names, RecordGroup::Relaxation);

const Walks kWalks[] = {
    // The first case's constants stop the run; the second's, of a case
    // without dipoles, are not used.
    {"relaxation_stop_of_the_case_before", 25,
     names("Zero", "a", "one.pdb") + "4.0\n-1\n" + nmrTail("9\nuser.dip\n", "-2.71\n1.02\n-160.\n1\n0.\n") +
         names("No dipoles", "b", "one.pdb") + "4.0\n-1\n" + nmrTail("0\n", "-2.71\n1.02\n-160.\n1\n0.\n"),
     {kWholeCase, kWholeCase}},
    // The relaxation records walked alone know no dipole set.
    {"dipole_set_of_the_walk_before", 25,
     names("Set 9", "a", "one.pdb") + "4.0\n-1\n" + nmrTail("9\nuser.dip\n", "-2.71\n1.02\n-160.\n1\n0.\n"),
     {{RecordGroup::Names, RecordGroup::Dipoles}, {RecordGroup::Relaxation, RecordGroup::Relaxation}}},
    {"stop_of_the_case_before", 11,
     names("Cold", "a", "t.bea") + "0.\n-1.\n15000.\n0.73\n1.0\n      0\n      0\n      0\n0\n" +
         names("Warm", "b", "t.bea") + conditions(),
     {kWholeCase, kWholeCase}},
};

INSTANTIATE_TEST_SUITE_P(Walker, WalkingAgain, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorfatom

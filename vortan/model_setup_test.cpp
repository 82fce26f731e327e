// The per-model set-up and the envelope files: output base names and their
// serials, envelope statistics of a sphere, the coefficient file, the save
// file's records, its round trip and its refusal of damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "context.h"
#include "envelope_files.h"
#include "file_names.h"
#include "libtresk/stop.h"
#include "model_data.h"
#include "model_setup.h"
#include "test_support/printed.h"
#include "test_support/work_dir.h"

namespace vortan {
namespace {

// Reads the whole file as raw bytes, so the save file's binary records come back unchanged; a file
// that cannot be opened gives an empty string.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes BYTES as the whole content of NAME in binary mode, replacing earlier content, through a
// temporary stream that closes at the end of the statement.
void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

// Splits TEXT at line ends and drops them; a last line with no line end still counts, and an empty
// text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Builds a 32-bit integer from four bytes with the lowest byte first, whatever the host order:
// bytes 1B 01 00 00 give 0x011B = 283, the length of the first save record.
std::int32_t int32At(const std::string& b, std::size_t pos) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[pos + k]);
    return static_cast<std::int32_t>(v);
}

// ------------------------------------------------------------ base names

struct StemCase {
    // The name given to the stem rule, and the stem it must yield.
    const char* input;
    const char* stem;
};

// A leading "pdb" prefix goes in either case ("PDBX.pdb" gives "X") but only at the start
// ("mypdb.pdb" keeps it); the folder and the extension go too.
TEST(BaseName, StemOfModelFile) {
    const StemCase cases[] = {
        {"pdb6lyz.ent", "6lyz"}, {"PDBX.pdb", "X"}, {"mypdb.pdb", "mypdb"},
        {"data/pdb1abc.ent", "1abc"}, {"1hel.pdb", "1hel"},
    };
    // A name that yields no stem shows as "?", and the input labels the failure.
    for (const StemCase& c : cases) EXPECT_EQ(outputStem(c.input).value_or("?"), c.stem) << c.input;
}

// A restart names its outputs from the model name stored in the save file
// by the model run's rule: no folder, whatever the path was ("./" as shell
// completion writes it, "../", a folder that may be gone since).
TEST(BaseName, StemOfRestart) {
    const StemCase cases[] = {
        {"pdb1abc.ent", "1abc"}, {"model", "model"},
        {"../x/y.pdb", "y"},     {"dir/m.pdb", "m"},  {"mypdb.pdb", "mypdb"},
        {"./1hel.pdb", "1hel"},  {"../m/1hel.pdb", "1hel"},
    };
    // Batch mode makes a refused name throw ModelFailed, which the checks below catch, instead of
    // stopping as the dialog does.
    Context ctx;
    ctx.batch = true;
    for (const StemCase& c : cases) EXPECT_EQ(modelStem(ctx, c.input), c.stem) << c.input;
    // A name with nothing before its extension names no outputs.
    // Nor a name that is the "pdb" prefix and blanks before it.
    for (const char* none : {"   .pdb", ".pdb", "sub/.pdb", " .x.pdb", "PDB.ent", "pdb.pdb",
                             "pdb   .pdb", "d/PDB  .ent"}) {
        // printed captures what the call writes to standard output, so the error text can be
        // searched after the throw.
        const std::string out = printed([&] { EXPECT_THROW(modelStem(ctx, none), ModelFailed); });
        EXPECT_NE(out.find(std::string(" Error -- No output file name can be formed from the "
                                       "model file name ") + none),
                  std::string::npos)
            << out;
    }
    // A name with a control character (stored in a save file) names no
    // outputs: the part after a tab would be another model's stem.
    for (const char* untakable : {"a\tb.pdb", "a\nb.pdb", "dir/x\x01.pdb"}) {
        const std::string out =
            printed([&] { EXPECT_THROW(modelStem(ctx, untakable), ModelFailed); });
        // The expected text is built with nameCannotBeTaken from the raw name, the same text the
        // refusal prints.
        EXPECT_NE(out.find(nameCannotBeTaken(untakable)), std::string::npos) << out;
        // outputStem alone refuses these names too, so the control-character rule holds outside
        // modelStem as well.
        EXPECT_FALSE(outputStem(untakable).has_value()) << untakable;
    }
}

// Two digits, zero-padded below 10, as in the names 6lyz00 .. 6lyz99 that nextSerial scans.
TEST(BaseName, SerialText) {
    EXPECT_EQ(serialText(0), "00");
    EXPECT_EQ(serialText(7), "07");
    EXPECT_EQ(serialText(42), "42");
    EXPECT_EQ(serialText(99), "99");
}

TEST(BaseName, SerialAfterHighestExistingOutput) {
    // Files present in the working folder, and the serial that nextSerial must then return.
    struct Case {
        std::vector<std::string> files;
        int serial;
    };
    // Gaps below the highest taken serial are not reused: with 6lyz02.log and 6lyz40.sav the next
    // serial is 41, and a taken 99 gives -1 even when 00 is free.
    const Case cases[] = {
        {{}, 0},
        {{"6lyz00.log", "6lyz01.log"}, 2},
        {{"6lyz05.log"}, 6},
        {{"6lyz03.log", "6lyz07.log"}, 8},
        {{"6lyz98.log"}, 99},
        {{"6lyz99.log"}, -1},
        {{"6lyz00.log", "6lyz99.log"}, -1},
        // Any output of a serial takes it, also when its log is gone.
        {{"6lyz00.int"}, 1},
        {{"6lyz00.fit"}, 1},
        {{"6lyz04.alm"}, 5},
        {{"6lyz00.sav"}, 1},
        {{"6lyz00.flm"}, 1},
        {{"6lyz02.log", "6lyz40.sav"}, 41},
        {{"6lyz99.fit"}, -1},
    };
    for (const Case& c : cases) {
        // Each case needs a folder of its own: the file 6lyz99 left from an earlier case would
        // turn the later answer 1 into -1.
        WorkDir dir;
        for (const std::string& f : c.files) writeFile(f, "x\n");
        // Outputs of another stem and other names of this one do not count.
        for (const char* other : {"7lyz50.log", "6lyz60.txt", "6lyz7.sav", "6lyz700.int"})
            writeFile(other, "x\n");
        // The last file of the case labels a failure; the empty case has no label.
        EXPECT_EQ(nextSerial("6lyz"), c.serial) << (c.files.empty() ? "" : c.files.back());
    }
}

TEST(BaseName, NoFreeSerialAbandonsTheModel) {
    // Serial 99 is taken by its log or by any other output alone, and either must block the model.
    for (const char* taken : {"6lyz99.log", "6lyz99.alm"}) {
        WorkDir dir;
        writeFile(taken, "kept\n");
        auto md = std::make_unique<ModelData>();
        Context ctx;
        ctx.batch = true;
        // In batch mode the model is abandoned with an error that names the stem and the file
        // holding serial 99.
        std::string out =
            printed([&] { EXPECT_THROW(makeBaseName(ctx, *md, "6lyz"), ModelFailed); });
        EXPECT_NE(out.find(std::string(" Error -- No free serial number is left for the output "
                                       "files of 6lyz (") +
                           taken + " exists)"),
                  std::string::npos)
            << out;
        // The file holding serial 99 keeps its content: the failed search writes nothing over it.
        EXPECT_EQ(readFile(taken), "kept\n");
        // In the dialog the same failure stops the program with Stop instead of abandoning one
        // model.
        ctx.batch = false;
        printed([&] { EXPECT_THROW(makeBaseName(ctx, *md, "6lyz"), Stop); });
    }
}

// ------------------------------------------------------ envelope statistics

TEST(EnvelopeStatistics, SphereOfRadiusTen) {
    auto md = std::make_unique<ModelData>();
    // Grid tables of harmonic order 0, then the unit direction of each grid point, along which the
    // statistics lay each envelope radius.
    ANGTABS(0, 12, md->T);
    makeDirections(*md);
    const int n = md->T.GRID.N;
    const double r = 10.0;
    // The radius 10 on every direction makes the envelope a sphere, so every statistic has a
    // closed form.
    std::vector<double> f(static_cast<std::size_t>(n), r);
    ENVSTAT e;
    // 3.0 is the shell width: the shell volume checked below is that between radii 10 and 13,
    // k·(2197 − 1000) ≈ 5013.9.
    envelopeStatistics(f.data(), md->DIRVEC, n, 3.0, e);
    const double k = 4.188748316884343;   // 0.99999 (4 pi / 3)
    EXPECT_NEAR(e.ENVVOL, k * 1000.0, 1e-9);
    // The surface is the exact 4π·10² ≈ 1256.64, without the 0.99999 factor that the volume
    // carries.
    EXPECT_NEAR(e.ENVSURF, 4 * M_PI * 100.0, 1e-9);
    // sqrt(3/5)·r is the radius of gyration of a uniform ball, ≈ 7.746 for r = 10.
    EXPECT_NEAR(e.ENVRG, std::sqrt(0.6) * r, 1e-12);
    EXPECT_NEAR(e.SHELLVOL, k * (13 * 13 * 13 - 1000.0), 1e-9);
    // That of a uniform hollow ball between 10 and 13: sqrt(0.6 · (371293 − 100000) / 1197) ≈
    // 11.66.
    EXPECT_NEAR(e.SHELLRG, std::sqrt(0.6 * (std::pow(13, 5) - 1e5) / (13 * 13 * 13 - 1e3)), 1e-12);
    // The cube root, taken with the exponent 0.3333333, of the volume divided by 4π/3: just under
    // 10.
    EXPECT_NEAR(e.REQ, std::pow(0.99999 * 1000.0, 0.3333333), 1e-9);
    // The two most distant grid points lie nearly opposite each other.
    EXPECT_LE(e.DIAM, 2 * r + 1e-12);
    EXPECT_GT(e.DIAM, 1.99 * r);

    // An irregular envelope: the diameter is the largest distance of all
    // pairs of surface points.
    for (int i = 0; i < n; ++i) {
        const double c = md->T.GRID.COSTH[i], phi = md->T.GRID.PHI[i];
        f[i] = 10.0 + 3.0 * c * c * c + 2.0 * std::sin(3 * phi) + (i % 7 == 0 ? 4.0 : 0.0);
    }
    envelopeStatistics(f.data(), md->DIRVEC, n, 3.0, e);
    // Brute force over all ordered pairs, the point itself included, with each surface point at
    // its unit direction scaled by its radius.
    double d2 = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double s2 = 0;
            for (int k = 0; k < 3; ++k) {
                const double d = md->DIRVEC[i][k] * f[i] - md->DIRVEC[j][k] * f[j];
                s2 += d * d;
            }
            d2 = std::max(d2, s2);
        }
    }
    // The statistic must find the same largest pair, equal to within a few units in the last
    // place.
    EXPECT_DOUBLE_EQ(e.DIAM, std::sqrt(d2));
}

// ------------------------------------------------------- coefficient file

TEST(CoefficientFile, HeaderAndLinesForOrderThirty) {
    WorkDir dir;
    auto md = std::make_unique<ModelData>();
    // Tables of harmonic order 30 and the factorials that ENVHARM uses to expand the envelope.
    ANGTABS(30, 12, md->T);
    FACTAB(md->T.FACTS);
    const int n = md->T.GRID.N;
    std::vector<double> f(static_cast<std::size_t>(n));
    // A radius that depends only on the polar angle, between 8 and 12.
    for (int i = 0; i < n; ++i) f[i] = 10.0 + 2.0 * md->T.GRID.COSTH[i];
    FLMSET& S = md->FLM;
    // The order is capped at 20, so there are (20+1)(20+2)/2 = 231 coefficients, one for each (l,
    // m) with 0 ≤ m ≤ l.
    S.LMAX = std::min(30, 20);
    S.SCALE = 12.5;
    ENVHARM(f.data(), S.LMAX, S.NCOEF, S.KFLAG, S.SCALE, S.F, S.PFLAG, md->T);
    std::string name = "a.flm";
    // 85 characters, 25 of text and 60 fillers, so the file must cut it.
    std::string title = " Envelope function from  " + std::string(60, 'x');
    int ierr = 0;
    OutputGate gate;
    // The action matches in lower case too: "write" here, "READ" below.
    LOFLMS("write", 3, name, title, S, false, ierr, gate);
    ASSERT_EQ(ierr, 0);
    const std::vector<std::string> l = lines(readFile("a.flm"));
    // Two header lines, then one line per coefficient.
    ASSERT_EQ(l.size(), 2u + 231u);
    EXPECT_EQ(l[0], title.substr(0, 77));
    // 41, the order 20, the count 231, and SCALE with six decimals.
    EXPECT_EQ(l[1], "   41   20  231      12.500000");
    // Each coefficient line has l and m in five-character fields and two flags from column 40;
    // (0,0) and then (1,1) two lines later put (1,0) between them, so m runs from 0 to l within
    // each l.
    EXPECT_EQ(l[2].substr(0, 10), "    0    0");
    EXPECT_EQ(l[2].substr(40), "    1    0");
    EXPECT_EQ(l[4].substr(0, 10), "    1    1");
    EXPECT_EQ(l[4].substr(40), "    1    1");
    EXPECT_EQ(l.back().substr(0, 10), "   20   20");

    // Read back: the same flags, and values to the six decimals written.
    FLMSET back;
    // The 77 blanks give the title read back its room.
    std::string t2(77, ' ');
    LOFLMS("READ", 3, name, t2, back, false, ierr, gate);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(back.NPAR, 85);
    EXPECT_EQ(back.LMAX, 20);
    EXPECT_EQ(back.NCOEF, 231);
    // Slots past the 231 coefficients, up to NSLOTS, read back with flag 0.
    for (int s = 0; s < NSLOTS; ++s) {
        EXPECT_EQ(back.KFLAG[s], s < 231 ? 1 : 0);
        if (s < 231) {
            // Values written with six decimals are off by at most half a unit in the sixth, 5e-7.
            EXPECT_NEAR(back.F[s].real(), S.F[s].real(), 5e-7);
            EXPECT_NEAR(back.F[s].imag(), S.F[s].imag(), 5e-7);
            EXPECT_EQ(back.PFLAG[2 * s + 1], S.PFLAG[2 * s + 1]);
        }
    }
}

TEST(CoefficientFile, UnopenableFileIsReportedWithoutAsking) {
    FLMSET S;
    S.LMAX = 0;
    S.NCOEF = 0;
    std::string name = "/nonexistent-dir/x.flm";
    std::string title = "t";
    int ierr = 0;
    OutputGate gate;
    // The failed open only prints these two lines and sets -1; no other name is asked for.
    const std::string out = printed([&] { LOFLMS("WRITE", 3, name, title, S, false, ierr, gate); });
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(out, " LOASAV: Error  --  cannot open file  /nonexistent-dir/x.flm\n"
                   "  Error -- cannot open file '/nonexistent-dir/x.flm' (unit 3): No such file "
                   "or directory\n");
}

// -------------------------------------------------------------- save file

class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
        md = std::make_unique<ModelData>();
        // Order 15 gives (15+1)(15+2)/2 = 136 amplitude slots at each of the 51 points.
        ctx.RUNPAR.LM = 15;
        ctx.RUNPAR.IORD = 17;
        ctx.RUNPAR.SMAX = 0.5;
        ctx.NS = 51;
        ctx.inputName = "pdb6lyz.ent";
        md->NDIR = 2585;
        // In ENVSTAT's member order; 602 is NATOM, 26.5 RMAX and 11.8 RMSR, as the round trip
        // checks.
        md->ENV = {11.7, 11.8, 26.5, 8564.0, 602, 11.9, 11269.0, 2346.0, 45.8, 16.2, 8669.0, 13.9};
        // Each array gets its own values, from 1e-7 multiples to 1e7, so a swapped or rounded
        // array fails the exact comparison.
        for (int j = 0; j < 51; ++j) {
            md->SGRID[j] = 0.01 * j;
            for (int s = 0; s < LMINDEX(15, 15); ++s) {
                md->ALM_AT.A[j][s] = {1.0 / (1 + s + j), -0.5 * s};
                md->ALM_EX.A[j][s] = {0.25 * j, 3.0 + s};
                md->ALM_SH.A[j][s] = {-1e-7 * s * j, 1e7};
            }
        }
    }
    WorkDir dir;
    Context ctx;
    std::unique_ptr<ModelData> md;
};

TEST_F(SaveFile, RecordsOfOrderFifteenAndFiftyOnePoints) {
    ASSERT_TRUE(writeSaveFile(ctx, *md, "x.sav"));
    const std::string b = readFile("x.sav");
    // Record 1 is four ints, the 8-byte SMAX and the 255-character name (279) plus the atom count,
    // 283; record 4 is 51 s values and three arrays of 51 × 136 complex doubles, 408 + 332928 =
    // 333336.
    const int sizes[] = {283, 56, 24, 333336};
    std::size_t pos = 0;
    for (int size : sizes) {
        // Each record is framed by its length as a 32-bit integer before and after it, so it takes
        // 8 bytes more than its data.
        ASSERT_LE(pos + 8 + size, b.size());
        EXPECT_EQ(int32At(b, pos), size);
        EXPECT_EQ(int32At(b, pos + 4 + size), size);
        pos += 8 + size;
    }
    // No byte follows the fourth record.
    EXPECT_EQ(pos, b.size());
    // Record 1: LM, IORD, N, SMAX, NS, the name blank-padded, the atoms.
    EXPECT_EQ(int32At(b, 4), 15);
    EXPECT_EQ(int32At(b, 8), 17);
    EXPECT_EQ(int32At(b, 12), 2585);
    EXPECT_EQ(int32At(b, 24), 51);
    EXPECT_EQ(b.substr(28, 255), "pdb6lyz.ent" + std::string(244, ' '));
    EXPECT_EQ(int32At(b, 283), 602);
}

TEST_F(SaveFile, RoundTripRestoresSettingsAndArrays) {
    ASSERT_TRUE(writeSaveFile(ctx, *md, "x.sav"));
    auto back = std::make_unique<ModelData>();
    Context c2;
    std::string reason;
    // A fresh Context and ModelData take everything from the file; reason tells why a read failed.
    ASSERT_TRUE(readSaveFile(c2, *back, "x.sav", reason)) << reason;
    EXPECT_EQ(c2.RUNPAR.LM, 15);
    EXPECT_EQ(c2.RUNPAR.IORD, 17);
    // SMAX is stored as a double, so it comes back exactly.
    EXPECT_EQ(c2.RUNPAR.SMAX, 0.5);
    EXPECT_EQ(c2.NS, 51);
    EXPECT_EQ(c2.inputName, "pdb6lyz.ent");
    EXPECT_EQ(back->NDIR, 2585);
    EXPECT_EQ(back->ENV.NATOM, 602);
    EXPECT_EQ(back->ENV.RMAX, 26.5);
    EXPECT_EQ(back->ENV.RMSR, 11.8);
    EXPECT_EQ(back->ENV.SHELLVOL, 8669.0);
    for (int j = 0; j < 51; ++j) {
        EXPECT_EQ(back->SGRID[j], md->SGRID[j]);
        for (int s = 0; s < 136; ++s) {
            ASSERT_EQ(back->ALM_AT.A[j][s], md->ALM_AT.A[j][s]);
            ASSERT_EQ(back->ALM_EX.A[j][s], md->ALM_EX.A[j][s]);
            ASSERT_EQ(back->ALM_SH.A[j][s], md->ALM_SH.A[j][s]);
        }
    }
}

TEST_F(SaveFile, DamagedFilesAreRefusedWithoutTouchingTheSettings) {
    ASSERT_TRUE(writeSaveFile(ctx, *md, "x.sav"));
    const std::string good = readFile("x.sav");
    // Rewrites one field in a copy of the good file, lowest byte first as the record markers are
    // read.
    const auto setInt = [](std::string b, std::size_t pos, std::int32_t v) {
        for (int k = 0; k < 4; ++k) b[pos + k] = static_cast<char>((v >> (8 * k)) & 0xff);
        return b;
    };
    const auto setDouble = [](std::string b, std::size_t pos, double v) {
        std::memcpy(&b[pos], &v, 8);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Start of record 4's leading marker: 283 + 56 + 24 bytes of data plus three records' 8 bytes
    // of markers, 387.
    const std::size_t rec4 = 283 + 56 + 24 + 3 * 8;
    // Record 2's data begins after record 1 (4 + 283 + 4) and its own marker, at 295; record 3's
    // data begins 56 + 8 bytes later, at 359.
    const std::size_t rec2Data = 4 + 283 + 4 + 4, rec3Data = rec2Data + 56 + 8;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Cuts at every depth, markers that disagree or claim more than the file holds, counts outside
    // the arrays, a record 4 sized for another order (order 14 has 120 slots, not 136), and values
    // that are not finite.
    const Case cases[] = {
        {"empty", ""},
        {"inside record 1", good.substr(0, 100)},
        {"after record 3", good.substr(0, rec4)},
        {"inside record 4", good.substr(0, good.size() - 9)},
        {"trailing marker wrong", setInt(good, 4 + 283, 284)},
        {"leading marker huge", setInt(good, 0, 0x7fffffff)},
        {"NS beyond the arrays", setInt(good, 24, 300)},
        {"NS below two", setInt(good, 24, 1)},
        {"LM above fifty", setInt(good, 4, 60)},
        {"LM negative", setInt(good, 4, -1)},
        {"directions beyond the grid", setInt(good, 12, 5000)},
        {"record 4 of another order", setInt(good, 4, 14)},
        {"NaN radius of gyration", setDouble(good, rec2Data, nan)},
        {"infinite shell volume", setDouble(good, rec3Data + 8, -inf)},
        {"NaN first s", setDouble(good, rec4 + 4, nan)},
        {"NaN last amplitude", setDouble(good, good.size() - 4 - 8, nan)},
    };
    for (const Case& c : cases) {
        writeFile("bad.sav", c.bytes);
        auto back = std::make_unique<ModelData>();
        Context c2;
        std::string reason;
        EXPECT_FALSE(readSaveFile(c2, *back, "bad.sav", reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        // A refused file changes no setting: LM and NS stay as a fresh Context has them, 15 and 0,
        // and the work channel is closed again.
        EXPECT_EQ(c2.RUNPAR.LM, 15) << c.what;
        EXPECT_EQ(c2.NS, 0) << c.what;
        EXPECT_FALSE(c2.units.isOpen(kWork)) << c.what;
    }
    std::string reason;
    auto back = std::make_unique<ModelData>();
    Context c2;
    // A file that does not exist is refused too.
    EXPECT_FALSE(readSaveFile(c2, *back, "missing.sav", reason));
}

TEST_F(SaveFile, FailedWriteLeavesNoFile) {
    // A failed write leaves no partial save file behind.
    EXPECT_FALSE(writeSaveFile(ctx, *md, "no-such-dir/x.sav"));
    EXPECT_FALSE(fileExists("no-such-dir/x.sav"));
}

TEST_F(SaveFile, BatchRestartFromADamagedFileAbandonsTheModel) {
    // Five bytes make no save file; the batch restart must abandon the model with the read error
    // rather than stop.
    writeFile("bad.sav", "short");
    ctx.batch = true;
    ctx.inputName = "bad.sav";
    ctx.OPTION = 2;
    const std::string out =
        printed([&] { EXPECT_THROW(restartFromSave(ctx, *md), ModelFailed); });
    EXPECT_NE(out.find(" Error opening or reading file bad.sav"), std::string::npos) << out;
}

}  // namespace
}  // namespace vortan

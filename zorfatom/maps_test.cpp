// Density maps and voxel images: SPIDER, MRC, formatted and PIXBIT files
// written here byte by byte, converted into the pseudo-PDB; and whole runs
// of the map and voxel modes.

#include "maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_steps.h"
#include "lib/test_support/files.h"
#include "lib/test_support/program_run.h"
#include "lib/test_support/work_dir.h"
#include "map_files_for_tests.h"
#include "pseudo_pdb.h"

namespace zorfatom {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ file bytes

// The file with another NSLICE (word 1).
std::string withWord1(std::string bytes, float nslice) {
    std::string w;
    putFloat(w, nslice);
    bytes.replace(0, 4, w);
    return bytes;
}

// The pseudo-PDB line of a voxel, laid out with C's printf.
std::string pdbLine(int n, double x, double y, double z) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "ATOM%7d  X%16s%8.3f%8.3f%8.3f", n, "", x, y, z);
    return buf;
}

// ---------------------------------------------------------------- fixture

// A context whose screen, log and pseudo-PDB are files of a scratch folder.
class Converter {
public:
    Converter() {
        ctx.units.open(kScreen, path("screen.txt"), fortio::Status::Replace);
        ctx.units.open(kLog, path("log.txt"), fortio::Status::Replace);
        ctx.units.open(kPseudoPdb, path("pseudo.pdb"), fortio::Status::Replace);
    }
    ~Converter() {
        try {
            ctx.units.closeAll();
        } catch (...) {
        }
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    std::string file(const std::string& name, const std::string& bytes) const {
        writeFile(path(name), bytes);
        return path(name);
    }
    std::string text(const char* name) {
        ctx.units.flushAll();
        return readFile(path(name));
    }
    std::string screen() { return text("screen.txt"); }
    std::vector<std::string> pseudo() { return textLines(text("pseudo.pdb")); }

    std::unique_ptr<Context> holder = std::make_unique<Context>();
    Context& ctx = *holder;

private:
    TempDir dir_{"zorfatom_maps"};
};

struct Extents {
    int NSLICES = 0, NROWS = 0, NCOLUMNS = 0, NPIX = 0;
    float AMIN = 0.0f, AMAX = 0.0f;
};

// ------------------------------------------------------------------ SPIDER

TEST(Spider, HeaderLengthFromTheRowLengthAndDensitiesAboveTheThreshold) {
    // Header bytes: whole rows of 4 * NSAM bytes covering at least 1024.
    const struct {
        int nsam, headerBytes;
    } cases[] = {{64, 1024}, {100, 1200}, {256, 1024}, {300, 1200}, {1, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nsam);
        Converter t;
        Grid g(c.nsam, 3, 2);
        g.at(1, 1, 1) = 2.0f;
        if (c.nsam >= 3) {
            g.at(2, 2, 1) = 1.0f;   // at the threshold: not kept
            g.at(3, 1, 2) = std::nextafter(1.0f, 2.0f);
        }
        g.at(c.nsam, 3, 2) = 1.5f;
        g.at(c.nsam, 2, 2) = -0.25f;
        const std::string map = t.file("map.spi", spiderFile(g, c.headerBytes, static_cast<float>(c.headerBytes)));
        Extents e;
        spipdb(t.ctx, 2, map, "pdbspi.pdb", kImageFile, kPseudoPdb, e.NSLICES, e.NROWS, e.NCOLUMNS, 1.0f,
               2.5f, e.NPIX, e.AMIN, e.AMAX);
        std::vector<std::string> expected = {pdbLine(1, 0, 0, 0)};
        if (c.nsam >= 3) expected.push_back(pdbLine(2, 5.0, 0, 2.5));
        expected.push_back(pdbLine(static_cast<int>(expected.size()) + 1, 2.5 * (c.nsam - 1), 5.0, 2.5));
        EXPECT_EQ(t.pseudo(), expected);
        EXPECT_EQ(e.NPIX, static_cast<int>(expected.size()));
        EXPECT_EQ(e.NSLICES, 2);
        EXPECT_EQ(e.NROWS, 3);
        EXPECT_EQ(e.NCOLUMNS, c.nsam);
        EXPECT_EQ(e.AMAX, 2.0f);
        EXPECT_EQ(e.AMIN, -0.25f);
        // The run goes on without a question to the user.
        EXPECT_EQ(t.screen().find("BORRAR"), std::string::npos);
    }
}

TEST(Spider, RefusedFiles) {
    Grid g(100, 2, 2);
    const struct {
        int type;
        std::string bytes;
        const char* message;
    } cases[] = {
        {1, spiderFile(g, 1200, 1200.0f), "ERROR *** This Linux executable does not read"},
        {2, spiderFile(g, 1200, 1024.0f), "ERROR IN SUBROUTINE SPIPDB: LABBYT.NE.LABBYT2"},
        // No columns: no row length to count the header in.
        {2, spiderFile(Grid(0, 2, 2), 1024, 1024.0f), "EACH MUST BE AT LEAST 1"},
        {2, withWord1(spiderFile(Grid(4, 2, 1), 1024, 1024.0f), -1.0f), "EACH MUST BE AT LEAST 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Converter t;
        const std::string map = t.file("map.spi", c.bytes);
        Extents e;
        EXPECT_THROW(spipdb(t.ctx, c.type, map, "p", kImageFile, kPseudoPdb, e.NSLICES, e.NROWS, e.NCOLUMNS,
                            0.5f, 1.0f, e.NPIX, e.AMIN, e.AMAX),
                     Stop);
        EXPECT_NE(t.screen().find(c.message), std::string::npos) << t.screen();
    }
}

TEST(Spider, MapEndingEarlyIsAnInputFailure) {
    Converter t;
    Grid g(64, 2, 2);
    std::string bytes = spiderFile(g, 1024, 1024.0f);
    bytes.resize(bytes.size() - 4);
    const std::string map = t.file("map.spi", bytes);
    Extents e;
    try {
        spipdb(t.ctx, 2, map, "p", kImageFile, kPseudoPdb, e.NSLICES, e.NROWS, e.NCOLUMNS, 0.5f, 1.0f,
               e.NPIX, e.AMIN, e.AMAX);
        FAIL() << "no input failure";
    } catch (const fortio::EndOfFile& err) {
        EXPECT_NE(std::string(err.what()).find("ends early"), std::string::npos) << err.what();
        EXPECT_NE(std::string(err.what()).find("after 255 densities"), std::string::npos) << err.what();
    }
}

// --------------------------------------------------------------------- MRC

TEST(Mrc, ExtendedHeaderIsSkipped) {
    for (std::int32_t nsymbt : {0, 160, 3}) {
        SCOPED_TRACE(nsymbt);
        Converter t;
        Grid g(4, 3, 2);
        g.at(4, 1, 1) = 5.0f;
        g.at(2, 2, 1) = 0.5f;   // at the threshold
        g.at(1, 3, 2) = 3.0f;
        MrcHeader h;
        h.nsymbt = nsymbt;
        std::string bytes = mrcFile(g, h);
        if (nsymbt == 3) bytes.insert(1024, std::string(3, '\x7f'));   // odd length, not whole words
        const std::string map = t.file("map.mrc", bytes);
        Extents e;
        mrc2pdb(t.ctx, map, "pdbspi.pdb", kImageFile, kPseudoPdb, e.NSLICES, e.NROWS, e.NCOLUMNS, 0.5f, 2.0f,
                e.NPIX, e.AMIN, e.AMAX);
        EXPECT_EQ(t.pseudo(), (std::vector<std::string>{pdbLine(1, 6.0, 0, 0), pdbLine(2, 0, 4.0, 2.0)}));
        EXPECT_EQ(e.NCOLUMNS, 4);
        EXPECT_EQ(e.NROWS, 3);
        EXPECT_EQ(e.NSLICES, 2);
        EXPECT_EQ(e.AMAX, 5.0f);
        EXPECT_EQ(e.AMIN, 0.0f);
    }
}

TEST(Mrc, RefusedHeaders) {
    Grid g(2, 2, 2);
    MrcHeader bytes8;
    bytes8.mode = 0;
    MrcHeader big;
    big.big = true;
    MrcHeader bigNoStamp;
    bigNoStamp.big = true;
    bigNoStamp.stamp = false;
    MrcHeader negative;
    negative.nsymbt = -4;
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {mrcFile(g, bytes8), " BUT THE MODE FOUND IN THIS MRC FILE IS= 0"},
        {mrcFile(g, big), "IS LITTLE-ENDIAN, BUT THIS MRC FILE IS BIG-ENDIAN"},
        {mrcFile(g, bigNoStamp), "IS LITTLE-ENDIAN, BUT THIS MRC FILE IS BIG-ENDIAN"},
        {mrcFile(g, negative), "NEGATIVE LENGTH OF"},
        {mrcFile(Grid(2, 0, 2), MrcHeader{}), "EACH MUST BE AT LEAST 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Converter t;
        const std::string map = t.file("map.mrc", c.bytes);
        Extents e;
        EXPECT_THROW(mrc2pdb(t.ctx, map, "p", kImageFile, kPseudoPdb, e.NSLICES, e.NROWS, e.NCOLUMNS, 0.5f,
                             1.0f, e.NPIX, e.AMIN, e.AMAX),
                     Stop);
        EXPECT_NE(t.screen().find(c.message), std::string::npos) << t.screen();
        EXPECT_TRUE(t.pseudo().empty());
    }
}

// --------------------------------------------------------------- formatted

TEST(FormattedMap, RowsOfASliceRunFromTheLastRowDown) {
    Converter t;
    // Two slices of two rows of seven columns: six fields on the first line
    // of a row, the seventh on the next.  A field without a point has four
    // implied decimals.
    const std::string map = t.file("map.txt",
                                   // slice 1, row 2
                                   "    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000\n"
                                   "    0.7500\n"
                                   // slice 1, row 1
                                   "     10000       0.0\n"
                                   "         0\n"
                                   // slice 2, row 2: exactly at the threshold
                                   "    0.0000    0.0000    0.5000\n"
                                   "\n"
                                   // slice 2, row 1
                                   "    0.0000    0.6000   -2.0000\n"
                                   "    0.0000\n");
    Extents e;
    fmt2pdb(t.ctx, map, "pdbspi.pdb", kImageFile, kPseudoPdb, 2, 2, 7, 0.5f, 1.5f, e.NPIX, e.AMIN, e.AMAX);
    EXPECT_EQ(t.pseudo(), (std::vector<std::string>{pdbLine(1, 9.0, 1.5, 0), pdbLine(2, 0, 0, 0),
                                                    pdbLine(3, 1.5, 0, 1.5)}));
    EXPECT_EQ(e.AMAX, 1.0f);
    EXPECT_EQ(e.AMIN, -2.0f);
}

TEST(FormattedMap, ExtentsBeyondTheLimitsAreRefused) {
    const struct {
        int nslices, nrows, ncolumns;
        const char* message;
    } cases[] = {
        {1, 1001, 1, "NUMBER OF ROWS GREATER THAN DIMENSION 1001 1000"},
        {1, 1, 1001, "NUMBER OF COLUMNS GREATER THAN DIMENSION 1001 1000"},
        {1001, 1, 1, "NUMBER OF SLICES GREATER THAN DIMENSION 1001 1000"},
        {1, 0, 1, "EACH MUST BE AT LEAST 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Converter t;
        const std::string map = t.file("map.txt", "    1.0000\n");
        Extents e;
        EXPECT_THROW(fmt2pdb(t.ctx, map, "p", kImageFile, kPseudoPdb, c.nslices, c.nrows, c.ncolumns, 0.5f,
                             1.0f, e.NPIX, e.AMIN, e.AMAX),
                     Stop);
        EXPECT_NE(t.screen().find(c.message), std::string::npos) << t.screen();
    }
}

// ------------------------------------------------------------------ PIXBIT

TEST(Pixbit, BitsMostSignificantFirstAtTheVoxelCentres) {
    Converter t;
    // 10.0/3.0 + 0.45 = 3.78 -> 3 columns; 10.7/3.0 + 0.45 = 4.02 -> 4 rows;
    // 6.0/3.0 + 0.45 = 2.45 -> 2 slices: 24 voxels, three bytes.  0x80 sets
    // voxel 1, 0x01 voxel 16 (column 1, row 2, slice 2), 0x21 voxels 19 and 24.
    const std::string file = t.file("box.pix", pixbitFile(10.0f, 10.7f, 6.0f, 3.0f, {0x80, 0x01, 0x21}));
    int NSLICES = 0, NROWS = 0, NCOLUMNS = 0, NPIX = 0;
    float SPACING = 0.0f;
    pixbit(t.ctx, file, "pdbpix.pdb", kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, SPACING, NPIX,
           kPixbitCapacity);
    EXPECT_EQ(NCOLUMNS, 3);
    EXPECT_EQ(NROWS, 4);
    EXPECT_EQ(NSLICES, 2);
    EXPECT_EQ(SPACING, 3.0f);
    EXPECT_EQ(NPIX, 4);
    EXPECT_EQ(t.pseudo(), (std::vector<std::string>{pdbLine(1, 1.5, 1.5, 1.5), pdbLine(2, 1.5, 4.5, 4.5),
                                                    pdbLine(3, 1.5, 7.5, 4.5), pdbLine(4, 7.5, 10.5, 4.5)}));
}

TEST(Pixbit, VoxelCountNotAMultipleOfEight) {
    // 15/3 + 0.45 -> 5 columns, one row, one slice: five voxels, no whole
    // byte.  The leading bits of a sixth byte serve them when it is there.
    const struct {
        std::vector<unsigned char> bytes;
        int npix;
        const char* message;
    } cases[] = {
        {{0x88}, 2, "the last 5 are read"},
        {{}, 0, "has no byte for its last 5 voxels"},
    };
    for (const auto& c : cases) {
        Converter t;
        const std::string file = t.file("row.pix", pixbitFile(15.0f, 3.0f, 3.0f, 3.0f, c.bytes));
        int NSLICES = 0, NROWS = 0, NCOLUMNS = 0, NPIX = 0;
        float SPACING = 0.0f;
        pixbit(t.ctx, file, "p", kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, SPACING, NPIX,
               kPixbitCapacity);
        EXPECT_EQ(NPIX, c.npix);
        if (c.npix == 2) {
            EXPECT_EQ(t.pseudo(), (std::vector<std::string>{pdbLine(1, 1.5, 1.5, 1.5), pdbLine(2, 13.5, 1.5, 1.5)}));
        }
        EXPECT_NE(t.screen().find(c.message), std::string::npos) << t.screen();
    }
}

TEST(Pixbit, RefusedFiles) {
    const struct {
        float xmax, ymax, zmax, spacing;
        const char* message;
    } cases[] = {
        {10.0f, 10.0f, 10.0f, 0.0f, "SPACING=  0.000E+00 is not a positive length"},
        {10.0f, 10.0f, 10.0f, -1.0f, "is not a positive length"},
        {10.0f, 10.0f, 10.0f, NAN, "is not a positive length"},
        // 3e6 voxels along each axis: 2.7e19 voxels.
        {3.0e6f, 3.0e6f, 3.0e6f, 1.0f, "does not hold from 1 to 2147483647 voxels"},
        {1.0e30f, 1.0f, 1.0f, 1.0e-10f, "does not hold from 1 to 2147483647 voxels"},
        {0.5f, 10.0f, 10.0f, 1.0f, "does not hold from 1 to 2147483647 voxels"},
        // 100 x 100 x 100 voxels: 125000 bytes.
        {100.0f, 100.0f, 100.0f, 1.0f, " NUMBER OF PIXBIT8 VALUES 125000 EXCEEDS DIMENSION 100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Converter t;
        const std::string file = t.file("box.pix", pixbitFile(c.xmax, c.ymax, c.zmax, c.spacing, {0xFF}));
        int NSLICES = 0, NROWS = 0, NCOLUMNS = 0, NPIX = 0;
        float SPACING = 0.0f;
        EXPECT_THROW(pixbit(t.ctx, file, "p", kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, SPACING, NPIX,
                            kPixbitCapacity),
                     Stop);
        EXPECT_NE(t.screen().find(c.message), std::string::npos) << t.screen();
    }
}

TEST(Pixbit, FileEndingEarlyIsAnInputFailure) {
    Converter t;
    const std::string file = t.file("box.pix", pixbitFile(10.0f, 10.7f, 6.0f, 3.0f, {0x80, 0x01}));
    int NSLICES = 0, NROWS = 0, NCOLUMNS = 0, NPIX = 0;
    float SPACING = 0.0f;
    try {
        pixbit(t.ctx, file, "p", kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, SPACING, NPIX,
               kPixbitCapacity);
        FAIL() << "no input failure";
    } catch (const fortio::EndOfFile& err) {
        EXPECT_NE(std::string(err.what()).find("holds 2 of its 3 byte records"), std::string::npos) << err.what();
    }
}

// ------------------------------------------------------------- pseudo-PDB

TEST(PseudoPdb, CoordinatesMustFitTheirFields) {
    const struct {
        float x;
        bool fits;
    } cases[] = {{0.0f, true}, {9999.999f, true}, {10000.0f, false}, {1.0e9f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Converter t;
        VoxelWriter w(t.ctx, kPseudoPdb);
        if (c.fits) {
            w.keep(0.5f, c.x, 1.0f);
            EXPECT_EQ(t.pseudo(), std::vector<std::string>{pdbLine(1, 0.5, c.x, 1.0)});
        } else {
            EXPECT_THROW(w.keep(0.5f, c.x, 1.0f), Stop);
            EXPECT_NE(t.screen().find("do not fit the pseudo-PDB fields"), std::string::npos) << t.screen();
            EXPECT_TRUE(t.pseudo().empty());
        }
    }
}

TEST(PseudoPdb, NoMoreVoxelsThanThePrimaryModelHolds) {
    Converter t;
    VoxelWriter w(t.ctx, kPseudoPdb);
    for (int k = 0; k < kPrimaryCapacity; ++k) w.keep(1.0f, 2.0f, 3.0f);
    EXPECT_THROW(w.keep(1.0f, 2.0f, 3.0f), Stop);
    EXPECT_EQ(w.count(), kPrimaryCapacity);
    EXPECT_NE(t.screen().find("More than 1000000 voxels are kept"), std::string::npos) << t.screen();
}


// ------------------------------------------------------------ whole runs

#ifdef ZORFATOM_EXE

// A sphere of radius 20 A on a grid of spacing 1 A, 43 points along each
// axis centred on the middle point: as an MRC map (density 1 at the grid
// points within the sphere, 0 elsewhere) and as a PIXBIT image (the voxels
// whose centres lie within it).
constexpr int kSphereGrid = 43;
constexpr float kSphereRadius = 20.0f;

std::string sphereMrc() {
    Grid g(kSphereGrid, kSphereGrid, kSphereGrid);
    const double c = (kSphereGrid - 1) / 2.0;
    for (int k = 1; k <= kSphereGrid; ++k)
        for (int j = 1; j <= kSphereGrid; ++j)
            for (int i = 1; i <= kSphereGrid; ++i) {
                const double d = std::sqrt((i - 1 - c) * (i - 1 - c) + (j - 1 - c) * (j - 1 - c) + (k - 1 - c) * (k - 1 - c));
                g.at(i, j, k) = d <= kSphereRadius ? 1.0f : 0.0f;
            }
    return mrcFile(g, MrcHeader{});
}

std::string spherePixbit() {
    const double c = kSphereGrid / 2.0;
    std::vector<unsigned char> bytes;
    int n = 0;
    unsigned char b = 0;
    for (int k = 1; k <= kSphereGrid; ++k)
        for (int j = 1; j <= kSphereGrid; ++j)
            for (int i = 1; i <= kSphereGrid; ++i) {
                const double d = std::sqrt((i - 0.5 - c) * (i - 0.5 - c) + (j - 0.5 - c) * (j - 0.5 - c) +
                                           (k - 0.5 - c) * (k - 0.5 - c));
                b = static_cast<unsigned char>(b << 1 | (d <= kSphereRadius ? 1 : 0));
                if (++n % 8 == 0) {
                    bytes.push_back(b);
                    b = 0;
                }
            }
    if (n % 8 != 0) bytes.push_back(static_cast<unsigned char>(b << (8 - n % 8)));
    return pixbitFile(kSphereGrid, kSphereGrid, kSphereGrid, 1.0f, bytes);
}

// The data file of one case: the structure records of the mode, four
// minibead radii from 2.4 A down to 1.2 A, T and eta defaulted, no M or
// v-bar, a distance distribution of 20 intervals up to the longest
// distance, no scattering curve or covolume.
std::string dataFile(const std::string& structure, const std::string& mapRecords,
                     const std::string& dmax = "-1.") {
    return "Sphere\nsphere\n" + structure + "\n" + mapRecords +
           "4\n1.2\n2.4\n-1.\n-1.\n0.\n0.\n1.\n      0\n     20\n" + dmax + "\n      0\n0\n*\n";
}

struct RunDir : TempDir {
    RunDir() : TempDir("zorfatom_maprun") {}
};

// The value of a results-file line "<label>:  1.035E-06 ...".
double resultValue(const std::string& res, const std::string& label) {
    const std::size_t at = res.find(label);
    if (at == std::string::npos) return NAN;
    return std::strtod(res.c_str() + at + label.size(), nullptr);
}

TEST(MapRuns, SphereDiffusesAsStokesEinsteinSays) {
    // The primary model is the union of spheres of radius 1 A (the spacing)
    // about the voxels within 20 A: a body between radius 20 and 21 A.  The
    // reference is Stokes-Einstein at 20.5 A, 293 K and 0.01 poise:
    // kT / (6 pi eta R) = 1.0468776E-06 cm2/s (k = 1.380649E-16 erg/K).
    const double reference = 1.0468776279071623e-06;
    const struct {
        const char* mode;
        const char* datafile;
        const char* structure;
        std::string bytes;
        const char* records;
        const char* block;   // of the results file, as gfortran writes it
    } cases[] = {
        {"map", "zorfamap.dat", "sphere.mrc", sphereMrc(), "0.5\n1.0\n3\n",
         "\n     Data/results from structural file:  sphere.mrc                    \n"
         "                   Type of file format:  3\n"
         "                              Thresold:  0.50\n"
         "                              Spacing :  1.000 A\n"
         "           Nslices ; Nrows ; Ncolumns :   43  43  43\n"
         "                 Number of (+) pixels :   33401\n"
         "   Approx. volume from structural file:  3.34E+04 A^3\n"},
        {"voxels", "zorfavox.dat", "sphere.pix", spherePixbit(), "",
         "\n             Data/results from pixbit : \n"
         "                              Spacing :  1.000 A\n"
         "           Nslices ; Nrows ; Ncolumns :  43  43  43\n"
         "                 Number of (+) pixels :  33401\n"
         "       Approx. volume from PIXBIT file:  3.34E+04 A^3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        RunDir dir;
        writeFile(dir.file(c.structure), c.bytes);
        writeFile(dir.file(c.datafile), dataFile(c.structure, c.records));
        const ProgramRun run = runProgram(ZORFATOM_EXE, {"--mode", c.mode}, dir.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(" There are  33401 spheres in the primary hydrodynamic model"), std::string::npos)
            << run.out;
        const std::string res = readFile(dir.file("sphere.res"));
        EXPECT_NE(res.find(c.block), std::string::npos) << res;
        const double Dt = resultValue(res, "Translational diffusion coefficient:");
        EXPECT_NEAR(Dt / reference, 1.0, 0.03) << Dt;
        // The filling model of the smallest minibead radius (1.2 A, packed
        // radius 1.33 A) has its centres within the body: the longest
        // distance lies between 2 x 20 and 2 x (21 + 1.33) A.
        const double longest = resultValue(res, "Longest distance :");
        EXPECT_GT(longest, 40.0e-8);
        EXPECT_LT(longest, 44.7e-8);
    }
}

// A positive DMAX far below the model's size, in the bead mode (spheres)
// and the map mode (its filling): the pairs lie beyond the intervals and
// p(r) is zero; one whose interval width is not a normal number is refused,
// and so is one far above it, whose intervals overflow.
// Neither indexes outside the intervals.
TEST(MapRuns, TinyDistanceRangeHereAndInTheBeadMode) {
    Grid g(8, 8, 8);
    for (float& v : g.v) v = 1.0f;
    const std::string map = mrcFile(g, MrcHeader{});
    const std::string beads = "1.0E-8\n     3\n0 0 0 3\n9 0 0 4\n2 10 0 5\n";
    const struct {
        const char* dmax;
        int status;
        const char* text;   // in the results file (status 0) or on the screen
    } cases[] = {
        {"1.0E-30", 0, " (RMAX-RMIN)*SUM(p(R))=  0.000E+00  SHOULD BE= 1"},
        {"1.0E-40", 1,
         " ***ERROR: The distances up to DMAX=  1.000E-40 cm in   20 intervals\n"
         "    give intervals too narrow to compute: DMAX must be increased\n"},
        // Far above the model's size: the intervals overflow in its unit.
        {"1.E+31", 1,
         " ***ERROR: The distances up to DMAX=  1.000E+31 cm in   20 intervals\n"
         "    give intervals too wide to compute: DMAX must be decreased\n"},
    };
    for (const char* mode : {"map", "beads"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode) + " " + c.dmax);
            RunDir dir;
            if (std::string(mode) == "map") {
                writeFile(dir.file("cube.mrc"), map);
                writeFile(dir.file("zorfamap.dat"), dataFile("cube.mrc", "0.5\n1.0\n3\n", c.dmax));
            } else {
                // The bead file in place of the map records and minibead radii.
                writeFile(dir.file("three.bea"), beads);
                const std::string radii = "4\n1.2\n2.4\n";
                std::string data = dataFile("three.bea", "", c.dmax);
                data.erase(data.find(radii), radii.size());
                writeFile(dir.file("zorfa.dat"), data);
            }
            const ProgramRun run = runProgram(ZORFATOM_EXE, {"--mode", mode}, dir.path());
            ASSERT_EQ(run.status, c.status) << run.out << run.err;
            const std::string where = c.status == 0 ? readFile(dir.file("sphere.res")) : run.out;
            EXPECT_NE(where.find(c.text), std::string::npos) << where;
        }
    }
}

TEST(MapRuns, RefusedCases) {
    const std::string map = mrcFile(Grid(2, 2, 2), MrcHeader{});
    const struct {
        std::vector<std::string> args;
        const char* structure;
        const char* records;
        const char* message;
    } cases[] = {
        {{}, "map.mrc", "0.5\n1.0\n3\n", "No voxel of file map.mrc is above the threshold"},
        {{}, "map.mrc", "-1.0\n0.\n3\n", "SPACING=  0.000E+00 is not a positive length"},
        {{}, "map.mrc", "0.5\n1.0\n5\n", "VALUE NOT VALID FOR ITYPEMIC= 5"},
        // The pseudo-PDB of the internal working mode would replace the map.
        {{"--internal"}, "pdbspi.pdb", "-1.0\n1.0\n3\n", "is the same file as input file pdbspi.pdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RunDir dir;
        writeFile(dir.file(c.structure), map);
        writeFile(dir.file("zorfamap.dat"), dataFile(c.structure, c.records));
        std::vector<std::string> args = {"--mode", "map"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runProgram(ZORFATOM_EXE, args, dir.path());
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(readFile(dir.file(c.structure)), map);
    }
}

#endif

}  // namespace
}  // namespace zorfatom

// Voxel images (mode 34): a PIXBIT file turned into the pseudo-PDB of the
// primary model.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "case_steps.h"
#include "maps.h"
#include "pseudo_pdb.h"
#include "text.h"

namespace zorfatom {

namespace {

// Voxels along one axis of the box: INT(extent/SPACING + 0.45).  Returns
// -1 when the quotient is not a finite count of at most 2147483647.
std::int64_t voxelsAlong(float extent, float SPACING) {
    // Adding 0.45 before truncation rounds up only quotients whose fraction is at least 0.55:
    // extent 10 with spacing 3 gives 3.33 + 0.45 = 3.78, so 3 voxels; extent 11 with spacing 2
    // gives 5.95, so 5.
    const float q = extent / SPACING + 0.45f;
    // The comparisons are negated so that a NaN fails both and yields -1, as infinities do.
    // Converting an out-of-range float to int is undefined behaviour, so this check has to come
    // before the cast.
    if (!(q < 2147483648.0f) || !(q > -2147483648.0f)) return -1;
    return static_cast<std::int64_t>(static_cast<int>(q));
}

}  // namespace

// Reads a header record of four reals, derives the voxel grid, and checks it against `capacity`.
// It then reads one byte record per eight voxels, with x varying fastest, then y, then z, and
// passes the centre of each set voxel to a VoxelWriter on unit `out`. The grid counts, SPACING and
// NPIX, the number of kept voxels, are returned through the reference arguments.
void pixbit(Context& ctx, const std::string& file, const std::string& pdbfile, int in, int out,
            int& NSLICES, int& NROWS, int& NCOLUMNS, float& SPACING, int& NPIX, int capacity) {
    fortio::Units& u = ctx.units;
    u.print(kLog,
            R"fmt(("    Subroutine PIXBIT has entered",/,"    PIXBIT file :",A30,/,"    Transformed into pseudo-pdb file :",A30))fmt",
            fixedText(file, 30), fixedText(pdbfile, 30));
    // Trailing blanks are stripped so that the padded name can open the file.
    const std::string name = trimBlanks(file);
    u.open(in, name, fortio::Status::Old, fortio::Form::Unformatted);

    std::vector<unsigned char> record;
    if (!u.readUnformatted(in, record))
        throw fortio::EndOfFile("the PIXBIT file '" + name + "' is empty");
    // Four 4-byte reals need 16 bytes; any bytes beyond them are ignored.
    if (record.size() < 16)
        throw fortio::Error("the first record of the PIXBIT file '" + name + "' holds " +
                            std::to_string(record.size()) +
                            " bytes, not the four reals XMAX, YMAX, ZMAX and SPACING");
    fortio::RecordReader first(record);
    const float XMAX = first.getFloat(), YMAX = first.getFloat(), ZMAX = first.getFloat();
    SPACING = first.getFloat();
    u.print(kLog, R"fmt(("    Box dimensions X,Y,Z:",3F7.1))fmt", XMAX, YMAX, ZMAX, SPACING);
    // This call comes before voxelsAlong divides by SPACING.
    requirePositiveSpacing(ctx, SPACING);

    const std::int64_t nx = voxelsAlong(XMAX, SPACING), ny = voxelsAlong(YMAX, SPACING),
                       nz = voxelsAlong(ZMAX, SPACING);
    // The voxel count must be a 32-bit integer (and each extent at least 1).
    const double total = static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(nz);
    // The product is taken in double so that three counts of up to 2^31 cannot overflow. For
    // example, 2000 per axis gives 8e9 voxels, which is rejected.
    if (nx < 1 || ny < 1 || nz < 1 || total > 2147483647.0) {
        screenAndLog(ctx,
                     "(' ***ERROR: The PIXBIT box',3(1P,E11.3),' A with the spacing',1P,E11.3,' A',/,"
                     "' does not hold from 1 to 2147483647 voxels with at least one along each axis')",
                     fortio::List(XMAX, YMAX, ZMAX, SPACING));
        throw Stop{1};
    }
    NCOLUMNS = static_cast<int>(nx);
    NROWS = static_cast<int>(ny);
    NSLICES = static_cast<int>(nz);
    // This int64 product cannot overflow, because the total has already been checked to be at most
    // 2147483647.
    const std::int64_t NTOT = nx * ny * nz;
    // Only full bytes are counted: with NTOT = 30 there are 3 full bytes and a tail of 6 voxels.
    const std::int64_t IPIXTOT = NTOT / 8;
    u.print(kLog,
            R"fmt(("    Voxels along X, Y, Z :",3I5,/," Total number of pixels in volume :",I8,/," Number of INTEGER*4 pixbit values:",I8))fmt",
            NCOLUMNS, NROWS, NSLICES, NTOT, IPIXTOT);
    // The capacity is compared with the full bytes only; the part byte is not counted.
    if (IPIXTOT > capacity) {
        u.print(kScreen, R"fmt((" NUMBER OF PIXBIT8 VALUES",I7," EXCEEDS DIMENSION",I7))fmt", IPIXTOT, capacity);
        throw Stop{1};
    }
    // A count that is not a multiple of 8 leaves part of a last byte: its
    // leading bits are read when the file holds it.
    const int tail = static_cast<int>(NTOT % 8);
    if (tail != 0)
        screenAndLog(ctx,
                     "(' The',I11,' voxels are not a multiple of 8: the last',I2,' are read',/,"
                     "' from the leading bits of byte',I7)",
                     fortio::List(NTOT, tail, IPIXTOT + 1));

    VoxelWriter voxels(ctx, out);
    std::int64_t bytes = 0;
    unsigned byte = 0;
    // Starting at 8 makes the very first voxel trigger a record read.
    int bit = 8;
    bool missingTail = false;
    for (int k = 1; k <= NSLICES; ++k) {
        const float z = (static_cast<float>(k) - 0.5f) * SPACING;
        for (int j = 1; j <= NROWS; ++j) {
            const float y = (static_cast<float>(j) - 0.5f) * SPACING;
            for (int i = 1; i <= NCOLUMNS; ++i) {
                if (bit == 8) {
                    bit = 0;
                    const bool got = u.readUnformatted(in, record);
                    // The header is record 1, so the record being read here is number bytes + 2.
                    // Only the first byte of each record is used.
                    if (got && record.empty())
                        throw fortio::Error("record " + std::to_string(bytes + 2) + " of the PIXBIT file '" +
                                            name + "' is empty: a byte of eight voxels was expected");
                    if (got) {
                        byte = record[0];
                        ++bytes;
                    } else if (bytes == IPIXTOT) {
                        // The file ends before the part byte.
                        byte = 0;
                        // This is reached only after all IPIXTOT full bytes have been read, when
                        // the remaining NTOT % 8 voxels need the part byte. A zero byte leaves
                        // those voxels empty.
                        missingTail = true;
                    } else {
                        // Any record missing before the last full byte ends the run.
                        throw fortio::EndOfFile("the PIXBIT file '" + name + "' ends early: it holds " +
                                                std::to_string(bytes) + " of its " +
                                                std::to_string(IPIXTOT) + " byte records");
                    }
                }
                // Bits are read most significant first: bit 0 shifts by 7.
                const bool set = ((byte >> (7 - bit)) & 1u) != 0;
                ++bit;
                // The voxel centre is at (i - 0.5) * SPACING; for example, i = 1 with spacing 2
                // lies at 1.0.
                if (set) voxels.keep((static_cast<float>(i) - 0.5f) * SPACING, y, z);
            }
        }
    }
    if (missingTail)
        screenAndLog(ctx, "(' *** Warning: the PIXBIT file has no byte for its last',I2,' voxels:',/,"
                          "'     they are taken as empty')",
                     fortio::List(tail));
    NPIX = voxels.count();
    // Rewinding lets the pseudo-PDB be read back from its first line.
    u.rewind(out);
    u.print(kLog, R"fmt(("    Subroutine PIXBIT finished"))fmt");
}

// The pseudo-PDB unit is opened before pixbit writes its voxel centres there. Afterwards the image
// is closed, the grid and volume are reported, the bead radius ctx.aer is set to the spacing, and
// the primary model is built from the pseudo-PDB.
void structure_pix(Context& ctx) {
    fortio::Units& u = ctx.units;
    const std::string& strfile = ctx.genfiles.strfile;
    screenAndLog(ctx, R"fmt((" Reading PIXBIT file: ",A30,/))fmt", fortio::List(fixedText(strfile, 30)));
    const char* const pdbname = kVoxelPseudoPdb;
    openPseudoPdb(ctx, pdbname);

    int NSLICES = 0, NROWS = 0, NCOLUMNS = 0, NPIX = 0;
    float SPACING = 0.0f;
    pixbit(ctx, strfile, pdbname, kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, SPACING, NPIX,
           kPixbitCapacity);
    u.close(kImageFile);
    u.rewind(kPseudoPdb);

    // The volume is spacing cubed times the number of set voxels: spacing 2 with 100 voxels gives
    // 800 A^3.
    const float volume = SPACING * SPACING * SPACING * static_cast<float>(NPIX);
    u.print(kLog,
            R"fmt((" Parameters in PIXBIT file: ","SPACING=",F7.4," Angstroms",/," NSLICES=",I4,"    NROWS=",I4,"    NCOLUMNS=",I4,"    N(+)PIXELS=",I7,/))fmt",
            SPACING, NSLICES, NROWS, NCOLUMNS, NPIX);
    u.print(kLog, R"fmt((" Approximate volume from PIXBIT file=",1P,E10.3))fmt", volume);
    requireVoxels(ctx, NPIX, "set");

    // Each voxel becomes a sphere whose radius equals the spacing; the screen line below reports
    // it as the bead radius.
    ctx.aer = SPACING;
    u.print(kResults,
            R"fmt((/,7X,"      Data/results from pixbit : ",/,7X,"                       Spacing : ",F6.3," A",/,7X,"    Nslices ; Nrows ; Ncolumns :",3I4,/,7X,"          Number of (+) pixels :",I7,/,7X,"Approx. volume from PIXBIT file:",1P,E10.2," A^3"))fmt",
            SPACING, NSLICES, NROWS, NCOLUMNS, NPIX, volume);

    primaryFromPseudoPdb(ctx);
    screenAndLog(ctx,
                 R"fmt((" There are ",I6," spheres ","in the primary hydrodynamic model",/," The bead radius (Angstroms) is ",F8.4,/))fmt",
                 fortio::List(ctx.primary.NPRIM, ctx.aer));
}

}  // namespace zorfatom

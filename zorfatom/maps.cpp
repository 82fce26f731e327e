// Electron-microscopy density maps (mode 31): SPIDER, MRC and formatted
// text maps turned into the pseudo-PDB of the primary model.

#include "maps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "case_steps.h"
#include "pseudo_pdb.h"
#include "text.h"

namespace zorfatom {

namespace {

// The bytes of a binary map, read in order through a buffer.  The end of
// the file where more is expected is an input failure that names the file
// and what was being read.
class ByteStream {
public:
    // Keeps only the stream and its name; closing the file is left to the caller, which does it
    // through the channel (u.close(in)) once every density has been read.
    ByteStream(std::FILE* f, std::string name) : f_(f), name_(std::move(name)) {}

    // Exactly n bytes into `to`.
    void read(unsigned char* to, std::size_t n, const char* what) {
        // Each pass copies what the buffer holds, up to what is still wanted, and refills it when
        // it is empty. A request longer than the 65536-byte buffer spans several fills. A fill
        // that finds the end of the file throws EndOfFile, naming `what`.
        while (n > 0) {
            if (pos_ == end_ && !fill()) fail(what);
            const std::size_t k = std::min(n, end_ - pos_);
            std::memcpy(to, buf_ + pos_, k);
            pos_ += k;
            to += k;
            n -= k;
        }
    }
    // Works like read but discards the bytes. The count is 64-bit so that it covers any header
    // length; a count of zero or below skips nothing.
    void skip(std::int64_t n, const char* what) {
        while (n > 0) {
            if (pos_ == end_ && !fill()) fail(what);
            const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(end_ - pos_)));
            pos_ += k;
            n -= static_cast<std::int64_t>(k);
        }
    }
    // One 4-byte little-endian real of the density block.
    float density() {
        // Fast path: when at least four bytes are buffered, the real is decoded in place.
        // Otherwise read() joins the tail of this buffer to the start of the next fill, for
        // example two bytes here and two after the refill. Both paths count the density, so an
        // early end reports how many were complete.
        if (end_ - pos_ < 4) {
            unsigned char b[4];
            read(b, 4, "its densities");
            ++densities_;
            return littleEndianFloat(b);
        }
        const float v = littleEndianFloat(buf_ + pos_);
        pos_ += 4;
        ++densities_;
        return v;
    }

    // Byte 0 is the least significant: bytes 01 00 00 00 give 1. bigEndianWord below takes byte 0
    // as the most significant instead.
    static std::uint32_t littleEndianWord(const unsigned char* b) {
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    static std::uint32_t bigEndianWord(const unsigned char* b) {
        return static_cast<std::uint32_t>(b[3]) | static_cast<std::uint32_t>(b[2]) << 8 |
               static_cast<std::uint32_t>(b[1]) << 16 | static_cast<std::uint32_t>(b[0]) << 24;
    }
    // The bit pattern is copied into the float with memcpy, which needs no alignment of b.
    static float littleEndianFloat(const unsigned char* b) {
        const std::uint32_t w = littleEndianWord(b);
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    }
    // Same pattern as a signed value: bytes FF FF FF FF give -1.
    static std::int32_t littleEndianInt(const unsigned char* b) {
        const std::uint32_t w = littleEndianWord(b);
        std::int32_t v;
        std::memcpy(&v, &w, 4);
        return v;
    }

private:
    // Replaces the whole buffer and restarts at its first byte. Zero bytes with the error flag set
    // is a read failure, reported with errno, or EIO when errno is 0. Zero bytes without it is the
    // end of the file (false). A short read still returns true.
    bool fill() {
        end_ = std::fread(buf_, 1, sizeof buf_, f_);
        pos_ = 0;
        if (end_ == 0 && std::ferror(f_))
            throw fortio::Error("cannot read the map file '" + name_ + "': " + std::strerror(errno ? errno : EIO));
        return end_ > 0;
    }
    // The density count is added only after at least one density was read, so a header that ends
    // early gives no count.
    [[noreturn]] void fail(const char* what) {
        std::string text = "the map file '" + name_ + "' ends early, while reading " + what;
        if (densities_ > 0) text += " (after " + std::to_string(densities_) + " densities)";
        throw fortio::EndOfFile(text);
    }

    std::FILE* f_;
    std::string name_;
    // pos_ is the next unread byte and end_ the number of valid bytes; pos_ never passes end_.
    unsigned char buf_[65536];
    std::size_t pos_ = 0, end_ = 0;
    std::int64_t densities_ = 0;
};

// The file is opened through the channel table (old, unformatted) so that it can later be closed
// there. Its stdio stream is then read directly, buffered 64 KiB ahead by ByteStream.
std::FILE* openBinary(Context& ctx, int in, const std::string& file) {
    ctx.units.open(in, file, fortio::Status::Old, fortio::Form::Unformatted);
    return ctx.units.stream(in);
}

// fromSpider adds the leading "taken from spider file" line; the threshold and spacing lines are
// written either way.
void logThreshold(Context& ctx, float THRESOLD, float SPACING, bool fromSpider) {
    fortio::Units& u = ctx.units;
    if (fromSpider)
        u.print(kLog, R"fmt(("Values have been taken from spider file",/,"Value of THRESOLD (externally supplied):",F7.3))fmt",
                THRESOLD);
    else
        u.print(kLog, R"fmt(("Value of THRESOLD (externally supplied):",F7.3))fmt", THRESOLD);
    u.print(kLog, R"fmt(("Value of SPACING (Angs) (ext. supplied):",F5.2))fmt", SPACING);
}

// Extents below 1 leave no voxel, and a row of no columns no header length.
void requireExtents(Context& ctx, const char* where, int NSLICES, int NROWS, int NCOLUMNS) {
    // On failure the extents go to the screen and the log, and the case stops with status 1.
    if (mapHasVoxels(NSLICES, NROWS, NCOLUMNS)) return;
    ctx.units.printList(kScreen, std::string("ERROR IN ") + where + ": NSLICES,NROWS,NCOLUMNS=", NSLICES, NROWS, NCOLUMNS);
    ctx.units.printList(kScreen, "          EACH MUST BE AT LEAST 1");
    ctx.units.printList(kLog, std::string("ERROR IN ") + where + ": NSLICES,NROWS,NCOLUMNS=", NSLICES, NROWS, NCOLUMNS);
    throw Stop{1};
}

// The MRC modes known to the format (0-4, 6, 12, 101): a header whose mode
// is one of them read in one byte order is written in that byte order.
bool knownMrcMode(std::int64_t mode) {
    // Negative numbers and numbers outside this list are unknown, which lets bigEndianMrc tell the
    // two byte orders apart.
    return (mode >= 0 && mode <= 4) || mode == 6 || mode == 12 || mode == 101;
}

// Whether an MRC header is written big-endian: the machine stamp (bytes
// 213-214) says so, or, without a stamp, only the swapped mode is a known one.
bool bigEndianMrc(const unsigned char* h) {
    // Stamp 0x11 0x11 means big-endian; 0x44 followed by 0x44 or 0x41 means little-endian. Any
    // other stamp falls through to the mode word.
    if (h[212] == 0x11 && h[213] == 0x11) return true;
    if (h[212] == 0x44 && (h[213] == 0x44 || h[213] == 0x41)) return false;
    // Without a usable stamp, word 4 (the mode) is read both ways. Mode 2 written big-endian is
    // bytes 00 00 00 02: read little-endian that is 33554432, which is unknown, and read
    // big-endian it is 2, which is known, so the file is taken as big-endian. When both readings,
    // or neither, are known, the file is taken as little-endian.
    const std::int64_t little = ByteStream::littleEndianInt(h + 12);
    const std::int64_t big = static_cast<std::int32_t>(ByteStream::bigEndianWord(h + 12));
    return !knownMrcMode(little) && knownMrcMode(big);
}

}  // namespace

void spipdb(Context& ctx, int ITYPEMIC, const std::string& mapfile, const std::string& pdbfile,
            int in, int out, int& NSLICES, int& NROWS, int& NCOLUMNS, float THRESOLD,
            float SPACING, int& NPIX, float& AMIN, float& AMAX) {
    fortio::Units& u = ctx.units;
    u.print(kLog, R"fmt((/,"*** Subroutine SPIPDB has entered"))fmt");
    u.print(kLog, R"fmt(("Spider file:",A30,/,"Transformed into pseudo-pdb file:",A30))fmt",
            fixedText(mapfile, 30), fixedText(pdbfile, 30));
    // A type that readableMapType refuses stops the case before any file is opened.
    if (!readableMapType(ITYPEMIC)) {
        u.printList(kScreen, "ERROR *** This Linux executable does not read");
        u.printList(kScreen, "          SGI/SUN spider files. See Users Guide");
        u.printList(kScreen, "          for alternative file formats");
        throw Stop{1};
    }
    const std::string name = trimBlanks(mapfile);
    ByteStream map(openBinary(ctx, in, name), name);
    screenAndLog(ctx, R"fmt(("Open spider file:",A30))fmt", fortio::List(fixedText(mapfile, 30)));
    screenAndLog(ctx, R"fmt(("Reading first",I4," floating-point numbers;",I5," bytes."))fmt",
                 fortio::List(30, 120));

    // Only the first 30 words are needed here. word(k) counts from 1, so word 1 is bytes 0-3, word
    // 12 is bytes 44-47 and word 22 is bytes 84-87.
    unsigned char head[120];
    map.read(head, sizeof head, "its header");
    auto word = [&](int k) { return ByteStream::littleEndianFloat(head + 4 * (k - 1)); };
    NSLICES = truncatedInt(word(1));
    NROWS = truncatedInt(word(2));
    NCOLUMNS = truncatedInt(word(12));
    u.print(kLog, R"fmt(("Data taken from header: ",/,"NSLICES,NROWS,NCOLUMNS:",3I4))fmt", NSLICES, NROWS,
            NCOLUMNS);
    // Checked before LENBYT is used as a divisor: NCOLUMNS of 0 would make it 0.
    requireExtents(ctx, "SUBROUTINE SPIPDB", NSLICES, NROWS, NCOLUMNS);

    // The header fills whole records of one image row each, at least 1024
    // bytes.
    const std::int64_t LENBYT = 4 * static_cast<std::int64_t>(NCOLUMNS);
    // LABREC is a ceiling division. NCOLUMNS 100 gives LENBYT 400, and 1024/400 is 2 remainder
    // 224, so LABREC is 3 and LABBYT 1200. NCOLUMNS 256 gives one record of 1024 bytes. LABBYT is
    // therefore at least 1024, so the skip below is never negative.
    const std::int64_t LABREC = 1024 / LENBYT + (1024 % LENBYT != 0 ? 1 : 0);
    const std::int64_t LABBYT = LABREC * LENBYT;
    const int LABBYT2 = truncatedInt(word(22));
    u.print(kLog,
            R"fmt(("LABBYT is the total number of bytes in the header",/,"  LABBYT (calculated): ",I4,"   LABBYT2 (from file): ",I4))fmt",
            LABBYT, LABBYT2);
    // When the computed and stored lengths disagree, the density block has no known start, so the
    // case stops.
    if (LABBYT != LABBYT2) {
        u.printList(kScreen, "ERROR IN SUBROUTINE SPIPDB: LABBYT.NE.LABBYT2");
        u.printList(kScreen, LABBYT, ".NE.", LABBYT2);
        throw Stop{1};
    }
    // The 120 bytes already read count toward the header: for LABBYT 1200, 1080 more bytes are
    // skipped.
    map.skip(LABBYT - 120, "its header");
    u.print(kLog, R"fmt(("Reading remaning ",I5,"  bytes in header"))fmt", LABBYT - 120);
    u.print(kScreen, R"fmt((1X,I4," byte records in header skipped"))fmt", LABBYT);
    logThreshold(ctx, THRESOLD, SPACING, true);

    VoxelWriter voxels(ctx, out);
    DensityRange range;
    // Densities are read in file order: column fastest, then row, then slice. Exactly
    // NSLICES*NROWS*NCOLUMNS densities are read, and bytes after them are left unread. With
    // SPACING 2, column 3, row 1, slice 1 is written at (4, 0, 0). range.see takes row, slice,
    // column, matching the "IR,IS,IC" log labels.
    for (int IS = 1; IS <= NSLICES; ++IS) {
        const float z = SPACING * static_cast<float>(IS - 1);
        for (int IR = 1; IR <= NROWS; ++IR) {
            const float y = SPACING * static_cast<float>(IR - 1);
            for (int IC = 1; IC <= NCOLUMNS; ++IC) {
                const float v = map.density();
                range.see(v, IR, IS, IC);
                if (v > THRESOLD) voxels.keep(SPACING * static_cast<float>(IC - 1), y, z);
            }
        }
    }
    // Outputs are set only after every density was read; an early end leaves NPIX, AMIN and AMAX
    // unchanged.
    NPIX = voxels.count();
    AMIN = range.AMIN;
    AMAX = range.AMAX;
    u.close(in);
    u.printList(kLog, "IR,IS,IC MAXIMUM", range.imax[0], range.imax[1], range.imax[2], AMAX);
    u.printList(kLog, "IR,IS,IC MINIMUM", range.imin[0], range.imin[1], range.imin[2], AMIN);
    u.print(kLog, R"fmt(("Subroutine SPIPDB finished"))fmt");
}

void mrc2pdb(Context& ctx, const std::string& mapfile, const std::string& pdbfile, int in, int out,
             int& NSLICES, int& NROWS, int& NCOLUMNS, float THRESOLD, float SPACING, int& NPIX,
             float& AMIN, float& AMAX) {
    fortio::Units& u = ctx.units;
    u.print(kLog, R"fmt((/,"*** Subroutine MRCPDB has entered"))fmt");
    u.print(kLog, R"fmt(("MRC file:",A30,/,"Transformed into pseudo-pdb file:",A30))fmt",
            fixedText(mapfile, 30), fixedText(pdbfile, 30));
    screenAndLog(ctx, R"fmt((" Open MRC file:",A30))fmt", fortio::List(fixedText(mapfile, 30)));
    const std::string name = trimBlanks(mapfile);
    ByteStream map(openBinary(ctx, in, name), name);
    logThreshold(ctx, THRESOLD, SPACING, false);

    // The whole 1024-byte main header is read before anything is checked. Words 1-4 are decoded
    // little-endian first, so for a big-endian file the logged values are byte-swapped.
    unsigned char h[1024];
    map.read(h, sizeof h, "its 1024-byte header");
    auto integer = [&](int k) { return ByteStream::littleEndianInt(h + 4 * (k - 1)); };
    auto real = [&](int k) { return ByteStream::littleEndianFloat(h + 4 * (k - 1)); };
    const int NX = integer(1), NY = integer(2), NZ = integer(3), MODE = integer(4);
    u.printList(kLog, "nx,ny,nz,mode", NX, NY, NZ, MODE);
    // The byte order is tested before the mode, because a big-endian mode-2 file reads as mode
    // 33554432 and would otherwise stop with the wrong message.
    if (bigEndianMrc(h)) {
        u.printList(kScreen, "***ERROR THE ONLY BYTE ORDER ACCEPTED BY THIS PROGRAM");
        u.printList(kScreen, " IS LITTLE-ENDIAN, BUT THIS MRC FILE IS BIG-ENDIAN");
        u.printList(kLog, "***ERROR THE MRC FILE IS BIG-ENDIAN");
        throw Stop{1};
    }
    if (MODE != 2) {
        u.printList(kScreen, "***ERROR THE ONLY MODE FOR INTENSITIES");
        u.printList(kScreen, " ACCEPTED BY THIS PROGRAM IS 2 (FLOAT, REAL*4)");
        u.printList(kScreen, " BUT THE MODE FOUND IN THIS MRC FILE IS=", MODE);
        throw Stop{1};
    }
    // Arguments go in slices, rows, columns order: NZ, NY, NX.
    requireExtents(ctx, "SUBROUTINE MRC2PDB", NZ, NY, NX);
    u.printList(kLog, "nxstart,nystart,nzstart,mx,my,mz", integer(5), integer(6), integer(7), integer(8),
                integer(9), integer(10));
    u.printList(kLog, "xlen,ylen,zlen", real(11), real(12), real(13));
    u.printList(kLog, "alpha,beta,gamma,mapc,mapr,maps,amin,amax,amean", real(14), real(15), real(16),
                integer(17), integer(18), integer(19), real(20), real(21), real(22));
    // Word 24: length in bytes of the extended header between the main
    // header and the densities.
    const std::int32_t NSYMBT = integer(24);
    // skip() would ignore a negative count, so the densities would be taken straight after byte
    // 1024. The header is refused instead.
    if (NSYMBT < 0) {
        u.printList(kScreen, "***ERROR THE MRC HEADER GIVES A NEGATIVE LENGTH OF");
        u.printList(kScreen, " THE EXTENDED HEADER NSYMBT=", NSYMBT);
        throw Stop{1};
    }
    if (NSYMBT > 0) {
        map.skip(NSYMBT, "its extended header");
        u.printList(kLog, "extended header skipped, bytes:", NSYMBT);
    }
    u.printList(kLog, " LISTO PARA LEER INTENSIDADES");

    VoxelWriter voxels(ctx, out);
    DensityRange range;
    // x (NX) runs fastest, then y, then z. The extents are copied to the caller's NCOLUMNS, NROWS
    // and NSLICES only after the loop.
    for (int k = 1; k <= NZ; ++k) {
        const float z = SPACING * static_cast<float>(k - 1);
        for (int j = 1; j <= NY; ++j) {
            const float y = SPACING * static_cast<float>(j - 1);
            for (int i = 1; i <= NX; ++i) {
                const float v = map.density();
                range.see(v, i, j, k);
                if (v > THRESOLD) voxels.keep(SPACING * static_cast<float>(i - 1), y, z);
            }
        }
    }
    NPIX = voxels.count();
    AMIN = range.AMIN;
    AMAX = range.AMAX;
    NCOLUMNS = NX;
    NROWS = NY;
    NSLICES = NZ;
    u.close(in);
    u.printList(kLog, "imax,jmax,kmax, MAXIMUM", range.imax[0], range.imax[1], range.imax[2], AMAX);
    u.printList(kLog, "imin,jmin,kmin, MINIMUM", range.imin[0], range.imin[1], range.imin[2], AMIN);
    u.print(kLog, R"fmt(("Subroutine MRC2PDB finished"))fmt");
}

void fmt2pdb(Context& ctx, const std::string& mapfile, const std::string& pdbfile, int in, int out,
             int NSLICES, int NROWS, int NCOLUMNS, float THRESOLD, float SPACING, int& NPIX,
             float& AMIN, float& AMAX) {
    fortio::Units& u = ctx.units;
    const struct {
        int value;
        const char* text;
    } limits[] = {{NROWS, "NUMBER OF ROWS GREATER THAN DIMENSION"},
                  {NCOLUMNS, "NUMBER OF COLUMNS GREATER THAN DIMENSION"},
                  {NSLICES, "NUMBER OF SLICES GREATER THAN DIMENSION"}};
    // Each extent is first checked against kFormattedMapLimit, which the message shows, and only
    // then required to be at least 1.
    for (const auto& l : limits) {
        if (!mapExtentFits(l.value)) {
            u.printList(kScreen, l.text, l.value, kFormattedMapLimit);
            throw Stop{1};
        }
    }
    requireExtents(ctx, "SUBROUTINE FMT2PDB", NSLICES, NROWS, NCOLUMNS);

    u.print(kLog, R"fmt((/,"*** Subroutine FMTPDB has entered"))fmt");
    u.print(kLog, R"fmt(("Formated file:",A30,/,"Transformed into pseudo-pdb file:",A30))fmt",
            fixedText(mapfile, 30), fixedText(pdbfile, 30));
    // Opened with the default form, since this map is text read through formats, unlike the binary
    // maps.
    u.open(in, trimBlanks(mapfile), fortio::Status::Old);
    u.print(kLog, R"fmt(("Open FORMATTED file:",A30))fmt", fixedText(mapfile, 30));
    logThreshold(ctx, THRESOLD, SPACING, true);

    // targets refer to the elements of row, so row must keep its size while they are used; each
    // read fills row in place.
    std::vector<float> row(static_cast<std::size_t>(NCOLUMNS), 0.0f);
    std::vector<fortio::Target> targets;
    targets.reserve(row.size());
    for (float& v : row) targets.emplace_back(v);
    // Six fields of ten columns per line, with the format reused until the row is full: NCOLUMNS
    // 14 takes three lines of 6, 6 and 2 values.
    const fortio::Format& rowFormat = fortio::Format::get("((6F10.4))");

    VoxelWriter voxels(ctx, out);
    DensityRange range;
    for (int IS = 1; IS <= NSLICES; ++IS) {
        const float z = SPACING * static_cast<float>(IS - 1);
        // The first row of a slice in the file is its last row.
        for (int IR = NROWS; IR >= 1; --IR) {
            u.read(in, rowFormat, targets);
            // Every value updates the range, including those at or below the threshold.
            for (int IC = 1; IC <= NCOLUMNS; ++IC) range.see(row[IC - 1], IR, IS, IC);
            const float y = SPACING * static_cast<float>(IR - 1);
            for (int IC = 1; IC <= NCOLUMNS; ++IC)
                if (row[IC - 1] > THRESOLD) voxels.keep(SPACING * static_cast<float>(IC - 1), y, z);
        }
    }
    NPIX = voxels.count();
    AMIN = range.AMIN;
    AMAX = range.AMAX;
    u.close(in);
    u.printList(kLog, "IR, IS, IC, MAXIMUM", range.imax[0], range.imax[1], range.imax[2], AMAX);
    u.printList(kLog, "IR, IS, IC ,MINIMUM", range.imin[0], range.imin[1], range.imin[2], AMIN);
    u.print(kLog, R"fmt(("Subroutine FTM2PDB finished"))fmt");
}

void structure_mic(Context& ctx) {
    fortio::Units& u = ctx.units;
    float THRESOLD = 0.0f, SPACING = 0.0f;
    int ITYPEMIC = 0;
    int NSLICES = 0, NROWS = 0, NCOLUMNS = 0;
    // Records of the mode-31 structure group are taken in data-file order. The spacing message
    // shows whatever THRESOLD has been read up to that point.
    CaseWalker(u, kDataFile, 31).walk(RecordGroup::Structure, RecordGroup::Structure, [&](const RecordValue& v) {
        switch (v.record) {
            case Record::Threshold: THRESOLD = v.real; break;
            case Record::Spacing:
                SPACING = v.real;
                screenAndLog(ctx,
                             R"fmt((" Parameters for 3D structure:  THRESOLD=",F8.4,"   SPACING=",F4.1," Angs.",/))fmt",
                             fortio::List(THRESOLD, SPACING));
                // The spacing is checked before it becomes the bead radius in ctx.aer.
                requirePositiveSpacing(ctx, SPACING);
                ctx.aer = SPACING;
                break;
            case Record::MapType:
                ITYPEMIC = v.whole;
                screenAndLog(ctx, R"fmt((" Type of structural file format ITYPEMIC=",I3))fmt", fortio::List(ITYPEMIC));
                if (!knownMapType(ITYPEMIC)) {
                    u.printList(kScreen, "VALUE NOT VALID FOR ITYPEMIC=", ITYPEMIC);
                    throw Stop{1};
                }
                break;
            case Record::Rows: NROWS = v.whole; break;
            case Record::Columns: NCOLUMNS = v.whole; break;
            case Record::Slices: NSLICES = v.whole; break;
            default: break;
        }
    });

    const std::string& strfile = ctx.genfiles.strfile;
    const char* reading = ITYPEMIC == 1   ? R"fmt((" Reading SPIDER (SGI/SUN) file: ",A30,/))fmt"
                          : ITYPEMIC == 2 ? R"fmt((" Reading SPIDER (LINUX/DEC) file: ",A30,/))fmt"
                                          : R"fmt((" Reading FORMATTED file: ",A30,/))fmt";
    screenAndLog(ctx, reading, fortio::List(fixedText(strfile, 30)));

    // The pseudo-PDB is opened on kPseudoPdb before conversion; every converter writes its voxel
    // lines there.
    const char* const pdbname = kMapPseudoPdb;
    openPseudoPdb(ctx, pdbname);

    int NPIX = 0;
    float AMIN = 0.0f, AMAX = 0.0f;
    // Types 1-3 take their extents from the file header, replacing any read from the data file, so
    // those extents are reported after conversion. Type 4 uses the data-file extents, so they are
    // reported before it.
    if (ITYPEMIC <= 3) {
        if (ITYPEMIC == 3)
            mrc2pdb(ctx, strfile, pdbname, kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, THRESOLD,
                    SPACING, NPIX, AMIN, AMAX);
        else
            spipdb(ctx, ITYPEMIC, strfile, pdbname, kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS,
                   THRESOLD, SPACING, NPIX, AMIN, AMAX);
        screenAndLog(ctx,
                     R"fmt((" Parameters from SPIDER file:",/," NSLICES=",I4,"    NROWS=",I4,"    NCOLUMNS=",I4))fmt",
                     fortio::List(NSLICES, NROWS, NCOLUMNS));
    } else {
        screenAndLog(ctx,
                     R"fmt((" Parameters from main input file:",/," NSLICES=",I4,"    NROWS=",I4,"    NCOLUMNS=",I4))fmt",
                     fortio::List(NSLICES, NROWS, NCOLUMNS));
        fmt2pdb(ctx, strfile, pdbname, kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, THRESOLD,
                SPACING, NPIX, AMIN, AMAX);
    }

    screenAndLog(ctx, R"fmt((" Minimum and maximum values of density :",2F9.4))fmt", fortio::List(AMIN, AMAX));
    screenAndLog(ctx, R"fmt((" N(+)PIXELS (density higher than THRESOLD) =",I7,/))fmt", fortio::List(NPIX));
    // Stops when no voxel passed the threshold. The extents were already checked to be at least 1,
    // so grid below is at least 1. Rewinding lets the primary model read the pseudo-PDB from its
    // first line.
    requireVoxels(ctx, NPIX, "above the threshold");
    u.rewind(kPseudoPdb);

    // For SPACING 2 and NPIX 500, the volume is 8 * 500 = 4000 Å^3; on a 10 x 10 x 10 grid the
    // fraction is 500/1000 = 0.5. The grid product is formed in 64 bits before it becomes a float.
    const float volume = SPACING * SPACING * SPACING * static_cast<float>(NPIX);
    const std::int64_t grid = static_cast<std::int64_t>(NROWS) * NCOLUMNS * NSLICES;
    const float fraction = static_cast<float>(NPIX) / static_cast<float>(grid);
    screenAndLog(ctx, R"fmt((" Approximate volume from SPIDER file=",1P,E10.3," Angs^3"))fmt", fortio::List(volume));
    screenAndLog(ctx, R"fmt((" Fraction of grid volume:",F7.4))fmt", fortio::List(fraction));

    u.print(kResults,
            R"fmt((/,5X,"Data/results from structural file: ",1X,A30,/,7X,"            Type of file format: ",I2,/,7X,"                       Thresold: ",F5.2,/,7X,"                       Spacing : ",F6.3," A",/,7X,"    Nslices ; Nrows ; Ncolumns : ",3I4,/,7X,"          Number of (+) pixels : ",I7,/,3X,"Approx. volume from structural file: ",1P,E9.2," A^3"))fmt",
            fixedText(strfile, 30), ITYPEMIC, THRESOLD, SPACING, NSLICES, NROWS, NCOLUMNS, NPIX, volume);

    // Builds the primary model from the rewound pseudo-PDB; the report shows its sphere count and
    // the bead radius set from SPACING.
    primaryFromPseudoPdb(ctx);
    screenAndLog(ctx,
                 R"fmt((" There are ",I6," spheres ","in the primary hydrodynamic model",/," The bead radius (Angstroms) is ",F6.1,/))fmt",
                 fortio::List(ctx.primary.NPRIM, ctx.aer));
}

}  // namespace zorfatom

// libFuzzer target of the image readers: the input is the image file.  Its
// first byte chooses the reader (SPIDER, MRC, formatted map, PIXBIT), and
// for the formatted map also its extents; the threshold is 0.5 and the
// spacing 1.5 A.  A reader either refuses the file (a stop or an input
// failure) or writes exactly NPIX pseudo-PDB lines, none with a field too
// narrow for its value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/test_support/fuzz_input.h"
#include "maps.h"
#include "pseudo_pdb.h"

namespace {

const std::string& workFile() {
    static const std::string name = fuzzFileName("zorfatom_maps_fuzz", ".img");
    return name;
}

zorfatom::Context& context() {
    static std::unique_ptr<zorfatom::Context> ctx = std::make_unique<zorfatom::Context>();
    return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers' messages are not what is being tested.
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorfatom;
    if (size == 0) return 0;
    const unsigned choice = data[0];
    writeFuzzInput(workFile(), data + 1, size - 1);

    Context& ctx = context();
    fortio::Units& u = ctx.units;
    u.open(kLog, "", fortio::Status::Scratch);
    u.open(kPseudoPdb, "", fortio::Status::Scratch);
    int NSLICES = 0, NROWS = 0, NCOLUMNS = 0, NPIX = -1;
    float AMIN = 0.0f, AMAX = 0.0f, SPACING = 1.5f;
    bool done = false;
    try {
        switch (choice & 3) {
            case 0:
                spipdb(ctx, 2, workFile(), "p", kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, 0.5f, SPACING,
                       NPIX, AMIN, AMAX);
                break;
            case 1:
                mrc2pdb(ctx, workFile(), "p", kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, 0.5f, SPACING,
                        NPIX, AMIN, AMAX);
                break;
            case 2:
                fmt2pdb(ctx, workFile(), "p", kImageFile, kPseudoPdb, 1 + ((choice >> 2) & 3),
                        1 + ((choice >> 4) & 3), 1 + 3 * ((choice >> 6) & 3), 0.5f, SPACING, NPIX, AMIN, AMAX);
                break;
            default:
                pixbit(ctx, workFile(), "p", kImageFile, kPseudoPdb, NSLICES, NROWS, NCOLUMNS, SPACING, NPIX,
                       kPixbitCapacity);
                break;
        }
        done = true;
    } catch (const Stop&) {
    } catch (const fortio::Error&) {
    }
    if (done) {
        if (NPIX < 0 || NPIX > kPrimaryCapacity) __builtin_trap();
        u.rewind(kPseudoPdb);
        std::string line;
        int lines = 0;
        while (u.readRecord(kPseudoPdb, line)) {
            ++lines;
            if (line.size() != 54 || line.find('*') != std::string::npos) __builtin_trap();
        }
        if (lines != NPIX) __builtin_trap();
    }
    u.close(kImageFile);
    u.close(kPseudoPdb);
    u.close(kLog);
    return 0;
}

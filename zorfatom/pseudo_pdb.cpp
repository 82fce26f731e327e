// The pseudo-PDB of the map and voxel modes and the steps the two modes
// share around it.

#include "pseudo_pdb.h"

#include <cmath>
#include <limits>

#include "case_records.h"
#include "driver.h"
#include "maps.h"
#include "primary_model.h"
#include "screen_lines.h"
#include "text.h"

namespace zorfatom {

void screenAndLog(Context& ctx, std::string_view fmt, const fortio::List& list) {
    writeShown(ctx.units, {kScreen, kLog}, fmt, list);
}

// The format lays out an ATOM record with a seven-digit serial, a literal X after two blanks, then
// sixteen blanks before three F8.3 coordinates.
VoxelWriter::VoxelWriter(Context& ctx, int out)
    : ctx_(ctx), out_(out), fmt_(fortio::Format::get("('ATOM',I7,2X,'X',16X,3F8.3)")) {}

void VoxelWriter::keep(float x, float y, float z) {
    // The capacity check runs before the count grows, so at most kPrimaryCapacity lines are
    // written and the first voxel gets serial 1.
    if (npix_ == kPrimaryCapacity) {
        screenAndLog(ctx_,
                     "(' ***ERROR: More than ',I7,' voxels are kept: the primary',/,"
                     "' hydrodynamic model holds at most ',I7,' spheres')",
                     fortio::List(kPrimaryCapacity, kPrimaryCapacity));
        throw Stop{1};
    }
    ++npix_;
    line_.clear();
    fmt_.write(fortio::List(npix_, x, y, z), line_);
    // Columns 31-54 hold the coordinates; a value too wide fills its field
    // with asterisks.
    if (line_.find('*', 30) != std::string::npos) {
        screenAndLog(ctx_,
                     "(' ***ERROR: The coordinates of voxel',I8,' (',3(1P,E11.3),' A)',/,"
                     "' do not fit the pseudo-PDB fields (F8.3, at most 9999.999 A):',/,"
                     "' the image is too large for its spacing')",
                     fortio::List(npix_, x, y, z));
        throw Stop{1};
    }
    ctx_.units.writeText(out_, line_);
}

DensityRange::DensityRange()
    : AMIN(std::numeric_limits<float>::infinity()), AMAX(-std::numeric_limits<float>::infinity()) {}

int truncatedInt(float v) {
    // NaN gives 0 and values beyond the int range saturate; others truncate toward zero, so -3.7
    // gives -3.
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

void openPseudoPdb(Context& ctx, const char* name) {
    // Only modepub 1 keeps a named file and logs its name; any other mode writes to an unnamed
    // scratch unit.
    if (ctx.settings.modepub == 1) {
        openOutput(ctx, kPseudoPdb, name);
        ctx.units.print(kLog, "(' Writing (+)pixel coordinates to file ',A30)", fixedText(name, 30));
    } else {
        ctx.units.open(kPseudoPdb, "", fortio::Status::Scratch);
    }
}

void requirePositiveSpacing(Context& ctx, float SPACING) {
    if (usableSpacing(SPACING)) return;
    screenAndLog(ctx, "(' ***ERROR: The voxel spacing SPACING=',1P,E11.3,' is not a positive length')",
                 fortio::List(SPACING));
    throw Stop{1};
}

void requireVoxels(Context& ctx, int NPIX, const char* what) {
    // A count of zero or less stops the run.
    if (NPIX > 0) return;
    screenAndLog(ctx, "(' ***ERROR: No voxel of file ',A,' is ',A,':',/,' there is no primary hydrodynamic model')",
                 fortio::List(trimBlanks(ctx.genfiles.strfile), what));
    throw Stop{1};
}

void primaryFromPseudoPdb(Context& ctx) {
    // The unit was just written, so it must be rewound before pdbead reads it through
    // ctx.primary.channel.
    ctx.units.rewind(kPseudoPdb);
    ctx.primary.channel = kPseudoPdb;
    pdbead(ctx);
    ctx.units.close(kPseudoPdb);
}

}  // namespace zorfatom

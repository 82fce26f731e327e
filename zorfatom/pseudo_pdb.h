// The pseudo-PDB file of the map and voxel modes: one "atom" line per voxel
// kept, written by the image converters and read back by the primary-model
// reader; and the steps that the two modes share around it.

#ifndef ZORFATOM_PSEUDO_PDB_H
#define ZORFATOM_PSEUDO_PDB_H

#include <string>

#include "context.h"

namespace zorfatom {

// One layout written on the screen and in the log, formatted once: the
// screen shows the control characters of its texts (the names of input
// files) escaped.
void screenAndLog(Context& ctx, std::string_view fmt, const fortio::List& list);

// Writes the line ("ATOM",I7,2X,"X",16X,3F8.3) of every voxel kept, with
// its running number.  A voxel beyond the capacity of the primary model, or
// whose coordinates do not fit the F8.3 fields (at most 9999.999 A), stops
// the run with a message on the screen and in the log: the reader could not
// take it back.
class VoxelWriter {
public:
    VoxelWriter(Context& ctx, int out);
    void keep(float x, float y, float z);
    int count() const { return npix_; }

private:
    Context& ctx_;
    int out_;
    const fortio::Format& fmt_;
    std::string line_;
    int npix_ = 0;
};

// The smallest and largest density of a map with the indices (in the
// order the converter reports them) where each was first met.
struct DensityRange {
    float AMIN;
    float AMAX;
    int imin[3] = {0, 0, 0};
    int imax[3] = {0, 0, 0};
    DensityRange();
    void see(float v, int a, int b, int c) {
        if (v > AMAX) {
            AMAX = v;
            imax[0] = a, imax[1] = b, imax[2] = c;
        }
        if (v < AMIN) {
            AMIN = v;
            imin[0] = a, imin[1] = b, imin[2] = c;
        }
    }
};

// INT() of a real read from a binary header: truncated toward zero, NaN
// taken as 0 and values beyond the 32-bit integers as the nearest bound.
int truncatedInt(float v);

// Names of the pseudo-PDB files of the internal working mode.
constexpr const char* kMapPseudoPdb = "pdbspi.pdb";
constexpr const char* kVoxelPseudoPdb = "pdbpix.pdb";

// Opens the pseudo-PDB on its channel (created or rewritten): the named
// file, with a line in the log, in the internal working mode; a scratch
// file otherwise.
void openPseudoPdb(Context& ctx, const char* name);

// Stops the run when the voxel spacing is not a positive length: the
// voxels would coincide or the sphere radius would be negative.
void requirePositiveSpacing(Context& ctx, float SPACING);

// Stops the run when the image keeps no voxel: there is no primary model.
// `what` says what a kept voxel is.
void requireVoxels(Context& ctx, int NPIX, const char* what);

// The primary model from the pseudo-PDB (rewound), one sphere of radius
// ctx.aer per line; the pseudo-PDB is closed afterwards.
void primaryFromPseudoPdb(Context& ctx);

}  // namespace zorfatom

#endif

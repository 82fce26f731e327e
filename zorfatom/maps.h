// Density maps (mode 31) and voxel images (mode 34): the image is turned into
// a pseudo-PDB file with one "atom" per voxel that belongs to the particle,
// which the primary-model reader then reads as its structure file.
//
// Map types: 1 SPIDER written on SGI/SUN machines (refused), 2 SPIDER
// little-endian, 3 MRC (mode 2, little-endian), 4 formatted text map.  The
// voxel image is a PIXBIT file: unformatted sequential records, the box and
// the spacing first, then one byte of eight voxels per record.

#ifndef ZORFATOM_MAPS_H
#define ZORFATOM_MAPS_H

#include <string>

#include "context.h"

namespace zorfatom {

// Channels of the image file and of the pseudo-PDB written from it (the
// structure channel of the primary model in these modes).
constexpr int kImageFile = 17;
constexpr int kPseudoPdb = 18;

// Largest row, column and slice count of a formatted map.
constexpr int kFormattedMapLimit = 1000;
// Byte capacity of a PIXBIT file (8 voxels per byte).
constexpr int kPixbitCapacity = 100000;

// The structure steps of the two modes are declared with the other case
// steps (case_steps.h):
//   structure_mic (mode 31) reads THRESOLD, SPACING and ITYPEMIC (and the
//   three extents of a formatted map) from the data file, converts the map
//   into the pseudo-PDB, reports, and builds the primary model from it
//   (sphere radius SPACING);
//   structure_pix (mode 34) converts the PIXBIT file into the pseudo-PDB,
//   reports, and builds the primary model from it (sphere radius SPACING of
//   the file).
// Both refuse a spacing that is not a positive length and an image that
// keeps no voxel.

// The converters.  Each opens the image on channel `in`, writes one
// pseudo-PDB line ("ATOM",I7,2X,"X",16X,3F8.3) per voxel kept on channel
// `out` (opened by the caller) and leaves the extents, the number of voxels
// kept and, for maps, the smallest and largest density read.  A voxel of a
// map is kept when its density is strictly above THRESOLD; it stands at
// SPACING * (index - 1) along each axis.  Stops (Stop{1}) with a message on
// the screen where the image cannot be read as it says it is; an image that
// ends early is an input failure (fortio::Error).

// SPIDER map (ITYPEMIC 1 or 2; only little-endian files, type 2, are read).
void spipdb(Context& ctx, int ITYPEMIC, const std::string& mapfile, const std::string& pdbfile,
            int in, int out, int& NSLICES, int& NROWS, int& NCOLUMNS, float THRESOLD,
            float SPACING, int& NPIX, float& AMIN, float& AMAX);

// MRC map of mode 2 (4-byte reals), little-endian, with the extended header
// that the header announces skipped.
void mrc2pdb(Context& ctx, const std::string& mapfile, const std::string& pdbfile, int in, int out,
             int& NSLICES, int& NROWS, int& NCOLUMNS, float THRESOLD, float SPACING, int& NPIX,
             float& AMIN, float& AMAX);

// Formatted map with the extents given: for each slice, its rows from row
// NROWS down to row 1, each row NCOLUMNS values in lines of six fields of ten
// columns.
void fmt2pdb(Context& ctx, const std::string& mapfile, const std::string& pdbfile, int in, int out,
             int NSLICES, int NROWS, int NCOLUMNS, float THRESOLD, float SPACING, int& NPIX,
             float& AMIN, float& AMAX);

// PIXBIT voxel file: a voxel is kept when its bit is set; it stands at the
// voxel centre, SPACING * (index - 0.5) along each axis.  The output channel
// is rewound at the end.
void pixbit(Context& ctx, const std::string& file, const std::string& pdbfile, int in, int out,
            int& NSLICES, int& NROWS, int& NCOLUMNS, float& SPACING, int& NPIX, int capacity);

}  // namespace zorfatom

#endif

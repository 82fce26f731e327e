// Pictures of the bead models of a case for outside viewers: a pseudo-PDB
// file (".bea") that molecular viewers read as atoms, and a static VRML 2.0
// scene (".vrml") of coloured spheres.
//
// A picture request writes the beads of one model into two scratch files
// (coordinates and colours), reads them back and checks them, and writes the
// two pictures.  Picture names are the job name up to its first blank, the
// model's suffix and the extension, never cut: a long job name keeps its
// extension, so that no picture takes the name of another output.

#ifndef ZORFATOM_PICTURES_H
#define ZORFATOM_PICTURES_H

#include <string>
#include <vector>

#include "context.h"

namespace zorfatom {

// Channels of the picture requests.
constexpr int kPictureFile = 14;
constexpr int kCoordsScratch = 28;
constexpr int kColoursScratch = 29;

// Largest model that gets pictures.
constexpr int kMaxPictureBeads = 10000;

// Display types.
constexpr int kDisplayPdb = 1;    // pseudo-PDB, ".bea"
constexpr int kDisplayVrml = 6;   // VRML 2.0, ".vrml"

// Colour indices of the VRML material table (1 to 7).
constexpr int kColourYellow = 3;
constexpr int kColourBlue = 4;
constexpr int kColourCount = 7;

// The VRML material text of colour 1..7, blank-padded to 150 characters.
std::string vrmlColour(int colour);

// Pseudo-PDB file: one ATOM record per bead, coordinates scaled by 1.4/e1 so
// that a bead of radius e1 gets the size of an atom of radius 1.4.  A
// reference radius that is not positive leaves the coordinates unscaled.
// Opens (created or replaced), writes and closes `file` on `channel`.
void buildpdb(fortio::Units& u, int channel, int N, float e1, const float* x, const float* y,
              const float* z, const std::string& file);

// Centres the model at its radius-weighted centre (the plain centroid when
// the radii add up to nothing), turns its principal axes of the second-moment
// tensor onto x, y, z (largest spread along x) and scales it so that the
// largest side of the box around the spheres is 5.  A box of zero size (all
// beads at one point with zero radius) is left unscaled.  Writes the new
// coordinates and radii into xo, yo, zo, ro (N entries each).
void precondvrml(const float* x, const float* y, const float* z, const float* r, int N,
                 float* xo, float* yo, float* zo, float* ro);

// VRML 2.0 scene of the model after `precondvrml`: one Transform node with a
// coloured sphere per bead.  Opens (created or replaced), writes and closes
// `file` on `channel`.
void buildvrmlstat(fortio::Units& u, const float* x, const float* y, const float* z,
                   const float* r, const int* colour, int N, int channel, const std::string& file);

// The file name of a picture: `name` up to its first blank, followed by the
// extension of the display type.
std::string pictureName(int type, const std::string& name);

// Names the picture file, writes the log lines and calls the writer of the
// display type (1 or 6).  A picture whose name leads to one of the run's
// inputs is not written: a message on the screen and in the log says so.
void buildvisual(Context& ctx, int type, const float* x, const float* y, const float* z,
                 const float* r, const int* colour, int N, int channel, const std::string& name);

// Reads the beads back from the coordinates and colours files (from their
// beginning), checks them and calls `buildvisual`.  A model of more than
// kMaxPictureBeads beads or a damaged file gets a message on the screen and
// no picture (false).
bool visualbeads(Context& ctx, int type, int coordsChannel, int coloursChannel, int outChannel,
                 const std::string& name);

// The models that a picture request draws; they differ in their screen and
// log lines.
enum class PictureModel {
    Calculation,       // the bead or subunit model of the calculation
    SubunitFilling,    // the filling model of the subunit mode
    Filling,           // the filling model of the other modes
    Primary,           // the primary model of the atoms
    Shell,             // the shell model of maps and voxel images
};

// One picture request: the beads (x, y, z; radius r[i], or `radius` for
// every bead when r is null) of a model of N beads, yellow with the last
// `nextra` beads blue, drawn as job name + suffix with both display types.
void pictureRequest(Context& ctx, PictureModel model, const float* x, const float* y,
                    const float* z, const float* r, float radius, int N, int nextra,
                    const std::string& suffix);

// The pictures that a case of the mode IMODE draws, in their order: the
// model and the suffix that follows the job name in the picture's names.
struct CasePicture {
    PictureModel model;
    const char* suffix;
};
std::vector<CasePicture> casePictures(int IMODE, bool internal);

// Pictures of the bead-model and subunit modes (11, 41).
void graphbeads_1(Context& ctx);
// Pictures of the atomic, NMR, map and voxel modes (21, 25, 31, 34).
void graphbeads_2(Context& ctx);

}  // namespace zorfatom

#endif

// Picture requests of a case and the pseudo-PDB and VRML writers.

#include "pictures.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "driver.h"
#include "eigen.h"
#include "screen_lines.h"
#include "text.h"
#include "working_lengths.h"

namespace zorfatom {

namespace {

constexpr int kScreenAndLog[] = {kScreen, kLog};

// Side of the largest box side of the VRML scene.
constexpr float kVrmlBoxSide = 5.0f;
// Radius of an atom in the pseudo-PDB file.
constexpr float kAtomRadius = 1.4f;
// Relative radius difference above which beads count as unequal.
constexpr float kUnequalBeads = 0.1f;

}  // namespace

// Any index outside 1 to kColourCount falls back to entry 1, so colour 0 or 8 gets the first
// material. The text is padded to 150 characters to fill the A150 field of the node format in
// buildvrmlstat.
std::string vrmlColour(int colour) {
    static const char* const kTable[kColourCount] = {
        "{ diffuseColor 1.0 1.0 1.0 }", "{ diffuseColor 1.0 0.0 0.0 }",
        "{ diffuseColor 1.0 1.0 0.0 }", "{ diffuseColor 0.0 0.0 1.0 }",
        "{ diffuseColor 0.0 1.0 0.0 }", "{ diffuseColor 1.0 0.0 1.0 }",
        "{ diffuseColor 0.0 1.0 1.0 }"};
    const int k = colour >= 1 && colour <= kColourCount ? colour : 1;
    return fixedText(kTable[k - 1], 150);
}

void buildpdb(fortio::Units& u, int channel, int N, float e1, const float* x, const float* y,
              const float* z, const std::string& file) {
    // buildvisual passes the first bead's radius as e1, so e1 = 2.8 gives a scale of 0.5 and a
    // bead at x = 10 is written as 5.000. A zero or negative e1 leaves every coordinate as it is.
    const float scale = e1 > 0.0f ? kAtomRadius / e1 : 1.0f;
    const fortio::Format& fmt = fortio::Format::get("('ATOM',I7,2X,A1,16X,3F8.3)");
    std::string text;
    // Each record is 4 + 7 + 2 + 1 + 16 + 24 = 54 characters plus its line end, hence 55 per bead.
    text.reserve(static_cast<std::size_t>(N > 0 ? N : 0) * 55);
    // Serial numbers start at 1, and every bead is written as an atom named "O".
    for (int i = 0; i < N; ++i)
        fmt.write(fortio::List(i + 1, "O", x[i] * scale, y[i] * scale, z[i] * scale), text);
    // The whole text is built before the file is opened; Replace overwrites an earlier picture of
    // the same name.
    u.open(channel, file, fortio::Status::Replace);
    u.writeText(channel, text);
    u.close(channel);
}

void precondvrml(const float* x, const float* y, const float* z, const float* r, int N,
                 float* xo, float* yo, float* zo, float* ro) {
    // With no beads the output arrays are left untouched; buildvrmlstat then writes a scene with
    // only its header.
    if (N < 1) return;
    // Radius-weighted centre; radii that add up to nothing weigh every bead
    // alike.  The sums are kept in double precision, so that the centre of a
    // single bead is the bead itself and the bead lands at the origin.
    double sumw = 0.0;
    for (int i = 0; i < N; ++i) sumw += r[i];
    const bool weighted = sumw > 0.0;
    // Setting the divisor to N with unit weights makes the centre the plain mean of the positions.
    if (!weighted) sumw = N;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < N; ++i) {
        const double w = weighted ? r[i] : 1.0;
        sum[0] += w * x[i];
        sum[1] += w * y[i];
        sum[2] += w * z[i];
    }
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(sum[k] / sumw);

    // Second-moment tensor, column by column, in the working unit of the
    // model's largest length (radius or distance from the centre): its
    // elements are lengths cubed (squared with equal weights), and the
    // eigen-solver sums their squares, which leave single precision for a
    // model in metres or in picometres.  The eigenvectors do not depend on
    // the unit.
    float largest = largestLength(r, N);
    for (int i = 0; i < N; ++i) {
        const float d[3] = {x[i] - c[0], y[i] - c[1], z[i] - c[2]};
        largest = std::max(largest, largestLength(d, 3));
    }
    // ldexp multiplies by a power of two, so the rescaling changes only the exponent of each value
    // and not its digits.
    const int exponent = workingExponentOf(largest);
    float T[9] = {};
    for (int i = 0; i < N; ++i) {
        const float w = weighted ? std::ldexp(r[i], exponent) : 1.0f;
        const float d[3] = {std::ldexp(x[i] - c[0], exponent), std::ldexp(y[i] - c[1], exponent),
                            std::ldexp(z[i] - c[2], exponent)};
        // Only the upper triangle (k <= l) is accumulated; T is stored column-major as T[k + 3*l].
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k <= l; ++k) T[k + 3 * l] += w * d[k] * d[l];
    }
    // The lower triangle is then copied from the upper, which gives the eigen-solver the full
    // symmetric matrix.
    for (int l = 0; l < 3; ++l)
        for (int k = l + 1; k < 3; ++k) T[k + 3 * l] = T[l + 3 * k];

    float values[3];
    float V[9];   // eigenvector k in row k
    // With column-major storage, row k of V holds V[k], V[k+3] and V[k+6], which the projection
    // below reads as eigenvector k.
    diann(T, 3, 3, values, V);

    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    // The projection uses the unscaled offsets, so the rotated coordinates stay in the model's own
    // unit; the power-of-two factor only conditioned the tensor.
    for (int i = 0; i < N; ++i) {
        const float d[3] = {x[i] - c[0], y[i] - c[1], z[i] - c[2]};
        float p[3];
        for (int k = 0; k < 3; ++k) p[k] = d[0] * V[k] + d[1] * V[k + 3] + d[2] * V[k + 6];
        xo[i] = p[0];
        yo[i] = p[1];
        zo[i] = p[2];
        for (int k = 0; k < 3; ++k) {
            const float a = p[k] - r[i], b = p[k] + r[i];
            // The first bead seeds the box on each axis; after that each sphere's extent p ± r
            // widens it.
            if (i == 0 || a < lo[k]) lo[k] = a;
            if (i == 0 || b > hi[k]) hi[k] = b;
        }
    }
    float maxsize = hi[0] - lo[0];
    if (hi[1] - lo[1] > maxsize) maxsize = hi[1] - lo[1];
    if (hi[2] - lo[2] > maxsize) maxsize = hi[2] - lo[2];
    // A box of no size (beads of zero radius at one point) has nothing to
    // scale.
    const float scale = maxsize > 0.0f ? kVrmlBoxSide / maxsize : 1.0f;
    for (int i = 0; i < N; ++i) {
        xo[i] *= scale;
        yo[i] *= scale;
        zo[i] *= scale;
        // Radii take the same factor as the positions, so the spheres keep their size relative to
        // the model: a radius of 2 becomes 0.5 in the example above.
        ro[i] = r[i] * scale;
    }
}

void buildvrmlstat(fortio::Units& u, const float* x, const float* y, const float* z,
                   const float* r, const int* colour, int N, int channel, const std::string& file) {
    // A negative count is treated as zero, which leaves the vectors empty.
    const std::size_t n = static_cast<std::size_t>(N > 0 ? N : 0);
    std::vector<float> xs(n), ys(n), zs(n), rs(n);
    precondvrml(x, y, z, r, N, xs.data(), ys.data(), zs.data(), rs.data());

    const fortio::Format& node = fortio::Format::get(
        "('Transform {',/,'  translation ',E13.5,' ',E13.5,' ',E13.5,/,'  children [',/,"
        "'    Shape {',/,'      geometry Sphere { radius ',E13.5,' }',/,"
        "'      appearance Appearance { material Material',A150,' }',/,"
        "'    }',/,'  ]',/,'}')");
    // The seven material strings are built once and then reused for every bead.
    std::array<std::string, kColourCount> materials;
    for (int k = 1; k <= kColourCount; ++k) materials[k - 1] = vrmlColour(k);
    std::string text = "#VRML V2.0 utf8\n";
    text.reserve(text.size() + n * 420);
    for (std::size_t i = 0; i < n; ++i) {
        // Out-of-range colours fall back to colour 1, as in vrmlColour.
        const int k = colour[i] >= 1 && colour[i] <= kColourCount ? colour[i] : 1;
        node.write(fortio::List(xs[i], ys[i], zs[i], rs[i], materials[k - 1]), text);
    }
    u.open(channel, file, fortio::Status::Replace);
    u.writeText(channel, text);
    u.close(channel);
}

std::string pictureName(int type, const std::string& name) {
    // When there is no blank, npos makes substr keep the whole name. So "job x" becomes
    // "job.vrml", while "job-pri" with type 1 becomes "job-pri.bea".
    const std::size_t blank = name.find(' ');
    const std::string stem = name.substr(0, blank);
    // Any type other than kDisplayPdb gets ".vrml"; buildvisual has already turned away all types
    // except 1 and 6.
    return stem + (type == kDisplayPdb ? ".bea" : ".vrml");
}

void buildvisual(Context& ctx, int type, const float* x, const float* y, const float* z,
                 const float* r, const int* colour, int N, int channel, const std::string& name) {
    fortio::Units& u = ctx.units;
    // An unknown type returns before any log line is written.
    if (type != kDisplayPdb && type != kDisplayVrml) return;
    const std::string file = pictureName(type, name);
    // Only the shown text is padded to 30 characters for the A30 fields; the file name itself is
    // never cut.
    const std::string shown = fixedText(file, 30);
    if (type == kDisplayPdb) {
        u.print(kLog, "('  * Type of graphics file: Pseudo-PDB')");
        // The first radius that differs from bead 1 by more than 10 % of it triggers a single
        // warning. For example, r[0] = 1 and r[j] = 1.15 give 0.15 > 0.1. When r[0] is zero, any
        // nonzero radius counts as unequal.
        for (int j = 1; j < N; ++j) {
            const bool unequal = r[0] != 0.0f ? std::fabs((r[j] - r[0]) / r[0]) > kUnequalBeads
                                              : r[j] != 0.0f;
            if (unequal) {
                u.printList(kScreen, "* ---- WARNING: Unequal beads; all taken as bead 1");
                break;
            }
        }
    }
    printShown(u, {kScreen, kLog}, "('   * Output file will be :',A30)", shown);
    u.print(kLog, "('   * Output file channel  :',I2)", channel);

    const std::string input = inputBehindOutput(ctx, file);
    // A non-empty result names the input that the picture file would be. The picture is then
    // skipped before anything is opened, so that file is not replaced.
    if (!input.empty()) {
        printShown(u, {kScreen, kLog},
                   "(' *** Visualization file not generated: ',A,' is the same file as input file ',A)",
                   file, input);
        return;
    }
    if (type == kDisplayPdb)
        buildpdb(u, channel, N, N > 0 ? r[0] : 0.0f, x, y, z, file);
    else
        buildvrmlstat(u, x, y, z, r, colour, N, channel, file);
    u.print(kLog, "(' Visualization file has been generated:',A30)", shown);
}

namespace {

// The reading of one scratch file, with the messages of a damaged one.
struct ScratchReader {
    fortio::Units& u;
    int channel;
    // Appears in the error messages to tell which of the two scratch files failed.
    const char* fileKind;   // "coordinates file" or "colors file"

    // Reads one record; false (with the message) at the end of the file or
    // on a record that does not hold the numbers.
    bool read(std::initializer_list<fortio::Target> targets) {
        // The end-of-file handler comes first, so that a file cut short gets its own message
        // rather than the general one.
        try {
            u.readList(channel, targets);
            return true;
        } catch (const fortio::EndOfFile&) {
            u.printList(kScreen, "ERROR in VisualBeads: End of file while reading ", fileKind);
        } catch (const fortio::Error&) {
            u.printList(kScreen, "ERROR in VisualBeads: Unreadable line in the ", fileKind);
        }
        return false;
    }
};

}  // namespace

// The coordinates file must hold a count N, N records of "index x y z r" and a connector count.
// The colours file must hold N, N records of "index colour" and the same connector count.
bool visualbeads(Context& ctx, int type, int coordsChannel, int coloursChannel, int outChannel,
                 const std::string& name) {
    fortio::Units& u = ctx.units;
    u.rewind(coordsChannel);
    ScratchReader coords{u, coordsChannel, "coordinates file"};
    int N = 0;
    if (!coords.read({N})) return false;
    // The size limit is checked before the sign and before anything is allocated; 12000 beads are
    // refused here.
    if (N > kMaxPictureBeads) {
        u.printList(kScreen, " *** WARNING subroutine VISUALBEADS:");
        u.printList(kScreen, "     Number of beads", N, " exceeds dimension", kMaxPictureBeads);
        u.printList(kScreen, "     RETURN (Graphics file not generated)");
        return false;
    }
    if (N < 0) {
        u.printList(kScreen, "*** ERROR in VisualBeads: Negative number of beads", N);
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(N);
    std::vector<float> x(n), y(n), z(n), r(n);
    std::vector<int> colour(n);
    for (int i = 1; i <= N; ++i) {
        int index = 0;
        if (!coords.read({index, x[i - 1], y[i - 1], z[i - 1], r[i - 1]})) return false;
        // Indices must run 1, 2, ..., N in order; a second record with index 3 fails at bead 2.
        if (index != i) {
            u.printList(kScreen, "ERROR in VisualBeads when reading coordinates of bead", i);
            u.printList(kScreen, "Found line with bead index", index);
            return false;
        }
    }
    // The connector count is read only so that it can be compared with the one in the colours
    // file.
    int connectors = 0;
    if (!coords.read({connectors})) return false;

    u.rewind(coloursChannel);
    ScratchReader colours{u, coloursChannel, "colors file"};
    int N2 = 0;
    if (!colours.read({N2})) return false;
    if (N2 != N) {
        u.printList(kScreen, "*** ERROR in VisualBeads: Numbers of beads", " in the two files not equal",
                    N, N2);
        return false;
    }
    for (int i = 1; i <= N; ++i) {
        int index = 0;
        if (!colours.read({index, colour[i - 1]})) return false;
        if (index != i) {
            u.printList(kScreen, "ERROR in VisualBeads when reading color of bead ", i);
            u.printList(kScreen, "Found line with bead index", index);
            return false;
        }
        // This check is stricter than the writers, which would quietly fall back to colour 1.
        if (colour[i - 1] < 1 || colour[i - 1] > kColourCount) {
            u.printList(kScreen, "ERROR in VisualBeads: Unknown color", colour[i - 1], " of bead", i);
            return false;
        }
    }
    int connectors2 = 0;
    if (!colours.read({connectors2})) return false;
    if (connectors2 != connectors) {
        u.printList(kScreen, "*** ERROR in VisualBeads: Numbers of connectors",
                    " in the two files not equal", connectors, connectors2);
        return false;
    }
    // True means both files were read and checked; buildvisual may still write no picture when the
    // name matches an input.
    buildvisual(ctx, type, x.data(), y.data(), z.data(), r.data(), colour.data(), N, outChannel, name);
    return true;
}

// Builds the two scratch files in memory, writes them and then calls visualbeads once per display
// type. Each call rewinds both files itself.
void pictureRequest(Context& ctx, PictureModel model, const float* x, const float* y,
                    const float* z, const float* r, float radius, int N, int nextra,
                    const std::string& suffix) {
    fortio::Units& u = ctx.units;
    const bool shell = model == PictureModel::Shell;
    if (model == PictureModel::SubunitFilling)
        for (int unit : kScreenAndLog) u.print(unit, "(' Generate visual file for filling model')");

    // A null r makes every bead take the single `radius`.
    auto rad = [&](int i) { return r ? r[i] : radius; };
    u.print(kLog, "(' First and last beads; coord. and radius')");
    if (N >= 1) {
        u.print(kLog, "(I5,3F8.2,2X,F8.2)", 1, x[0], y[0], z[0], rad(0));
        u.print(kLog, "(I5,3F8.2,2X,F8.2)", N, x[N - 1], y[N - 1], z[N - 1], rad(N - 1));
    }

    // A model too large for a picture is refused at its bead count: the
    // bead records would not be read.
    const int written = N <= kMaxPictureBeads ? N : 0;
    std::string text;
    u.open(kCoordsScratch, "", fortio::Status::Scratch);
    fortio::listWrite(fortio::List(N), text);
    for (int i = 0; i < written; ++i)
        fortio::listWrite(fortio::List(i + 1, x[i], y[i], z[i], rad(i)), text);
    // Both files end with the same connector count of 0, so the comparison in visualbeads passes.
    fortio::listWrite(fortio::List("0"), text);
    u.writeText(kCoordsScratch, text);
    u.rewind(kCoordsScratch);
    u.print(kLog, shell ? "(' Generated coords file for graphics (shell): coorcon.txt')"
                        : "(' Generated coords file for graphics: coorcon.txt')");

    text.clear();
    u.open(kColoursScratch, "", fortio::Status::Scratch);
    fortio::listWrite(fortio::List(N), text);
    for (int i = 0; i < written; ++i)
        fortio::listWrite(fortio::List(i + 1, i >= N - nextra ? "  4" : "  3"), text);
    fortio::listWrite(fortio::List("0"), text);
    u.writeText(kColoursScratch, text);
    u.rewind(kColoursScratch);
    u.print(kLog, shell ? "(' Generated colors file for graphics (shell): colors.txt')"
                        : "(' Generated colors file for graphics: colors.txt')");

    const Genfiles& g = ctx.genfiles;
    // The job name is cut to LEN characters before the suffix is added; pictureName later cuts
    // again at the first blank.
    const std::string name =
        g.jobname.substr(0, static_cast<std::size_t>(g.LEN)) + suffix;

    const char* pdbLine = "(' Generating pseudo-PDB file')";
    const char* vrmlLine = "(' Generating static VRML  file')";
    // The model only chooses the screen and log lines here; Calculation keeps the plain ones.
    switch (model) {
        case PictureModel::Calculation: break;
        case PictureModel::SubunitFilling:
        case PictureModel::Filling:
            pdbLine = "(' Generating pseudo-PDB file for filling model')";
            vrmlLine = "(' Generating static VRML  file for filling model')";
            break;
        case PictureModel::Primary:
            pdbLine = "(' Generating pseudo-PDB file for primary model')";
            vrmlLine = "(' Generating static VRML  file for primary model')";
            break;
        case PictureModel::Shell:
            pdbLine = "(' Generating pseudo-PDB file for shell model')";
            vrmlLine = "(' Generating static VRML  file for shell model')";
            break;
    }
    for (int unit : kScreenAndLog) u.print(unit, pdbLine);
    // The result of visualbeads is ignored, so a refused PDB picture does not stop the VRML
    // attempt, which rereads the same files from their start.
    visualbeads(ctx, kDisplayPdb, kCoordsScratch, kColoursScratch, kPictureFile, name);
    for (int unit : kScreenAndLog) u.print(unit, vrmlLine);
    visualbeads(ctx, kDisplayVrml, kCoordsScratch, kColoursScratch, kPictureFile, name);
    // The scratch files are closed only after both pictures have read them.
    u.close(kColoursScratch);
    u.close(kCoordsScratch);
}

// For example, IMODE 21 with internal set gives Primary "-pri" followed by Filling "-fil". Any
// mode not listed gives an empty list and no pictures.
std::vector<CasePicture> casePictures(int IMODE, bool internal) {
    std::vector<CasePicture> pictures;
    switch (IMODE) {
        case 11:
        case 41:
            pictures.push_back({PictureModel::Calculation, ""});
            if (IMODE == 41 && internal) pictures.push_back({PictureModel::SubunitFilling, "-fil"});
            break;
        case 21:
        case 25:
            pictures.push_back({PictureModel::Primary, "-pri"});
            if (internal) pictures.push_back({PictureModel::Filling, "-fil"});
            break;
        case 31:
        case 34:
            if (internal) pictures.push_back({PictureModel::Filling, "-fil"});
            pictures.push_back({PictureModel::Shell, "-she"});
            break;
        default: break;
    }
    return pictures;
}

namespace {

// The pictures of the case's models.
void drawPictures(Context& ctx) {
    const int IMODE = ctx.settings.modezorfa.IMODE;
    Coords& c = ctx.coords;
    Filling& f = ctx.filling;
    Primary& p = ctx.primary;
    // Blue extra beads apply only in mode 41, and a negative NEXTRA is clamped to none.
    const int nextra = IMODE == 41 ? std::max(ctx.zorfaell.NEXTRA, 0) : 0;
    // Filling and Shell pictures draw every bead with the first calculation bead's radius, or 0
    // when that model is empty.
    const float shellRadius = c.N > 0 ? c.r[0] : 0.0f;
    for (const CasePicture& picture : casePictures(IMODE, ctx.settings.modepub == 1)) {
        switch (picture.model) {
            case PictureModel::Calculation:
                // The address of element 1 is passed as the first bead of the model.
                pictureRequest(ctx, picture.model, &c.x(1), &c.y(1), &c.z(1), c.r.data(), 0.0f, c.N, nextra,
                               picture.suffix);
                break;
            case PictureModel::SubunitFilling:
                pictureRequest(ctx, picture.model, f.XF.data(), f.YF.data(), f.ZF.data(), f.RF.data(), 0.0f,
                               f.NFILL, nextra, picture.suffix);
                break;
            case PictureModel::Primary:
                pictureRequest(ctx, picture.model, p.XP.data(), p.YP.data(), p.ZP.data(), nullptr,
                               p.NPRIM > 0 ? p.RP[0] : 0.0f, p.NPRIM, 0, picture.suffix);
                break;
            case PictureModel::Filling:
                pictureRequest(ctx, picture.model, f.XF.data(), f.YF.data(), f.ZF.data(), nullptr, shellRadius,
                               f.NFILL, 0, picture.suffix);
                break;
            case PictureModel::Shell:
                pictureRequest(ctx, picture.model, &c.x(1), &c.y(1), &c.z(1), nullptr, shellRadius, c.N, 0,
                               picture.suffix);
                break;
        }
    }
}

}  // namespace

void graphbeads_1(Context& ctx) {
    const int IMODE = ctx.settings.modezorfa.IMODE;
    // Modes 11 and 41 draw their pictures from here and are skipped by graphbeads_2.
    if (IMODE == 11 || IMODE == 41) drawPictures(ctx);
}

void graphbeads_2(Context& ctx) {
    const int IMODE = ctx.settings.modezorfa.IMODE;
    // Every mode other than 11 and 41 draws from here; modes that casePictures does not list draw
    // nothing.
    if (IMODE != 11 && IMODE != 41) drawPictures(ctx);
}

}  // namespace zorfatom

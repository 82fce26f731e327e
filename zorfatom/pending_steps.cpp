// Placeholders of the case-loop steps that this version of the program does
// not contain yet, and the reading of the requests that follow the
// hydrodynamic calculation in the data file.

#include <string>

#include "case_steps.h"
#include "pictures.h"
#include "shells.h"

namespace zorfatom {

namespace {

[[noreturn]] void missing(Context& ctx, const char* what) {
    const std::string text = std::string(what) + " is not available in this version of ZORFATOM";
    ctx.units.print(kScreen, "(' ***ERROR: ',A)", text);
    ctx.units.print(kLog, "(' ***ERROR: ',A)", text);
    throw Stop{1};
}

}  // namespace

void structure_sub(Context& ctx) { missing(ctx, "The subunit model"); }
void structure_mic(Context& ctx) { missing(ctx, "The density-map model"); }
void structure_pix(Context& ctx) { missing(ctx, "The voxel-image model"); }
void subunitShell(Context& ctx, float, float&, float&) { missing(ctx, "The subunit shell model"); }
void estsub(Context& ctx, int, int, int, int, float&, float&, int&, int&) {
    missing(ctx, "The automatic radii of the subunit shell");
}
bool shellAcceleratedPath(Context& ctx, bool iterative, int) {
    missing(ctx, iterative ? "The iterative shell calculation" : "The double-sum shell calculation");
}

// The subunit model and its extra beads come with the subunit builder.
int subunitExtraBeads(const Context&) { return 0; }

void readNonHydroRequests(Context& ctx, NonHydroRequests& req) {
    fortio::Units& u = ctx.units;
    u.read(kDataFile, "(I7)", {req.NQ});
    if (req.NQ > 0) u.read(kDataFile, "(G10.3)", {req.HMAX});
    u.read(kDataFile, "(I7)", {req.NDIST});
    if (req.NDIST > 0) u.read(kDataFile, "(G10.3)", {req.DMAX});
    u.read(kDataFile, "(I7)", {req.NTRIALS});
}

void nonhydrod(Context& ctx) {
    fortio::Units& u = ctx.units;
    u.print(kScreen, "(/,' Non-hydrodynamic calculations')");
    u.print(kLog, "(/,' Non-hydrodynamic calculations')");
    NonHydroRequests req;
    req.DMAX = ctx.scatter.DMAX;
    readNonHydroRequests(ctx, req);
    ctx.scatter.NQ = req.NQ;
    ctx.scatter.NDIST = req.NDIST;
    ctx.scatter.DMAX = req.DMAX;
    ctx.covolume.NTRIALS = req.NTRIALS;
    // NQ below -2 asks for nothing; a scattering curve, a distance
    // distribution or a covolume needs the non-hydrodynamic routines.
    const bool scattering = req.NQ > 0 || req.NQ == -1 || req.NQ == -2;
    if (scattering || req.NDIST > 0 || req.NTRIALS > 0)
        missing(ctx, "The scattering, distance and covolume calculation");
}

void skipCaseRequests(Context& ctx) {
    fortio::Units& u = ctx.units;
    if (ctx.settings.modezorfa.IMODE != 25) {
        NonHydroRequests req;
        readNonHydroRequests(ctx, req);
        int idif = 0;
        u.readList(kDataFile, {idif});
        return;
    }
    // NMR mode: dipole set, optional dipole file, gyromagnetic ratio, H-X
    // distance, chemical-shift anisotropy, the number of fields and one
    // line per field.
    int iflag = 0;
    u.read(kDataFile, "(I1)", {iflag});
    if (iflag == 9) {
        std::string file;
        u.read(kDataFile, "(A30)", {fortio::text(file, 30)});
    }
    float v = 0.0f;
    for (int k = 0; k < 3; ++k) u.read(kDataFile, "(G11.0)", {v});
    int ntes = 0;
    u.read(kDataFile, "(I1)", {ntes});
    for (int k = 0; k < ntes; ++k) u.read(kDataFile, "(G11.0)", {v});
}

}  // namespace zorfatom

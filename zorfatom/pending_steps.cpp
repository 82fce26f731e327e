// Placeholders of the case-loop steps that this version of the program does
// not contain yet, and the reading past the requests of a failed case.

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

void rotani(Context& ctx) { missing(ctx, "The rotational anisotropy analysis"); }
void dipolesnmr(Context& ctx) { missing(ctx, "The NMR dipole set"); }
void nmrcalcul(Context& ctx) { missing(ctx, "The NMR relaxation calculation"); }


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

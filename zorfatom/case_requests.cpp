// Reading past the requests of a failed case, so that the next case starts
// at its title.

#include <string>

#include "case_steps.h"

namespace zorfatom {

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

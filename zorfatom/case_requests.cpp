// Reading past the requests of a failed case, so that the next case starts
// at its title.

#include <string>

#include "case_steps.h"

namespace zorfatom {

void skipCaseRequests(Context& ctx) {
    const int IMODE = ctx.settings.modezorfa.IMODE;
    CaseWalker walker(ctx.units, kDataFile, IMODE);
    const WalkEnd end = walker.walk(
        IMODE == 25 ? RecordGroup::Dipoles : RecordGroup::Requests, RecordGroup::Relaxation,
        [&](const RecordValue& v) {
            if (IMODE == 25)
                checkNmrRecord(ctx, v);
            else
                checkNonHydroRequest(ctx, v);
        });
    if (end == WalkEnd::Stops) {
        // The relaxation constants are checked once all are read, as the
        // relaxation step checks them.
        const char* why = walker.relaxationStop();
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            ctx.units.print(unit, "(' ***ERROR: ',A)", why ? why : "The records of the case stop the run");
        throw Stop{1};
    }
}

}  // namespace zorfatom

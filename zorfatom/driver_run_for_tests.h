// Tests and benchmarks that run the case driver in-process: runDriver runs
// tulan with the screen on "screen.txt" of the working directory and returns
// the stop status (0 for a normal end, 2 for an input failure, whose message
// is then put on the screen as the program shows it, its control characters
// escaped); the units are closed after.

#ifndef ZORFATOM_DRIVER_RUN_FOR_TESTS_H
#define ZORFATOM_DRIVER_RUN_FOR_TESTS_H

#include <string_view>

#include "driver.h"
#include "fortio/fortio.h"
#include "libtresk/shown_names.h"
#include "libtresk/stop.h"

namespace zorfatom {

inline int runDriver(Context& ctx) {
    ctx.units.open(kScreen, "screen.txt", fortio::Status::Replace);
    int status = -1;
    try {
        tulan(ctx);
    } catch (const Stop& s) {
        status = s.status;
    } catch (const fortio::Error& e) {
        ctx.units.printList(kScreen, shownName(e.text()));
        ctx.units.reported(e);   // as the program does: the close does not tell it again
        status = 2;
    }
    ctx.units.closeAll();
    return status;
}

// The driver in the mode IMODE (11 beads, 21 atoms, 41 subunits...).
inline int runDriver(Context& ctx, int IMODE) {
    ctx.settings.modezorfa.IMODE = IMODE;
    return runDriver(ctx);
}

}  // namespace zorfatom

#endif

// vortan: X-ray solution-scattering curve of a PDB model and its fit to an
// experimental curve.
//
// Exit status: 0 at the normal end and after the usage text, 1 after an
// error stop of the program's own checks (its message is on standard
// output and, in batch mode, in the summary file) or a failed allocation,
// 2 when input or output fails outside those checks, with a message on
// standard error.  A run of several data files that receives SIGTERM,
// SIGINT or SIGHUP while one of its child runs works passes the signal on,
// waits for the child to end and then ends by the same signal.

#include "context.h"
#include "driver.h"
#include "libplon/process.h"
#include "libplon/standard_output.h"
#include "libquib/system_services.h"

int main(int argc, char** argv) {
    plon::open_closed_standard_descriptors("vortan");
    setProcessArguments(argc, argv);
    vortan::Context ctx;
    const int status = vortan::runVortan(ctx);
    // A run stopped by a signal, once its child has ended, ends by that
    // signal, so that the shell and a scheduler see why.
    if (ctx.endSignal != 0) plon::end_by_signal(ctx.endSignal);
    return status;
}

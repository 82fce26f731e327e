// vortan: X-ray solution-scattering curve of a PDB model and its fit to an
// experimental curve.
//
// Exit status: 0 at the normal end and after the usage text, 1 after an
// error stop of the program's own checks (its message is on standard
// output and, in batch mode, in the summary file) or a failed allocation,
// 2 when input or output fails outside those checks, with a message on
// standard error.

#include "context.h"
#include "driver.h"
#include "libquib/system_services.h"

int main(int argc, char** argv) {
    setProcessArguments(argc, argv);
    vortan::Context ctx;
    return vortan::runVortan(ctx);
}

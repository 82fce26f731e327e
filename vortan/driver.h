// The outer frame of vortan: start-up, the choice between batch mode and
// the dialog, the command-line keywords, the input list and the walk over
// the list that hands each model to the per-model computation.  The run of
// several data files, which starts the program again once on the models and
// once per data file, is in several_data.h.
//
// Every end of the run is a Stop (libtresk/stop.h): status 0 at the normal
// end and after the usage text, 1 after an error message.

#ifndef VORTAN_DRIVER_H
#define VORTAN_DRIVER_H

#include "context.h"

namespace vortan {

// Start-up of both modes: the system-information record (its help-file
// path from the MELBO directory) and the date stamp of the run.
void startUp(Context& ctx);

// The program: start-up, then the batch run when the command line holds a
// word, else the dialog.  Ends by throwing Stop.
void VORTAN_MAIN(Context& ctx);

// Runs VORTAN_MAIN and returns the exit status of the process: the status
// of its Stop; 2 after an input/output failure outside the program's own
// checks, 1 after a failed allocation (each with a message on standard
// error).  Every open file is closed on return.
int runVortan(Context& ctx);

// The usage text of batch mode, on standard output.
void printUsage(Context& ctx);

}  // namespace vortan

#endif

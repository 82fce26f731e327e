// The computation of one model of vortan, from the option menu to the
// summary line: set-up and log, amplitudes and envelope (or the save file
// read back), intensities, fit and output files.
//
// The driver calls it once per name of the batch input list, and once in
// the dialog with an empty name.  It reads and changes the run context; it
// ends the whole run by throwing Stop, or abandons only its model by
// throwing ModelFailed (batch mode), each after writing its message.

#ifndef VORTAN_MODEL_H
#define VORTAN_MODEL_H

#include <string>

namespace vortan {

struct Context;

void runModel(Context& ctx, const std::string& inputFile);

}  // namespace vortan

#endif

// The computation of one model.  This version of the program does not
// contain the scattering computation yet: it says so and ends the run.

#include "model.h"

#include "context.h"
#include "libtresk/stop.h"
#include "report.h"

namespace vortan {

void runModel(Context& ctx, const std::string& /*inputFile*/) {
    writeBoth(ctx, " Error -- The scattering computation of a model is not available in this "
                   "version of VORTAN");
    throw Stop(1);
}

}  // namespace vortan

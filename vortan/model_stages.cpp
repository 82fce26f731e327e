// The stages of a model that the program takes from its amplitude
// routines: the atoms with the envelope and amplitudes, and the hydration
// shell.  The fit of an experimental curve is not part of this version.

#include "model_data.h"
#include "model_setup.h"

namespace vortan {

ModelStages& modelStages() {
    static ModelStages stages{
        [](Context& ctx, ModelData&, int, int, int) {
            failModel(ctx, " Error -- The amplitude computation is not available in this version "
                           "of VORTAN");
        },
        [](Context&, ModelData&, int, int) {},
        {},
    };
    return stages;
}

}  // namespace vortan

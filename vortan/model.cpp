// The computation of one model: the option menu and set-up, the atoms and
// amplitudes (or the save file read back), the envelope files, the
// intensity and the output files.

#include "model.h"

#include <memory>

#include "context.h"
#include "envelope_files.h"
#include "intensity.h"
#include "model_data.h"
#include "model_setup.h"
#include "output_files.h"

namespace vortan {

ModelData& modelData() {
    // Default-initialised: every stage writes the parts it reads later.
    static const std::unique_ptr<ModelData> data(new ModelData);
    return *data;
}

void runModel(Context& ctx, const std::string& /*inputFile*/) {
    ModelData& md = modelData();
    md.flmSaved = false;
    md.savSaved = false;
    md.CHI = 0;
    printBanner(ctx);
    chooseOption(ctx);
    FACTAB(md.T.FACTS);
    if (ctx.OPTION == 2) {
        restartFromSave(ctx, md);
    } else {
        setUpFromModel(ctx, md);
        envelopeAndFiles(ctx, md);
    }
    derivedQuantities(ctx, md);
    intensityStage(ctx, md);
    outputFiles(ctx, md);
}

}  // namespace vortan

// The computation of one model: the option menu and set-up, the atoms and
// amplitudes (or the save file read back), the envelope files, the
// intensity and the output files.

#include "model.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "context.h"
#include "envelope_files.h"
#include "intensity.h"
#include "model_data.h"
#include "model_setup.h"
#include "output_files.h"

namespace vortan {

namespace {

// Large records in zeroed storage from calloc: big requests get fresh
// pages of zeros that are mapped only when written, so a model of order 15
// on 51 points does not pay for zeroing the 12 MB of the order-50 tables
// nor the 22 MB of the amplitude arrays for 256 points.  The records are
// plain data (trivially copyable and destructible), all zero when new
// apart from the tables' "not built" markers, which are set here.
template <class T>
T& zeroed() {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "only plain data can live in calloc storage");
    void* mem = std::calloc(1, sizeof(T));
    if (!mem) throw std::bad_alloc();
    return *static_cast<T*>(mem);
}

HARMTABLES& zeroedTables() {
    HARMTABLES& t = zeroed<HARMTABLES>();
    t.LEG.LM = -1;
    t.AZI.LM = -1;
    t.IORD = -1;
    return t;
}

}  // namespace

ModelData::ModelData()
    : T(zeroedTables()),
      ALM_AT(zeroed<ALMARRAY>()),
      ALM_EX(zeroed<ALMARRAY>()),
      ALM_SH(zeroed<ALMARRAY>()),
      ALM_NET(zeroed<ALMARRAY>()) {}

ModelData::~ModelData() {
    for (void* p : {static_cast<void*>(&T), static_cast<void*>(&ALM_AT), static_cast<void*>(&ALM_EX),
                    static_cast<void*>(&ALM_SH), static_cast<void*>(&ALM_NET)})
        std::free(p);
}

ModelData& modelData() {
    // Default-initialised: every stage writes the parts it reads later.
    static const std::unique_ptr<ModelData> data(new ModelData);
    return *data;
}

namespace {

// What the log holds at the end of a stage is on disk, so that the log of a
// model in progress shows how far it got.  A stream that cannot take it
// keeps its error, which the closing of the log reports.
void logStageDone(Context& ctx) { ctx.units.tryFlush(kLog); }

void stages(Context& ctx, ModelData& md) {
    printBanner(ctx);
    chooseOption(ctx);
    FACTAB(md.T.FACTS);
    if (ctx.OPTION == 2) {
        restartFromSave(ctx, md);
        logStageDone(ctx);
    } else {
        setUpFromModel(ctx, md);
        logStageDone(ctx);
        envelopeAndFiles(ctx, md);
        logStageDone(ctx);
    }
    derivedQuantities(ctx, md);
    intensityStage(ctx, md);
    logStageDone(ctx);
    outputFiles(ctx, md);
}

}  // namespace

void runModel(Context& ctx, const std::string& /*inputFile*/) {
    ModelData& md = modelData();
    md.BASENAME.clear();
    md.flmSaved = false;
    md.savSaved = false;
    md.fitFailed = false;
    md.CHI = 0;
    try {
        stages(ctx, md);
    } catch (...) {
        // A model abandoned on the way, or a run stopped in it (a failed
        // allocation, a stop), leaves what the model's normal end would
        // have left.
        logStageDone(ctx);
        removeUnkeptOutputs(ctx, md);
        ctx.outputs.endModel();
        throw;
    }
    ctx.outputs.endModel();
}

}  // namespace vortan

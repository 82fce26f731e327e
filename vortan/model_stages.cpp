// The stages of a model that come from the amplitude routines: the atoms
// with the envelope and amplitudes (ATFALMX), and the hydration shell
// (SOLBOR), and the fit of an experimental curve.

#include <algorithm>
#include <memory>

#include "amplitudes.h"
#include "context.h"
#include "fit.h"
#include "hydration_shell.h"
#include "model_data.h"

namespace vortan {

namespace {

AMPWORK& ampWork() {
    static const std::unique_ptr<AMPWORK> work(new AMPWORK);
    return *work;
}

void atomStage(Context& ctx, ModelData& md, int LM, int NS, int NOAMP) {
    ENVSTAT& e = md.ENV;
    // The envelope alone needs no s grid; the routine still takes one point.
    if (NS < 1) {
        NS = 1;
        md.SGRID[0] = 0.0;
    }
    ATFALMX(ctx.RUNPAR.work, ctx.RUNPAR.log, md.ENVRAD, e.RMAX, LM, md.SGRID, NS, md.ALM_AT,
            md.ALM_EX, e.NATOM, md.HFLAG, e.RGEL, e.RMSR, NOAMP, e.MASS, md.VDISP, md.RESCNT, md.T,
            md.DIRVEC, ampWork());
}

void shellStage(Context& ctx, ModelData& md, int LM, int NS) {
    SOLBOR(md.ENVRAD, md.ENV.RMAX, LM, md.SGRID, NS, md.ALM_SH, ctx.RUNPAR.SHELLW, md.T, ampWork());
}

}  // namespace

ModelStages& modelStages() {
    static ModelStages stages{atomStage, shellStage, fitExperimentalCurve};
    return stages;
}

}  // namespace vortan

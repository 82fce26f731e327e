// Tests and benchmarks that work on the lysozyme model computed in-process:
// prepareLysozymeRun copies 1hel.pdb from the folder FIXTURES into the
// working directory and sets CTX for a batch run of it with 51 s points up
// to 0.5 1/Å, the model's outputs kept.  The caller then runs
// runModel(ctx, ctx.inputName) with standard output handled its own way.

#ifndef VORTAN_LYSOZYME_RUN_FOR_TESTS_H
#define VORTAN_LYSOZYME_RUN_FOR_TESTS_H

#include <filesystem>
#include <string>

#include "vortan/context.h"

namespace vortan {

inline void prepareLysozymeRun(Context& ctx, const std::string& fixtures) {
    std::filesystem::copy_file(fixtures + "/1hel.pdb", "1hel.pdb");
    ctx.batch = true;
    ctx.NS = 51;
    ctx.KEEPOUT = 'Y';
    ctx.inputName = "1hel.pdb";
    ctx.inputCopy = ctx.inputName;
}

}  // namespace vortan

#endif

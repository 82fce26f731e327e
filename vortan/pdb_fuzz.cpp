// libFuzzer target of the PDB model reader: every input is written to a
// scratch file (made once with an unforeseeable name, removed at the end of
// the run) and read by both passes (centre and classification).  A malformed
// model must end in a Stop or a run-time I/O error, never in a crash, an
// overflow or a non-finite result.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "atomic_model.h"
#include "fortio/fortio.h"
#include "lib/test_support/fuzz_input.h"
#include "libtresk/channels.h"
#include "libtresk/stop.h"
#include "residue_hydrogens.h"

namespace {

constexpr int kModelUnit = 11;
constexpr int kLogUnit = 12;

std::string& modelPath() {
    static std::string path;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LOADRESHYD();
    modelPath() = fuzzFileName("vortan_pdb_fuzz", ".pdb");
    if (modelPath().empty()) std::abort();
    if (!silenceStandardOutput()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeFuzzInput(modelPath(), data, size)) std::abort();

    fortio::Units& units = CHANNELS();
    const bool explicitH = size > 0 && (data[0] & 1);
    try {
        units.open(kModelUnit, modelPath(), fortio::Status::Old);
        units.open(kLogUnit, "/dev/null", fortio::Status::Unknown);
        ATOMMODEL M;
        ATRESET(M);
        M.NATOM = explicitH ? -1 : 0;
        CENTER(kModelUnit, kLogUnit, M.NATOM, M.XC, M.YC, M.ZC, M.EXTMAX, M.NAFLAG, M.RECORDS);
        long seen = 0;
        ATREAD(kModelUnit, kLogUnit, explicitH, M, [&](const ATOMBLOCK& B) {
            for (int k = 0; k < B.N; ++k) {
                if (B.GROUP[k] < 1 || B.GROUP[k] > NGROUP) std::abort();
                if (!std::isfinite(B.X[k]) || !std::isfinite(B.Y[k]) || !std::isfinite(B.Z[k]))
                    std::abort();
            }
            seen += B.N;
        });
        if (seen != M.NATOM) std::abort();
        for (double v : {M.MASS, M.VEXCL, M.RGEL, M.RMSR, M.XE, M.YE, M.ZE, M.EXTMAX})
            if (!std::isfinite(v)) std::abort();
        ATREPORT(kLogUnit, M);
    } catch (const Stop&) {
    } catch (const fortio::Error&) {
    }
    units.close(kModelUnit);
    units.close(kLogUnit);
    return 0;
}

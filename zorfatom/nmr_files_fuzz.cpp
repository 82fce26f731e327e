// libFuzzer target of the readers of the NMR mode's user files: the input
// is a structure file read for the N-H or C-H dipoles, or a user dipole
// file.  Its first byte chooses the reader (and the dipole set); the
// dipoles read then go through the relaxation step, whose numbers must all
// be finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "context.h"
#include "lib/test_support/fuzz_input.h"
#include "nmr_dipoles.h"
#include "nmr_relaxation.h"

namespace {

const std::string& workFile() {
    static const std::string name = fuzzFileName("nmr_files_fuzz", ".txt");
    return name;
}

zorfatom::Context& context() {
    static std::unique_ptr<zorfatom::Context> ctx = [] {
        auto c = std::make_unique<zorfatom::Context>();
        c->units.open(zorfatom::kLog, "/dev/null", fortio::Status::Unknown);
        c->units.open(zorfatom::kResults, "/dev/null", fortio::Status::Unknown);
        // A slightly anisotropic tensor along the laboratory axes.
        zorfatom::Rotatanis& ra = c->rotatanis;
        const float lambda[3] = {1.0e7f, 1.3e7f, 2.0e7f};
        for (int i = 1; i <= 3; ++i) {
            ra.lambda(i) = lambda[i - 1];
            for (int k = 1; k <= 3; ++k) ra.axis(i, k) = i == k ? 1.0f : 0.0f;
        }
        float D = 0.0f, delta = 0.0f;
        zorfatom::rotationalMeanAndAnisotropy(lambda[0], lambda[1], lambda[2], D, delta);
        float* tau = &c->properties.v[7];
        tau[0] = 1.0f / (6.0f * D - 2.0f * delta);
        tau[1] = 1.0f / (3.0f * (lambda[0] + D));
        tau[2] = 1.0f / (3.0f * (lambda[1] + D));
        tau[3] = 1.0f / (3.0f * (lambda[2] + D));
        tau[4] = 1.0f / (6.0f * D + 2.0f * delta);
        zorfatom::Nmrrelax& nr = c->nmrrelax;
        nr.B = 14.1f;
        nr.gammaH = 26.75E7f;
        nr.gammaX = -2.71E7f;
        nr.r = 1.02E-8f;
        nr.csa = -160E-6f;
        return c;
    }();
    return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers' messages are not what is being tested.
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorfatom;
    if (size == 0) return 0;
    const unsigned choice = data[0];
    if (!writeFuzzInput(workFile(), data + 1, size - 1)) return 0;

    Context& ctx = context();
    Dipoledata& dip = ctx.dipoledata;
    dip = Dipoledata{};
    ctx.genfiles.strfile = workFile();
    const bool structure = (choice & 4) == 0;
    bool read = false;
    try {
        ctx.units.open(kPdbFile, workFile(), fortio::Status::Old);
        if (structure) {
            ctx.units.open(kBondFile, "/dev/null", fortio::Status::Unknown);
            nhchbn(ctx, static_cast<int>(choice & 3) + 1, kPdbFile, dip);
        } else {
            readUserDipoles(ctx, kPdbFile, workFile(), dip);
        }
        read = true;
    } catch (const Stop&) {
    } catch (const fortio::Error&) {
    }
    ctx.units.close(kPdbFile);
    ctx.units.close(kBondFile);
    if (!read) return 0;

    if (dip.NDIP < 0 || dip.NDIP > kMaxDipoles) __builtin_trap();
    for (int i = 0; i < dip.NDIP; ++i) {
        const auto& v = dip.DIP[static_cast<std::size_t>(i)];
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A dipole formed from atoms is a unit vector or the missing mark.
        if (structure && v[0] != kMissing && std::fabs(len - 1.0f) > 1e-4f) __builtin_trap();
    }
    validateDipoles(ctx);
    nmrela(ctx);
    const Nmrrelax& nr = ctx.nmrrelax;
    for (int i = 0; i < dip.NDIP + 3; ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        for (float x : {nr.T1[r], nr.T2[r], nr.RNOE[r], nr.T1T2[r], nr.TMEAN[r], nr.TINI[r]})
            if (!std::isfinite(x)) __builtin_trap();
        if (dip.VALID[r] == 1 && !(nr.T1[r] > 0.0f && nr.T2[r] > 0.0f)) __builtin_trap();
    }
    if (!std::isfinite(nr.meanT1T2)) __builtin_trap();
    return 0;
}

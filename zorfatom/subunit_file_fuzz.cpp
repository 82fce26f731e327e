// libFuzzer target of the subunit file: the input after its first byte is
// the text of a subunit file.  A model that is read is also given a shell
// (the first byte chooses the minibead radius from the model's surface) and,
// when the byte's top bit is set, its filling model.  The reader must end in
// a model or a clean stop; the shell and the filling must hold finite
// coordinates within their capacities, the shell no two beads within sigma.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "case_steps.h"
#include "fortio/fortio.h"
#include "lib/test_support/fuzz_input.h"
#include "subunits.h"

namespace {

using namespace zorfatom;

const std::string& workFile() {
    static const std::string name = fuzzFileName("subunit_fuzz", ".sub");
    return name;
}

Context& context() {
    static std::unique_ptr<Context> ctx = [] {
        auto c = std::make_unique<Context>();
        // The program's messages are not what is being tested.
        c->units.open(kScreen, "/dev/null", fortio::Status::Unknown);
        c->units.open(kLog, "/dev/null", fortio::Status::Unknown);
        return c;
    }();
    return *ctx;
}

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned choice = data[0];
    if (!writeFuzzInput(workFile(), data + 1, size - 1)) return 0;

    Context& ctx = context();
    ctx.zorfaell = Zorfaell{};
    ctx.genfiles.strfile = workFile();
    ctx.coords.NMAX = (choice & 64) != 0 ? kNmaxDoubleSum : kNmaxDirect;
    try {
        structure_sub(ctx);
    } catch (const Stop&) {
        ctx.units.close(kBeadFile);
        return 0;
    } catch (const fortio::Error&) {
        ctx.units.close(kBeadFile);
        return 0;
    }
    const Zorfaell& m = ctx.zorfaell;
    if (m.NSUB < 0 || m.NEXTRA < 0 || m.NSUB + m.NEXTRA > kMaxSubunits) __builtin_trap();
    if (!(m.V > 0.0f) || !std::isfinite(m.V) || !(m.S >= 0.0f) || !std::isfinite(m.S) ||
        !std::isfinite(m.S2))
        __builtin_trap();

    // A radius that aims at 25 to 2000 beads on the surface.
    const float target = 25.0f * static_cast<float>(1 + (choice & 63));
    const float sigma = m.S > 0.0f ? std::sqrt(m.S / (3.1416f * target)) : 1.0f;
    if (sigma > 0.0f && std::isfinite(sigma)) {
        Coords& c = ctx.coords;
        const ShellResult r = shellsym(m, sigma, c);
        switch (r.outcome) {
            case ShellOutcome::Built:
                if (c.N < 0 || c.N > c.NMAX) __builtin_trap();
                for (int i = 1; i <= c.N; ++i)
                    if (!finite3(c.x(i), c.y(i), c.z(i)) || c.r[i - 1] != sigma) __builtin_trap();
                for (int i = 1; i <= c.N; ++i)
                    for (int j = i + 1; j <= c.N; ++j) {
                        const float dx = c.x(i) - c.x(j), dy = c.y(i) - c.y(j), dz = c.z(i) - c.z(j);
                        if (dx * dx + dy * dy + dz * dz <= sigma * sigma) __builtin_trap();
                    }
                break;
            case ShellOutcome::TooCoarse:
                if (c.N != 0 || r.subunit < 1 || r.subunit > m.NSUB) __builtin_trap();
                break;
            case ShellOutcome::Unresolved:
                if (c.N != -1 || r.subunit < 1 || r.subunit > m.NSUB) __builtin_trap();
                break;
            case ShellOutcome::Overflow:
                if (c.N != -1) __builtin_trap();
                break;
        }
    }

    if ((choice & 128) != 0) {
        try {
            fillinsub(ctx, kFillingWanted);
        } catch (const Stop&) {
            return 0;
        }
        const Filling& fl = ctx.filling;
        if (fl.NFILL < 0 || fl.NFILL > kFillingCapacity) __builtin_trap();
        for (int i = 0; i < fl.NFILL; ++i)
            if (!finite3(fl.XF[i], fl.YF[i], fl.ZF[i]) || !(fl.RF[i] > 0.0f)) __builtin_trap();
    }
    return 0;
}

// zorfatom: hydrodynamic properties of a rigid macromolecule.
//
// Exit status: 0 at the normal end, 1 after an error stop of the program's
// own checks (its message is on standard output) or a failed allocation,
// 2 when input or output fails outside those checks (a missing file, a
// malformed number, the end of the data file), with a message on standard
// error.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "context.h"
#include "driver.h"

int main() {
    std::unique_ptr<zorfatom::Context> ctx;
    int status = 0;
    try {
        ctx = std::make_unique<zorfatom::Context>();
        zorfatom::tulanm(*ctx);
    } catch (const zorfatom::Stop& stop) {
        status = stop.status;
    } catch (const fortio::Error& e) {
        if (ctx) ctx->units.flushAll();
        std::fprintf(stderr, "zorfatom: %s\n", e.what());
        status = 2;
    } catch (const std::bad_alloc&) {
        if (ctx) ctx->units.flushAll();
        std::fprintf(stderr, "%s\nMemory allocation failed\n", std::strerror(ENOMEM));
        status = 1;
    } catch (const std::exception& e) {
        if (ctx) ctx->units.flushAll();
        std::fprintf(stderr, "zorfatom: internal error: %s\n", e.what());
        status = 1;
    }
    if (ctx) {
        // Output that is still buffered is written when the files close; a
        // failure there (a full disk) is an output failure of the run.
        try {
            ctx->units.closeAll();
        } catch (const fortio::Error& e) {
            std::fprintf(stderr, "zorfatom: %s\n", e.what());
            if (status == 0) status = 2;
        }
    }
    std::fflush(stdout);
    return status;
}

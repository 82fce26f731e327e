// zorfatom: hydrodynamic properties of a rigid macromolecule.
//
// Options (options.h) choose the input mode and the hydrodynamic treatment;
// a refused option is reported on standard error before anything is opened.
//
// Exit status: 0 at the normal end and after -h/--help, 1 after an error
// stop of the program's own checks (its message is on standard output), a
// refused option or a failed allocation,
// 2 when input or output fails outside those checks (a missing file, a
// malformed number, the end of the data file, standard output that cannot
// be written), with a message on standard error.  A run that goes on to its
// closing title after cases without results (a failed calculation) ends
// with status 1 and a count of those cases on standard error, so that a
// script sees that results are missing.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "context.h"
#include "libplon/standard_output.h"
#include "libtresk/shown_names.h"
#include "driver.h"
#include "options.h"

int main(int argc, char** argv) {
    plon::open_closed_standard_descriptors("zorfatom");
    zorfatom::Settings settings;
    {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
        std::string message;
        switch (zorfatom::parseOptions(args, settings, message)) {
            case zorfatom::OptionsOutcome::Help:
                std::fputs(zorfatom::usageText().c_str(), stdout);
                return plon::finish_standard_output("zorfatom", 0);
            case zorfatom::OptionsOutcome::Refused:
                // The message quotes the option as given.
                std::fprintf(stderr, "zorfatom: %s\nTry 'zorfatom --help' for the options.\n",
                             shownName(message).c_str());
                return 1;
            case zorfatom::OptionsOutcome::Run:
                break;
        }
    }
    std::unique_ptr<zorfatom::Context> ctx;
    int status = 0;
    try {
        ctx = std::make_unique<zorfatom::Context>();
        zorfatom::tulanm(*ctx, settings);
    } catch (const zorfatom::Stop& stop) {
        status = stop.status;
        if (status == 0 && ctx && ctx->failed_cases > 0) {
            ctx->units.flushAll();
            std::fprintf(stderr, "zorfatom: %d case%s gave no results\n", ctx->failed_cases,
                         ctx->failed_cases == 1 ? "" : "s");
            status = 1;
        }
    } catch (const fortio::Error& e) {
        if (ctx) ctx->units.flushAll();
        // The message may quote a name or a field of an input file.
        std::fprintf(stderr, "zorfatom: %s\n", shownName(e.text()).c_str());
        if (ctx) ctx->units.reported(e);
        status = 2;
    } catch (const std::bad_alloc&) {
        if (ctx) ctx->units.flushAll();
        std::fprintf(stderr, "%s\nMemory allocation failed\n", std::strerror(ENOMEM));
        status = 1;
    } catch (const std::exception& e) {
        if (ctx) ctx->units.flushAll();
        std::fprintf(stderr, "zorfatom: internal error: %s\n", shownName(e.what()).c_str());
        status = 1;
    }
    if (ctx) {
        // Output that is still buffered is written when the files close; a
        // failure there (a full disk) is an output failure of the run.
        try {
            ctx->units.closeAll();
        } catch (const fortio::Error& e) {
            std::fprintf(stderr, "zorfatom: %s\n", shownName(e.text()).c_str());
            if (status == 0) status = 2;
        }
    }
    // Screen lines that standard output could not take fail the run.
    return plon::finish_standard_output("zorfatom", status);
}

// The end of a program's standard output.

#include "libplon/standard_output.h"

#include <cstdio>

namespace plon {

int finish_standard_output(const char* program, int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: error writing standard output\n", program);
        if (status == 0) status = 2;
    }
    return status;
}

}  // namespace plon

// Message lines of the suite library.

#include "libtresk/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "libtresk/string_utilities.h"

namespace {

// Longest line written by I05MES, leading blank included.
constexpr std::size_t kMessageLine = 256;

// Writes TEXT and a line end on standard output; returns 0 or the error
// number of a failed write.
int writeLine(const char* text, std::size_t n) {
    errno = 0;
    const bool ok = std::fwrite(text, 1, n, stdout) == n &&
                    std::fputc('\n', stdout) != EOF;
    if (ok) return 0;
    return errno != 0 ? errno : EIO;
}

}  // namespace

void I05MES(std::string_view MSG) {
    char line[kMessageLine];
    line[0] = ' ';
    const std::size_t n = std::min(MSG.size(), kMessageLine - 1);
    if (n > 0) std::memcpy(line + 1, MSG.data(), n);
    const int len = TRIMLEN(std::string_view(line, n + 1));
    const int ios = writeLine(line, static_cast<std::size_t>(len));
    // TODO: report a failed write through IOERRMSG("I05MES", ios) once the
    // input/output error line is part of this file.
    (void)ios;
}

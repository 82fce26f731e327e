// The standard descriptors of a program and the end of its standard output.

#include "libplon/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plon {

void open_closed_standard_descriptors(const char* program) {
    static const struct {
        int fd;
        int access;
        const char* stream;
    } standard[] = {{0, O_WRONLY, "input"}, {1, O_RDONLY, "output"}, {2, O_RDONLY, "error"}};
    for (const auto& s : standard) {
        if (::fcntl(s.fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower numbers are open by now: the lowest free one is S.FD.
        int fd = ::open("/dev/null", s.access | O_NOCTTY);
        if (fd >= 0 && fd != s.fd) {
            const int moved = ::dup2(fd, s.fd);
            const int e = errno;
            ::close(fd);
            errno = e;
            fd = moved;
        }
        if (fd == s.fd) continue;
        // Nothing is buffered yet: the message goes straight to standard
        // error, which may be the closed one (it is then lost).
        char message[256];
        const int n = std::snprintf(message, sizeof message,
                                    "%s: cannot open /dev/null for the closed standard %s: %s\n", program,
                                    s.stream, std::strerror(errno));
        if (n > 0) {
            const std::size_t length = std::min(static_cast<std::size_t>(n), sizeof message - 1);
            const ssize_t written = ::write(2, message, length);
            static_cast<void>(written);
        }
        ::_exit(2);
    }
}

int finish_standard_output(const char* program, int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: error writing standard output\n", program);
        if (status == 0) status = 2;
    }
    return status;
}

}  // namespace plon

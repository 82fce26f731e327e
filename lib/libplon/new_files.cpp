// New output files: exclusive creation, temporary names beside the final
// one, and renaming that never replaces an entry.

#include "libplon/new_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "libplon/holds_nul.h"

namespace plon {

int create_new_file(const std::string& name) {
    if (name.empty() || holds_nul(name)) {
        errno = name.empty() ? ENOENT : EINVAL;
        return -1;
    }
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int create_beside(const std::string& final_name, std::string& temporary) {
    // The last element keeps room for the longest suffix tried.
    constexpr std::size_t kSuffixRoom = 8;  // ".part" and up to three digits
    const std::size_t slash = final_name.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string base = final_name;
    if (final_name.size() - start + kSuffixRoom > NAME_MAX)
        base.resize(start + (NAME_MAX - kSuffixRoom));
    for (int k = 0; k < 1000; ++k) {
        temporary = base + ".part" + (k == 0 ? std::string() : std::to_string(k));
        const int fd = create_new_file(temporary);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int rename_no_replace(const std::string& temporary, const std::string& final_name) {
    if (holds_nul(temporary) || holds_nul(final_name)) return EINVAL;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_name.c_str(),
                    RENAME_NOREPLACE) == 0)
        return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
    // A file system without the no-replace rename: a second link fails on
    // any entry at the final name as well.
    if (::link(temporary.c_str(), final_name.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Nor links: the final name is taken only when it is free just before.
    struct stat st;
    if (::lstat(final_name.c_str(), &st) == 0) return EEXIST;
    return ::rename(temporary.c_str(), final_name.c_str()) == 0 ? 0 : errno;
}

}  // namespace plon

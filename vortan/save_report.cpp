#include "save_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vortan {

SaveReport::SaveReport() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = (dir && *dir ? std::string(dir) : std::string("/tmp")) + "/vortan-saves-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = pattern + ": " + std::strerror(errno);
        return;
    }
    ::close(fd);
    if (::setenv(kSaveReportVariable, pattern.c_str(), 1) != 0) {
        error_ = std::string(kSaveReportVariable) + ": " + std::strerror(errno);
        ::unlink(pattern.c_str());
        return;
    }
    path_ = pattern;
}

SaveReport::~SaveReport() {
    if (path_.empty()) return;
    ::unsetenv(kSaveReportVariable);
    ::unlink(path_.c_str());
}

std::vector<std::string> SaveReport::names() const {
    std::vector<std::string> out;
    if (path_.empty()) return out;
    std::ifstream in(path_, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

void reportSaveFile(const std::string& name) {
    const char* path = std::getenv(kSaveReportVariable);
    if (!path || !*path) return;
    // Only a report file as a starting run makes it: a regular file of this
    // user named by the pattern above (never a pipe, a device or a link,
    // nor another file that the variable happens to name).
    const std::string p(path);
    const std::size_t slash = p.find_last_of('/');
    if (p.compare(slash == std::string::npos ? 0 : slash + 1, 13, "vortan-saves-") != 0) return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid()) {
        // One write per name: the line reaches the file whole.
        const std::string line = name + "\n";
        const ssize_t n = ::write(fd, line.data(), line.size());
        (void)n;
    }
    ::close(fd);
}

}  // namespace vortan

// The report of the save files that a model run writes, on both sides: the
// starting run makes and reads it, the model run appends to it.

#include "save_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libtresk/shown_names.h"

namespace vortan {

namespace {

constexpr const char* kReportPrefix = "vortan-saves-";

}  // namespace

std::vector<std::string> SaveReport::temporaryFolders() {
    std::vector<std::string> folders;
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir != '\0') folders.emplace_back(dir);
    for (const char* d : {"/tmp", "/var/tmp"})
        if (folders.empty() || folders.front() != d) folders.emplace_back(d);
    return folders;
}

SaveReport::SaveReport(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::string pattern = folder + "/" + kReportPrefix + "XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            error_ += (error_.empty() ? "" : "; ") + pattern + ": " + std::strerror(errno);
            continue;
        }
        ::close(fd);
        if (::setenv(kSaveReportVariable, pattern.c_str(), 1) != 0) {
            error_ = std::string(kSaveReportVariable) + ": " + std::strerror(errno);
            ::unlink(pattern.c_str());
            return;
        }
        path_ = pattern;
        error_.clear();
        return;
    }
}

SaveReport::~SaveReport() {
    if (path_.empty()) return;
    ::unsetenv(kSaveReportVariable);
    ::unlink(path_.c_str());
}

bool SaveReport::names(std::vector<std::string>& out) {
    out.clear();
    if (path_.empty()) return false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = path_ + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = path_ + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // A last name without its line end was not written whole.
        if (end == std::string::npos) break;
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

std::string unreportedLine(const SaveReport& report) {
    return " Error -- The save files of the model run cannot be reported: " + shownName(report.error()) +
           "; the models are not computed";
}

std::string reportSaveFile(const std::string& name) {
    const char* path = std::getenv(kSaveReportVariable);
    if (path == nullptr || *path == '\0') return std::string();
    const std::string p(path);
    const auto failed = [&](const std::string& why) { return p + ": " + why; };
    // Only a report file as a starting run makes it: a regular file of this
    // user named by the pattern above (never a pipe, a device or a link,
    // nor another file that the variable happens to name).
    const std::size_t slash = p.find_last_of('/');
    if (p.compare(slash == std::string::npos ? 0 : slash + 1, std::strlen(kReportPrefix),
                  kReportPrefix) != 0)
        return failed("not a report file of vortan");
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid()) {
        ::close(fd);
        return failed("not a report file of this user's own");
    }
    // One write per name: the line reaches the file whole, or not at all
    // (the part of it that went is taken back, so that the next name
    // stands on a line of its own).
    const std::string line = name + "\n";
    ssize_t n;
    do {
        n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    const int e = n < 0 ? errno : ENOSPC;
    const bool whole = n == static_cast<ssize_t>(line.size());
    if (n > 0 && !whole) {
        // When even that fails, the reader passes over a last line without
        // its end.
        const int cut = ::ftruncate(fd, st.st_size);
        static_cast<void>(cut);
    }
    if (::close(fd) != 0 && whole) return failed(std::strerror(errno));
    return whole ? std::string() : failed(std::strerror(e));
}

}  // namespace vortan

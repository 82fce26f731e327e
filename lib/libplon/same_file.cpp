// Whether two file names lead to one file: device and inode after links.

#include "libplon/same_file.h"

#include <sys/stat.h>

namespace plon {

namespace {

// Fills ST from stat, which follows every symbolic link; an empty name, or one holding a NUL that
// c_str would cut short into another path, counts as not examinable.
bool identity(const std::string& name, struct stat& st) {
    return !name.empty() && name.find('\0') == std::string::npos && ::stat(name.c_str(), &st) == 0;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (!identity(a, sa) || !identity(b, sb)) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Stats OUTPUT once, then returns the address of the first matching element inside INPUTS, valid
// only while that vector lives.
const std::string* input_behind(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat so;
    if (!identity(output, so)) return nullptr;
    for (const std::string& in : inputs) {
        struct stat si;
        if (identity(in, si) && si.st_dev == so.st_dev && si.st_ino == so.st_ino) return &in;
    }
    return nullptr;
}

}  // namespace plon

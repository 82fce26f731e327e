#include "output_gate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_names.h"
#include "libplon/new_files.h"
#include "libplon/same_file.h"
#include "libtresk/messages.h"

namespace vortan {

namespace {

bool identify(int fd, dev_t& dev, ino_t& ino) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

// The stream over a descriptor of a new file; closes it on failure.
std::FILE* streamOf(int fd) {
    std::FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) ::close(fd);
    return f;
}

// True when A and B name the same directory entry: the same last element
// in the same folder (the entry itself need not exist).
bool sameEntryName(const std::string& a, const std::string& b) {
    const auto split = [](const std::string& n, std::string& dir, std::string& base) {
        const std::size_t slash = n.find_last_of('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : n.substr(0, slash);
        base = slash == std::string::npos ? n : n.substr(slash + 1);
    };
    std::string da, ba, db, bb;
    split(a, da, ba);
    split(b, db, bb);
    return ba == bb && (da == db || plon::same_file(da, db));
}

}  // namespace

const std::string* OutputGate::inputBehind(const std::string& name) const {
    return plon::input_behind(name, inputs_);
}

std::string OutputGate::refusal(const std::string& name) const {
    if (name.find_first_not_of(' ') == std::string::npos)
        return " Error -- No output file name is given";
    const std::string untakable = nameCannotBeTaken(name);
    if (!untakable.empty()) return untakable;
    if (const std::string* in = inputBehind(name))
        return " Error -- Output file " + name + " leads to the input file " + *in;
    if (entryExists(name)) return " Error -- Output file " + name + " exists already";
    return std::string();
}

std::string OutputGate::typedRefusal(const std::string& name, const std::string& planned) const {
    const std::string why = refusal(name);
    if (!why.empty()) return why;
    for (const std::string& own : reserved_) {
        if (!sameEntryName(own, planned) && sameEntryName(own, name))
            return " Error -- Output file " + name + " is another output of this model";
    }
    if (sameEntryName(kSummaryFile, name))
        return " Error -- Output file " + name + " is the summary file of the runs";
    return std::string();
}

int OutputGate::claim(int unit, const std::string& name) {
    if (!nameCannotBeTaken(name).empty()) return EINVAL;
    const int fd = plon::create_new_file(name);
    if (fd < 0) return errno;
    FileId id;
    identify(fd, id.dev, id.ino);
    std::FILE* f = streamOf(fd);
    if (f == nullptr) return errno ? errno : EIO;
    created_[name] = id;
    units_.attach(unit, f, name, fortio::Form::Formatted);
    return 0;
}

void OutputGate::open(int unit, const std::string& name, fortio::Form form) {
    units_.close(unit);
    const std::string why = refusal(name);
    if (!why.empty()) throw OutputRefused(why);
    Pending p;
    p.name = name;
    const int fd = plon::create_beside(name, p.temp);
    if (fd < 0) {
        const int e = errno;
        throw fortio::Error("cannot open file '" + name + "' (unit " + std::to_string(unit) +
                            "): " + std::strerror(e));
    }
    identify(fd, p.id.dev, p.id.ino);
    pending_[unit] = p;
    std::FILE* f = streamOf(fd);
    if (f == nullptr) {
        const int e = errno ? errno : EIO;
        abandon(unit);
        throw fortio::Error("cannot open file '" + name + "': " + std::strerror(e));
    }
    units_.attach(unit, f, p.temp, form);
}

void OutputGate::finish(int unit) {
    units_.close(unit);
    const auto it = pending_.find(unit);
    if (it == pending_.end()) return;
    const Pending& p = it->second;
    const int e = plon::rename_no_replace(p.temp, p.name);
    if (e != 0)
        throw fortio::Error("cannot give the file '" + p.temp + "' its name '" + p.name +
                            "': " + std::strerror(e));
    FileId id = p.id;
    struct stat st;
    if (::lstat(p.name.c_str(), &st) == 0) {
        id.complete = true;
        id.changedSec = st.st_ctim.tv_sec;
        id.changedNsec = st.st_ctim.tv_nsec;
    }
    created_[p.name] = id;
    pending_.erase(it);
}

void OutputGate::abandon(int unit) {
    units_.tryClose(unit);
    const auto it = pending_.find(unit);
    if (it == pending_.end()) return;
    // The temporary file is this run's own while it is still the file
    // that was created.
    if (sameEntry(it->second.temp, it->second.id)) ::unlink(it->second.temp.c_str());
    pending_.erase(it);
}

void OutputGate::remove(const std::string& name) {
    const auto it = created_.find(name);
    if (it == created_.end()) return;
    const bool own = sameEntry(name, it->second);
    created_.erase(it);
    if (own && ::unlink(name.c_str()) != 0) I05MES(name + ": " + std::strerror(errno));
}

bool OutputGate::created(const std::string& name) const {
    const auto it = created_.find(name);
    return it != created_.end() && sameEntry(name, it->second);
}

bool OutputGate::sameEntry(const std::string& name, const FileId& id) const {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != id.dev ||
        st.st_ino != id.ino)
        return false;
    return !id.complete ||
           (st.st_ctim.tv_sec == id.changedSec && st.st_ctim.tv_nsec == id.changedNsec);
}

}  // namespace vortan

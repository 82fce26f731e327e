// The output gate of a run: the checks that every output name passes, the
// exclusive creation of the log, the temporary name of the files written in
// one go, and the removal of the run's own files only.

#include "output_gate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_names.h"
#include "libplon/new_files.h"
#include "libplon/same_file.h"
#include "libtresk/messages.h"
#include "libtresk/string_utilities.h"

namespace vortan {

namespace {

// The stream over a descriptor of a new file; closes it on failure.
std::FILE* streamOf(int fd) {
    std::FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
        // fdopen may fail without setting errno; EIO stands in then, so the caller never reports
        // error number 0. errno is saved before close() can change it.
        const int e = errno ? errno : EIO;
        ::close(fd);
        errno = e;
    }
    return f;
}

// True when the entry NAME itself (not followed) is the open file FD.
bool entryIsOpenFile(const std::string& name, int fd) {
    // lstat, not stat, so a symbolic link at NAME that leads to the held file does not count as
    // it. Equal device and inode numbers identify the file only while FD keeps it open.
    struct stat at, held;
    return ::lstat(name.c_str(), &at) == 0 && S_ISREG(at.st_mode) && ::fstat(fd, &held) == 0 &&
           at.st_dev == held.st_dev && at.st_ino == held.st_ino;
}

// True when A and B name the same directory entry: the same last element
// in the same folder (the entry itself need not exist).
bool sameEntryName(const std::string& a, const std::string& b) {
    // "m00.int" splits into "." and "m00.int", "/x" into "/" and "x", "sub/m.int" into "sub" and
    // "m.int". When the folders are spelled differently, plon::same_file decides between them.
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

// The descriptor held before is closed first, so a reassigned Held never leaks one. The self-move
// guard keeps it from closing its own descriptor.
OutputGate::Held& OutputGate::Held::operator=(Held&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

OutputGate::Held::~Held() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutputGate::Held::isAt(const std::string& name) const {
    return fd_ >= 0 && entryIsOpenFile(name, fd_);
}

bool OutputGate::hold(int fd, const std::string& name, Held& held) {
    // The duplicate outlives the stream that fdopen builds on FD, and close-on-exec keeps it out
    // of child processes. When no copy can be made, the new file is unlinked only if NAME still is
    // that file. errno is restored for the caller.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) {
        held = Held(copy);
        return true;
    }
    const int e = errno;
    if (entryIsOpenFile(name, fd)) ::unlink(name.c_str());
    ::close(fd);
    errno = e;
    return false;
}

std::string errorLine(const fortio::Error& e) {
    // A refusal already carries its whole message line, so no prefix is added.
    if (dynamic_cast<const OutputRefused*>(&e) != nullptr) return e.text();
    return " Error -- " + shownName(e.text());
}

const std::string* OutputGate::inputBehind(const std::string& name) const {
    return plon::input_behind(name, inputs_);
}

std::string OutputGate::refusal(const std::string& name) const {
    // The input check comes before the existence check. A link at NAME to an input is therefore
    // reported as leading to the input, not as existing already.
    if (name.find_first_not_of(' ') == std::string::npos)
        return " Error -- No output file name is given";
    const std::string untakable = nameCannotBeTaken(name);
    if (!untakable.empty()) return untakable;
    if (const std::string* in = inputBehind(name))
        return " Error -- Output file " + shownName(name) + " leads to the input file " + shownName(*in);
    if (entryExists(name)) return " Error -- Output file " + shownName(name) + " exists already";
    return std::string();
}

std::string OutputGate::typedRefusal(const std::string& name, const std::string& planned) const {
    const std::string why = refusal(name);
    if (!why.empty()) return why;
    // The planned name itself is skipped. Typing "./1hel00.int" in place of "1hel00.flm" is
    // refused, because it is the same entry as the reserved "1hel00.int".
    for (const std::string& own : reserved_) {
        if (!sameEntryName(own, planned) && sameEntryName(own, name))
            return " Error -- Output file " + shownName(name) + " is another output of this model";
    }
    if (sameEntryName(kSummaryFile, name))
        return " Error -- Output file " + shownName(name) + " is the summary file of the runs";
    return std::string();
}

int OutputGate::claim(int unit, const std::string& name) {
    // No refusal() here: per the header, the exclusive creation itself fails with EEXIST when any
    // entry stands at NAME.
    if (!nameCannotBeTaken(name).empty()) return EINVAL;
    const int fd = plon::create_new_file(name);
    if (fd < 0) return errno;
    Held held;
    // hold() may leave errno at 0; EMFILE is returned then, so a failed claim never reads as
    // success.
    if (!hold(fd, name, held)) return errno ? errno : EMFILE;
    std::FILE* f = streamOf(fd);
    if (f == nullptr) {
        // The new, empty log is not left behind.
        const int e = errno;
        // The empty log is unlinked only while NAME is still the file created here.
        if (held.isAt(name)) ::unlink(name.c_str());
        return e;
    }
    created_[name] = std::move(held);
    units_.attach(unit, f, name, fortio::Form::Formatted);
    return 0;
}

void OutputGate::open(int unit, const std::string& name, fortio::Form form) {
    // A stream still on UNIT is closed before the name is checked and a new stream attached.
    units_.close(unit);
    const std::string why = refusal(name);
    if (!why.empty()) throw OutputRefused(why);
    const auto failed = [&](int e) {
        return fortio::Error("cannot open file '" + name + "' (unit " + std::to_string(unit) +
                             "): " + std::strerror(e));
    };
    Pending p;
    p.name = name;
    const int fd = plon::create_beside(name, p.temp);
    if (fd < 0) throw failed(errno);
    if (!hold(fd, p.temp, p.file)) throw failed(errno ? errno : EMFILE);
    std::FILE* f = streamOf(fd);
    if (f == nullptr) {
        const int e = errno;
        if (p.file.isAt(p.temp)) ::unlink(p.temp.c_str());
        throw failed(e);
    }
    pending_[unit] = std::move(p);
    // The unit writes under the temporary name; pending_ keeps the final name for finish().
    units_.attach(unit, f, pending_[unit].temp, form);
}

void OutputGate::finish(int unit) {
    // The unit is closed before the rename. On a rename failure the entry stays in pending_, so
    // abandon() can still remove the temporary file.
    units_.close(unit);
    const auto it = pending_.find(unit);
    if (it == pending_.end()) return;
    Pending& p = it->second;
    const int e = plon::rename_no_replace(p.temp, p.name);
    if (e != 0)
        throw fortio::Error("cannot give the file '" + p.temp + "' its name '" + p.name +
                            "': " + std::strerror(e));
    // The rename keeps the inode, so the held descriptor now identifies the file at its final
    // name.
    created_[p.name] = std::move(p.file);
    pending_.erase(it);
}

void OutputGate::abandon(int unit) {
    units_.tryClose(unit);
    const auto it = pending_.find(unit);
    if (it == pending_.end()) return;
    // The temporary file is this run's own while it is still the file
    // that was created.
    if (it->second.file.isAt(it->second.temp)) ::unlink(it->second.temp.c_str());
    pending_.erase(it);
}

void OutputGate::remove(const std::string& name) {
    const auto it = created_.find(name);
    if (it == created_.end()) return;
    // Ownership is tested before the erase, because erasing closes the held descriptor.
    const bool own = it->second.isAt(name);
    created_.erase(it);
    if (own && ::unlink(name.c_str()) != 0) I05MES(shownName(name) + ": " + std::strerror(errno));
}

bool OutputGate::created(const std::string& name) const {
    const auto it = created_.find(name);
    return it != created_.end() && it->second.isAt(name);
}

void OutputGate::endModel() {
    while (!pending_.empty()) abandon(pending_.begin()->first);
    created_.clear();
}

}  // namespace vortan

// The table of numbered units over C stdio streams.

#include "fortio/detail.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fortio {

struct Units::Connection {
    enum class Kind { File, Scratch, Std };
    enum class Last { None, Read, Write };

    std::FILE* f = nullptr;
    std::string name;           // file name (File only)
    Kind kind = Kind::File;
    Form form = Form::Formatted;
    long long records = 0;      // records read so far
    Last last = Last::None;
    bool appending = false;     // openAppending: records held, then appended whole
    // The records written to an appending unit since its last flush: each
    // flush, and the close, appends them in one write(2).
    std::string held;
    // The first unit whose append went without the lock of its file says
    // why, once (appendedWithoutLock): EWOULDBLOCK for a lock held too
    // long, else the error of the lock; 0 when there is nothing to tell.
    int unlockedToTell = 0;
    // Bytes read from the stream but not yet handed out as records: from
    // buf + next, `left` of them.  A regular file is read in blocks, any
    // other stream (a terminal, a pipe, a device) up to the next line end.
    char* buf = nullptr;
    std::size_t cap = 0;
    std::size_t next = 0, left = 0;
    // Where the search for the next line end stands: no '\n' lies in
    // [next, lf) and no '\r' in [next, cr); each is the position of that
    // character when it holds it.
    std::size_t lf = 0, cr = 0;
    enum class Reading { Unknown, Blocks, Lines };
    Reading reading = Reading::Unknown;
    // The next record read is the first of the file (after opening or a
    // rewind, nothing written since): a byte-order mark there is skipped.
    bool atStart = true;
    // An Old file is opened for reading only (a named pipe, a file that
    // may not be written): the first write opens it again for writing, at
    // the place that the records read have reached.
    bool readOnly = false;
    // The system error number of the last records that an appending unit
    // could not write (0 when none was lost): the close reports that loss
    // unless the program has told it.
    int appendLost = 0;
    // The loss has been told (reported()): the close does not report it a
    // second time.
    bool failureReported = false;
    // A held output (holdOutputs): its records go to an anonymous file in
    // memory (f) until the release copies them to the file itself.
    // `target` is the descriptor of that file, opened without cutting it,
    // or kMadeAtRelease for a file that the release makes.
    bool inMemory = false;
    int target = -1;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { std::free(buf); }

    std::string what() const {
        switch (kind) {
        case Kind::File: return "file '" + name + "'";
        case Kind::Scratch: return "scratch file";
        default:
            return f == stdin ? "standard input" : f == stdout ? "standard output" : "standard error";
        }
    }
};

namespace {

std::string errnoText(int e) { return std::strerror(e); }

// The failure of records written to UNIT (connection C) that did not reach
// its file, for the reason E.
template <class C>
Error lostRecords(const C& c, int unit, int e) {
    return Error("cannot write to unit " + std::to_string(unit) + " (" + c.what() + "): " + errnoText(e), unit);
}

// FD waits again in its reads and writes (it was opened with O_NONBLOCK so
// that the open itself could not wait); false when that cannot be set.
bool blockingAgain(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// What reading one record from a stream gave.
enum class LineRead { Record, End, Failed, TooLong, NoMemory };

// What reading more of a stream into a connection's buffer gave.
enum class Fill { Added, End, Failed, NoMemory };

constexpr std::size_t kBlock = std::size_t{64} << 10;

// Reads more of the stream behind the bytes waiting in c.buf (moved to its
// front first).  `one` asks for a single byte: the one after a carriage
// return, which decides whether a "\r\n" ends the record.
template <class C>
Fill fill(C& c, bool one) {
    if (c.reading == C::Reading::Unknown) {
        struct stat st;
        const bool regular = c.kind != C::Kind::Std && fstat(fileno(c.f), &st) == 0 &&
                             S_ISREG(st.st_mode);
        c.reading = regular ? C::Reading::Blocks : C::Reading::Lines;
    }
    if (c.lf < c.next) c.lf = c.next;
    if (c.cr < c.next) c.cr = c.next;
    if (c.next > 0) {
        if (c.left > 0) std::memmove(c.buf, c.buf + c.next, c.left);
        c.lf -= c.next;
        c.cr -= c.next;
        c.next = 0;
    }
    const std::size_t want = one ? 1 : kBlock;
    if (c.left + want > c.cap) {
        std::size_t grown = c.cap < kBlock ? kBlock : 2 * c.cap;
        if (grown < c.left + want) grown = c.left + want;
        char* p = static_cast<char*>(std::realloc(c.buf, grown));
        if (p == nullptr) return Fill::NoMemory;
        c.buf = p;
        c.cap = grown;
    }
    char* to = c.buf + c.left;
    std::size_t got = 0;
    if (c.reading == C::Reading::Blocks) {
        got = std::fread(to, 1, want, c.f);
    } else {
        // Not beyond the line end: the rest may not be there yet.
        while (got < want) {
            const int ch = getc_unlocked(c.f);
            if (ch == EOF) break;
            to[got++] = static_cast<char>(ch);
            if (ch == '\n' || ch == '\r') break;
        }
    }
    c.left += got;
    if (got > 0) return Fill::Added;
    return std::ferror(c.f) ? Fill::Failed : Fill::End;
}

// The position of the first `ch` at or after `from` in the waiting bytes,
// or their end; `from` is where an earlier search stopped.
template <class C>
std::size_t seek(const C& c, std::size_t from, char ch) {
    const std::size_t end = c.next + c.left;
    if (from < c.next || from > end) from = c.next;
    if (from < end && c.buf[from] == ch) return from;
    const void* at = from < end ? std::memchr(c.buf + from, ch, end - from) : nullptr;
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - c.buf) : end;
}

LineRead fillFailure(Fill f) {
    return f == Fill::NoMemory ? LineRead::NoMemory : LineRead::Failed;
}

// Reads one record with its end ("\n", "\r\n" or a lone "\r") from the
// connection.  A record longer than kMaxRecordLength characters (its end
// not counted), whether or not a line end follows it, is not read on: a
// file without line ends (a device of zeros) would otherwise take all
// memory.
template <class C>
LineRead readLine(C& c, std::string& record) {
    if (c.atStart) {
        // A UTF-8 byte-order mark before the first record is no text.
        c.atStart = false;
        if (c.kind != C::Kind::Std && c.left == 0) {
            const Fill f = fill(c, false);
            if (f == Fill::Failed || f == Fill::NoMemory) return fillFailure(f);
            if (c.left >= 3 && std::memcmp(c.buf + c.next, "\xEF\xBB\xBF", 3) == 0) {
                c.next += 3;
                c.left -= 3;
            }
        }
    }
    for (;;) {
        const std::size_t end = c.next + c.left;
        c.lf = seek(c, c.lf, '\n');
        c.cr = seek(c, c.cr, '\r');
        std::size_t at = c.lf < c.cr ? c.lf : c.cr;
        if (at - c.next > kMaxRecordLength) return LineRead::TooLong;
        if (at == end) {
            // No line end yet.
            const Fill f = fill(c, false);
            if (f == Fill::Added) continue;
            if (f != Fill::End) return fillFailure(f);
            if (c.left == 0) return LineRead::End;
            // The last record has no line end.
            record.assign(c.buf + c.next, c.left);
            c.next += c.left;
            c.left = 0;
            return LineRead::Record;
        }
        std::size_t used = at + 1 - c.next;
        if (c.buf[at] == '\r') {
            if (at + 1 == end) {
                const Fill f = fill(c, true);
                if (f == Fill::Added) continue;
                if (f != Fill::End) return fillFailure(f);
                at = c.cr;   // the buffer has moved
            } else if (c.buf[at + 1] == '\n') {
                ++used;
            }
        }
        record.assign(c.buf + c.next, at - c.next);
        c.next += used;
        c.left -= used;
        return LineRead::Record;
    }
}

// A file opened for reading only, opened again for writing at the place
// that reading has reached: the file that was read, not whatever its name
// leads to by now, and not from its start when that place is not known.
template <class C>
void reopenForWriting(C& c, int unit) {
    const auto refuse = [&](const std::string& why) {
        return Error("cannot write to unit " + std::to_string(unit) + " (" + c.what() + "): " + why);
    };
    const long at = std::ftell(c.f);
    if (at < 0) throw refuse("its place in the file is not known (" + errnoText(errno ? errno : ESPIPE) + ")");
    const int fd = ::open(c.name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw refuse(errnoText(errno));
    struct stat was, now;
    if (fstat(fileno(c.f), &was) != 0 || fstat(fd, &now) != 0 || was.st_dev != now.st_dev ||
        was.st_ino != now.st_ino) {
        ::close(fd);
        throw refuse("its name leads to another file than the one that was read");
    }
    std::FILE* w = blockingAgain(fd) ? fdopen(fd, "r+") : nullptr;
    if (w == nullptr) {
        const int e = errno ? errno : EIO;
        ::close(fd);
        throw refuse(errnoText(e));
    }
    if (std::fseek(w, at, SEEK_SET) != 0) {
        const int e = errno ? errno : EIO;
        std::fclose(w);
        throw refuse(errnoText(e));
    }
    std::fclose(c.f);
    c.f = w;
    c.readOnly = false;
}

// Sequential files: writing a record makes it the last one, so the first
// write after opening, reading or rewinding cuts the file at the current
// position (reads and writes on one stdio stream also need a seek between).
template <class C>
void beforeWrite(C& c, int unit) {
    if (c.last == C::Last::Write) return;
    if (c.kind != C::Kind::Std && !c.appending) {
        // Records read ahead but not handed out are still to come: the
        // written record follows the last one read.
        if (c.left > 0) std::fseek(c.f, -static_cast<long>(c.left), SEEK_CUR);
        c.next = c.left = c.lf = c.cr = 0;
        if (c.readOnly) reopenForWriting(c, unit);
        std::fseek(c.f, 0, SEEK_CUR);
        long pos = std::ftell(c.f);
        if (pos >= 0) {
            struct stat st;
            if (fstat(fileno(c.f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > pos) {
                if (ftruncate(fileno(c.f), pos) != 0) { /* the write reports the failure */ }
            }
        }
    }
    c.atStart = false;
    c.last = C::Last::Write;
}

template <class C>
void beforeRead(C& c) {
    if (c.last == C::Last::Write && c.kind != C::Kind::Std) std::fseek(c.f, 0, SEEK_CUR);
    c.last = C::Last::Read;
}

// Records of one READ statement on a unit.
template <class C>
class UnitSource : public Format::RecordSource {
public:
    UnitSource(Units& u, int unit, C& c) : u_(u), unit_(unit), c_(c) {}
    std::string next() override {
        std::string r;
        if (!u_.readRecord(unit_, r))
            throw EndOfFile("end of file on unit " + std::to_string(unit_) + " (" + c_.what() +
                            ", record " + std::to_string(c_.records + 1) + ")");
        return r;
    }
    std::string where() const override {
        return "unit " + std::to_string(unit_) + ", " + c_.what() + ", record " +
               std::to_string(c_.records);
    }

private:
    Units& u_;
    int unit_;
    C& c_;
};

// The stream of FILE opened for reading.  The open itself never waits (a
// named pipe without a writer would hold it for ever); the reads that
// follow do, as on any stream.
std::FILE* openForReading(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    std::FILE* f = blockingAgain(fd) ? fdopen(fd, "r") : nullptr;
    if (f == nullptr) {
        const int e = errno ? errno : EIO;
        ::close(fd);
        errno = e;
    }
    return f;
}

// The reason text of a name that is a symbolic link leading to no file.
constexpr const char* kDanglingLink =
    "it is a symbolic link that leads to no file, and no file is made through a link";

// What openOutput gives for a missing file that it was asked not to make
// and that can be made at its name.
constexpr int kMadeAtRelease = -2;

// Whether a missing output FILE can be made at its name: kMadeAtRelease,
// or -1 with WHY set (a symbolic link that leads nowhere, a folder on the
// way that is missing or that may not be written).
int missingOutput(const std::string& file, std::string& why) {
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        why = kDanglingLink;
        return -1;
    }
    const std::size_t slash = file.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        why = errnoText(errno);
        return -1;
    }
    return kMadeAtRelease;
}

// The descriptor of the output FILE opened with the access FLAGS (which
// hold O_NONBLOCK, cleared once it is open): an existing file as its name
// leads, a missing one made at the name itself and never through a
// symbolic link that leads nowhere.  A named pipe is taken only while a
// reader holds it, and then for writing only: without one, its records
// would be lost or hold the run for ever.  -1 with WHY set when the output
// cannot be opened.  Without MAKE a missing file is not made: the result is
// kMadeAtRelease when it could be (missingOutput).
int openOutput(const std::string& file, int flags, std::string& why, bool make = true) {
    int fd = -1;
    int e = 0;
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        fd = ::open(file.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) break;
        if (!make) return missingOutput(file, why);
        fd = ::open(file.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        // EEXIST: another process made it meanwhile, or the name is a link.
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        e = errno;
        struct stat st;
        why = e == EEXIST && ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? kDanglingLink
                                                                                     : errnoText(e);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && (flags & O_ACCMODE) != O_WRONLY) {
        // Opened for reading too, the pipe has a reader in this very
        // process: only a write-only open tells whether another holds it.
        ::close(fd);
        fd = ::open(file.c_str(), (flags & ~(O_ACCMODE | O_TRUNC)) | O_WRONLY);
        if (fd < 0) {
            e = errno;
            why = e == ENXIO ? std::string("it is a named pipe that nothing reads") : errnoText(e);
            return -1;
        }
    }
    if (!blockingAgain(fd)) {
        e = errno;
        ::close(fd);
        why = errnoText(e);
        return -1;
    }
    return fd;
}

// How long an append waits for the lock of its file: 50 tries 0.1 s apart.
constexpr int kLockTries = 50;
constexpr useconds_t kLockPause = 100000;

// TEXT at the end of the file FD in one write(2) (more only when the
// system writes it in part), under an exclusive lock of the file for
// writers on file systems where appending is not atomic.  The lock is
// waited for at most TRIES times: a lock held longer (by a stopped
// process) does not hold the run, and the text goes without it (on a local
// file system the one write still lands whole at the end), as it does when
// the lock fails (a file system without locks).  LOCK_ERROR is 0 when the
// lock was held, EWOULDBLOCK when another process held it throughout,
// else the system error number of the lock.  Before the first pause,
// BEFORE_WAIT is called (the screen is flushed, so that the line telling
// why the run pauses is seen while it waits).  A write that fails takes back
// the part of the text that went, so that no cut record stays in the file.
// All of TEXT written to FD (more than one write(2) when the system takes
// it in parts); false with errno set when a write fails.  WROTE counts the
// bytes that went, also those of a write that then failed.
bool writeAll(int fd, std::string_view text, off_t& wrote) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        wrote += n;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// SIG ignored from now on; its action until then in OLD (when given).
// Returns sigaction's result.
int ignoreSignal(int sig, struct sigaction* old = nullptr) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(sig, &ignore, old);
}

template <class F>
bool appendWhole(int fd, std::string_view text, int tries, int& lockError, F&& beforeWait) {
    // A file-size limit that the text goes beyond fails the write (EFBIG)
    // instead of ending the process between its parts, so that the part
    // that went is taken back.
    struct sigaction old {};
    ignoreSignal(SIGXFSZ, &old);
    bool locked = false;
    lockError = EWOULDBLOCK;
    for (int k = 0; k < tries && !locked; ++k) {
        if (k == 1) beforeWait();
        if (k > 0) ::usleep(kLockPause);
        locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK && errno != EINTR) {
            lockError = errno;
            break;
        }
    }
    if (locked) lockError = 0;
    off_t wrote = 0;
    const bool ok = writeAll(fd, text, wrote);
    const int e = errno;
    if (!ok && wrote > 0) {
        // The part that went is taken back while the file still ends with
        // it (each append leaves the offset at the end of what it wrote).
        // Without the lock, an append of another process that came in
        // between keeps the part where it is; the failure is reported all
        // the same.  One that comes between the check and the truncation
        // (microseconds, or a process stopped right there for longer than
        // the lock is waited for) would be cut with it.
        struct stat st;
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= wrote && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == end) {
            const int cut = ftruncate(fd, end - wrote);
            static_cast<void>(cut);
        }
    }
    if (locked) flock(fd, LOCK_UN);
    sigaction(SIGXFSZ, &old, nullptr);
    errno = e;
    return ok;
}

// The records held by the appending connection C, appended in one piece;
// false (errno set) when they could not be written.  GIVENUP holds the
// files whose lock an append found held too long: later appends to them
// try it once only.
template <class C, class F>
bool appendHeld(C& c, std::set<std::string>& givenUp, F&& beforeWait) {
    int lockError = 0;
    const bool ok = appendWhole(fileno(c.f), c.held, givenUp.count(c.name) != 0 ? 1 : kLockTries, lockError,
                                beforeWait);
    const int e = errno;
    if (lockError != 0 && givenUp.insert(c.name).second) c.unlockedToTell = lockError;
    errno = e;
    return ok;
}

// Whether ST is that of an earlier file whose records an output would cut:
// a regular file that holds something.
bool holdsRecords(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_size > 0; }

// A file in memory, open for reading and writing, that no started program
// inherits: nullptr (errno set) when none can be made.
std::FILE* memoryFile() {
    int fd = ::memfd_create("fortio", MFD_CLOEXEC);
    if (fd < 0) {
        // A system without anonymous memory files: an anonymous file of
        // the temporary folder.
        std::FILE* f = std::tmpfile();
        if (f && fcntl(fileno(f), F_SETFD, FD_CLOEXEC) != 0) {
            std::fclose(f);
            f = nullptr;
        }
        return f;
    }
    std::FILE* f = fdopen(fd, "r+");
    if (f == nullptr) {
        const int e = errno ? errno : EIO;
        ::close(fd);
        errno = e;
    }
    return f;
}

}  // namespace

Units::Units() {
    auto add = [&](int unit, std::FILE* f) {
        auto c = std::make_unique<Connection>();
        c->f = f;
        c->kind = Connection::Kind::Std;
        units_[unit] = std::move(c);
    };
    add(0, stderr);
    add(5, stdin);
    add(6, stdout);
}

Units::~Units() {
    try {
        closeAll();
    } catch (...) {
        // Nothing sensible is left to report to at this point.
    }
}

void Units::open(int unit, const std::string& file, Status status, Form form, Position pos) {
    close(unit);
    if (status == Status::Replace) {
        struct stat earlier;
        if (::stat(file.c_str(), &earlier) == 0 && holdsRecords(earlier))
            commitToFinish();
        else
            flushScreen();
    }
    auto c = std::make_unique<Connection>();
    c->form = form;
    std::FILE* f = nullptr;
    std::string why;   // the reason of a failed output open
    errno = 0;
    switch (status) {
    case Status::Scratch:
        f = std::tmpfile();
        if (f && fcntl(fileno(f), F_SETFD, FD_CLOEXEC) != 0) {
            std::fclose(f);
            f = nullptr;
        }
        c->kind = Connection::Kind::Scratch;
        break;
    case Status::Old:
        // An input: read only, so that a named pipe sees its writer's end
        // and a file that may not be written (permissions, an immutable
        // file, a read-only file system) is read all the same.
        f = openForReading(file);
        c->readOnly = f != nullptr;
        break;
    case Status::New:
        f = std::fopen(file.c_str(), "w+xe");
        break;
    case Status::Replace:
    case Status::Unknown: {
        if (status == Status::Replace && holding_) {
            // The file is opened (a missing one only judged) without being
            // cut; its records wait in memory for the release.
            const int fd = outputDescriptor(file, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, why, false);
            if (fd == -1) break;
            f = memoryFile();
            if (f == nullptr) {
                why = errnoText(errno ? errno : EIO);
                if (fd >= 0) ::close(fd);
                break;
            }
            c->inMemory = true;
            c->target = fd;
            break;
        }
        // An Unknown file keeps its records until the first write, which
        // cuts it there (beforeWrite), as a Fortran sequential file does.
        // An output never falls back to reading only: a file that cannot
        // be written is refused at the open, so that a failed write cannot
        // be taken for a partial output of this run.
        const int fd = outputDescriptor(file, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                                  (status == Status::Replace ? O_TRUNC : 0),
                                        why, true);
        const bool writeOnly = fd >= 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY;
        f = fd < 0 ? nullptr : fdopen(fd, writeOnly ? "w" : "r+");
        if (fd >= 0 && f == nullptr) {
            why = errnoText(errno ? errno : EIO);
            ::close(fd);
        }
        break;
    }
    }
    const std::string shown = status == Status::Scratch ? std::string("scratch file") : "file '" + file + "'";
    if (!f)
        throw Error("cannot open " + shown + " (unit " + std::to_string(unit) + "): " +
                    (why.empty() ? errnoText(errno ? errno : EIO) : why));
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        throw Error("cannot open " + shown + " (unit " + std::to_string(unit) + "): " + errnoText(EISDIR));
    }
    if (pos == Position::Append) std::fseek(f, 0, SEEK_END);
    c->f = f;
    if (status != Status::Scratch) c->name = file;
    units_[unit] = std::move(c);
    if (open_observer_) open_observer_(unit, status == Status::Scratch ? std::string() : file, status);
}

void Units::openRewindable(int unit, const std::string& file, Form form) {
    open(unit, file, Status::Old, form);
    try {
        rewind(unit);
    } catch (const Error&) {
        tryClose(unit);
        throw;
    }
}

void Units::openWhole(int unit, const std::string& file, std::size_t limit, Form form) {
    open(unit, file, Status::Old, form);
    Connection& c = *units_[unit];
    struct stat st;
    if (fstat(fileno(c.f), &st) == 0 && S_ISREG(st.st_mode)) return;
    const auto refuse = [&](const std::string& why) {
        tryClose(unit);
        return Error("cannot read file '" + file + "' (unit " + std::to_string(unit) + ") whole: " + why);
    };
    std::FILE* copy = memoryFile();
    if (copy == nullptr) throw refuse(errnoText(errno ? errno : EIO));
    std::vector<char> block(kBlock);
    std::size_t total = 0;
    bool copied = true;
    int e = 0;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), c.f)) > 0;) {
        total += n;
        if (total > limit) break;
        if (std::fwrite(block.data(), 1, n, copy) != n) {
            e = errno ? errno : EIO;
            copied = false;
            break;
        }
    }
    if (copied && std::ferror(c.f)) {
        e = errno ? errno : EIO;
        copied = false;
    }
    if (copied && (std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0)) {
        e = errno ? errno : EIO;
        copied = false;
    }
    if (!copied || total > limit) {
        std::fclose(copy);
        throw refuse(total > limit ? "it is not a regular file and holds more than " + std::to_string(limit) +
                                         " bytes"
                                   : errnoText(e));
    }
    std::fclose(c.f);
    c.f = copy;
}

void Units::attach(int unit, std::FILE* f, const std::string& file, Form form) {
    close(unit);
    auto c = std::make_unique<Connection>();
    c->form = form;
    c->f = f;
    c->name = file;
    units_[unit] = std::move(c);
}

void Units::openAppending(int unit, const std::string& file) {
    close(unit);
    const auto refuse = [&](int e) {
        return Error("cannot open file '" + file + "' (unit " + std::to_string(unit) + "): " + errnoText(e));
    };
    // Not opened with O_NONBLOCK, a FIFO without a reader would hold the
    // open for ever; it is refused (ENXIO) instead.
    std::string why;
    const int fd = openOutput(file, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, why);
    if (fd < 0)
        throw Error("cannot open file '" + file + "' (unit " + std::to_string(unit) + "): " + why);
    std::FILE* f = fdopen(fd, "a");
    if (!f) {
        const int e = errno ? errno : EIO;
        ::close(fd);
        throw refuse(e);
    }
    auto c = std::make_unique<Connection>();
    c->f = f;
    c->name = file;
    c->appending = true;
    units_[unit] = std::move(c);
}

void Units::close(int unit) {
    if (unit == lastUnit_) last_ = nullptr;
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    std::unique_ptr<Connection> c = std::move(it->second);
    units_.erase(it);
    if (c->kind == Connection::Kind::Std) {
        std::fflush(c->f);
        return;
    }
    if (c->inMemory) {
        // Its records still wait for the release; without one (the run
        // stops) they are dropped, and the file stays as it was.
        if (holding_)
            closedHeld_.emplace_back(unit, std::move(c));
        else
            dropHeld(*c);
        return;
    }
    bool failed = std::ferror(c->f) != 0 || c->appendLost != 0;
    int e = c->appendLost;
    if (c->appending && !c->held.empty() && !appendHeld(*c, lockGivenUp_, [this] { flushStandard(); })) {
        // A loss of its own, whatever the program told of an earlier one.
        failed = true;
        e = errno ? errno : EIO;
        c->failureReported = false;
    }
    if (std::fclose(c->f) != 0) failed = true;
    if (failed && !c->failureReported) {
        if (e == 0) e = errno ? errno : EIO;
        throw Error("error closing " + c->what() + " (unit " + std::to_string(unit) + "): " + errnoText(e));
    }
}

void Units::flush(int unit) {
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    Connection& c = *it->second;
    errno = 0;
    if (c.appending) {
        if (c.held.empty()) return;
        const bool whole = appendHeld(c, lockGivenUp_, [this] { flushStandard(); });
        const int e = errno ? errno : EIO;
        // What did not go is not offered again: a later flush or the close
        // would repeat what part of it went.  The loss is kept for the
        // close, which reports it unless the program tells it first.
        c.held.clear();
        if (!whole) {
            c.appendLost = e;
            c.failureReported = false;
            throw lostRecords(c, unit, e);
        }
        return;
    }
    if (std::fflush(c.f) != 0) throw lostRecords(c, unit, errno ? errno : EIO);
}

int Units::appendedWithoutLock(int unit) {
    auto it = units_.find(unit);
    if (it == units_.end()) return 0;
    return std::exchange(it->second->unlockedToTell, 0);
}

bool Units::tryFlush(int unit) {
    try {
        flush(unit);
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool Units::tryClose(int unit) {
    try {
        close(unit);
        return true;
    } catch (const Error&) {
        return false;
    }
}

void Units::closeAll() {
    for (const auto& [name, fd] : checkedPipes_) ::close(fd);
    checkedPipes_.clear();
    // Records still held are never released: the run ends without them.
    holding_ = false;
    for (auto& held : closedHeld_) dropHeld(*held.second);
    closedHeld_.clear();
    std::string first;
    std::vector<int> files;
    for (auto& [unit, c] : units_)
        if (c->kind != Connection::Kind::Std) files.push_back(unit);
    for (int unit : files) {
        try {
            close(unit);
        } catch (const Error& e) {
            if (first.empty()) first = e.text();
        }
    }
    std::fflush(nullptr);
    if (!first.empty()) throw Error(first);
}

void Units::rewind(int unit) {
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    Connection& c = *it->second;
    if (c.kind == Connection::Kind::Std) return;
    // A pipe cannot go back to its start: reading it again would go on
    // where the first reading ended, without a word.
    if (std::fseek(c.f, 0, SEEK_SET) != 0)
        throw Error("cannot rewind " + c.what() + " (unit " + std::to_string(unit) + "): " +
                    errnoText(errno ? errno : ESPIPE));
    std::clearerr(c.f);
    c.next = c.left = c.lf = c.cr = 0;
    c.atStart = true;
    c.records = 0;
    c.last = Connection::Last::None;
}

bool Units::isOpen(int unit) const { return units_.count(unit) != 0; }

std::string Units::fileName(int unit) const {
    auto it = units_.find(unit);
    return it == units_.end() ? std::string() : it->second->name;
}

std::FILE* Units::stream(int unit) const {
    auto it = units_.find(unit);
    return it == units_.end() ? nullptr : it->second->f;
}

Units::Connection& Units::require(int unit, const char* what) {
    // Records are read one by one from one unit: the last unit found is
    // kept (a connection stays where it is until its unit is closed).
    if (unit == lastUnit_ && last_ != nullptr) return *last_;
    auto it = units_.find(unit);
    if (it == units_.end())
        throw Error(std::string("cannot ") + what + " unit " + std::to_string(unit) + ": it is not connected");
    lastUnit_ = unit;
    last_ = it->second.get();
    return *last_;
}

// ------------------------------------------------------------------ output

namespace {

template <class C>
void putText(C& c, int unit, std::string_view text) {
    if (c.form != Form::Formatted)
        throw Error("formatted output to unit " + std::to_string(unit) + ", which is open for unformatted records");
    beforeWrite(c, unit);
    if (text.empty()) return;
    errno = 0;
    if (c.appending) {
        c.held.append(text);
        return;
    }
    if (c.kind == C::Kind::Std) {
        // A screen that fails (a reader gone with SIGPIPE ignored, a full
        // disk) does not stop the run, which would leave its files cut: the
        // rest of the screen is dropped, and the program tells the failure
        // at its end (the stream keeps its error).
        if (!std::ferror(c.f)) std::fwrite(text.data(), 1, text.size(), c.f);
        return;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), c.f) == text.size();
    if (!written) throw lostRecords(c, unit, errno ? errno : EIO);
}

std::string& scratchBuffer() {
    static std::string buf;
    buf.clear();
    return buf;
}

}  // namespace

void Units::write(int unit, const Format& fmt, const List& list) {
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    std::string& buf = scratchBuffer();
    fmt.write(list, buf);
    putText(*it->second, unit, buf);
}

void Units::writeList(int unit, const List& list) {
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    std::string& buf = scratchBuffer();
    listWrite(list, buf);
    putText(*it->second, unit, buf);
}

void Units::writeText(int unit, std::string_view text) {
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    putText(*it->second, unit, text);
}

void Units::flushAll() { std::fflush(nullptr); }

void Units::reported(const Error& e) {
    const auto it = units_.find(e.lostUnit());
    if (it != units_.end()) it->second->failureReported = true;
}

void Units::flushScreen() {
    for (auto& [unit, c] : units_)
        if (c->kind == Connection::Kind::Std && c->f != stdin) std::fflush(c->f);
}

void Units::commitToFinish() {
    flushScreen();
    if (ignoreSignal(SIGPIPE) != 0)
        throw Error("cannot ignore SIGPIPE before an earlier file is replaced: " + errnoText(errno));
}

void Units::holdOutputs() { holding_ = true; }

void Units::releaseOutputs() {
    if (!holding_) return;
    holding_ = false;
    for (auto& [unit, c] : units_)
        if (c->inMemory) release(*c, unit);
    // Units closed while held: released, then closed as their close would
    // have closed them.
    std::vector<std::pair<int, std::unique_ptr<Connection>>> closed = std::move(closedHeld_);
    closedHeld_.clear();
    for (std::size_t k = 0; k < closed.size(); ++k) {
        const int unit = closed[k].first;
        Connection& c = *closed[k].second;
        try {
            release(c, unit);
        } catch (const Error&) {
            for (std::size_t j = k; j < closed.size(); ++j) dropHeld(*closed[j].second);
            throw;
        }
        const bool failed = std::ferror(c.f) != 0;
        errno = 0;
        const bool closedWell = std::fclose(c.f) == 0;
        const int e = errno ? errno : EIO;
        if (failed || !closedWell) {
            for (std::size_t j = k + 1; j < closed.size(); ++j) dropHeld(*closed[j].second);
            throw Error("error closing " + c.what() + " (unit " + std::to_string(unit) + "): " + errnoText(e));
        }
    }
}

void Units::release(Connection& c, int unit) {
    // The place that the unit has reached in its records: a unit written
    // and read back (rewound) goes on there in the file.
    if (std::fflush(c.f) != 0) throw lostRecords(c, unit, errno ? errno : EIO);
    const long at = std::ftell(c.f);
    if (c.target == kMadeAtRelease) {
        std::string why;
        c.target = openOutput(c.name, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, why);
        if (c.target < 0) {
            c.target = -1;
            throw Error("cannot open file '" + c.name + "' (unit " + std::to_string(unit) + "): " + why);
        }
    }
    struct stat st;
    const bool regular = fstat(c.target, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && holdsRecords(st)) {
        commitToFinish();
        if (ftruncate(c.target, 0) != 0) throw lostRecords(c, unit, errno ? errno : EIO);
    }
    std::vector<char> block(kBlock);
    const int from = fileno(c.f);
    for (off_t off = 0;;) {
        const ssize_t n = ::pread(from, block.data(), block.size(), off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw lostRecords(c, unit, errno);
        if (n == 0) break;
        off_t wrote = 0;
        if (!writeAll(c.target, std::string_view(block.data(), static_cast<std::size_t>(n)), wrote))
            throw lostRecords(c, unit, errno ? errno : EIO);
        off += n;
    }
    const bool writeOnly = (fcntl(c.target, F_GETFL) & O_ACCMODE) == O_WRONLY;
    std::FILE* f = fdopen(c.target, writeOnly ? "w" : "r+");
    if (f == nullptr) throw lostRecords(c, unit, errno ? errno : EIO);
    if (regular && at >= 0) std::fseek(f, at, SEEK_SET);
    std::fclose(c.f);
    c.f = f;
    c.target = -1;
    c.inMemory = false;
}

void Units::dropHeld(Connection& c) {
    std::fclose(c.f);
    if (c.target >= 0) ::close(c.target);
    c.target = -1;
    c.inMemory = false;
}

void Units::checkOutput(int unit, const std::string& file) {
    std::string why;
    const int fd = openOutput(file, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, why, false);
    if (fd == -1) throw Error("cannot open file '" + file + "' (unit " + std::to_string(unit) + "): " + why);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        // Closed here, the pipe would give its reader the end of its input
        // before the output is written: the descriptor waits for the open.
        const auto kept = checkedPipes_.find(file);
        if (kept != checkedPipes_.end()) ::close(kept->second);
        checkedPipes_[file] = fd;
        return;
    }
    if (fd >= 0) ::close(fd);
}

int Units::outputDescriptor(const std::string& file, int flags, std::string& why, bool make) {
    const auto kept = checkedPipes_.find(file);
    if (kept != checkedPipes_.end()) {
        const int fd = kept->second;
        checkedPipes_.erase(kept);
        struct stat named, held;
        if (::stat(file.c_str(), &named) == 0 && fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
    return openOutput(file, flags, why, make);
}

void Units::flushStandard() {
    // A pipe whose reader has gone fails the flush (told at the program's
    // end) rather than ending the process by SIGPIPE before the records it
    // waits to append have gone.
    struct sigaction old {};
    ignoreSignal(SIGPIPE, &old);
    flushScreen();
    sigaction(SIGPIPE, &old, nullptr);
}

void Units::flushWritten() {
    // The files first: a screen whose reader has gone ends the process at
    // its flush, with the files whole up to here.
    for (auto& [unit, c] : units_) {
        if (c->kind == Connection::Kind::Std || c->last != Connection::Last::Write) continue;
        flush(unit);
    }
    flushScreen();
}

// ------------------------------------------------------------------- input

bool Units::readRecord(int unit, std::string& record) {
    Connection& c = require(unit, "read from");
    if (c.form != Form::Formatted)
        throw Error("formatted input from unit " + std::to_string(unit) + ", which is open for unformatted records");
    beforeRead(c);
    // A prompt written without a line end must be visible before the
    // program waits for the answer, also when standard output is a pipe.
    if (c.f == stdin && c.left == 0) std::fflush(stdout);
    errno = 0;
    switch (readLine(c, record)) {
        case LineRead::Record: break;
        case LineRead::End: return false;
        case LineRead::Failed:
            throw Error("cannot read from unit " + std::to_string(unit) + " (" + c.what() + "): " +
                        errnoText(errno ? errno : EIO));
        case LineRead::NoMemory:
            throw Error("cannot read from unit " + std::to_string(unit) + " (" + c.what() +
                        ", record " + std::to_string(c.records + 1) + "): " + errnoText(ENOMEM));
        case LineRead::TooLong:
            throw Error("line longer than " + std::to_string(kMaxRecordLength) +
                        " characters on unit " + std::to_string(unit) + " (" + c.what() +
                        ", record " + std::to_string(c.records + 1) + ")");
    }
    ++c.records;
    return true;
}

void Units::read(int unit, const Format& fmt, std::initializer_list<Target> targets) {
    Connection& c = require(unit, "read from");
    UnitSource<Connection> src(*this, unit, c);
    fmt.read(src, targets);
}

void Units::readList(int unit, std::initializer_list<Target> targets) {
    Connection& c = require(unit, "read from");
    UnitSource<Connection> src(*this, unit, c);
    listRead(src, targets);
}

void Units::read(int unit, const Format& fmt, const std::vector<Target>& targets) {
    Connection& c = require(unit, "read from");
    UnitSource<Connection> src(*this, unit, c);
    fmt.read(src, targets);
}

void Units::readList(int unit, const std::vector<Target>& targets) {
    Connection& c = require(unit, "read from");
    UnitSource<Connection> src(*this, unit, c);
    listRead(src, targets);
}

// ------------------------------------------------------ unformatted records

namespace {

void marker(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::int32_t marker(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

}  // namespace

void Units::writeUnformatted(int unit, const RecordWriter& rec) {
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    Connection& c = *it->second;
    if (c.form != Form::Unformatted)
        throw Error("unformatted output to unit " + std::to_string(unit) + ", which is open for formatted records");
    const auto& b = rec.bytes();
    if (b.size() > 0x7fffffffu)
        throw Error("unformatted record of " + std::to_string(b.size()) + " bytes is too long (unit " +
                    std::to_string(unit) + ")");
    beforeWrite(c, unit);
    unsigned char m[4];
    marker(m, static_cast<std::uint32_t>(b.size()));
    bool ok = std::fwrite(m, 1, 4, c.f) == 4;
    if (ok && !b.empty()) ok = std::fwrite(b.data(), 1, b.size(), c.f) == b.size();
    if (ok) ok = std::fwrite(m, 1, 4, c.f) == 4;
    if (!ok) throw lostRecords(c, unit, errno ? errno : EIO);
}

bool Units::readUnformatted(int unit, std::vector<unsigned char>& bytes) {
    Connection& c = require(unit, "read from");
    if (c.form != Form::Unformatted)
        throw Error("unformatted input from unit " + std::to_string(unit) + ", which is open for formatted records");
    beforeRead(c);
    auto bad = [&](const std::string& why) {
        return Error("bad unformatted record " + std::to_string(c.records + 1) + " in " + c.what() +
                     " (unit " + std::to_string(unit) + "): " + why);
    };
    auto readErr = [&]() {
        if (std::ferror(c.f))
            throw Error("cannot read from unit " + std::to_string(unit) + " (" + c.what() + "): " +
                        errnoText(errno ? errno : EIO));
    };
    unsigned char m[4];
    std::size_t got = std::fread(m, 1, 4, c.f);
    if (got == 0) {
        readErr();
        return false;
    }
    if (got < 4) { readErr(); throw bad("the file ends inside the leading length marker"); }
    const std::int32_t len = marker(m);
    if (len < 0) throw bad("negative record length " + std::to_string(len));
    // A length beyond the end of a regular file is corruption: refuse it
    // before allocating anything.
    struct stat st;
    long pos = std::ftell(c.f);
    if (pos >= 0 && fstat(fileno(c.f), &st) == 0 && S_ISREG(st.st_mode)) {
        long long left = static_cast<long long>(st.st_size) - pos;
        if (static_cast<long long>(len) + 4 > left)
            throw bad("record length " + std::to_string(len) + " runs past the end of the file");
    }
    bytes.resize(static_cast<std::size_t>(len));
    if (len > 0 && std::fread(bytes.data(), 1, bytes.size(), c.f) != bytes.size()) {
        readErr();
        throw bad("the file ends inside the record");
    }
    if (std::fread(m, 1, 4, c.f) != 4) {
        readErr();
        throw bad("the file ends inside the trailing length marker");
    }
    const std::int32_t tail = marker(m);
    if (tail != len)
        throw bad("length markers disagree (" + std::to_string(len) + " before, " + std::to_string(tail) +
                  " after)");
    ++c.records;
    return true;
}

}  // namespace fortio

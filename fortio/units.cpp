// The table of numbered units over C stdio streams.

#include "fortio/detail.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    bool appending = false;     // openAppending: each statement one write(2)
    char* line = nullptr;       // getline buffer
    std::size_t cap = 0;
    // Records still in `line` after a lone '\r' ended one: from line + next,
    // `left` bytes read from the file but not yet handed out.
    std::size_t next = 0, left = 0;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { std::free(line); }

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

// What reading one record from a stream gave.
enum class LineRead { Record, End, Failed, TooLong, NoMemory };

// Reads one record with its end ("\n", "\r\n" or a lone "\r") into `line`
// (grown with malloc as needed); `n` is its length with the end.  A record
// longer than kMaxRecordLength is not read on: a file without line ends
// (a device of zeros) would otherwise take all memory.
LineRead readLine(char*& line, std::size_t& cap, std::FILE* f, std::size_t& n) {
    n = 0;
    for (;;) {
        const int ch = getc_unlocked(f);
        if (ch == EOF) {
            if (std::ferror(f)) return LineRead::Failed;
            return n > 0 ? LineRead::Record : LineRead::End;
        }
        if (n >= kMaxRecordLength + 2) return LineRead::TooLong;
        if (n + 2 > cap) {
            const std::size_t want = cap < 128 ? 128 : 2 * cap;
            char* grown = static_cast<char*>(std::realloc(line, want));
            if (grown == nullptr) return LineRead::NoMemory;
            line = grown;
            cap = want;
        }
        line[n++] = static_cast<char>(ch);
        if (ch == '\n') break;
        if (ch == '\r') {
            const int after = getc_unlocked(f);
            if (after == '\n')
                line[n++] = '\n';
            else if (after != EOF)
                ungetc(after, f);
            break;
        }
    }
    // The record itself, without its end, may not pass the limit.
    const std::size_t end = line[n - 1] == '\n' ? (n >= 2 && line[n - 2] == '\r' ? 2 : 1)
                                                 : (line[n - 1] == '\r' ? 1 : 0);
    return n - end > kMaxRecordLength ? LineRead::TooLong : LineRead::Record;
}

// Sequential files: writing a record makes it the last one, so the first
// write after opening, reading or rewinding cuts the file at the current
// position (reads and writes on one stdio stream also need a seek between).
template <class C>
void beforeWrite(C& c) {
    if (c.last == C::Last::Write) return;
    if (c.kind != C::Kind::Std && !c.appending) {
        // Records read ahead but not handed out are still to come: the
        // written record follows the last one read.
        if (c.left > 0) std::fseek(c.f, -static_cast<long>(c.left), SEEK_CUR);
        c.left = 0;
        std::fseek(c.f, 0, SEEK_CUR);
        long pos = std::ftell(c.f);
        if (pos >= 0) {
            struct stat st;
            if (fstat(fileno(c.f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > pos) {
                if (ftruncate(fileno(c.f), pos) != 0) { /* the write reports the failure */ }
            }
        }
    }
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
    auto c = std::make_unique<Connection>();
    c->form = form;
    std::FILE* f = nullptr;
    errno = 0;
    switch (status) {
    case Status::Scratch:
        f = std::tmpfile();
        c->kind = Connection::Kind::Scratch;
        break;
    case Status::Old:
        f = std::fopen(file.c_str(), "r+");
        if (!f && (errno == EACCES || errno == EROFS)) f = std::fopen(file.c_str(), "r");
        break;
    case Status::New:
        f = std::fopen(file.c_str(), "w+x");
        break;
    case Status::Replace:
        f = std::fopen(file.c_str(), "w+");
        break;
    case Status::Unknown:
        // An existing file keeps its records until the first write, which
        // cuts it there (beforeWrite), as a Fortran sequential file does.
        f = std::fopen(file.c_str(), "r+");
        if (!f && errno == ENOENT) f = std::fopen(file.c_str(), "w+");
        else if (!f && (errno == EACCES || errno == EROFS)) f = std::fopen(file.c_str(), "r");
        break;
    }
    const std::string shown = status == Status::Scratch ? std::string("scratch file") : "file '" + file + "'";
    if (!f)
        throw Error("cannot open " + shown + " (unit " + std::to_string(unit) + "): " +
                    errnoText(errno ? errno : EIO));
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        throw Error("cannot open " + shown + " (unit " + std::to_string(unit) + "): " + errnoText(EISDIR));
    }
    if (pos == Position::Append) std::fseek(f, 0, SEEK_END);
    c->f = f;
    if (status != Status::Scratch) c->name = file;
    units_[unit] = std::move(c);
}

void Units::openAppending(int unit, const std::string& file) {
    close(unit);
    const auto refuse = [&](int e) {
        return Error("cannot open file '" + file + "' (unit " + std::to_string(unit) + "): " + errnoText(e));
    };
    // Not opened with O_NONBLOCK, a FIFO without a reader would hold the
    // open for ever; it is refused (ENXIO) instead.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) throw refuse(errno);
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "a");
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
    auto it = units_.find(unit);
    if (it == units_.end()) return;
    std::unique_ptr<Connection> c = std::move(it->second);
    units_.erase(it);
    if (c->kind == Connection::Kind::Std) {
        std::fflush(c->f);
        return;
    }
    bool failed = std::ferror(c->f) != 0;
    if (std::fclose(c->f) != 0) failed = true;
    if (failed) {
        int e = errno ? errno : EIO;
        throw Error("error closing " + c->what() + " (unit " + std::to_string(unit) + "): " + errnoText(e));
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
    std::string first;
    std::vector<int> files;
    for (auto& [unit, c] : units_)
        if (c->kind != Connection::Kind::Std) files.push_back(unit);
    for (int unit : files) {
        try {
            close(unit);
        } catch (const Error& e) {
            if (first.empty()) first = e.what();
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
    std::rewind(c.f);
    c.left = 0;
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
    auto it = units_.find(unit);
    if (it == units_.end())
        throw Error(std::string("cannot ") + what + " unit " + std::to_string(unit) + ": it is not connected");
    return *it->second;
}

// ------------------------------------------------------------------ output

namespace {

// TEXT at the end of the file FD in one write(2) (more only when the
// system writes it in part), under an exclusive lock of the file for
// writers on file systems where appending is not atomic.
bool appendWhole(int fd, std::string_view text) {
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    const bool locked = rc == 0;
    bool ok = true;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            ok = false;
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    const int e = errno;
    if (locked) flock(fd, LOCK_UN);
    errno = e;
    return ok;
}

template <class C>
void putText(C& c, int unit, std::string_view text) {
    if (c.form != Form::Formatted)
        throw Error("formatted output to unit " + std::to_string(unit) + ", which is open for unformatted records");
    beforeWrite(c);
    if (text.empty()) return;
    errno = 0;
    const bool written = c.appending ? appendWhole(fileno(c.f), text)
                                     : std::fwrite(text.data(), 1, text.size(), c.f) == text.size();
    if (!written)
        throw Error("cannot write to unit " + std::to_string(unit) + " (" + c.what() + "): " +
                    errnoText(errno ? errno : EIO));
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

// ------------------------------------------------------------------- input

bool Units::readRecord(int unit, std::string& record) {
    Connection& c = require(unit, "read from");
    if (c.form != Form::Formatted)
        throw Error("formatted input from unit " + std::to_string(unit) + ", which is open for unformatted records");
    beforeRead(c);
    // A prompt written without a line end must be visible before the
    // program waits for the answer, also when standard output is a pipe.
    if (c.left == 0) {
        if (c.f == stdin) std::fflush(stdout);
        errno = 0;
        std::size_t n = 0;
        switch (readLine(c.line, c.cap, c.f, n)) {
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
        c.next = 0;
        c.left = n;
    }
    // A record ends at "\n", "\r\n" or a lone "\r" (files from old Macs),
    // as the Fortran run time reads them; the last one may have no end.
    const char* p = c.line + c.next;
    std::size_t len = c.left, used = c.left;
    if (const void* cr = std::memchr(p, '\r', c.left)) {
        len = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
        used = len + 1;
        if (used < c.left && p[used] == '\n') ++used;
    } else if (len > 0 && p[len - 1] == '\n') {
        --len;
    }
    record.assign(p, len);
    c.next += used;
    c.left -= used;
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
    beforeWrite(c);
    unsigned char m[4];
    marker(m, static_cast<std::uint32_t>(b.size()));
    bool ok = std::fwrite(m, 1, 4, c.f) == 4;
    if (ok && !b.empty()) ok = std::fwrite(b.data(), 1, b.size(), c.f) == b.size();
    if (ok) ok = std::fwrite(m, 1, 4, c.f) == 4;
    if (!ok)
        throw Error("cannot write to unit " + std::to_string(unit) + " (" + c.what() + "): " +
                    errnoText(errno ? errno : EIO));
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

// Units over temporary files: open statuses, scratch files, append, record
// reading, unformatted records and their markers.

#include "fortio/fortio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdio_ext.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <tuple>
#include <sstream>
#include <unistd.h>
#include <csignal>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "lib/test_support/child_process.h"
#include "lib/test_support/files.h"
#include "lib/test_support/printed.h"
#include "lib/test_support/work_dir.h"

namespace fs = std::filesystem;
using fortio::Form;
using fortio::Position;
using fortio::Status;

namespace {

class FortioUnits : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir_.file(name); }
    template <class F>
    static std::string errorOf(F&& f) {
        try {
            f();
        } catch (const fortio::Error& e) {
            return e.what();
        }
        return "(no error)";
    }

    TempDir dir_{"fortio_test"};
};

TEST_F(FortioUnits, OpenStatuses) {
    fortio::Units u;
    const std::string p = path("a.txt");
    EXPECT_EQ(errorOf([&] { u.open(3, p, Status::Old); }),
              "cannot open file '" + p + "' (unit 3): No such file or directory");
    EXPECT_FALSE(u.isOpen(3));

    u.open(3, p, Status::New);
    u.print(3, "(A)", "first");
    u.close(3);
    EXPECT_EQ(readFile(p), "first\n");
    EXPECT_EQ(errorOf([&] { u.open(3, p, Status::New); }), "cannot open file '" + p + "' (unit 3): File exists");
    EXPECT_EQ(readFile(p), "first\n");

    u.open(3, p, Status::Old, Form::Formatted, Position::Append);
    u.print(3, "(A)", "second");
    u.close(3);
    EXPECT_EQ(readFile(p), "first\nsecond\n");

    u.open(3, p, Status::Unknown, Form::Formatted, Position::Append);
    u.printList(3, "third", 3);
    u.close(3);
    EXPECT_EQ(readFile(p), "first\nsecond\n third 3\n");

    // Unknown keeps a file that is only read; the first write cuts it.
    u.open(3, p, Status::Unknown);
    std::string rec;
    ASSERT_TRUE(u.readRecord(3, rec));
    EXPECT_EQ(rec, "first");
    u.close(3);
    EXPECT_EQ(readFile(p), "first\nsecond\n third 3\n");
    u.open(3, p, Status::Unknown);
    u.print(3, "(I3)", 7);
    u.close(3);
    EXPECT_EQ(readFile(p), "  7\n");

    u.open(3, p, Status::Replace);
    u.close(3);
    EXPECT_EQ(readFile(p), "");

    u.open(3, path("new.txt"), Status::Unknown);
    EXPECT_EQ(u.fileName(3), path("new.txt"));
    u.close(3);
    EXPECT_TRUE(fs::exists(path("new.txt")));

    EXPECT_EQ(errorOf([&] { u.open(3, dir_.path(), Status::Old); }),
              "cannot open file '" + dir_.path() + "' (unit 3): Is a directory");
}

// Gives up root's rights (user and group nobody) after making FOLDER the
// working folder (the temporary folder above it may be closed to others);
// false when that fails.
bool asNobodyIn(const std::string& folder) {
    if (::chdir(folder.c_str()) != 0) return false;
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

// A file that its user may only read: Old opens it for reading, while
// Unknown, New and Replace (the opens of outputs) refuse it and leave it as
// it was.  Root may write any file, so the opens run in a child process
// that has given up root's rights.
TEST_F(FortioUnits, AReadOnlyFileIsNeverOpenedAsAnOutput) {
    const std::string p = path("ro.txt");
    writeFile(p, "kept\n");
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    ChildProcess opener([&] {
        if (!asNobodyIn(dir_.path())) return 10;
        int code = 0;
        fortio::Units u;
        for (Status s : {Status::Unknown, Status::Replace, Status::New}) {
            try {
                u.open(3, "ro.txt", s);
                code |= 1;  // opened: wrong
                u.tryClose(3);
            } catch (const fortio::Error&) {
            }
        }
        try {
            u.open(3, "ro.txt", Status::Old);
            std::string rec;
            if (!u.readRecord(3, rec) || rec != "kept") code |= 2;
            u.close(3);
        } catch (const fortio::Error&) {
            code |= 4;
        }
        return code;
    });
    const int status = opener.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(p), "kept\n");
}

// An input (Old) is opened for reading only, whatever the file is: a named
// pipe ends when its writer has finished (a reader that also held a write
// end would wait for ever), and a file that may not be written (an
// immutable file: EPERM, not EACCES) is read all the same.  Each reading
// runs in a child process that is ended after a bound, so that a reader
// that waits for ever fails the case instead of hanging the test.
enum class InputHazard { NamedPipe, ImmutableFile, ModeReadOnlyForNobody };

const char* hazardName(InputHazard h) {
    switch (h) {
    case InputHazard::NamedPipe: return "NamedPipe";
    case InputHazard::ImmutableFile: return "ImmutableFile";
    case InputHazard::ModeReadOnlyForNobody: return "ModeReadOnlyForNobody";
    }
    return "";
}
void PrintTo(InputHazard h, std::ostream* os) { *os << hazardName(h); }

class FortioOldInputs : public ::testing::TestWithParam<InputHazard> {
protected:
    TempDir dir_{"fortio_inputs"};
};

// Sets or clears the immutable flag of the file NAME; false when the file
// system or the user cannot.
bool setImmutable(const std::string& name, bool on) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// An immutable file made writable again when the test leaves, so that its
// folder can be removed.
struct ImmutableFile {
    std::string name;
    ~ImmutableFile() {
        if (!name.empty()) setImmutable(name, false);
    }
};

TEST_P(FortioOldInputs, AreReadToTheirEnd) {
    const std::string p = dir_.file("in.txt");
    // The named pipe's writer is this test: it writes the records before the
    // reader starts and keeps its end open until the reader has opened the
    // pipe (the reader holds a copy of it through its open), so that the
    // reader meets the records and then the writer's end, whatever the
    // order in which the two processes run.
    struct PipeEnd {
        int fd = -1;
        ~PipeEnd() {
            if (fd >= 0) ::close(fd);
        }
    } writer;
    ImmutableFile immutable;
    switch (GetParam()) {
    case InputHazard::NamedPipe:
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        writer.fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);   // a FIFO opened so does not wait
        ASSERT_GE(writer.fd, 0);
        ASSERT_EQ(::write(writer.fd, "one\ntwo\n", 8), 8);
        break;
    case InputHazard::ImmutableFile:
        std::ofstream(p) << "one\ntwo\n";
        if (!setImmutable(p, true))
            GTEST_SKIP() << "the file system or the user cannot make a file immutable";
        immutable.name = p;
        break;
    case InputHazard::ModeReadOnlyForNobody:
        std::ofstream(p) << "one\ntwo\n";
        ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
        break;
    }
    const bool nobody = GetParam() == InputHazard::ModeReadOnlyForNobody;
    ChildProcess reader([&] {
        if (nobody && !asNobodyIn(dir_.path())) return 10;
        int code = 0;
        try {
            fortio::Units u;
            u.open(3, nobody ? std::string("in.txt") : p, Status::Old);
            if (writer.fd >= 0) ::close(writer.fd);
            std::string a, b, c;
            if (!u.readRecord(3, a) || !u.readRecord(3, b) || a != "one" || b != "two") code |= 2;
            if (u.readRecord(3, c)) code |= 4;
            u.close(3);
        } catch (const fortio::Error&) {
            code |= 8;
        }
        return code;
    });
    if (writer.fd >= 0) ::close(writer.fd);
    writer.fd = -1;
    const int status = reader.wait(30);
    ASSERT_NE(status, -1) << "the reader still waited after 30 s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Hazards, FortioOldInputs,
                         ::testing::Values(InputHazard::NamedPipe, InputHazard::ImmutableFile,
                                           InputHazard::ModeReadOnlyForNobody),
                         [](const ::testing::TestParamInfo<InputHazard>& i) {
                             return std::string(hazardName(i.param));
                         });

// A stream opened by the caller is a unit like any other once attached.
TEST_F(FortioUnits, AttachedStreamIsAUnit) {
    const std::string p = path("attached.txt");
    std::FILE* f = std::fopen(p.c_str(), "wx");
    ASSERT_NE(f, nullptr);
    fortio::Units u;
    u.attach(9, f, p);
    EXPECT_TRUE(u.isOpen(9));
    EXPECT_EQ(u.fileName(9), p);
    u.print(9, "(I3)", 42);
    u.close(9);
    EXPECT_EQ(readFile(p), " 42\n");
}

TEST_F(FortioUnits, WriteAfterReadCutsTheFile) {
    const std::string p = path("seq.txt");
    writeFile(p, "one\ntwo\nthree\n");
    fortio::Units u;
    u.open(4, p, Status::Old);
    std::string rec;
    ASSERT_TRUE(u.readRecord(4, rec));
    u.print(4, "(A)", "TWO");
    u.close(4);
    EXPECT_EQ(readFile(p), "one\nTWO\n");
}

TEST_F(FortioUnits, OpenOnConnectedUnitClosesTheOldFile) {
    fortio::Units u;
    u.open(7, path("a"), Status::Replace);
    u.print(7, "(A)", "into a");
    u.open(7, path("b"), Status::Replace);   // a is flushed and closed
    EXPECT_EQ(readFile(path("a")), "into a\n");
    u.print(7, "(A)", "into b");
    u.closeAll();
    EXPECT_EQ(readFile(path("b")), "into b\n");
    EXPECT_FALSE(u.isOpen(7));
    EXPECT_TRUE(u.isOpen(6));   // standard units stay
}

TEST_F(FortioUnits, UnconnectedUnits) {
    fortio::Units u;
    EXPECT_NO_THROW(u.print(12, "(I5)", 1));
    EXPECT_NO_THROW(u.printList(12, 1));
    EXPECT_NO_THROW(u.writeText(12, "x\n"));
    EXPECT_NO_THROW(u.writeUnformatted(12, fortio::RecordWriter().put(1)));
    EXPECT_NO_THROW(u.close(12));
    std::string rec;
    EXPECT_EQ(errorOf([&] { u.readRecord(12, rec); }), "cannot read from unit 12: it is not connected");
    EXPECT_EQ(u.stream(12), nullptr);
    EXPECT_EQ(u.stream(6), stdout);
    EXPECT_EQ(u.stream(5), stdin);
    EXPECT_EQ(u.stream(0), stderr);
}

// Output lost at the close: close throws, tryClose says false; either way
// the unit is free afterwards.
TEST_F(FortioUnits, LostOutputAtTheCloseThrowsOrIsReported) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fortio::Units u;
    u.open(3, "/dev/full", Status::Unknown);
    u.writeText(3, "lost\n");
    EXPECT_EQ(errorOf([&] { u.close(3); }),
              "error closing file '/dev/full' (unit 3): No space left on device");
    EXPECT_FALSE(u.isOpen(3));
    u.open(3, "/dev/full", Status::Unknown);
    u.writeText(3, "lost\n");
    EXPECT_FALSE(u.tryClose(3));
    EXPECT_FALSE(u.isOpen(3));
    u.open(3, path("kept"), Status::New);
    u.writeText(3, "kept\n");
    EXPECT_TRUE(u.tryClose(3));
    EXPECT_FALSE(u.isOpen(3));
    EXPECT_EQ(readFile(path("kept")), "kept\n");
    EXPECT_TRUE(u.tryClose(3));   // not connected: nothing to do
}

// flushWritten hands the records written so far to the files while they
// stay open (a process killed afterwards leaves them there), an appending
// unit's as one piece at the end of its file; an input keeps its place.
TEST_F(FortioUnits, FlushWrittenPutsTheRecordsInTheFilesThatStayOpen) {
    fortio::Units u;
    u.open(3, path("out.txt"), Status::Replace);
    u.print(3, "(I5)", 7);
    writeFile(path("in.txt"), "first\nsecond\n");
    u.open(4, path("in.txt"), Status::Old);
    std::string rec;
    ASSERT_TRUE(u.readRecord(4, rec));
    u.openAppending(8, path("log.txt"));
    u.writeText(8, "held\n");
    u.open(9, path("unformatted.bin"), Status::Replace, Form::Unformatted);
    u.writeUnformatted(9, fortio::RecordWriter().put(std::int32_t{5}));
    u.flushWritten();
    EXPECT_EQ(readFile(path("out.txt")), "    7\n");
    EXPECT_EQ(readFile(path("unformatted.bin")), std::string("\4\0\0\0\5\0\0\0\4\0\0\0", 12));
    EXPECT_EQ(readFile(path("log.txt")), "held\n");
    ASSERT_TRUE(u.readRecord(4, rec));
    EXPECT_EQ(rec, "second");
    u.print(3, "(I5)", 8);
    u.writeText(8, "more\n");
    u.flushWritten();
    EXPECT_EQ(readFile(path("out.txt")), "    7\n    8\n");
    EXPECT_EQ(readFile(path("log.txt")), "held\nmore\n");
    u.closeAll();
    EXPECT_EQ(readFile(path("log.txt")), "held\nmore\n");
}

// Records that cannot be written make flushWritten throw, naming the unit
// and its file; the files before it in the table are flushed all the same.
TEST_F(FortioUnits, FlushWrittenOfRecordsThatCannotBeWrittenThrows) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fortio::Units u;
    u.open(3, path("fine.txt"), Status::Replace);
    u.writeText(3, "fine\n");
    u.open(10, "/dev/full", Status::Unknown);
    u.writeText(10, "lost\n");
    try {
        u.flushWritten();
        ADD_FAILURE() << "the flush did not fail";
    } catch (const fortio::Error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write to unit 10 (file '/dev/full'): No space left on device");
        u.reported(e);
    }
    EXPECT_EQ(readFile(path("fine.txt")), "fine\n");
    // The loss, once told, is not told again by the close.
    EXPECT_NO_THROW(u.close(10));
    EXPECT_FALSE(u.isOpen(10));
}

TEST_F(FortioUnits, ScratchFileIsAnonymousAndGoesOnClose) {
    fortio::Units u;
    u.open(2, "", Status::Scratch);
    EXPECT_EQ(u.fileName(2), "");
    u.printList(2, "RG=", 1.5f);
    u.rewind(2);
    std::string rec;
    ASSERT_TRUE(u.readRecord(2, rec));
    EXPECT_EQ(rec, " RG=  1.5");
    const int fd = fileno(u.stream(2));
    char link[512] = {};
    ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1), 0);
    EXPECT_NE(std::string(link).find("(deleted)"), std::string::npos) << link;
    u.close(2);
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);   // nothing left open
}

// The observer sees every open that succeeds, scratch files without a
// name, and none that fails; an empty observer ends the watch.
TEST_F(FortioUnits, ObserverSeesTheOpensThatSucceed) {
    fortio::Units u;
    std::vector<std::string> seen;
    u.observeOpens([&](int unit, const std::string& file, Status status) {
        seen.push_back(std::to_string(unit) + " " + file + " " + std::to_string(static_cast<int>(status)));
    });
    const std::string p = path("seen.txt");
    EXPECT_NE(errorOf([&] { u.open(3, p, Status::Old); }), "(no error)");
    u.open(3, p, Status::Replace);
    u.open(4, p, Status::Old);
    u.open(2, "", Status::Scratch);
    u.observeOpens({});
    u.open(5, p, Status::Old);
    const std::vector<std::string> expected = {
        "3 " + p + " " + std::to_string(static_cast<int>(Status::Replace)),
        "4 " + p + " " + std::to_string(static_cast<int>(Status::Old)),
        "2  " + std::to_string(static_cast<int>(Status::Scratch)),
    };
    EXPECT_EQ(seen, expected);
    u.closeAll();
}

TEST_F(FortioUnits, RecordsAndErrorsNameTheFile) {
    const std::string p = path("zorfatom.dat");
    writeFile(p, "Lysozyme\r\n  2.0\nabc\n  293.\n     12\nlast line");
    fortio::Units u;
    u.open(4, p, Status::Old);
    std::string title;
    u.read(4, "(A20)", {fortio::text(title, 20)});
    EXPECT_EQ(title, "Lysozyme            ");   // '\r' dropped, blank-padded
    float aer = 0, t = 0;
    u.readList(4, {aer});
    EXPECT_EQ(aer, 2.0f);
    EXPECT_EQ(errorOf([&] { u.readList(4, {aer}); }),
              "bad real number 'abc' in item 1 of list input (unit 4, file '" + p + "', record 3)");
    u.read(4, "(F8.4)", {t});
    EXPECT_EQ(t, 293.0f);
    int n = 0;
    u.read(4, "(I7)", {n});
    EXPECT_EQ(n, 12);
    std::string rec;
    ASSERT_TRUE(u.readRecord(4, rec));
    EXPECT_EQ(rec, "last line");   // no newline at the end of the file
    EXPECT_FALSE(u.readRecord(4, rec));
    try {
        u.read(4, "(I7)", {n});
        FAIL();
    } catch (const fortio::EndOfFile& e) {
        EXPECT_EQ(std::string(e.what()), "end of file on unit 4 (file '" + p + "', record 7)");
    }
    u.close(4);

    writeFile(p, "   1.5x\n");
    u.open(4, p, Status::Old);
    EXPECT_EQ(errorOf([&] { u.read(4, "(F8.4)", {t}); }),
              "bad real number '1.5x' in item 1 (F8.4) of formatted input (unit 4, file '" + p + "', record 1)");
}

// Record ends as the Fortran run time knows them: "\n", "\r\n" and a lone
// "\r" (files from old Macs), the last record with or without one.
struct RecordEnds {
    const char* name;
    std::string bytes;
    std::vector<std::string> records;
};
void PrintTo(const RecordEnds& c, std::ostream* os) { *os << c.name; }

// Where the records come from: a file opened on a unit, read in blocks, or
// standard input (unit 5), read no further than the line it needs.
enum class Source { File, StandardInput };
std::ostream& operator<<(std::ostream& os, Source s) {
    return os << (s == Source::File ? "file" : "standard input");
}

// Standard input taken from a file for the life of the object.
class InputFrom {
public:
    explicit InputFrom(const std::string& file) : saved_(dup(0)) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        dup2(fd, 0);
        ::close(fd);
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    ~InputFrom() {
        dup2(saved_, 0);
        ::close(saved_);
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    InputFrom(const InputFrom&) = delete;
    InputFrom& operator=(const InputFrom&) = delete;

private:
    int saved_;
};

// Reads every record of `bytes` from the source; the error text of a
// refused record ends the list.
std::vector<std::string> recordsOf(const std::string& file, const std::string& bytes, Source from) {
    writeFile(file, bytes);
    std::vector<std::string> got;
    std::string rec;
    fortio::Units u;
    std::unique_ptr<InputFrom> input;
    int unit = 5;
    if (from == Source::File) {
        unit = 4;
        u.open(unit, file, Status::Old);
    } else {
        input = std::make_unique<InputFrom>(file);
    }
    try {
        while (u.readRecord(unit, rec)) got.push_back(rec);
    } catch (const fortio::Error& e) {
        got.push_back(std::string("error: ") + e.what());
    }
    return got;
}

class FortioRecordEnds : public FortioUnits,
                         public ::testing::WithParamInterface<std::tuple<RecordEnds, Source>> {};

TEST_P(FortioRecordEnds, SplitAsGfortranDoes) {
    const auto& [c, from] = GetParam();
    EXPECT_EQ(recordsOf(path("ends.txt"), c.bytes, from), c.records) << from;
}

// Records around the end of a 64 KiB block of reading: a "\r\n" or a lone
// "\r" just before it, across it or just after it.
const std::string kNearBlock(65534, 'a');

INSTANTIATE_TEST_SUITE_P(
    Files, FortioRecordEnds,
    ::testing::Combine(::testing::Values(
        RecordEnds{"crlf before a block end", kNearBlock + "\r\nb\n", {kNearBlock, "b"}},
        RecordEnds{"crlf across a block end", kNearBlock + "a\r\nb\n", {kNearBlock + "a", "b"}},
        RecordEnds{"crlf after a block end", kNearBlock + "aa\r\nb\n", {kNearBlock + "aa", "b"}},
        RecordEnds{"cr at a block end", kNearBlock + "a\rb\r", {kNearBlock + "a", "b"}},
        RecordEnds{"cr at a block end, the last", kNearBlock + "a\r", {kNearBlock + "a"}},
        RecordEnds{"lf at a block end", kNearBlock + "a\nb", {kNearBlock + "a", "b"}},
        RecordEnds{"lf", "ab\ncd\n", {"ab", "cd"}},
        RecordEnds{"crlf", "ab\r\ncd\r\n", {"ab", "cd"}},
        RecordEnds{"no end", "ab\ncd", {"ab", "cd"}},
        RecordEnds{"cr only", "ab\rcd\r", {"ab", "cd"}},
        RecordEnds{"last cr without lf", "ab\r\ncd\r", {"ab", "cd"}},
        RecordEnds{"cr inside a line", "ab\rcd\nxy\n", {"ab", "cd", "xy"}},
        RecordEnds{"cr before crlf", "abc\r\r\ndef\n", {"abc", "", "def"}},
        RecordEnds{"empty records", "\n\r\n\r", {"", "", ""}},
        RecordEnds{"nothing", "", {}}),
        ::testing::Values(Source::File, Source::StandardInput)));

// The longest record is 1048576 characters, however it ends: one more is
// refused, the last record of the file without a line end included.
struct RecordLimit {
    const char* name;
    std::size_t length;
    const char* end;
    bool taken;
};
void PrintTo(const RecordLimit& c, std::ostream* os) { *os << c.name; }

class FortioRecordLimit : public FortioUnits,
                          public ::testing::WithParamInterface<std::tuple<RecordLimit, Source>> {};

TEST_P(FortioRecordLimit, HeldAtTheLimit) {
    const auto& [c, from] = GetParam();
    const std::string bytes = "first\n" + std::string(c.length, 'x') + c.end +
                              (*c.end != '\0' ? "next\n" : "");
    const std::vector<std::string> got = recordsOf(path("limit.txt"), bytes, from);
    ASSERT_GE(got.size(), 2u) << from;
    EXPECT_EQ(got[0], "first");
    if (c.taken) {
        EXPECT_EQ(got[1], std::string(c.length, 'x')) << from;
        EXPECT_EQ(got.size(), *c.end != '\0' ? 3u : 2u) << from;
        if (got.size() == 3) {
            EXPECT_EQ(got[2], "next");
        }
    } else {
        const std::string where = from == Source::File ? "unit 4 (file '" + path("limit.txt") + "'"
                                                       : std::string("unit 5 (standard input");
        EXPECT_EQ(got[1], "error: line longer than 1048576 characters on " + where + ", record 2)")
            << from;
        EXPECT_EQ(got.size(), 2u) << from;
    }
}

constexpr std::size_t kMost = fortio::kMaxRecordLength;

INSTANTIATE_TEST_SUITE_P(
    Files, FortioRecordLimit,
    ::testing::Combine(
        ::testing::Values(RecordLimit{"most with lf", kMost, "\n", true},
                          RecordLimit{"most with crlf", kMost, "\r\n", true},
                          RecordLimit{"most with cr", kMost, "\r", true},
                          RecordLimit{"most without an end", kMost, "", true},
                          RecordLimit{"one more with lf", kMost + 1, "\n", false},
                          RecordLimit{"one more with crlf", kMost + 1, "\r\n", false},
                          RecordLimit{"one more with cr", kMost + 1, "\r", false},
                          RecordLimit{"one more without an end", kMost + 1, "", false},
                          RecordLimit{"two more without an end", kMost + 2, "", false}),
        ::testing::Values(Source::File, Source::StandardInput)));

// A UTF-8 byte-order mark at the start of a file is no part of its first
// record, whatever ends that record; anywhere else it is text.  Standard
// input is no file and keeps it.
struct ByteOrderMark {
    const char* name;
    std::string bytes;
    std::vector<std::string> records;
};
void PrintTo(const ByteOrderMark& c, std::ostream* os) { *os << c.name; }

const std::string kBom = "\xEF\xBB\xBF";

class FortioByteOrderMark : public FortioUnits,
                            public ::testing::WithParamInterface<ByteOrderMark> {};

TEST_P(FortioByteOrderMark, SkippedAtTheStartOfAFile) {
    const ByteOrderMark& c = GetParam();
    EXPECT_EQ(recordsOf(path("bom.txt"), c.bytes, Source::File), c.records);
    // From the start again after a rewind.
    fortio::Units u;
    u.open(4, path("bom.txt"), Status::Old);
    std::string rec;
    while (u.readRecord(4, rec)) {}
    u.rewind(4);
    std::vector<std::string> again;
    while (u.readRecord(4, rec)) again.push_back(rec);
    EXPECT_EQ(again, c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FortioByteOrderMark,
    ::testing::Values(
        ByteOrderMark{"none", "0.1 2 3\n", {"0.1 2 3"}},
        ByteOrderMark{"lf", kBom + "0.1 2 3\n0.2 4 5\n", {"0.1 2 3", "0.2 4 5"}},
        ByteOrderMark{"crlf", kBom + "0.1 2 3\r\n0.2 4 5\r\n", {"0.1 2 3", "0.2 4 5"}},
        ByteOrderMark{"cr", kBom + "0.1 2 3\r0.2 4 5\r", {"0.1 2 3", "0.2 4 5"}},
        ByteOrderMark{"no line end", kBom + "0.1 2 3", {"0.1 2 3"}},
        ByteOrderMark{"mark only", kBom, {}},
        ByteOrderMark{"mark and crlf", kBom + "\r\n", {""}},
        ByteOrderMark{"mark on the second line", "a\n" + kBom + "b\n", {"a", kBom + "b"}},
        ByteOrderMark{"two marks", kBom + kBom + "a\n", {kBom + "a"}},
        ByteOrderMark{"part of a mark", "\xEF\xBB" "a\n", {"\xEF\xBB" "a"}}));

TEST_F(FortioUnits, ByteOrderMarkOfStandardInputIsKept) {
    EXPECT_EQ(recordsOf(path("bom.txt"), kBom + "a\n", Source::StandardInput),
              std::vector<std::string>{kBom + "a"});
}

// A write after the mark was skipped follows the record read, and the mark
// stays in the file.
TEST_F(FortioUnits, WriteAfterASkippedByteOrderMark) {
    const std::string p = path("bom.txt");
    writeFile(p, kBom + "ab\ncd\nef\n");
    fortio::Units u;
    u.open(4, p, Status::Old);
    std::string rec;
    ASSERT_TRUE(u.readRecord(4, rec));
    EXPECT_EQ(rec, "ab");
    u.print(4, "(A)", "ZZ");
    u.close(4);
    EXPECT_EQ(readFile(p), kBom + "ab\nZZ\n");
}

TEST_F(FortioUnits, RecordsAfterALoneCarriageReturn) {
    const std::string p = path("mac.txt");
    writeFile(p, "1 2\r3\r  4.5\r");
    fortio::Units u;
    u.open(4, p, Status::Old);
    int i = 0, j = 0, k = 0;
    u.readList(4, {i, j, k});   // the values go on in the next record
    EXPECT_EQ(i * 100 + j * 10 + k, 123);
    double x = 0;
    u.read(4, "(F5.1)", {x});
    EXPECT_EQ(x, 4.5);
    u.close(4);

    // A write after reading follows the last record handed out, although
    // the stream has read further.
    writeFile(p, "ab\rcd\rxy\n");
    u.open(4, p, Status::Old);
    std::string rec;
    ASSERT_TRUE(u.readRecord(4, rec));
    u.print(4, "(A)", "ZZ");
    u.close(4);
    EXPECT_EQ(readFile(p), "ab\rZZ\n");
}

// A record is read up to 1 MiB: a longer one, or a file without line ends
// such as a device of zeros, is refused instead of being taken into memory
// whole.  The limit is that of one record, whatever ends it.
TEST_F(FortioUnits, RecordsLongerThanTheLimitAreRefused) {
    const std::size_t most = fortio::kMaxRecordLength;
    const std::string p = path("long.txt");
    fortio::Units u;
    std::string rec;
    for (const char* end : {"\n", "\r\n", "\r", ""}) {
        writeFile(p, std::string(most, 'x') + end + (*end != '\0' ? "next\n" : ""));
        u.open(4, p, Status::Old);
        ASSERT_TRUE(u.readRecord(4, rec)) << end;
        EXPECT_EQ(rec.size(), most) << end;
        if (*end != '\0') {
            ASSERT_TRUE(u.readRecord(4, rec));
            EXPECT_EQ(rec, "next");
        }
        u.close(4);
    }
    writeFile(p, "first\n" + std::string(most + 1, 'x') + "\n");
    u.open(4, p, Status::Old);
    ASSERT_TRUE(u.readRecord(4, rec));
    EXPECT_EQ(errorOf([&] { u.readRecord(4, rec); }),
              "line longer than 1048576 characters on unit 4 (file '" + p + "', record 2)");
    u.close(4);

    // Many short records ended by lone carriage returns are no long line.
    std::string mac;
    for (int k = 0; k < 300000; ++k) mac += "1 2\r";
    writeFile(p, mac);
    u.open(4, p, Status::Old);
    int n = 0;
    while (u.readRecord(4, rec)) ++n;
    EXPECT_EQ(n, 300000);
    u.close(4);

    u.open(4, "/dev/zero", Status::Old);
    int i = 0;
    EXPECT_EQ(errorOf([&] { u.readList(4, {i}); }),
              "line longer than 1048576 characters on unit 4 (file '/dev/zero', record 1)");
    u.close(4);
}

// A NUL byte is a character of its record like any other.
TEST_F(FortioUnits, NulBytesStayInTheRecord) {
    const std::string p = path("nul.txt");
    writeFile(p, std::string("ab\0cd\nef\n", 9));
    fortio::Units u;
    u.open(4, p, Status::Old);
    std::string rec;
    ASSERT_TRUE(u.readRecord(4, rec));
    EXPECT_EQ(rec, std::string("ab\0cd", 5));
    ASSERT_TRUE(u.readRecord(4, rec));
    EXPECT_EQ(rec, "ef");
}

TEST_F(FortioUnits, StandardOutputInterleavesWithStdio) {
    fortio::Units u;
    EXPECT_EQ(printed([&] {
                  u.print(6, "(1X,I5,F9.4)", 3, 1.5);
                  std::printf("from printf\n");
                  u.printList(6, "NSIGM=", 5);
                  u.writeText(6, "raw\n");
                  u.flushAll();
              }),
              "     3   1.5000\nfrom printf\n NSIGM= 5\nraw\n");
}

TEST_F(FortioUnits, StandardInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "\n  go\n", 6), 6);
    ::close(fds[1]);
    const int saved = dup(0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    ::close(fds[0]);
    fortio::Units u;
    std::string answer;
    u.readList(5, {fortio::text(answer, 2)});   // the empty line is passed over
    EXPECT_EQ(answer, "go");
    EXPECT_EQ(errorOf([&] { u.readList(5, {fortio::text(answer, 2)}); }),
              "end of file on unit 5 (standard input, record 3)");
    std::clearerr(stdin);
    dup2(saved, 0);
    ::close(saved);
}

TEST_F(FortioUnits, UnformattedRoundTripAndLayout) {
    const std::string p = path("props.vmt");
    fortio::Units u;
    u.open(16, p, Status::Replace, Form::Unformatted);
    const float v[3] = {1.5f, -2.0f, 1e-8f};
    u.writeUnformatted(16, fortio::RecordWriter().put(std::int32_t(1)));
    u.writeUnformatted(16, fortio::RecordWriter().put(v, 3).put(0.1).putText("Lysozyme", 10));
    u.writeUnformatted(16, fortio::RecordWriter());
    u.close(16);

    const std::string bytes = readFile(p);
    ASSERT_EQ(bytes.size(), 12u + (8u + 12 + 8 + 10) + 8u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x04\0\0\0\x01\0\0\0\x04\0\0\0", 12));
    EXPECT_EQ(bytes.substr(12, 8), std::string("\x1e\0\0\0\0\0\xc0\x3f", 8));   // 30, then 1.5f

    u.open(16, p, Status::Old, Form::Unformatted);
    std::vector<unsigned char> rec;
    ASSERT_TRUE(u.readUnformatted(16, rec));
    EXPECT_EQ(fortio::RecordReader(rec).getInt32(), 1);
    ASSERT_TRUE(u.readUnformatted(16, rec));
    fortio::RecordReader r(rec);
    EXPECT_EQ(r.getFloat(), 1.5f);
    EXPECT_EQ(r.getFloat(), -2.0f);
    EXPECT_EQ(r.getFloat(), 1e-8f);
    EXPECT_EQ(r.getDouble(), 0.1);
    EXPECT_EQ(r.getText(10), "Lysozyme  ");
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_THROW(r.getInt32(), fortio::Error);
    ASSERT_TRUE(u.readUnformatted(16, rec));
    EXPECT_TRUE(rec.empty());
    EXPECT_FALSE(u.readUnformatted(16, rec));   // clean end of file
}

struct Corruption {
    const char* name;
    std::string bytes;
    const char* message;   // after "bad unformatted record 2 in file '...' (unit 8): "
};
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

class FortioUnformattedCorruption : public FortioUnits, public ::testing::WithParamInterface<Corruption> {};

TEST_P(FortioUnformattedCorruption, IsRefused) {
    const Corruption& c = GetParam();
    const std::string p = path("bad.sav");
    // A good first record, then the damaged one.
    writeFile(p, std::string("\x04\0\0\0\x07\0\0\0\x04\0\0\0", 12) + c.bytes);
    fortio::Units u;
    u.open(8, p, Status::Old, Form::Unformatted);
    std::vector<unsigned char> rec;
    ASSERT_TRUE(u.readUnformatted(8, rec));
    EXPECT_EQ(errorOf([&] { u.readUnformatted(8, rec); }),
              "bad unformatted record 2 in file '" + p + "' (unit 8): " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, FortioUnformattedCorruption,
    ::testing::Values(
        Corruption{"trailing marker differs", std::string("\x04\0\0\0\x07\0\0\0\x05\0\0\0", 12),
                   "length markers disagree (4 before, 5 after)"},
        Corruption{"negative length", std::string("\xfc\xff\xff\xff\x07\0\0\0\xfc\xff\xff\xff", 12),
                   "negative record length -4"},
        Corruption{"length past the end", std::string("\x00\x01\0\0\x07\0\0\0\x00\x01\0\0", 12),
                   "record length 256 runs past the end of the file"},
        Corruption{"short marker", std::string("\x04\0", 2), "the file ends inside the leading length marker"},
        Corruption{"missing trailer", std::string("\x04\0\0\0\x07\0\0\0", 8),
                   "record length 4 runs past the end of the file"},
        Corruption{"short trailer", std::string("\x04\0\0\0\x07\0\0\0\x04\0", 10),
                   "record length 4 runs past the end of the file"}));

// A pipe cannot go back to its start: a rewind of it is an error, not a
// second reading that silently starts where the first one ended.
TEST(FortioRewind, OfAPipeIsAnError) {
    TempDir dir("fortio_rewind");
    const std::string p = dir.file("pipe.txt");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    fortio::Units u;
    // The open does not wait for a writer: one without any reads as empty.
    u.open(3, p, Status::Old);
    std::string a, b;
    EXPECT_FALSE(u.readRecord(3, a));
    EXPECT_THROW(u.rewind(3), fortio::Error);
    u.close(3);
    // With a writer, the records come and the rewind is refused.
    u.open(3, p, Status::Old);
    const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "one\ntwo\n", 8), 8);
    ::close(fd);
    EXPECT_TRUE(u.readRecord(3, a));
    EXPECT_TRUE(u.readRecord(3, b));
    EXPECT_EQ(b, "two");
    EXPECT_THROW(u.rewind(3), fortio::Error);
    u.close(3);

    // A file goes back to its start.
    const std::string f = dir.file("file.txt");
    std::ofstream(f) << "one\ntwo\n";
    u.open(3, f, Status::Old);
    EXPECT_TRUE(u.readRecord(3, a));
    u.rewind(3);
    EXPECT_TRUE(u.readRecord(3, b));
    EXPECT_EQ(b, "one");
    u.close(3);
}

TEST_F(FortioUnits, FormMismatchIsAnError) {
    fortio::Units u;
    u.open(3, path("f"), Status::Replace, Form::Formatted);
    EXPECT_THROW(u.writeUnformatted(3, fortio::RecordWriter().put(1.0f)), fortio::Error);
    std::vector<unsigned char> rec;
    EXPECT_THROW(u.readUnformatted(3, rec), fortio::Error);
    u.open(3, path("g"), Status::Replace, Form::Unformatted);
    EXPECT_THROW(u.print(3, "(I2)", 1), fortio::Error);
    std::string s;
    EXPECT_THROW(u.readRecord(3, s), fortio::Error);
}

// No file of a unit is inherited by a program that the run starts.
TEST_F(FortioUnits, NoUnitIsInheritedByStartedPrograms) {
    fortio::Units u;
    std::ofstream(path("old.txt")) << "x\n";
    u.open(3, path("old.txt"), Status::Old);
    u.open(4, path("new.txt"), Status::New);
    u.open(7, path("replace.txt"), Status::Replace);
    u.open(8, path("unknown.txt"), Status::Unknown);
    u.open(9, "", Status::Scratch);
    u.openAppending(10, path("append.txt"));
    for (int unit : {3, 4, 7, 8, 9, 10}) {
        const int flags = fcntl(fileno(u.stream(unit)), F_GETFD);
        EXPECT_NE(flags & FD_CLOEXEC, 0) << unit;
    }
    // The reopening for writing after reading too.
    std::string r;
    ASSERT_TRUE(u.readRecord(3, r));
    u.print(3, "(A)", "y");
    EXPECT_NE(fcntl(fileno(u.stream(3)), F_GETFD) & FD_CLOEXEC, 0);
    u.closeAll();
}

// A file opened for reading and written after is written where reading
// stopped, in that very file: not in another file that its name leads to
// by then, and not at its start when the place reached is not known.
TEST_F(FortioUnits, WritingAfterReadingStaysInTheFileThatWasRead) {
    fortio::Units u;
    const std::string p = path("a.txt");
    std::ofstream(p) << "one\ntwo\n";
    u.open(3, p, Status::Old);
    std::string r;
    ASSERT_TRUE(u.readRecord(3, r));
    // The name now leads to another file.
    ASSERT_EQ(::rename(p.c_str(), path("moved.txt").c_str()), 0);
    std::ofstream(p) << "someone else's\n";
    EXPECT_NE(errorOf([&] { u.print(3, "(A)", "new"); }).find("another file than the one that was read"),
              std::string::npos);
    u.tryClose(3);
    EXPECT_EQ(readFile(p), "someone else's\n");
    EXPECT_EQ(readFile(path("moved.txt")), "one\ntwo\n");

    // A pipe has no known place: the write is refused, nothing is written.
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    u.open(3, fifo, Status::Old);
    EXPECT_NE(errorOf([&] { u.print(3, "(A)", "new"); }).find("its place in the file is not known"),
              std::string::npos);
    u.tryClose(3);
}

// An output (Replace or Unknown) is written over a file of its name, also
// through a link that leads to one (the user's choice), but never made
// through a link that leads nowhere; a named pipe is written only while a
// reader holds it, never left holding records that nobody reads.
TEST_F(FortioUnits, OutputsAreNeverMadeThroughALinkNorLostInAPipe) {
    fortio::Units u;
    TempDir elsewhere("fortio_elsewhere");
    const std::string target = elsewhere.file("t.txt");
    const std::string link = path("link.txt");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const Status status : {Status::Replace, Status::Unknown}) {
        SCOPED_TRACE(status == Status::Replace ? "Replace" : "Unknown");
        EXPECT_EQ(errorOf([&] { u.open(3, link, status); }),
                  "cannot open file '" + link +
                      "' (unit 3): it is a symbolic link that leads to no file, and no file is made "
                      "through a link");
        EXPECT_FALSE(pathExists(target));
        EXPECT_EQ(errorOf([&] { u.open(3, fifo, status); }),
                  "cannot open file '" + fifo + "' (unit 3): it is a named pipe that nothing reads");
        EXPECT_FALSE(u.isOpen(3));

        // A reader holds the pipe: the records go to it.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        u.open(3, fifo, status);
        u.print(3, "(A)", "to the reader");
        u.close(3);
        char got[64] = {};
        EXPECT_EQ(::read(reader, got, sizeof got), 14);
        EXPECT_EQ(std::string(got), "to the reader\n");
        ::close(reader);
    }
    std::ofstream(target) << "earlier\n";
    u.open(3, link, Status::Replace);
    u.print(3, "(A)", "mine");
    u.close(3);
    EXPECT_EQ(readFile(target), "mine\n");
}

// A record that its file cannot take is reported by the write (by the
// flush, for a unit that appends); once the program has told that loss,
// the close does not tell it again, but a loss whose error a caller dropped
// is told by the close.
TEST_F(FortioUnits, ALostRecordIsReportedOnceAndNeverLost) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string record(1 << 16, 'x');   // beyond the stream's buffer
    struct Case {
        const char* label;
        bool appending;
        bool told;
    };
    const Case cases[] = {
        {"written, told", false, true},
        {"written, dropped", false, false},
        {"appended, told", true, true},
        {"appended, dropped", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fortio::Units u;
        if (c.appending)
            u.openAppending(3, "/dev/full");
        else
            u.open(3, "/dev/full", Status::Unknown);
        // The loss, as the write (or the appending unit's flush) tells it;
        // a caller that drops it uses tryFlush.
        std::optional<fortio::Error> lost;
        try {
            u.print(3, "(A)", record);
            if (c.appending && c.told) u.flush(3);
            if (c.appending && !c.told) {
                EXPECT_FALSE(u.tryFlush(3));
            }
        } catch (const fortio::Error& e) {
            lost = e;
        }
        if (c.appending && !c.told) {
            EXPECT_FALSE(lost.has_value());
        } else {
            ASSERT_TRUE(lost.has_value()) << "the records were not lost";
            EXPECT_NE(std::string(lost->what()).find("No space left on device"), std::string::npos);
            EXPECT_EQ(lost->lostUnit(), 3);
            if (c.told) u.reported(*lost);
        }
        const std::string closing = errorOf([&] { u.close(3); });
        if (c.told) {
            EXPECT_EQ(closing, "(no error)");
        } else {
            EXPECT_NE(closing.find("error closing file '/dev/full' (unit 3): No space left on device"),
                      std::string::npos)
                << closing;
        }
    }
}

// A loss told by the program does not silence a later one of an appending
// unit: records lost after it, and dropped, are told by the close.
TEST_F(FortioUnits, ALaterLossOfAnAppendingUnitIsToldAgain) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const bool atClose : {false, true}) {
        SCOPED_TRACE(atClose ? "records held at the close" : "records of a dropped flush");
        fortio::Units u;
        u.openAppending(3, "/dev/full");
        u.print(3, "(A)", "first");
        try {
            u.flush(3);
            ADD_FAILURE() << "the flush did not fail";
        } catch (const fortio::Error& e) {
            u.reported(e);
        }
        u.print(3, "(A)", "second");
        if (!atClose) {
            EXPECT_FALSE(u.tryFlush(3));
        }
        EXPECT_NE(errorOf([&] { u.close(3); }).find("error closing"), std::string::npos);
    }
}

}  // namespace

// ------------------------------------------------------- held outputs

// Outputs opened while held keep their files as they were until the
// release, which cuts each and writes its records; without a release (the
// run stops) every file stays as it was, and a missing one is not made.
struct HeldOutputCase {
    const char* label;
    bool earlier;            // a file of the name holds something before
    bool closedBeforehand;   // the unit is closed before the release
    bool released;           // else the table closes without a release
};

void PrintTo(const HeldOutputCase& c, std::ostream* os) { *os << c.label; }

class FortioHeldOutputs : public FortioUnits, public ::testing::WithParamInterface<HeldOutputCase> {};

TEST_P(FortioHeldOutputs, KeepTheirFilesUntilTheRelease) {
    const HeldOutputCase& c = GetParam();
    const std::string p = path("out.txt");
    if (c.earlier) writeFile(p, "earlier\n");
    {
        fortio::Units u;
        u.holdOutputs();
        u.open(3, p, Status::Replace);
        u.print(3, "(A)", "first");
        u.flushWritten();
        if (c.closedBeforehand) u.close(3);
        EXPECT_EQ(pathExists(p), c.earlier);
        if (c.earlier) {
            EXPECT_EQ(readFile(p), "earlier\n");
        }
        if (c.released) {
            u.releaseOutputs();
            if (!c.closedBeforehand) {
                u.print(3, "(A)", "second");
                u.close(3);
            }
        }
    }
    if (!c.released) {
        EXPECT_EQ(pathExists(p), c.earlier);
        if (c.earlier) {
            EXPECT_EQ(readFile(p), "earlier\n");
        }
        return;
    }
    EXPECT_EQ(readFile(p), c.closedBeforehand ? "first\n" : "first\nsecond\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FortioHeldOutputs,
    ::testing::Values(HeldOutputCase{"EarlierFileReleased", true, false, true},
                      HeldOutputCase{"EarlierFileDropped", true, false, false},
                      HeldOutputCase{"MissingFileReleased", false, false, true},
                      HeldOutputCase{"MissingFileDropped", false, false, false},
                      HeldOutputCase{"ClosedEarlierFileReleased", true, true, true},
                      HeldOutputCase{"ClosedEarlierFileDropped", true, true, false},
                      HeldOutputCase{"ClosedMissingFileDropped", false, true, false}),
    [](const ::testing::TestParamInfo<HeldOutputCase>& i) { return std::string(i.param.label); });

// A held unit is read back as a file would be (written, rewound, read),
// and goes on in its file from the place it has reached.
TEST_F(FortioUnits, AHeldOutputIsReadBackAndGoesOnWhereItStood) {
    const std::string p = path("back.txt");
    writeFile(p, "an earlier file, longer than what replaces it\n");
    fortio::Units u;
    u.holdOutputs();
    u.open(3, p, Status::Replace, Form::Formatted);
    u.print(3, "(A)", "one");
    u.print(3, "(A)", "two");
    u.rewind(3);
    std::string r;
    ASSERT_TRUE(u.readRecord(3, r));
    EXPECT_EQ(r, "one");
    EXPECT_EQ(readFile(p), "an earlier file, longer than what replaces it\n");
    u.releaseOutputs();
    ASSERT_TRUE(u.readRecord(3, r));
    EXPECT_EQ(r, "two");
    EXPECT_FALSE(u.readRecord(3, r));
    u.print(3, "(A)", "three");
    u.close(3);
    EXPECT_EQ(readFile(p), "one\ntwo\nthree\n");
}

// What an open refuses, a held open refuses at once, and checkOutput tells
// it in the same words without opening, making or cutting anything.
TEST_F(FortioUnits, OutputsThatCannotBeOpenedAreRefusedBeforeAnythingIsCut) {
    TempDir elsewhere("fortio_elsewhere");
    const std::string link = path("link.txt"), folder = path("folder"), fifo = path("pipe.txt"),
                      lost = path("missing/out.txt");
    ASSERT_EQ(::symlink(elsewhere.file("t.txt").c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string name;
        std::string why;
    } refused[] = {
        {link, "it is a symbolic link that leads to no file, and no file is made through a link"},
        {folder, "Is a directory"},
        {lost, "No such file or directory"},
    };
    fortio::Units u;
    u.holdOutputs();
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string message = "cannot open file '" + r.name + "' (unit 3): " + r.why;
        EXPECT_EQ(errorOf([&] { u.checkOutput(3, r.name); }), message);
        EXPECT_EQ(errorOf([&] { u.open(3, r.name, Status::Replace); }), message);
    }
    for (const bool check : {true, false}) {
        EXPECT_EQ(errorOf([&] {
                      if (check)
                          u.checkOutput(3, fifo);
                      else
                          u.open(3, fifo, Status::Replace);
                  }),
                  "cannot open file '" + fifo + "' (unit 3): it is a named pipe that nothing reads");
    }
    EXPECT_FALSE(pathExists(elsewhere.file("t.txt")));
    // A file that can be written and a missing one are taken as they are.
    const std::string earlier = path("earlier.txt"), missing = path("new.txt");
    writeFile(earlier, "earlier\n");
    EXPECT_EQ(errorOf([&] { u.checkOutput(3, earlier); }), "(no error)");
    EXPECT_EQ(errorOf([&] { u.checkOutput(3, missing); }), "(no error)");
    EXPECT_EQ(readFile(earlier), "earlier\n");
    EXPECT_FALSE(pathExists(missing));
}

// A named pipe that a program reads passes the check, which keeps it open
// for writing: its reader does not see the end of its input before the
// output is written, and the open of the output takes that descriptor.
TEST_F(FortioUnits, ACheckedPipeStaysOpenForItsOutput) {
    const std::string fifo = path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    char buf[16];
    fortio::Units u;
    u.checkOutput(3, fifo);
    errno = 0;
    EXPECT_EQ(::read(reader, buf, sizeof buf), -1) << "the reader saw the end of its input";
    EXPECT_EQ(errno, EAGAIN);
    u.holdOutputs();
    u.open(3, fifo, Status::Replace);
    u.print(3, "(A)", "one");
    u.releaseOutputs();
    u.close(3);
    ASSERT_EQ(::read(reader, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "one\n");
    EXPECT_EQ(::read(reader, buf, sizeof buf), 0) << "the writer was left open";
    // A pipe checked and never opened is closed with the run's files.
    u.checkOutput(3, fifo);
    errno = 0;
    EXPECT_EQ(::read(reader, buf, sizeof buf), -1);
    u.closeAll();
    EXPECT_EQ(::read(reader, buf, sizeof buf), 0);
    ::close(reader);
}

// Held records that the file cannot take at the release are reported there,
// naming the unit and its file.
TEST_F(FortioUnits, HeldRecordsThatTheFileCannotTakeFailTheRelease) {
    if (!pathExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string link = path("full.txt");
    ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
    fortio::Units u;
    u.holdOutputs();
    u.open(3, link, Status::Replace);
    u.print(3, "(A)", "lost");
    EXPECT_EQ(errorOf([&] { u.releaseOutputs(); }),
              "cannot write to unit 3 (file '" + link + "'): No space left on device");
}

// An input that is no regular file is read whole at its open: it can then
// be read again from its start, its records still name it, and one longer
// than the limit is refused with the reason.
TEST_F(FortioUnits, AnInputReadWholeIsReadAgainFromItsStart) {
    // A pipe that holds its text and has no writer left, opened by a name.
    const auto pipeNamed = [](const std::string& text, int& readEnd) {
        int p[2];
        EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
        EXPECT_EQ(::write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(p[1]);
        readEnd = p[0];
        return "/proc/self/fd/" + std::to_string(p[0]);
    };
    fortio::Units u;
    int readEnd = -1;
    const std::string name = pipeNamed("one\nx\n", readEnd);
    u.openWhole(4, name, 6);
    ::close(readEnd);
    std::string r;
    ASSERT_TRUE(u.readRecord(4, r));
    EXPECT_EQ(r, "one");
    u.rewind(4);
    ASSERT_TRUE(u.readRecord(4, r));
    EXPECT_EQ(r, "one");
    int n = 0;
    EXPECT_EQ(errorOf([&] { u.read(4, "(I5)", {n}); }),
              "bad integer 'x' in item 1 (I5) of formatted input (unit 4, file '" + name + "', record 2)");
    u.close(4);

    const std::string longer = pipeNamed("one\ntwo\n", readEnd);
    EXPECT_EQ(errorOf([&] { u.openWhole(4, longer, 6); }),
              "cannot read file '" + longer + "' (unit 4) whole: it is not a regular file and holds more than 6 bytes");
    EXPECT_FALSE(u.isOpen(4));
    ::close(readEnd);
}

/*
 * Tests of the message and line input/output routines. I05MES and I05MES2 write one blank, then
 * the text without its trailing blanks or control characters, cut to a maximum width. IOERRMSG
 * builds an error line from a routine name and a status and prints it through I05MES2. I05RSL
 * reads lines from an opened unit and drops comment text. I05WSL writes lines to a unit, and
 * TYNOCR writes text with no line end. printed() captures what stdout receives. Each file test
 * opens its unit through CHANNELS() before it reads or writes and closes the unit afterwards.
 */
#include "libtresk/messages.h"

#include <gtest/gtest.h>

#include "test_support/files.h"
#include "test_support/printed.h"

#include <cstdio>
#include <string>

using namespace std::string_literals;

namespace {

// Returns every character that one I05MES call sends to stdout, including the final newline.
std::string linesOf(const std::string& msg) {
    return printed([&] { I05MES(msg); });
}

struct MessageCase {
    std::string msg;
    std::string line;
};

// gtest uses this to name a parameter in failure output. It prints the length and the first 12
// characters, with each non-printing character shown as '~'. This keeps a 300-character case short
// and stops an embedded NUL from cutting the name; for example, "abc\t\0\r" prints as "6
// characters [abc~~~]".
void PrintTo(const MessageCase& c, std::ostream* os) {
    std::string head;
    for (const char ch : c.msg.substr(0, 12)) head += (ch >= 32 && ch < 127) ? ch : '~';
    *os << c.msg.size() << " characters [" << head << "]";
}

class I05mes : public ::testing::TestWithParam<MessageCase> {};

TEST_P(I05mes, OneBlankThenTheTrimmedText) {
    EXPECT_EQ(linesOf(GetParam().msg), GetParam().line);
}

// A text that is empty or all blank gives a bare newline with no leading blank. In the cut case,
// 250 + 10 + 40 = 300 characters are cut to 255, which keeps the 250 x's and "abcde". In the last
// case, 254 + 3 = 257 characters are cut to 254 x's and a blank, and that blank is then dropped as
// trailing.
INSTANTIATE_TEST_SUITE_P(
    Table, I05mes,
    ::testing::Values(
        MessageCase{"X02RMDC --E- Wrong action code." + std::string(49, ' '),
                    " X02RMDC --E- Wrong action code.\n"},
        MessageCase{std::string(80, ' '), "\n"},
        MessageCase{"", "\n"},
        MessageCase{"abc\t\0\r"s, " abc\n"},
        MessageCase{"a\tb", " a\tb\n"},
        MessageCase{" lead", "  lead\n"},
        // a text of 300 characters: its first 255 after the blank
        MessageCase{std::string(250, 'x') + "abcdefghij" + std::string(40, 'y'),
                    " " + std::string(250, 'x') + "abcde\n"},
        // the cut happens before the trailing blanks are dropped
        MessageCase{std::string(254, 'x') + "  z", " " + std::string(254, 'x') + "\n"}));

// Checks that I05MES output keeps its place among plain stdio writes, so it shares stdout's buffer
// order rather than overtaking it.
TEST(I05mes, InterleavesWithOtherStdioOutput) {
    EXPECT_EQ(printed([] {
                  std::fputs("before\n", stdout);
                  I05MES("middle");
                  std::fputs("after\n", stdout);
              }),
              "before\n middle\nafter\n");
}

}  // namespace

// ------------------------------------------------------------- more tests

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "libtresk/channels.h"
#include "libtresk/stop.h"
#include "libtresk/sysinf.h"

namespace {

// A file in the temporary directory, removed at the end of the test.
struct TempFile {
    std::string path;
    // The file is written at construction, so a test can open it as an existing file at once.
    explicit TempFile(const std::string& contents) : path(tempFileName("tresk_messages")) {
        writeFile(path, contents);
    }
    // The file is unlinked by path whatever the test did to it, and any failure to unlink is
    // ignored.
    ~TempFile() { unlink(path.c_str()); }
    std::string read() const { return readFile(path); }
};

// The 80 columns include the leading blank, so 100 x's keep 79.
TEST(I05mes2, CutTo80Columns) {
    EXPECT_EQ(printed([] { I05MES2(std::string(100, 'x')); }), " " + std::string(79, 'x') + "\n");
    EXPECT_EQ(printed([] { I05MES2("short   "); }), " short\n");
}

// Runs in a child process. stdout is flushed and made unbuffered, so the failure shows up at
// I05MES's own write rather than at a later flush. fd 1 then goes to /dev/full, where every write
// fails. The child passes only by reaching _Exit(0), so a report of the failure that called itself
// without end would never get there. Exit code 3 marks a setup failure apart from a real one.
TEST(I05mes, FailedWriteIsReportedWithoutEndlessRecursion) {
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            const int fd = open("/dev/full", O_WRONLY);
            if (fd < 0 || dup2(fd, 1) < 0) std::_Exit(3);
            I05MES("no room for this line");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

struct IoerrCase {
    std::string name;
    int ios;
    std::string line;
};

void PrintTo(const IoerrCase& c, std::ostream* os) { *os << c.name.size() << " characters"; }

class Ioerrmsg : public ::testing::TestWithParam<IoerrCase> {};

TEST_P(Ioerrmsg, StandardLine) {
    EXPECT_EQ(printed([] { IOERRMSG(GetParam().name, GetParam().ios); }), GetParam().line);
}

// The name loses its trailing blanks and is followed by one blank and enough dashes to fill 9
// columns with at least one dash. "AB" gets 7 dashes, "I05RSL" gets 3, and a 12-character name
// gets 1. In the 70-character case, the name plus " -E- Erro" makes 79 columns, and the leading
// blank brings it to 80.
INSTANTIATE_TEST_SUITE_P(
    Table, Ioerrmsg,
    ::testing::Values(
        IoerrCase{"I05RSL", 5011, " I05RSL ---E- Error code: {5011}.\n"},
        IoerrCase{"I05MES  ", 28, " I05MES ---E- Error code: {28}.\n"},
        IoerrCase{"AB", -1, " AB -------E- Error code: {-1}.\n"},
        IoerrCase{"ABCDEFGHIJKL", 5, " ABCDEFGHIJKL -E- Error code: {5}.\n"},
        // a long name stays inside the 80-column line (which I05MES2 then
        // cuts to 80 columns with its leading blank)
        IoerrCase{std::string(70, 'n'), 5, " " + std::string(70, 'n') + " -E- Erro\n"},
        IoerrCase{std::string(120, 'n'), 5, " " + std::string(79, 'n') + "\n"}));

// INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
// ERRCODESTR keeps the string's length: it cuts the text to fit or pads it with blanks, and n is
// the count of characters used ("Error code: {5011}" is 18).
TEST(Errcodestr, TextAndLength) {
    std::string txt(24, '#');
    int n;
    ERRCODESTR(-2147483647 - 1, txt, n);
    EXPECT_EQ(txt, "Error code: {-2147483648");  // 25 characters cut to 24
    std::string wide(30, '#');
    ERRCODESTR(5011, wide, n);
    EXPECT_EQ(wide, "Error code: {5011}            ");
    EXPECT_EQ(n, 18);
}

// ------------------------------------------------------------ line input

struct ReadLine {
    std::string line;
    int nch, ierr;
    // Equality and printing let EXPECT_EQ compare whole vectors of reads and show them on failure.
    bool operator==(const ReadLine& o) const {
        return line == o.line && nch == o.nch && ierr == o.ierr;
    }
};

std::ostream& operator<<(std::ostream& os, const ReadLine& r) {
    return os << "{\"" << r.line << "\", " << r.nch << ", " << r.ierr << "}";
}

// Each read uses its own comment character from comments[]. The buffers start as '#' and the
// counters as -9, so each read must overwrite them all. A line that starts with its comment
// character gives ierr 2. The long line fills the 10-character buffer, but its trailing blank is
// not counted (nch 9). End of file gives ierr 1 with a blank line.
TEST(I05rsl, CommentsBlanksAndEndOfFile) {
    TempFile f("abc !note\n! only a note\n\n   \nxyz\nline that is too long\nABC#x\nlast");
    CHANNELS().open(41, f.path, fortio::Status::Old);
    std::vector<ReadLine> got;
    const std::string comments[] = {"!", "!", "!", "!", "!", "!", "#", " ", "!"};
    for (const std::string& c : comments) {
        std::string line(10, '#');
        int nch = -9, ierr = -9;
        I05RSL(41, line, nch, c, ierr);
        got.push_back({line, nch, ierr});
    }
    CHANNELS().close(41);
    EXPECT_EQ(got, (std::vector<ReadLine>{{"abc       ", 3, 0},
                                          {"          ", 0, 2},
                                          {"          ", 0, 0},
                                          {"          ", 0, 0},
                                          {"xyz       ", 3, 0},
                                          {"line that ", 9, 0},
                                          {"ABC       ", 3, 0},
                                          {"last      ", 4, 0},
                                          {"          ", 0, 1}}));
}

// A zero-length buffer is refused with ierr -2 whatever the unit holds.
TEST(I05rsl, ZeroLengthLine) {
    std::string line;
    int nch, ierr;
    I05RSL(5, line, nch, "!", ierr);
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(nch, 0);
}

// Unit 97 is never opened, so the read fails: an IOERRMSG line is printed and the buffer is
// blanked.
TEST(I05rsl, ReadErrorIsReported) {
    std::string line(8, '#');
    int nch, ierr;
    const std::string out = printed([&] { I05RSL(97, line, nch, "!", ierr); });
    EXPECT_EQ(out.substr(0, 25), " I05RSL ---E- Error code:");
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(nch, 0);
    EXPECT_EQ(line, "        ");
}

// /dev/zero never ends a line, so the read stops at the length limit. It prints the status line,
// then a second line naming the unit, file and record.
TEST(I05rsl, LineWithoutEndIsRefusedWithItsReason) {
    CHANNELS().open(41, "/dev/zero", fortio::Status::Old);
    std::string line(8, '#');
    int nch = -9, ierr = -9;
    const std::string out = printed([&] { I05RSL(41, line, nch, "!", ierr); });
    CHANNELS().close(41);
    EXPECT_EQ(out, " I05RSL ---E- Error code: {5}.\n"
                   " I05RSL --E- line longer than 1048576 characters on unit 41 (file '/dev/zero', "
                   "record 1)\n");
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(nch, 0);
    EXPECT_EQ(line, "        ");
}

// Channel 0 prints a message and throws Stop with status 1 and an empty text. ierr is already -1
// when the exception leaves the call.
TEST(I05rsl, ChannelBelowOneStops) {
    std::string line(8, ' ');
    int nch, ierr;
    int status = -1;
    std::string text = "no stop";
    const std::string out = printed([&] {
        try {
            I05RSL(0, line, nch, "!", ierr);
        } catch (const Stop& s) {
            status = s.status;
            text = s.text;
        }
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(out, " I05RSL --E- Zero or negative input channel number!\n");
    EXPECT_EQ(ierr, -1);
}

// ----------------------------------------------------------- line output

TEST(I05wsl, OneBlankThenTheTrimmedLine) {
    // An all-blank line still writes its leading blank, while an empty line writes nothing at all,
    // not even a newline.
    TempFile f("");
    CHANNELS().open(42, f.path, fortio::Status::Replace);
    int ios = -1;
    I05WSL(42, "abc   ", ios);
    EXPECT_EQ(ios, 0);
    I05WSL(42, "      ", ios);
    I05WSL(42, "", ios);  // length 0: nothing
    CHANNELS().close(42);
    EXPECT_EQ(f.read(), " abc\n \n");
}

// Channels 5 and 6, and any channel below 1, go to SYSINF().outputChannel, which is 6 (stdout)
// here.
TEST(I05wsl, StandardChannelsMeanTheOutputChannel) {
    int ios = -1;
    EXPECT_EQ(printed([&] {
                  I05WSL(6, "six", ios);
                  I05WSL(5, "five", ios);
                  I05WSL(0, "zero", ios);
                  I05WSL(-3, "minus", ios);
              }),
              " six\n five\n zero\n minus\n");
    TempFile f("");
    CHANNELS().open(43, f.path, fortio::Status::Replace);
    SYSINF().outputChannel = 43;
    EXPECT_EQ(printed([&] { I05WSL(6, "to the file", ios); }), "");
    // The output channel is set back to 6 before unit 43 closes, so later tests do not write to a
    // closed unit.
    SYSINF().outputChannel = 6;
    CHANNELS().close(43);
    EXPECT_EQ(f.read(), " to the file\n");
}

// None of the four calls writes a line end, so their output joins into one line.
TEST(Tynocr, NoLineEnd) {
    EXPECT_EQ(printed([] {
                  TYNOCR(" Processing ", "IBMPC");
                  TYNOCR(">", " ");
                  TYNOCR("   ", "IBMPC");
                  TYNOCR("x  ", "VAX  ");
              }),
              " Processing>+x");
}

}  // namespace

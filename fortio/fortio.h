// Fortran-compatible I/O shared by vortan and zorfatom.
//
// Both programs describe their file and screen layouts as Fortran print
// formats.  This module reproduces those formats byte for byte:
//
//   * formatted output from a format list ("(1X,I5,3F9.4,3X,F9.4)"),
//   * formatted input (Iw, Fw.d, Gw.d, Aw, A, nX) with blanks ignored and
//     implied decimals,
//   * list-directed ("free-format") output and input,
//   * unformatted sequential records framed by 4-byte little-endian lengths,
//   * a table of numbered units (channels) over C stdio streams.
//
// A format text is parsed once; Format::get() keeps every parsed format for
// the life of the process, so a call site may pass the text as the layout
// is written and pay the parse only on the first call.
//
// Errors that a Fortran run time would report (bad number on input, end of
// file, a file that cannot be opened, a corrupted record) are thrown as
// fortio::Error (fortio::EndOfFile for the end of a file).  The programs
// catch them in main, print the message on standard error and exit with 2.

#ifndef FORTIO_FORTIO_H
#define FORTIO_FORTIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fortio {

// ---------------------------------------------------------------- errors

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what), text_(what) {}
    explicit Error(const char* what) : Error(std::string(what)) {}
    // An output failure: records written to UNIT did not reach its file.
    Error(const std::string& what, int unit) : std::runtime_error(what), text_(what), lostUnit_(unit) {}
    // The whole message.  A field of a record that the message quotes may
    // hold a NUL byte, where what() ends; the text goes on past it.
    const std::string& text() const { return text_; }
    // The unit whose records were lost, -1 when the error is no such loss.
    int lostUnit() const { return lostUnit_; }

private:
    std::string text_;
    int lostUnit_ = -1;
};

// End of file met where a record or a value was expected.
class EndOfFile : public Error {
public:
    using Error::Error;
};

// ------------------------------------------------------------ list items

// One item of an output list: an integer, a real or a text.  Reals are held
// as double; a float converts exactly, so its printed digits are those of
// the single-precision value.  A float item remembers that it is one: G
// editing judges its F/E bounds in the item's own precision.
class Item {
public:
    enum class Kind { Integer, Real, Text };

    Item(int v) : kind_(Kind::Integer), i_(v) {}
    Item(long v) : kind_(Kind::Integer), i_(v) {}
    Item(long long v) : kind_(Kind::Integer), i_(v) {}
    Item(unsigned v) : kind_(Kind::Integer), i_(v) {}
    Item(unsigned long v) : kind_(Kind::Integer), i_(static_cast<long long>(v)) {}
    Item(unsigned long long v) : kind_(Kind::Integer), i_(static_cast<long long>(v)) {}
    Item(float v) : kind_(Kind::Real), r_(v), single_(true) {}
    Item(double v) : kind_(Kind::Real), r_(v) {}
    Item(const char* v) : kind_(Kind::Text), s_(v) {}
    Item(std::string_view v) : kind_(Kind::Text), s_(v) {}
    Item(const std::string& v) : kind_(Kind::Text), s_(v) {}

    Kind kind() const { return kind_; }
    long long integer() const { return i_; }
    double real() const { return r_; }
    bool single() const { return single_; }   // a REAL(4) item
    std::string_view text() const { return s_; }

private:
    Kind kind_;
    long long i_ = 0;
    double r_ = 0.0;
    bool single_ = false;
    std::string_view s_;   // refers to the caller's text for the call
};

// A contiguous array of values in an output list, as a Fortran array name
// or an implied-do loop writes it: items(x, n) or items(vec).
template <class T>
struct Span {
    const T* data;
    std::size_t size;
};
template <class T>
Span<T> items(const T* data, std::size_t n) { return {data, n}; }
template <class T, class A>
Span<T> items(const std::vector<T, A>& v) { return {v.data(), v.size()}; }

// The flattened output list of one WRITE statement.
class List {
public:
    List() = default;
    List(std::initializer_list<Item> init) : v_(init) {}
    template <class... A>
    explicit List(const A&... a) { (add(a), ...); }

    List& add(const Item& it) { v_.push_back(it); return *this; }
    template <class T>
    List& add(const Span<T>& s) {
        v_.reserve(v_.size() + s.size);
        for (std::size_t k = 0; k < s.size; ++k) v_.push_back(Item(s.data[k]));
        return *this;
    }
    template <class T>
    List& operator<<(const T& x) { return add(x); }

    const Item* data() const { return v_.data(); }
    std::size_t size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    const Item& operator[](std::size_t k) const { return v_[k]; }

private:
    std::vector<Item> v_;
};

// One target of an input list.  Text targets carry their declared length:
// an A edit or a list-directed read cuts or blank-pads the value to it.
class Target {
public:
    enum class Kind { Int, Long, Float, Double, Text };

    Target(int& v) : kind_(Kind::Int), p_(&v) {}
    Target(long& v) : kind_(Kind::Long), p_(&v) {}
    Target(float& v) : kind_(Kind::Float), p_(&v) {}
    Target(double& v) : kind_(Kind::Double), p_(&v) {}
    // A CHARACTER*len variable: the string is resized to len on input.
    Target(std::string& v, std::size_t len) : kind_(Kind::Text), p_(&v), len_(len) {}

    Kind kind() const { return kind_; }
    std::size_t length() const { return len_; }
    // Throws Error when the value does not fit an Int or Long target.
    void setInteger(long long v) const;
    void setReal(double v) const;        // rounds to float for Float targets
    void setText(std::string_view v) const;  // cut or blank-padded to length()
    // Stores a decimal number written in strtod syntax, rounded once to the
    // target's precision (a float target does not pass through double).
    // Returns false, leaving the target unchanged, when the value overflows.
    bool setRealText(const char* decimal) const;

private:
    Kind kind_;
    void* p_;
    std::size_t len_ = 0;
};

// Text target helper: text(name, 30) for a CHARACTER*30 variable.
inline Target text(std::string& s, std::size_t len) { return Target(s, len); }

// ---------------------------------------------------------------- formats
//
// Edit descriptors, laid out as gfortran lays them out: 'text' and "text"
// (quote doubled inside), nHtext, Iw and Iw.m, Fw.d, Ew.d and Ew.dEe (a
// three-digit exponent replaces the letter: 0.1000000-119), Dw.d, ESw.d,
// Gw.d and Gw.dEe, Aw and A, nX, Tn, TLn, TRn, "/", ":", "$" (no line end
// after the statement), kP, SP, SS, S, BN, BZ, and n(...) groups.  The
// scale factor kP stays in force to the end of the statement, also through
// reversion, and acts on E and D fields and on G fields that use E editing.
// Unlike a Fortran run time, it leaves F fields alone on output: these
// layouts write "(...,1P,E10.3,...,F7.1)" meaning the F value as it is.
// On input it acts as in Fortran (F or E without an exponent).  Reversion
// goes back to the last top-level group with its repeat count (or to the
// start).  When the list is used up, output stops at the next data edit
// descriptor or ":"; texts, positioning and "/" before it are written.
// An integer item under F, E, D or G, a real under I, and a text under a
// numeric descriptor (or a number under A) throw Error.

class Format {
public:
    // Parses a format text with or without its outer parentheses, e.g.
    // "(1X,I5,3F9.4)", "('N=',I5,' beads')", "(A10,250(1P,E10.2))".
    // Quoted texts may use ' or " with the quote doubled inside.
    // Throws Error on a malformed format (a programming error).
    explicit Format(std::string_view text);
    ~Format();
    Format(Format&&) noexcept;
    Format& operator=(Format&&) noexcept;

    // The parsed format of a text, parsed on first use and kept.
    static const Format& get(std::string_view text);

    // Formatted output: the records written by WRITE(u, fmt) list, each
    // record followed by '\n'.
    std::string write(const List& list) const;
    // The same records appended to `out` (no allocation once `out` has grown).
    void write(const List& list, std::string& out) const;

    // Formatted input: reads the targets from one or more records.  The
    // record source is asked for a new record at the start and at every
    // "/" or reversion; it throws EndOfFile when there is none.
    class RecordSource {
    public:
        virtual ~RecordSource() = default;
        virtual std::string next() = 0;
        // Where the last record came from, for error messages, e.g.
        // "unit 4, file 'zorfatom.dat', record 7"; empty: the record count
        // of the statement is given instead.
        virtual std::string where() const { return {}; }
    };
    void read(RecordSource& src, std::initializer_list<Target> targets) const;
    // A list of run-time length, e.g. an implied-do loop over an array.
    void read(RecordSource& src, const std::vector<Target>& targets) const;
    // Convenience: reads from the given records (EndOfFile when they run out).
    void read(const std::vector<std::string>& records,
              std::initializer_list<Target> targets) const;

    const std::string& source() const;

    struct Impl;   // the parsed format; opaque outside the module

private:
    std::unique_ptr<Impl> impl_;
};

// WRITE with a format text: format("(1X,I5,F9.4)", n, x) -> " ...\n".
template <class... A>
std::string format(std::string_view fmt, const A&... a) {
    return Format::get(fmt).write(List(a...));
}

// List-directed ("free-format") output of one WRITE(u,*) statement: each
// record starts with one blank; an integer is a blank and its digits; a real
// is a blank, a blank or a minus sign and its magnitude to 9 significant
// digits, trailing zeros dropped, fixed unless below 1E-4 or at least 1E9
// (then "1.5E-05", exponent sign and at least two digits), the point always
// present ("2.", zero is "0."); a text is written as it stands; an item that
// would reach column 80 starts a new record.  Each record ends '\n'.
// The leading blank of a record is the first item's own blank: a number
// brings it, a text at the start of a record gets one put before it.
//   listFormat(5) == " 5\n"; listFormat(2.0) == "  2.\n";
//   listFormat("RG=", 1.5f) == " RG=  1.5\n".
std::string listWrite(const List& list);
// The same record(s) appended to `out`.
void listWrite(const List& list, std::string& out);
template <class... A>
std::string listFormat(const A&... a) { return listWrite(List(a...)); }

// List-directed input of one READ(u,*) statement from a record source:
// values separated by blanks or commas; empty records are passed over
// until every target has a value; the rest of the last record is skipped;
// "/" ends the read leaving the remaining targets unchanged.
// Throws Error on a value that is not a number of the target's kind.
void listRead(Format::RecordSource& src, std::initializer_list<Target> targets);
void listRead(Format::RecordSource& src, const std::vector<Target>& targets);
// Convenience: reads from the given records, e.g. READ(text,*) from one
// field of a line (EndOfFile when they run out).
void listRead(const std::vector<std::string>& records, std::initializer_list<Target> targets);

// --------------------------------------------------- unformatted records

// Builds the bytes of one unformatted record (little-endian IEEE).
class RecordWriter {
public:
    RecordWriter& put(std::int32_t v);
    RecordWriter& put(float v);
    RecordWriter& put(double v);
    RecordWriter& put(const float* v, std::size_t n);
    RecordWriter& put(const double* v, std::size_t n);
    // A CHARACTER*len item: cut or blank-padded to len bytes.
    RecordWriter& putText(std::string_view s, std::size_t len);
    const std::vector<unsigned char>& bytes() const { return b_; }
    void clear() { b_.clear(); }

private:
    std::vector<unsigned char> b_;
};

// Reads values in order from the bytes of one record; reading past the end
// of the record throws Error.
class RecordReader {
public:
    explicit RecordReader(std::vector<unsigned char> bytes);
    std::int32_t getInt32();
    float getFloat();
    double getDouble();
    std::string getText(std::size_t len);
    std::size_t remaining() const { return b_.size() - pos_; }

private:
    std::vector<unsigned char> b_;
    std::size_t pos_ = 0;
};

// ------------------------------------------------------------------ units

// The longest record that formatted input reads: 1 MiB.
constexpr std::size_t kMaxRecordLength = std::size_t{1} << 20;

enum class Status { Old, New, Replace, Unknown, Scratch };
enum class Form { Formatted, Unformatted };
enum class Position { Rewind, Append };

// A table of numbered units.  Unit 5 is standard input, unit 6 standard
// output and unit 0 standard error until the program opens a file on them.
class Units {
public:
    Units();
    ~Units();
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    // OPEN: a unit that is connected is closed first.  Old requires an
    // existing file, New refuses an existing one, Replace and Unknown create
    // or truncate (Unknown with Append keeps the contents), Scratch opens an
    // anonymous file that is removed when closed.  Throws Error on failure.
    // Old opens the file for reading only (a named pipe ends with its
    // writer; a file that may not be written is read all the same), and
    // never waits in the open: a named pipe without a writer reads as an
    // empty file.  The first write opens the same file again for writing at
    // the place reached (an Error when the name now leads to another file,
    // or when that place is not known).  Unknown, New and Replace refuse a
    // file that cannot be written (they open outputs).  No file of a unit is
    // inherited by the programs that the run starts.
    // As in Fortran sequential access, the first write after the open (or
    // after reading or a rewind) makes the written record the last one: an
    // Old or Unknown file is cut there, so an Unknown file that is only read
    // keeps its contents.  Replace flushes the screen first (flushScreen),
    // and before it cuts an earlier file (a regular file that holds
    // something) it commits the run to finish (commitToFinish): a screen
    // whose reader has gone ends the run before an earlier file is cut, and
    // none ends it after.  While outputs are held (holdOutputs), Replace
    // cuts nothing: see there.
    void open(int unit, const std::string& file, Status status,
              Form form = Form::Formatted, Position pos = Position::Rewind);
    // OPEN of an existing file (Old) that the caller reads more than once,
    // also when it is no regular file: a stream that is not (a named pipe,
    // a device) is read to its end here, LIMIT bytes at most, and the unit
    // then reads that copy, which can be rewound; errors and records still
    // name FILE.  A longer stream is refused with an Error that says so.
    void openWhole(int unit, const std::string& file, std::size_t limit, Form form = Form::Formatted);

    // Held outputs.  From holdOutputs() to releaseOutputs(), an open with
    // Status::Replace checks its file as any open does (a folder, a link
    // that leads nowhere, a named pipe that nothing reads, a file that may
    // not be written are refused), and flushes the screen or commits the
    // run to finish as it does, but cuts nothing and makes no missing
    // file: the records written to the unit wait in memory, where they can
    // also be rewound and read back, and so do those of a unit closed
    // meanwhile.  releaseOutputs() then makes each missing file, cuts each
    // earlier one (commitToFinish first when it holds something) and writes
    // its records; the units go on in their files from the place reached,
    // and Replace opens cut at once again.  An Error there names the unit
    // and its file.  Records that are never released (the run stops before:
    // closeAll, the end of the table) are dropped, and every held file
    // stays as it was.  Other statuses are never held.
    void holdOutputs();
    void releaseOutputs();
    // Throws the Error that open(UNIT, FILE, Status::Replace) would throw
    // for a file that cannot be opened (a folder, a symbolic link that
    // leads nowhere, a file or folder that may not be written, a folder on
    // the way that is missing), and opens, makes and cuts nothing.  A named
    // pipe is refused when nothing reads it; one that a program reads is
    // opened for writing and kept open, so that its reader does not see the
    // end of its input, and the first later open of FILE as an output takes
    // that descriptor (closeAll closes one never taken).
    void checkOutput(int unit, const std::string& file);
    // OPEN of an existing file (Old) that the caller reads more than once:
    // a stream that cannot go back to its start (a pipe) is refused at
    // once, before anything is read, by the Error of its rewind.
    void openRewindable(int unit, const std::string& file, Form form = Form::Formatted);
    // Connects the stream F, already open on FILE for writing (the caller
    // opened it with flags of its own), to UNIT as an open of FILE would;
    // the unit owns it from then on.  A unit that is connected is closed
    // first.
    void attach(int unit, std::FILE* f, const std::string& file, Form form = Form::Formatted);
    // OPEN of a file that other processes may append to at the same time
    // (ACTION='WRITE', POSITION='APPEND'): created when absent, never cut.
    // An existing file is appended to also through a symbolic link that
    // leads to it; a new file is only ever made at the name itself, never
    // through a link (a link that leads to no file is an Error).  The
    // records written to the unit are held until it is flushed or closed
    // and then go to the end of the file as one write(2) under an exclusive
    // lock of the file, so that the records of processes that append at
    // once neither mix nor overwrite each other, and those written between
    // two flushes stand together.  Throws Error on failure.
    void openAppending(int unit, const std::string& file);
    // FLUSH: the records written to UNIT so far reach its file (for a unit
    // opened with openAppending, as one piece at the end of the file).
    // Does nothing for a unit that is not connected.  Throws Error when
    // they could not be written (an appending unit has then taken back
    // what part of them went, and holds them no more); the close reports
    // that loss again unless it is marked as reported (reported()).
    void flush(int unit);
    // An appending unit waits a few seconds at most for the lock of its
    // file (a process stopped while it holds the lock holds no one else);
    // it then appends without it, as it does when the lock fails (a file
    // system without locks); before it waits, it flushes the standard
    // streams (flushStandard), and the later appends of this table to that
    // file try the lock only once.  Once, for the unit whose append first
    // went without the lock, the reason: EWOULDBLOCK when another process
    // held the lock too long, else the system error number of the failed
    // lock; 0 otherwise.
    int appendedWithoutLock(int unit);
    // FLUSH where the caller reports a failure later (at the close): as
    // flush, but returns false instead of throwing Error.
    bool tryFlush(int unit);
    // CLOSE: flushes and closes; a scratch file is removed.  Closing a unit
    // that is not connected does nothing.
    // Throws Error when output written to the unit did not all reach its
    // file, unless that loss was marked as reported (reported()).
    void close(int unit);
    // The loss that the output failure E tells of has been told to the user:
    // the close of its unit does not tell it again.  A loss that no caller
    // passes on (one whose Error is caught and dropped) is still reported
    // by the close.
    void reported(const Error& e);
    // CLOSE where a failure has nothing more to report (cleaning up after
    // an error, or a file whose loss the caller states itself): as close,
    // but returns false instead of throwing Error.
    bool tryClose(int unit);
    // Closes every file; units 0, 5 and 6 stay on their standard streams,
    // which are flushed.
    void closeAll();
    // REWIND: back to the first record (a scratch file written and read
    // back).  Does nothing for a unit that is not connected.
    void rewind(int unit);
    bool isOpen(int unit) const;
    std::string fileName(int unit) const;   // "" for scratch and std units

    // Formatted and list-directed output.  Writing to a unit that is not
    // connected does nothing.
    void write(int unit, const Format& fmt, const List& list);
    void write(int unit, std::string_view fmt, const List& list) {
        write(unit, Format::get(fmt), list);
    }
    template <class... A>
    void print(int unit, std::string_view fmt, const A&... a) {
        write(unit, Format::get(fmt), List(a...));
    }
    void writeList(int unit, const List& list);
    template <class... A>
    void printList(int unit, const A&... a) { writeList(unit, List(a...)); }
    // Raw text, already laid out (records separated by '\n').
    void writeText(int unit, std::string_view text);

    // Formatted input: one READ statement.
    // readRecord returns false at the end of the file (a last line without
    // a newline is a record).  A record ends at "\n", "\r\n" or a lone
    // "\r", which is dropped.  A record longer than kMaxRecordLength
    // characters throws Error (a file without line ends is not read into
    // memory whole), and so does a record that finds no memory left.
    bool readRecord(int unit, std::string& record);
    void read(int unit, const Format& fmt, std::initializer_list<Target> targets);
    void read(int unit, std::string_view fmt, std::initializer_list<Target> targets) {
        read(unit, Format::get(fmt), targets);
    }
    void read(int unit, const Format& fmt, const std::vector<Target>& targets);
    void read(int unit, std::string_view fmt, const std::vector<Target>& targets) {
        read(unit, Format::get(fmt), targets);
    }
    void readList(int unit, std::initializer_list<Target> targets);
    void readList(int unit, const std::vector<Target>& targets);

    // Unformatted sequential records.
    void writeUnformatted(int unit, const RecordWriter& rec);
    // Returns false at a clean end of file (no bytes left); throws Error on
    // a short record or markers that do not agree.
    bool readUnformatted(int unit, std::vector<unsigned char>& bytes);

    // Flushes every open output stream and standard output/error, as done
    // before a child process starts.
    void flushAll();
    // Standard output and standard error (units 0 and 6 while they are on
    // them) reach their files, terminals or pipes now, with SIGPIPE as the
    // process has it: at its default action, a pipe whose reader has gone
    // ends the process here (as before a file of the user is deleted or
    // replaced, so that a dead screen ends the run first).  Other failures
    // are left to the program's end.
    void flushScreen();
    // Called right before the run deletes or cuts a file that was there
    // before it (an earlier result that the run replaces): the screen is
    // flushed with SIGPIPE as the process has it (flushScreen), so that a
    // screen whose reader has gone ends the run here with nothing changed;
    // then SIGPIPE is ignored for the rest of the process, and by the
    // programs that it starts later.  A screen that loses its reader after
    // this point no longer ends the run before it has replaced what it
    // deleted or cut: the screen's writes fail, and the program tells that
    // failure at its end.  Calling it again only flushes the screen.
    void commitToFinish();
    // As flushScreen, but SIGPIPE is ignored during the flush, as before a
    // run waits for a lock while it holds records to append: a user who
    // sends the screen to a file sees why the run pauses, and a pipe whose
    // reader has gone never ends the run before its records have gone.
    // Their failures are left to the program's end.
    void flushStandard();
    // FLUSH of every unit that has been written since it was opened, read
    // or rewound (as flush(unit)), so that a run that is ended at once
    // (killed by a signal) leaves the records written so far in its files.
    // Throws Error, naming the unit and its file, when records cannot be
    // written (a full device); once the program has told it (reported()),
    // the close of that unit does not throw for the same loss again.
    // Standard output and standard error are flushed after the files
    // (flushScreen): a screen whose reader has gone ends the process there,
    // with the files whole up to that point; their other failures are left
    // to the program's end, where a failed standard output is reported once.
    void flushWritten();

    // The stdio stream of a unit (nullptr when not connected).
    std::FILE* stream(int unit) const;

    // Called after every open that succeeds, with the unit, the file name
    // ("" for a scratch file) and the status: a test records the files a
    // run reads.  An empty function removes the observer.
    using OpenObserver = std::function<void(int unit, const std::string& file, Status status)>;
    void observeOpens(OpenObserver observer) { open_observer_ = std::move(observer); }

private:
    OpenObserver open_observer_;
    struct Connection;
    std::map<int, std::unique_ptr<Connection>> units_;
    std::set<std::string> lockGivenUp_;   // appended files whose lock was held too long
    Connection* last_ = nullptr;   // the connection of lastUnit_, or none
    int lastUnit_ = 0;
    // holdOutputs(): Replace opens are held until releaseOutputs().
    bool holding_ = false;
    // Held units closed before the release, with their unit numbers.
    std::vector<std::pair<int, std::unique_ptr<Connection>>> closedHeld_;
    // Named pipes at output names that checkOutput found read, each kept
    // open for writing until an open of its name takes it.
    std::map<std::string, int> checkedPipes_;
    // A descriptor for the output FILE (openOutput), or the one that
    // checkOutput kept for it while the name still leads to that pipe.
    int outputDescriptor(const std::string& file, int flags, std::string& why, bool make);
    Connection& require(int unit, const char* what);
    void release(Connection& c, int unit);
    static void dropHeld(Connection& c);
};

}  // namespace fortio

#endif

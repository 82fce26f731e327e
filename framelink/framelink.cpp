// framelink: joins the models of numbered MMDB structure files into one
// "movie" structure file.
//
// All files are MMDB structure records in ASN.1 value notation (".prt").
// The base file <base>.prt is copied to <base>_movie.prt and, right behind
// the first element of its model list, the first model element of each step
// file <base>_1.prt ... <base>_n.prt is inserted in step order.  In an
// inserted element every line "id 4..." (an id whose value begins with the
// digit 4) becomes "id <k + 4> ," for step k, so that the frames of the movie
// carry distinct model ids.
//
// The ASN.1 is never parsed: the files are read in pieces of at most 199
// characters (a line, ended by a newline, CRLF or a lone carriage
// return, or a part of a longer line), each piece is judged by
// its first word and the character after it, and a model element is followed
// from its opening brace to its end by counting braces (at most 32767 levels
// deep), those inside quoted strings left out, so that an element written on
// one line or a brace in a name keeps the steps inside the model list.
// Blank pieces between a "model {" line and the element's opening line are
// passed by; a file that holds a NUL byte is not text and is refused, and so
// is a model list whose first element does not begin a line of its own with
// its brace.
//
// The movie is written to a new file of the run's own beside its final
// name, <base>_movie.prt.part (or .part1, .part2 ... when that name is
// taken: an entry found there is never opened, removed or followed, so
// that runs on one base in one folder do not meet), and takes the final
// name once complete, and only while the partial name still holds the
// run's own file; so a failed run never replaces an earlier movie.  An
// existing movie name that leads to one of the inputs (a symbolic or hard
// link) is refused.  An input that is not a regular file (a named pipe, a
// folder, a socket, a device) is refused before it is read, and opening
// one never waits.  So is an "error.log" that leads to one, and the
// refusal is only shown.  The log is written by this program, a line for
// each message in the toolkit's words, and only when "error.log" holds
// nothing (it is then created) or a regular file with one link that is
// none of the files the run reads (the base file and every step file up
// to the number of steps, those after a missing one included) nor the
// movie or its partial file; otherwise the messages are only shown.  A log
// that the system does not let the run write (a full device, no
// permission) is said on standard error beside the message.
//
// The program entry (main) is the NCBI C Toolkit's: it records the command
// line, initialises the toolkit, calls Nlm_Main below and exits with the
// value it returns: 0 after a complete movie or the usage listing ("-h",
// "--help" or "-"), 2 when standard output cannot take the listing, 1 when the command line is refused (the toolkit's
// refusal is shown on standard error and logged; a number of steps that the
// toolkit would take only after wrapping it into 32 bits is refused in the
// same words).  Every other failure is a
// fatal error post, which shows the message on standard error (and, on a
// terminal, waits for Return), logs it to error.log and ends the process
// with status 1; what was written of the movie stays in the run's ".part"
// file, whose name is shown.  Names in messages show their control
// characters escaped (\t, \n, \r, \xNN).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libplon/new_files.h"
#include "libplon/same_file.h"
#include "libplon/standard_output.h"
#include "libtresk/shown_names.h"

#define THIS_FILE "framelink"
#include <ncbi.h>

namespace {

char steps_min[] = "1";
char steps_max[] = "2147483647";

// Command line: -i base name, -n number of steps.
Nlm_Arg foldargs[2] = {
    {"Input MMDB File Base Name (NO EXTENSION)", "protein", nullptr, nullptr,
     TRUE, 'i', ARG_FILE_IN, 0.0, 0, nullptr},
    {"Number of steps to concatenate", "10", steps_min, steps_max, TRUE, 'n',
     ARG_INT, 0.0, 0, nullptr},
};

// A piece holds at most 199 characters and its terminating NUL.
constexpr size_t kPiece = 200;

// The blank set of the word test: space, tab, newline, vertical tab, form
// feed and carriage return.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
}

// The position of the first non-blank character after the first word of
// the piece when that word is `word` and that character is `next`; nullptr
// otherwise.  A piece with no word or with nothing after its first word
// never passes.
const char *word_then(const char *piece, const char *word, char next)
{
    const char *p = piece;
    while (*p != '\0' && is_blank(*p)) ++p;
    const char *start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    const size_t len = static_cast<size_t>(p - start);
    if (len == 0) return nullptr;
    while (*p != '\0' && is_blank(*p)) ++p;
    if (*p == '\0') return nullptr;

    char first[kPiece];
    std::memcpy(first, start, len);
    first[len] = '\0';
    return Nlm_StringCmp(first, word) == 0 && *p == next ? p : nullptr;
}

// The depth of the braces of an element is a 16-bit count: deeper nesting
// is refused rather than wrapped.
constexpr int kMaxDepth = 32767;

// Where the brace count of a model element stands between pieces: the
// braces open, and whether a quoted string is open (a string may go on over
// several lines).  Braces inside a string are text, not structure; a quote
// written twice inside a string leaves it open, as it should.
struct BraceCount {
    int depth = 0;
    bool quoted = false;
};

// Counts the braces of a piece, from its first character, outside quoted
// strings.  Returns the position just past the brace after which the depth
// is 0 or less (the brace that closes the element), or nullptr when the
// piece ends with the element still open.  `too_deep` is set when a brace
// would open more than kMaxDepth levels.
const char *close_of_element(const char *piece, BraceCount &count, bool &too_deep)
{
    for (const char *p = piece; *p != '\0'; ++p) {
        if (*p == '"') {
            count.quoted = !count.quoted;
        } else if (count.quoted) {
            continue;
        } else if (*p == '{') {
            if (count.depth >= kMaxDepth) {
                too_deep = true;
                return nullptr;
            }
            ++count.depth;
        } else if (*p == '}') {
            --count.depth;
            if (count.depth <= 0) return p + 1;
        }
    }
    return nullptr;
}

// Whether a quoted string is open at the end of a piece, given whether one
// was open at its start.
bool quoted_after(const char *piece, bool quoted)
{
    for (const char *p = piece; *p != '\0'; ++p)
        if (*p == '"') quoted = !quoted;
    return quoted;
}

// Writes the first `len` characters of a piece.
void put_prefix(const char *piece, size_t len, FILE *out)
{
    char head[kPiece];
    std::memcpy(head, piece, len);
    head[len] = '\0';
    Nlm_FilePuts(head, out);
}

// The line ending of a piece that a written line replaces or closes: a
// line read with a carriage return before its newline, or with a lone
// carriage return, keeps that ending when the line is written anew, so that
// a file with CRLF or CR line endings does not come out with mixed ones.
const char *line_end(const char *piece)
{
    const size_t len = std::strlen(piece);
    if (len >= 2 && piece[len - 2] == '\r' && piece[len - 1] == '\n') return "\r\n";
    return len >= 1 && piece[len - 1] == '\r' ? "\r" : "\n";
}

// The movie while it is written: a file of this run's own beside the final
// name, known by its name and by its identity (device and inode), which
// no other entry shares while the run holds it open.
struct Partial {
    std::string name;    // the name it was created under (or last tried)
    bool made = false;   // created by this run
    FILE *file = nullptr;  // its stream while it is written
    dev_t dev = 0;
    ino_t ino = 0;
};
Partial partial;

// Creates the partial movie beside `movie` as a new entry of its own (an
// entry already at a name, whatever it is, is never opened, removed or
// followed): "<movie>.part", or ".part1", ".part2" ... while those are
// taken.  The stream, or nullptr with errno set and `partial.name` the
// name that could not be created.
FILE *open_partial(const std::string &movie)
{
    const int fd = plon::create_beside(movie, partial.name);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE *out = fstat(fd, &st) == 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        // The entry is this run's: kept and named, as after any failure.
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    partial.made = true;
    partial.file = out;
    partial.dev = st.st_dev;
    partial.ino = st.st_ino;
    return out;
}

// Before a fatal post ends the run: the partial movie is kept (flushed) and
// its name shown; an earlier movie keeps its name and contents.
void report_partial()
{
    if (!partial.made) return;
    if (partial.file != nullptr) std::fflush(partial.file);
    std::fprintf(stderr, "framelink: the movie is not complete; the partial output is in %s\n",
                 shownName(partial.name).c_str());
}

// Whether the partial name still holds this run's file (and not a file or
// link put there since).  The caller holds a descriptor of the run's file,
// which keeps its identity from passing to another file.
bool partial_still_named()
{
    struct stat named;
    return lstat(partial.name.c_str(), &named) == 0 && named.st_dev == partial.dev &&
           named.st_ino == partial.ino;
}

// Gives the complete movie in `out` its name `movie`, replacing an earlier
// movie.  Only the run's own file takes it: the partial name is renamed
// only while it still holds that file.  An entry that another process puts
// at the partial name between the check and the rename (microseconds, or
// a process stopped right there) would be renamed in place of the run's
// file: it would take the movie's name, over an earlier movie.  False when
// the movie did not reach the disk whole or the rename cannot be made,
// after a message on standard error that says where the output is.
bool name_movie(FILE *out, const char *movie)
{
    const int held = fcntl(fileno(out), F_DUPFD_CLOEXEC, 0);
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    const bool closed = std::fclose(out) == 0;
    partial.file = nullptr;
    if (held < 0) {
        report_partial();
        return false;
    }
    const bool own = partial_still_named();
    const bool renamed = written && closed && own && std::rename(partial.name.c_str(), movie) == 0;
    close(held);
    if (renamed) return true;
    if (own)
        report_partial();
    else
        std::fprintf(stderr,
                     "framelink: %s no longer holds this run's movie (it was removed, renamed or "
                     "replaced); %s is left as it was\n",
                     shownName(partial.name).c_str(), shownName(movie).c_str());
    return false;
}

bool is_folder(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// What an input that is not a regular file is, for its message.
const char *kind_of(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "an entry of another kind";
}

// Reads the next piece of `in` into `piece`: at most 199 characters,
// ending after a newline, after a carriage return that no newline follows
// (the line end of files from old Macs) or at the 199th character.  False
// at the end of the file; `nul` tells whether the piece holds a NUL byte.
bool read_piece(char *piece, FILE *in, bool &nul)
{
    size_t n = 0;
    nul = false;
    while (n < kPiece - 1) {
        const int ch = getc(in);
        if (ch == EOF) break;
        if (ch == '\0') nul = true;
        piece[n++] = static_cast<char>(ch);
        if (ch == '\n') break;
        if (ch == '\r' && n < kPiece - 1) {
            const int after = getc(in);
            if (after == '\n')
                piece[n++] = '\n';
            else if (after != EOF)
                std::ungetc(after, in);
            break;
        }
    }
    piece[n] = '\0';
    return n > 0;
}

// The next piece of `in`, or false at the end of the file.  A read error is
// fatal: the end of the data that could be read is not the end of the file.
// So is a NUL byte: a file holding one is not text, and the piece would end
// at it.
bool next_piece(char *piece, FILE *in, const char *name)
{
    bool nul = false;
    if (read_piece(piece, in, nul)) {
        if (nul) {
            report_partial();
            ErrPostEx(SEV_FATAL, 1, 1, "Input file %s is not a text file: it holds a NUL byte",
                      shownName(name).c_str());
            return false;
        }
        return true;
    }
    if (std::ferror(in)) {
        report_partial();
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to read input file %s", shownName(name).c_str());
        return false;
    }
    return false;
}

// A piece with no word: only blanks, or empty.
bool is_blank_piece(const char *piece)
{
    for (const char *p = piece; *p != '\0'; ++p)
        if (!is_blank(*p)) return false;
    return true;
}

// The opening line of a model element: the next piece that holds a word.
// Blank pieces before it are copied to `out` (the base file's), or passed
// over when `out` is null (a step file's, whose text before the element is
// not copied).  False at the end of the file.
bool opening_piece(char *piece, FILE *in, const char *name, FILE *out)
{
    for (;;) {
        if (!next_piece(piece, in, name)) return false;
        if (!is_blank_piece(piece)) return true;
        if (out != nullptr) Nlm_FilePuts(piece, out);
    }
}

// Reads a file up to and including the piece that opens its model list: the
// first piece whose first word is "model" followed by "{", outside quoted
// strings.  Each piece read is copied to `out` (the base file's header), or
// passed over when `out` is null (a step file's).  Nothing may follow the
// list's brace on that piece, so that the first element begins on a line of
// its own.  False after a fatal post.
bool pass_header(char *piece, FILE *in, const char *name, FILE *out)
{
    bool quoted = false;
    for (;;) {
        if (!next_piece(piece, in, name)) {
            report_partial();
            ErrPostEx(SEV_FATAL, 1, 1, "No models in input file %s", shownName(name).c_str());
            return false;
        }
        if (out != nullptr) Nlm_FilePuts(piece, out);
        const char *brace = quoted ? nullptr : word_then(piece, "model", '{');
        if (brace != nullptr) {
            if (is_blank_piece(brace + 1)) return true;
            report_partial();
            ErrPostEx(SEV_FATAL, 1, 1, "Input file %s: nothing may follow \"model {\" on its line",
                      shownName(name).c_str());
            return false;
        }
        quoted = quoted_after(piece, quoted);
    }
}

// Where a copied model element ends and what is written after its closing
// brace.
struct ElementEnd {
    long long step;      // 0 for the base file's element, else the step number
    bool last;           // the last step: nothing after the brace
    char *tail;          // base file: receives the rest of the closing piece
};

// Copies the first model element of a file, from the piece after the one
// that opens its model list, to `out`.  The element is the value between
// its opening brace (the first character of its opening line) and the
// matching closing brace; the braces of every piece count, the opening
// line's included, and those inside quoted strings do not.  In a step's
// element, every line "id 4..." outside a string is written with the id
// step + 4.  The base file's element is closed by " ,", the rest of its
// closing piece kept in `end.tail`; a step's element by " ," unless it is
// the last step.  Each line written anew ends as the piece it comes from
// (CRLF or LF).  False after a fatal post.
bool copy_first_element(char *piece, FILE *in, const char *name, FILE *out,
                        const ElementEnd &end)
{
    const bool base = end.step == 0;
    if (!opening_piece(piece, in, name, base ? out : nullptr)) {
        report_partial();
        ErrPostEx(SEV_FATAL, 1, 1, "Input file %s ends inside its first model",
                  shownName(name).c_str());
        return false;
    }
    const char *first = piece;
    while (is_blank(*first)) ++first;
    if (*first == '}') {
        // An empty model list.
        report_partial();
        ErrPostEx(SEV_FATAL, 1, 1, "No models in input file %s", shownName(name).c_str());
        return false;
    }
    if (*first != '{') {
        report_partial();
        ErrPostEx(SEV_FATAL, 1, 1, "Input file %s: its first model does not begin with \"{\"",
                  shownName(name).c_str());
        return false;
    }

    BraceCount count;
    for (bool opening = true;; opening = false) {
        if (!opening) {
            if (!next_piece(piece, in, name)) {
                report_partial();
                ErrPostEx(SEV_FATAL, 1, 1, "Input file %s ends inside its first model",
                          shownName(name).c_str());
                return false;
            }
            const char *four = base || count.quoted ? nullptr : word_then(piece, "id", '4');
            if (four != nullptr) {
                // The braces of an id line are not counted.
                put_prefix(piece, static_cast<size_t>(four - piece), out);
                std::fprintf(out, "%lld ,%s", end.step + 4, line_end(piece));
                continue;
            }
        }
        bool too_deep = false;
        const char *close = close_of_element(piece, count, too_deep);
        if (too_deep) {
            report_partial();
            ErrPostEx(SEV_FATAL, 1, 1, "Input file %s nests too deeply", shownName(name).c_str());
            return false;
        }
        if (close == nullptr) {
            Nlm_FilePuts(piece, out);
            continue;
        }
        put_prefix(piece, static_cast<size_t>(close - piece), out);
        if (base) Nlm_StringCpy(end.tail, close);
        if (base || !end.last) {
            Nlm_FilePuts(" ,", out);
            Nlm_FilePuts(line_end(piece), out);
        }
        return true;
    }
}

// The word that the value of a tag ('i' or 'n', entry `entry` of the
// argument table) was read from on an accepted command line: every
// argument there is a tag ("-i", "-n") with its value either joined to it
// ("-n5") or in the next argument, and the last one of the tag counts.  The
// table's default when there is none.
const char *tag_word(char tag, int entry)
{
    const Nlm_Int4 argc = Nlm_GetArgc();
    char **argv = Nlm_GetArgv();
    const char *word = foldargs[entry].defaultvalue;
    for (Nlm_Int4 i = 1; argv != nullptr && i < argc; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr || arg[0] != '-' || arg[1] == '\0') continue;
        const char *value = arg + 2;
        if (*value == '\0' && i + 1 < argc) value = argv[++i];
        if (arg[1] == tag && value != nullptr) word = value;
    }
    return word;
}

const char *steps_word() { return tag_word('n', 1); }

// The log of the working folder: every message at the log level or above
// is appended to it, one line in the toolkit's words.  The toolkit's own
// log is off (it would open the name and follow whatever link is there);
// the handler below writes each line itself.
const char kLogName[] = "error.log";

// What a run reads and writes, for the log's checks: the base name and the
// number of steps.  Until the command line is taken they are its words
// (every step the toolkit could take when the number is not one).
std::string log_base;
long long log_steps = 0;

// A file that the run reads (an input) or writes (the movie and its
// partial file), by the identity that links share.
struct RunFile {
    dev_t dev;
    ino_t ino;
    std::string name;
    bool input;
};

void add_run_file(std::vector<RunFile> &files, const std::string &name, bool input)
{
    struct stat st;
    if (stat(name.c_str(), &st) == 0) files.push_back({st.st_dev, st.st_ino, name, input});
}

// Whether `entry`, a name in the folder of the base name, is the name of
// one of the steps 1 to `steps`: the base name's last element `leaf`, "_",
// a number without leading zeros and ".prt", as the step names are built.
bool is_step_name(const char *entry, const std::string &leaf, long long steps)
{
    if (std::strncmp(entry, leaf.c_str(), leaf.size()) != 0 || entry[leaf.size()] != '_')
        return false;
    const char *digits = entry + leaf.size() + 1;
    const char *end = digits;
    while (*end >= '0' && *end <= '9') ++end;
    const size_t count = static_cast<size_t>(end - digits);
    if (count == 0 || count > 10 || *digits == '0' || std::strcmp(end, ".prt") != 0) return false;
    return std::strtoll(digits, nullptr, 10) <= steps;
}

// The files of a run on `base` with `steps` steps that exist: the base
// file, every step file up to `steps` (those after a missing one included,
// found by listing their folder, so that a large number of steps costs no
// more than the folder holds), the movie, the first partial name and the
// run's own partial name, and the run's own partial file while it is
// written.  False, with errno set, when the folder
// cannot be listed; one that does not exist holds no step.
bool run_files(const std::string &base, long long steps, std::vector<RunFile> &files)
{
    add_run_file(files, base + ".prt", true);
    const size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    const std::string leaf = base.substr(folder.size());
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        if (errno != ENOENT && errno != ENOTDIR) return false;
    } else {
        int error = 0;
        for (;;) {
            errno = 0;
            const dirent *entry = readdir(dir);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            if (is_step_name(entry->d_name, leaf, steps))
                add_run_file(files, folder + entry->d_name, true);
        }
        closedir(dir);
        if (error != 0) {
            errno = error;
            return false;
        }
    }
    add_run_file(files, base + "_movie.prt", false);
    add_run_file(files, base + "_movie.prt.part", false);
    if (!partial.name.empty()) add_run_file(files, partial.name, false);
    // The run's own partial file by its identity only while the run holds
    // it open: a file removed and closed gives its identity up to the next
    // file made on the device (error.log itself, say).
    if (partial.file != nullptr) files.push_back({partial.dev, partial.ino, partial.name, false});
    return true;
}

const RunFile *run_file_of(const std::vector<RunFile> &files, const struct stat &st)
{
    for (const RunFile &f : files)
        if (f.dev == st.st_dev && f.ino == st.st_ino) return &f;
    return nullptr;
}

// The input of the run that the log's name leads to (a symbolic or hard
// link), or "" when none.
std::string log_input()
{
    struct stat st;
    std::vector<RunFile> files;
    if (stat(kLogName, &st) != 0 || !run_files(log_base, log_steps, files)) return "";
    const RunFile *f = run_file_of(files, st);
    return f != nullptr && f->input ? f->name : "";
}

// The reason the system gave for the last failure, for the messages of
// files that cannot be opened.
const char *reason(int error) { return std::strerror(error != 0 ? error : EIO); }

// A log that the system does not let the run write: said on the screen,
// where the message itself is shown.
void log_not_written(const char *what, int error)
{
    std::fprintf(stderr, "framelink: %s is not written: %s%s\n", kLogName, what, reason(error));
}

// Appends `line` to the log.  The name is opened without following a link
// (a link there, dangling or not, is neither written nor created through)
// and without waiting for a reader (a FIFO), and what was opened is judged
// through the same descriptor: only a regular file with one link that is
// none of the run's files is written.  Anything else stays as it is, and
// the message is only shown.  The line goes in one write, so that a run
// ended at any moment leaves it whole or not at all.
void append_to_log(const std::string &line)
{
    std::vector<RunFile> files;
    if (!run_files(log_base, log_steps, files)) {
        log_not_written("the folder of the inputs cannot be listed: ", errno);
        return;
    }
    const int fd = open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0666);
    if (fd < 0) {
        // A link, a folder, a FIFO without a reader: no log.
        if (errno != ELOOP && errno != EISDIR && errno != ENXIO) log_not_written("", errno);
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        log_not_written("", errno);
    } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && run_file_of(files, st) == nullptr) {
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = write(fd, line.data() + done, line.size() - done);
            if (n <= 0) {
                log_not_written("", n < 0 ? errno : ENOSPC);
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    close(fd);
}

template <size_t N> std::string field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// A message as the toolkit logs it with the options of join_models: the
// severity, the module and codes, the source file and line, the user
// strings and the text.
std::string log_line(const ErrDesc &err)
{
    static const char *const labels[] = {"NOTE", "NOTE", "WARNING", "ERROR", "REJECT",
                                         "FATAL ERROR"};
    const int sev = std::min<int>(std::max<int>(err.severity, SEV_INFO), SEV_FATAL);
    std::string line = std::string(labels[sev]) + ": ";
    const std::string module = field(err.module);
    if (!module.empty()) line += module + " ";
    line += field(err.codestr);
    line += "{" + field(err.srcfile) + ", line " + std::to_string(err.srcline) + "} ";
    for (const ValNode *u = err.userstr; u != nullptr; u = u->next)
        if (u->data.ptrvalue != nullptr)
            line += shownName(static_cast<const char *>(u->data.ptrvalue)) + " ";
    // The toolkit's own messages (a refused argument) may hold control
    // characters of the command line: they are escaped as names are.
    return line + shownName(field(err.errtext)) + "\n";
}

// The toolkit's own messages of a refused command line quote its words as
// they were typed: they are shown as the toolkit shows them ("[caption]
// message" on standard error), with each line's control characters escaped.
MsgAnswer LIBCALLBACK show_escaped(MsgKey, ErrSev, const char *caption, const char *message)
{
    const std::string shown = "[" + shownName(caption != nullptr ? caption : "") + "] " +
                              shownLines(message != nullptr ? message : "") + "\n";
    std::fputs(shown.c_str(), stderr);
    return ANS_OK;
}

// The handler that the toolkit calls for every post, before it shows the
// message and, after a fatal one, ends the run: it logs the message and
// lets the toolkit go on.
int LIBCALLBACK log_message(const ErrDesc *err)
{
    if (err != nullptr && err->severity >= ErrGetLogLevel()) append_to_log(log_line(*err));
    return 0;
}

// True when the number of steps, as written, lies in the argument table's
// range.  The toolkit reads the integer into 32 bits and checks the range
// after that, so a number such as 99999999999 wraps into the range and is
// taken.  Here the written number is read whole (blanks, a sign and the
// digits that begin the word, as the toolkit reads them); one outside the
// range is refused with the toolkit's own message.
bool steps_in_range()
{
    const char *word = steps_word();
    errno = 0;
    const long long n = std::strtoll(word, nullptr, 10);
    const bool in_range = errno == 0 && n >= std::atoll(steps_min) &&
                          n <= std::atoll(steps_max) && n == foldargs[1].intvalue;
    if (!in_range)
        ErrPostEx(SEV_ERROR, 0, 0, "%s [%s] is bad or out of range [%s to %s]",
                  foldargs[1].prompt, shownName(word).c_str(), steps_min, steps_max);
    return in_range;
}

char dash[] = "-";

// True when the command line asks for the usage listing: its only argument
// is "-", "-h" or "--help".
bool usage_asked()
{
    const Nlm_Int4 argc = Nlm_GetArgc();
    char **argv = Nlm_GetArgv();
    if (argc != 2 || argv == nullptr || argv[1] == nullptr) return false;
    return std::strcmp(argv[1], "-") == 0 || std::strcmp(argv[1], "-h") == 0 ||
           std::strcmp(argv[1], "--help") == 0;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the toolkit's program entry keeps a copy of the program
// name that it never frees.  That memory is the toolkit's, not ours; without
// this the leak check would turn every successful run into a failure.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libncbi.so\n";
}
extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

namespace {

// Opens an input for reading.  The open never waits (a named pipe without
// a writer would hold it for ever), and an input that is not a regular file
// (a folder, a named pipe, a socket, a device) is refused before anything
// is read from it.  nullptr after the fatal post, which the partial movie,
// when it is begun, is flushed before.
FILE *open_input(const char *name)
{
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int error = errno;
    struct stat st;
    // A name that cannot be opened is judged by what it leads to: a socket
    // is not opened at all.
    const bool known = fd >= 0 ? fstat(fd, &st) == 0 : stat(name, &st) == 0;
    if (fd >= 0 && !known) error = errno;
    if (known && !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        report_partial();
        ErrPostEx(SEV_FATAL, 1, 1, "Input file %s is not a regular file: it is %s",
                  shownName(name).c_str(), kind_of(st.st_mode));
        return nullptr;
    }
    FILE *in = nullptr;
    if (fd >= 0 && known) {
        // Reads wait for their data, as on any file.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) in = fdopen(fd, "r");
        if (in == nullptr) error = errno;
    }
    if (in == nullptr) {
        if (fd >= 0) close(fd);
        report_partial();
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to open input file %s: %s", shownName(name).c_str(),
                  reason(error));
    }
    return in;
}

int join_models()
{
    ErrSetOptFlags(EO_LOG_SEVERITY | EO_LOG_CODES | EO_LOG_FILELINE |
                   EO_LOG_USERSTR | EO_LOG_ERRTEXT | EO_MSG_SEVERITY |
                   EO_MSG_CODES | EO_MSG_USERSTR | EO_MSG_ERRTEXT |
                   EO_WAIT_KEY | EO_BEEP);
    // The toolkit logs nothing itself: log_message writes each line as the
    // EO_LOG options above lay it out.
    ErrClearOptFlags(EO_LOGTO_USRFILE);
    ErrSetHandler(log_message);
    ErrSetMessageLevel(SEV_FATAL);
    ErrSetLogLevel(SEV_ERROR);
    // The files that a refusal of the command line must not be logged into
    // are those that it names.
    {
        errno = 0;
        const long long asked = std::strtoll(steps_word(), nullptr, 10);
        const long long most = std::atoll(steps_max);
        log_base = tag_word('i', 0);
        log_steps = errno == 0 && asked >= 1 && asked <= most ? asked : most;
    }

    if (usage_asked()) {
        // The toolkit lists the arguments when "-" is the only one.
        Nlm_GetArgv()[1] = dash;
        Nlm_GetArgs("frame link", 2, foldargs);
        return 0;
    }
    // A refused command line is shown on the screen (the toolkit posts the
    // refusal as an error, below the level shown otherwise), without the
    // beep and the wait for a key of a fatal post.
    ErrSetMessageLevel(SEV_ERROR);
    ErrClearOptFlags(EO_WAIT_KEY | EO_BEEP);
    const MessageHook shown_before = SetMessageHook(show_escaped);
    const bool accepted = Nlm_GetArgs("frame link", 2, foldargs) && steps_in_range();
    SetMessageHook(shown_before);
    ErrSetMessageLevel(SEV_FATAL);
    ErrSetOptFlags(EO_WAIT_KEY | EO_BEEP);
    if (!accepted) {
        std::fputs("framelink -h lists the arguments\n", stderr);
        return 1;
    }

    const char *base = foldargs[0].strvalue != nullptr ? foldargs[0].strvalue : "";
    const long long nsteps = foldargs[1].intvalue;

    // File names are sized from the base name, however long it is; a name
    // the system cannot take fails to open and is reported as such.
    const size_t base_len = std::strlen(base);
    std::vector<char> inname(base_len + sizeof ".prt");
    std::vector<char> outname(base_len + sizeof "_movie.prt");
    std::vector<char> stepname(base_len + sizeof "_2147483647.prt");
    Nlm_StringCpy(inname.data(), base);
    Nlm_StringCat(inname.data(), ".prt");
    Nlm_StringCpy(outname.data(), base);
    Nlm_StringCat(outname.data(), "_movie.prt");

    char piece[kPiece];
    char tail[kPiece] = "";

    // The log is an output: one that leads to an input is refused, as the
    // movie is, and the refusal is shown only.
    log_base = base;
    log_steps = nsteps;
    const std::string logged_input = log_input();
    if (!logged_input.empty()) {
        ErrPostEx(SEV_FATAL, 1, 1, "Log file %s is the same file as input file %s", kLogName,
                  shownName(logged_input).c_str());
        return 1;
    }

    FILE *in = open_input(inname.data());
    if (in == nullptr) return 1;
    // The movie is written beside its final name and moved there when it is
    // complete, so that a failed run leaves an earlier movie as it was.  An
    // existing movie name that leads to the base file is refused here, one
    // that leads to a step file when that step is opened.
    if (is_folder(outname.data())) {
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to open output file %s: %s",
                  shownName(outname.data()).c_str(), reason(EISDIR));
        return 1;
    }
    if (plon::same_file(outname.data(), inname.data())) {
        ErrPostEx(SEV_FATAL, 1, 1, "Output file %s is the same file as input file %s",
                  shownName(outname.data()).c_str(), shownName(inname.data()).c_str());
        return 1;
    }
    errno = 0;
    FILE *out = open_partial(outname.data());
    if (out == nullptr) {
        const int error = errno;
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to open output file %s: %s",
                  shownName(partial.name).c_str(), reason(error));
        return 1;
    }
    // Header of the base file, up to and including the line "model {".
    if (!pass_header(piece, in, inname.data(), out)) return 1;

    // The base file's first model element, closed by " ," whatever followed
    // its closing brace; that rest of the line is kept for the end of the
    // inserted elements.
    if (!copy_first_element(piece, in, inname.data(), out, ElementEnd{0, false, tail})) return 1;

    // The first model element of each step file.
    for (long long k = 1; k <= nsteps; ++k) {
        std::snprintf(stepname.data(), stepname.size(), "%s_%lld.prt", base, k);
        FILE *step = open_input(stepname.data());
        if (step == nullptr) return 1;
        if (plon::same_file(outname.data(), stepname.data())) {
            report_partial();
            ErrPostEx(SEV_FATAL, 1, 1, "Output file %s is the same file as input file %s",
                      shownName(outname.data()).c_str(), shownName(stepname.data()).c_str());
            return 1;
        }
        if (!pass_header(piece, step, stepname.data(), nullptr) ||
            !copy_first_element(piece, step, stepname.data(), out,
                                ElementEnd{k, k == nsteps, tail}))
            return 1;
        Nlm_FileClose(step);
    }

    // What followed the base file's first element, then the rest of the
    // base file.
    Nlm_FilePuts(tail, out);
    while (next_piece(piece, in, inname.data())) Nlm_FilePuts(piece, out);
    Nlm_FileClose(in);

    // A movie that did not reach the disk whole is a failure; a whole one
    // takes the movie's name.
    if (!name_movie(out, outname.data())) {
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to write output file %s", shownName(outname.data()).c_str());
        return 1;
    }
    return 0;
}

} // namespace

// The closed standard descriptors are taken before any other code of the
// process runs, so that no file opened by an initialiser (the toolkit's,
// whose program entry also reads its configuration files before it calls
// Nlm_Main) takes their numbers.  An entry of the executable's
// .preinit_array runs before every initialiser, those of the shared
// libraries it loads included, and in a static link before the toolkit's
// own, whatever the link order.
static void take_closed_standard_descriptors(int, char **, char **)
{
    plon::open_closed_standard_descriptors("framelink");
}

__attribute__((section(".preinit_array"), used)) static void (*const take_first)(int, char **, char **) =
    take_closed_standard_descriptors;

Nlm_Int2 Nlm_Main(void)
{
    // The usage listing that standard output could not take fails the run.
    return static_cast<Nlm_Int2>(plon::finish_standard_output("framelink", join_models()));
}

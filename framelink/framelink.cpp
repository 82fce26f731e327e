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
// characters (a line, or a part of a longer line), each piece is judged by
// its first word and the character after it, and a model element is followed
// to its end by counting braces.
//
// The program entry (main) is the NCBI C Toolkit's: it records the command
// line, initialises the toolkit, calls Nlm_Main below and exits with the
// value it returns: 0 after a complete movie, 1 when the command line is
// refused.  Every other failure is a fatal error post, which shows the
// message (and, on a terminal, waits for Return), logs it to error.log and
// ends the process with status 1; the output written so far stays on disk.

#include <cstdio>
#include <cstring>
#include <vector>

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

// True when the first word of the piece is `word` and the first non-blank
// character after it, within the piece, is `next`.  A piece with no word or
// with nothing after its first word never passes.
bool word_then(const char *piece, const char *word, char next)
{
    const char *p = piece;
    while (*p != '\0' && is_blank(*p)) ++p;
    const char *start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    const size_t len = static_cast<size_t>(p - start);
    if (len == 0) return false;
    while (*p != '\0' && is_blank(*p)) ++p;
    if (*p == '\0') return false;

    char first[kPiece];
    std::memcpy(first, start, len);
    first[len] = '\0';
    return Nlm_StringCmp(first, word) == 0 && *p == next;
}

// Counts the braces of a piece into `depth`, from its first character.
// Returns the position just past the brace after which the depth is 0 or
// less (the brace that closes the element), or nullptr when the piece ends
// with the element still open.
const char *close_of_element(const char *piece, Nlm_Int2 &depth)
{
    for (const char *p = piece; *p != '\0'; ++p) {
        if (*p == '{') {
            ++depth;
        } else if (*p == '}') {
            --depth;
            if (depth <= 0) return p + 1;
        }
    }
    return nullptr;
}

// Writes the first `len` characters of a piece.
void put_prefix(const char *piece, size_t len, FILE *out)
{
    char head[kPiece];
    std::memcpy(head, piece, len);
    head[len] = '\0';
    Nlm_FilePuts(head, out);
}

// The next piece of `in`, or false at the end of the file.  A read error is
// fatal: the end of the data that could be read is not the end of the file.
bool next_piece(char *piece, FILE *in, const char *name)
{
    if (Nlm_FileGets(piece, kPiece, in) != nullptr) return true;
    if (std::ferror(in)) {
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to read input file %s", name);
        return false;
    }
    return false;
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

Nlm_Int2 Nlm_Main(void)
{
    ErrSetOptFlags(EO_LOG_SEVERITY | EO_LOG_CODES | EO_LOG_FILELINE |
                   EO_LOG_USERSTR | EO_LOG_ERRTEXT | EO_MSG_SEVERITY |
                   EO_MSG_CODES | EO_MSG_USERSTR | EO_MSG_ERRTEXT |
                   EO_LOGTO_USRFILE | EO_WAIT_KEY | EO_BEEP);
    ErrSetMessageLevel(SEV_FATAL);
    ErrSetLogLevel(SEV_ERROR);

    if (!Nlm_GetArgs("frame link", 2, foldargs)) return 1;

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
    Nlm_Int2 depth = 0;

    FILE *in = Nlm_FileOpen(inname.data(), "r");
    if (in == nullptr) {
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to open input file %s", inname.data());
        return 1;
    }
    FILE *out = Nlm_FileOpen(outname.data(), "w");
    if (out == nullptr) {
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to open output file %s", outname.data());
        Nlm_FileClose(in);
        return 1;
    }

    // Header of the base file, up to and including the line "model {".
    for (;;) {
        if (!next_piece(piece, in, inname.data())) {
            ErrPostEx(SEV_FATAL, 1, 1, "No models in input file");
            return 1;
        }
        Nlm_FilePuts(piece, out);
        if (word_then(piece, "model", '{')) break;
    }

    // The base file's first model element, closed by " ," whatever followed
    // its closing brace; that rest of the line is kept for the end of the
    // inserted elements.
    if (!next_piece(piece, in, inname.data())) {
        ErrPostEx(SEV_FATAL, 1, 1, "Input file %s ends inside its first model",
                  inname.data());
        return 1;
    }
    Nlm_FilePuts(piece, out);
    depth = 1;
    while (depth > 0) {
        if (!next_piece(piece, in, inname.data())) {
            ErrPostEx(SEV_FATAL, 1, 1, "Input file %s ends inside its first model",
                      inname.data());
            return 1;
        }
        const char *end = close_of_element(piece, depth);
        if (end != nullptr) {
            Nlm_StringCpy(tail, end);
            put_prefix(piece, static_cast<size_t>(end - piece), out);
            Nlm_FilePuts(" ,\n", out);
        } else {
            Nlm_FilePuts(piece, out);
        }
    }

    // The first model element of each step file.
    for (long long k = 1; k <= nsteps; ++k) {
        std::snprintf(stepname.data(), stepname.size(), "%s_%lld.prt", base, k);
        FILE *step = Nlm_FileOpen(stepname.data(), "r");
        if (step == nullptr) {
            ErrPostEx(SEV_FATAL, 1, 1, "Unable to open input file %s",
                      stepname.data());
            return 1;
        }

        for (;;) {
            if (!next_piece(piece, step, stepname.data())) {
                ErrPostEx(SEV_FATAL, 1, 1, "No models in input file");
                return 1;
            }
            if (word_then(piece, "model", '{')) break;
        }

        if (!next_piece(piece, step, stepname.data())) {
            ErrPostEx(SEV_FATAL, 1, 1, "Input file %s ends inside its first model",
                      stepname.data());
            return 1;
        }
        Nlm_FilePuts(piece, out);
        depth = 1;
        while (depth > 0) {
            if (!next_piece(piece, step, stepname.data())) {
                ErrPostEx(SEV_FATAL, 1, 1,
                          "Input file %s ends inside its first model",
                          stepname.data());
                return 1;
            }
            if (word_then(piece, "id", '4')) {
                // The braces of an id line are not counted.
                const char *four = std::strchr(piece, '4');
                put_prefix(piece, static_cast<size_t>(four - piece), out);
                std::fprintf(out, "%lld ,\n", k + 4);
                continue;
            }
            const char *end = close_of_element(piece, depth);
            if (end != nullptr) {
                put_prefix(piece, static_cast<size_t>(end - piece), out);
                if (k < nsteps) Nlm_FilePuts(" ,\n", out);
            } else {
                Nlm_FilePuts(piece, out);
            }
        }
        Nlm_FileClose(step);
    }

    // What followed the base file's first element, then the rest of the
    // base file.
    Nlm_FilePuts(tail, out);
    while (next_piece(piece, in, inname.data())) Nlm_FilePuts(piece, out);
    if (std::ferror(in)) return 1;
    Nlm_FileClose(in);

    // A movie that did not reach the disk whole is a failure.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        ErrPostEx(SEV_FATAL, 1, 1, "Unable to write output file %s",
                  outname.data());
        return 1;
    }
    Nlm_FileClose(out);
    return 0;
}

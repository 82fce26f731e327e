// File specifications: splitting a path into its fields and composing file
// names, for four kinds of file system.

#include "libtresk/file_specifications.h"

#include <algorithm>
#include <string>

#include "libtresk/messages.h"
#include "libtresk/shown_names.h"
#include "libtresk/string_utilities.h"
#include "libtresk/word_grammar.h"

namespace {

// Longest specification and longest message text.
constexpr int kMaxSpec = 256;
// Longest message text in bytes. shownPrefix cuts each line to it, so an escaped name never ends
// mid-escape.
constexpr std::size_t kMessage = 80;
// Work texts of the name split and of the composed names.
constexpr std::size_t kWork = 256;

// Indent of every continuation line of a message, so the line sits under the text that follows the
// routine name and severity tag.
const std::string kContinuation(13, ' ');

// The printed names of the six fields, in their order.
const char* const kFieldNames[6] = {"NODE", "DEVICE", "DIRECTORY", "FILE NAME", "EXTENSION",
                                    "OTHER"};
// The field identifiers used to look up the limits.
const char* const kLimitIds[6] = {"NODE", "DEVICE", "DIRECTORY", "NAME", "EXTENSION", "OTHER"};

enum class FileSystem { Fat, Fat32, Unix, Vms, Unknown };

// The file system named by an identifier (prefixes, either case).
FileSystem fileSystemOf(std::string_view id) {
    // FAT32 is tested before FAT because any identifier that starts with "FAT32" also starts with
    // "FAT" and would otherwise be taken as FAT.
    if (STARTSW(id, "FAT32", 1)) return FileSystem::Fat32;
    if (STARTSW(id, "FAT", 1)) return FileSystem::Fat;
    if (STARTSW(id, "VMS", 1)) return FileSystem::Vms;
    if (STARTSW(id, "UNIX", 1)) return FileSystem::Unix;
    return FileSystem::Unknown;
}

// The limit of field K (0..5) on a file system; UNIX, VMS and unknown
// kinds share their column.
int limitOf(FileSystem fs, int k) {
    // Indexed by FileSpecField. For example, fat[FS_NAME] = 8 and fat[FS_EXTENSION] = 3 give the
    // 8.3 form.
    static const int fat[6] = {0, 1, 256, 8, 3, 0};
    static const int fat32[6] = {0, 1, 256, 256, 256, 0};
    // An out-of-range field, such as the -1 of limitFieldOf for an unknown identifier, gives 0 on
    // every file system.
    if (k < 0 || k > 5) return 0;
    if (fs == FileSystem::Fat) return fat[k];
    if (fs == FileSystem::Fat32) return fat32[k];
    // UNIX, VMS and Unknown all reach this line, which is why Z03FSLEN's unknown kind gets the
    // UNIX limits.
    return 256;
}

// The field (0..5) named by an identifier prefix, -1 for none.
int limitFieldOf(std::string_view id) {
    if (STARTSW(id, "DEV", 1)) return FS_DEVICE;
    if (STARTSW(id, "DIR", 1)) return FS_DIRECTORY;
    if (STARTSW(id, "NA", 1)) return FS_NAME;
    if (STARTSW(id, "EX", 1)) return FS_EXTENSION;
    if (STARTSW(id, "NO", 1)) return FS_NODE;
    if (STARTSW(id, "OT", 1)) return FS_OTHER;
    return -1;
}

// Drops only trailing blanks, up to TRIMLEN. Leading blanks stay.
std::string_view trimmed(std::string_view s) {
    return s.substr(0, static_cast<std::size_t>(TRIMLEN(s)));
}

// S between double quotes, its control characters escaped (the text may be
// a name typed or read from a file).
std::string quoted(std::string_view s) { return "\"" + shownName(s) + "\""; }

// An identifier between double quotes, a single blank when it is blank.
std::string quotedId(std::string_view id) {
    // A blank identifier is shown as a quoted single blank, so the message still displays
    // something between the quotes.
    const std::string_view t = trimmed(id);
    return quoted(t.empty() ? std::string_view(" ") : t);
}

// One message text, cut to 80 bytes at a whole character or escape.
void say(const std::string& text) { I05MES(shownPrefix(text, kMessage)); }

// The four-line warning of a value cut to its limit.
void sayCut(const std::string& head, std::string_view what, std::string_view cut) {
    say(head);
    say(kContinuation + quoted(what));
    say(kContinuation + "truncated to:");
    say(kContinuation + quoted(cut));
}

// The three lines of an unknown file system.
void sayUnknownFileSystem(const char* routine, std::string_view id) {
    // These lines have 12 blanks plus a leading blank in the text, so they line up with the
    // 13-blank continuation lines.
    say(std::string(routine) + " ---E- Unknown file system identifier: " + quotedId(id));
    say(std::string(12, ' ') + " Must be FAT, FAT32, UNIX, VMS, ...");
    say(std::string(12, ' ') + " Check whether " + quoted("@sysinf") +
        " is included in the main program.");
}

// The characters that a bare file name may not hold.
std::string_view forbiddenIn(FileSystem fs) {
    switch (fs) {
    case FileSystem::Fat:
    case FileSystem::Fat32:
        return "\\:";
    case FileSystem::Vms:
        return "[]:";
    case FileSystem::Unix:
        return "/";
    default:
        return "";
    }
}

bool holdsAny(std::string_view s, std::string_view set) {
    // An empty set never matches. An Unknown file system therefore forbids no character.
    return !set.empty() && s.find_first_of(set) != std::string_view::npos;
}

// TEXT cut or blank-padded into the fixed-length OUT.
void assign(std::string& out, std::string_view text) {
    // Blanks OUT first, then copies at most out.size() bytes, so a longer TEXT is cut silently.
    // Callers that must detect the cut compare sizes themselves.
    BLKFILL(out);
    text.substr(0, std::min(text.size(), out.size())).copy(out.data(), std::min(text.size(), out.size()));
}

// ------------------------------------------------------------- the parse

class Parser {
public:
    // Holds references to FIELDS and to the trimmed specification, so it must not outlive R02PFS's
    // locals.
    Parser(std::array<std::string, 6>& fields, const std::string& work, std::string_view fsys)
        : fields_(fields), work_(work), fsys_(fsys) {}

    // 0 while all goes well, raised to 1 by a cut warning, and set negative by fail.
    int status = 0;

    // The status of each lookup is ignored. For an unknown kind Z03FSLEN prints its warning and
    // returns 256 before R02PFS rejects the file system.
    void lookUpLimits() {
        for (int k = 0; k < 6; ++k) {
            int ierr;
            limits_[k] = Z03FSLEN(fsys_, kLimitIds[k], ierr);
        }
    }

    void parseFatOrUnix(bool fat);
    void parseVms();

    // The message line of an error -1 to -5.
    void report() const {
        // Only errors -1 to -5 are reported here. R02PFS prints its own lines for -6 and -10, and
        // warnings print at the point of the cut.
        if (status > -1 || status < -5) return;
        // failField_ is -1 only after a -4 from mergeSplit, whose text names no field.
        const std::string field = failField_ >= 0 ? kFieldNames[failField_] : "";
        std::string text;
        switch (status) {
        case -1: text = "Multiple " + field + " definition"; break;
        case -2: text = field + " field not in order"; break;
        case -3: text = "Wrong " + field + " field"; break;
        case -4: text = "Something wrong"; break;
        default: text = "Dimensioned " + field + " field length exceeded"; break;
        }
        say("R02PFS ---E- " + text + " in");
        say(kContinuation + quoted(work_));
    }

private:
    std::array<std::string, 6>& fields_;
    const std::string& work_;
    std::string_view fsys_;
    int limits_[6] = {0, 0, 0, 0, 0, 0};
    int current_ = 0;     // the latest field filled, 1..6 (0 at the start)
    int failField_ = -1;  // the field named in the error message
    std::string directory_;

    // Overwrites the status even when it is already negative, so the last failure recorded is the
    // one reported.
    void fail(int s, int field) {
        status = s;
        failField_ = field;
    }
    void raise(int s) {
        // Only moves upward and only from a non-negative status, so a warning never hides an
        // error.
        if (status >= 0) status = std::max(status, s);
    }
    // A non-blank field counts as already given; this is the test behind the -1 "Multiple" errors.
    bool filled(int k) const { return TRIMLEN(fields_[static_cast<std::size_t>(k)]) > 0; }

    // Stores VALUE into field K: -5 when it is longer than the element.
    void store(int k, std::string_view value) {
        std::string& f = fields_[static_cast<std::size_t>(k)];
        // The whole value is compared with the element's declared length. On -5 the field keeps
        // its previous contents.
        if (value.size() > f.size()) {
            fail(-5, k);
            return;
        }
        // Once any error is set, no field changes any more.
        if (status >= 0) assign(f, value);
    }
    // An extension is cut to its element without a status.
    void storeExtension(std::string_view value) {
        // assign cuts the extension to the element, so extensions never yield -5.
        if (status >= 0) assign(fields_[FS_EXTENSION], value);
    }

    // Merges the status of the name split: -1 stays, other errors are -4.
    bool mergeSplit(int s) {
        // R02PFN's -1 (too many dots) is reported against EXTENSION, giving "Multiple EXTENSION
        // definition".
        if (s == -1) {
            fail(-1, FS_EXTENSION);
            return false;
        }
        if (s < 0) {
            // Other split errors (-5, -9, -10) become -4 with no field name.
            fail(-4, -1);
            return false;
        }
        // A positive split status, such as a FAT 8.3 cut, becomes the warning 1.
        raise(s);
        return true;
    }

    void fatDevice(std::string_view w);
    void directoryComponent(std::string_view w, bool fat);
    void fileName(std::string_view w);
};

void Parser::fatDevice(std::string_view w) {
    // A device after a directory or file name (current_ 3 or 4) is out of order. A second device
    // right after the first passes this test and fails the next one with -1.
    if (current_ >= 3) return fail(-2, FS_DEVICE);
    if (filled(FS_DEVICE)) return fail(-1, FS_DEVICE);
    std::string_view value = w;
    const int limit = limits_[FS_DEVICE];
    // On FAT the device limit is 1. For example, "CD:" is cut to "C" with the four-line warning
    // and status 1. An empty device (a lone ":") skips the check.
    if (!w.empty() && static_cast<int>(w.size()) > limit) {
        value = w.substr(0, static_cast<std::size_t>(std::max(limit, 0)));
        sayCut("R02PFS ---W- DEVICE name too long:", w, value);
        raise(1);
    }
    // The cut device is kept: the warning has just told the user so.
    store(FS_DEVICE, value);
    // Setting current_ to 2 lets directory components and a file name follow.
    current_ = 2;
}

void Parser::directoryComponent(std::string_view w, bool fat) {
    // A directory component after the file name (current_ 4) is out of order.
    if (current_ >= 4) return fail(-2, FS_DIRECTORY);
    // The first component starts the directory text afresh; later ones append to it.
    if (current_ < 3) {
        current_ = 3;
        directory_.clear();
    }
    // An empty component (a leading "/" or a doubled separator) adds nothing. This is why
    // "/models/a" gives DIRECTORY "models".
    if (w.empty()) return;
    // "~" is accepted only as the first UNIX component; for example, "a/~/b" fails with -2.
    if (!fat && w == "~" && !directory_.empty()) return fail(-2, FS_DIRECTORY);
    std::string component;
    // These special components bypass the name split and are kept exactly as typed.
    if (w == "." || w == ".." || (!fat && w == "~")) {
        component = std::string(w);
    } else {
        std::string name(kWork, ' '), ext(kWork, ' ');
        int s;
        // Splitting and recomposing validates the component. On FAT it also cuts the component to
        // 8.3, with R02PFN's warnings and status 1.
        R02PFN(w, name, ext, fsys_, s);
        if (!mergeSplit(s)) return;
        std::string composed(kWork, ' ');
        R02CFN(composed, name, ext, fsys_, s);
        // A -1 from composing is treated as -4, so only the split's -1 is reported as a repeated
        // extension.
        if (!mergeSplit(s == -1 ? -4 : s)) return;
        // A FAT component takes its 8.3 form; a UNIX component is kept as
        // typed (recomposing "v1." would drop its final dot).
        component = fat ? std::string(trimmed(composed)) : std::string(w);
    }
    // Components are joined with the file system's separator, for example "DOS\SUB" on FAT.
    if (!directory_.empty()) directory_ += fat ? '\\' : '/';
    directory_ += component;
    // The whole accumulated path is stored again after each component, so -5 fires as soon as the
    // joined path exceeds the element.
    store(FS_DIRECTORY, directory_);
}

void Parser::fileName(std::string_view w) {
    std::string name(kWork, ' '), ext(kWork, ' ');
    int s;
    R02PFN(w, name, ext, fsys_, s);
    if (!mergeSplit(s)) return;
    const std::string_view n = trimmed(name), e = trimmed(ext);
    // A blank part leaves its field untouched. For example, ".bashrc" on UNIX gives a blank name
    // and the extension "bashrc".
    if (!n.empty()) store(FS_NAME, n);
    if (!e.empty()) storeExtension(e);
    // current_ advances only when something was stored.
    if (!n.empty() || !e.empty()) current_ = 4;
}

void Parser::parseFatOrUnix(bool fat) {
    // Without this case, the lone empty component would leave DIRECTORY blank.
    if (!fat && work_ == "/") {
        store(FS_DIRECTORY, "/");
        return;
    }
    const char separator = fat ? '\\' : '/';
    const std::string_view delims = fat ? " :\\" : " /";
    // The only argument that changes from call to call; it carries the scanner from one word to
    // the next.
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, ' '};
    std::string word(kWork, ' ');
    for (;;) {
        int nch = 0, ierr = 0;
        char ch = ' ', dch = ' ';
        R02GEL0(work_, -1, delims, word, nch, ch, dch, save, ierr);
        // -1 ends the scan with no error. -3 (unmatched brackets) is kept; any other negative
        // becomes -4.
        if (ierr == -1) break;
        if (ierr < 0) {
            fail(ierr == -3 ? -3 : -4, FS_DIRECTORY);
            break;
        }
        // Scanner statuses 1 and 3 mark the final word.
        const bool last = ierr == 1 || ierr == 3;
        // A final separator, as in "dir/", leaves an empty last word that is ignored, so DIRECTORY
        // stays "dir".
        if (last && nch == 0) break;  // after a final separator
        const std::string_view w(word.data(), static_cast<std::size_t>(nch));
        // The dispatch is by the delimiter that ended the word: ':' means a device (FAT only) and
        // the separator means a directory component; ".." and "~" count as directory components
        // even as the last word. Anything else is the file name.
        if (fat && ch == ':')
            fatDevice(w);
        else if (ch == separator || w == ".." || (!fat && w == "~"))
            directoryComponent(w, fat);
        else
            fileName(w);
        // Stops at the first error, so the fields filled before it keep their values.
        if (status < 0 || last) break;
    }
}

void Parser::parseVms() {
    std::string word(kWork, ' ');
    std::string stack(32, ' ');
    // Scanner state shared across the calls, together with the bracket stack.
    int nfound = 0, wstart = 0, pos = 0, state = 1, depth = 0;
    char ch = ' ', dch = ' ';
    auto isBracket = [](char c) { return c == '[' || c == ']' || c == '<' || c == '>'; };
    for (;;) {
        int nch = 0, ierr = 0;
        R02GEL(work_, -1, " :.;", "[]<>", "", 0, word, nch, nfound, wstart, pos, ch, dch, state,
               depth, stack, ierr);
        if (ierr == -1) break;
        if (ierr < 0) {
            fail(ierr == -3 ? -3 : -4, FS_DIRECTORY);
            break;
        }
        const bool last = ierr == 1 || ierr == 3;
        if (last && nch == 0) break;
        std::string_view value(word.data(), static_cast<std::size_t>(nch));
        int field, below;
        // A colon followed by another colon at pos ends a node name; pos is advanced so the
        // scanner skips the second colon.
        if (ch == ':') {
            if (pos >= 1 && pos < static_cast<int>(work_.size()) &&
                work_[static_cast<std::size_t>(pos)] == ':') {
                field = FS_NODE;
                // below is the lowest current_ that puts this field out of order. For example, in
                // "X;1.Y" the version sets current_ 6, and the extension (below 6) then fails with
                // -2.
                below = 2;
                ++pos;  // the second colon is passed over
            } else {
                field = FS_DEVICE;
                below = 3;
            }
        } else if (nch >= 2 && isBracket(value.front()) && isBracket(value.back())) {
            field = FS_DIRECTORY;
            below = 4;
            value = value.substr(1, value.size() - 2);
        } else if (dch == '.') {
            field = FS_EXTENSION;
            below = 6;
        } else if (dch == ';') {
            field = FS_OTHER;
            below = 7;
        } else {
            field = FS_NAME;
            below = 5;
        }
        if (current_ >= below) {
            fail(-2, field);
        } else if (filled(field)) {
            fail(-1, field);
        } else {
            // A negative limit is treated as 0. Under VMS every limit is 256.
            const int limit = std::max(limits_[field], 0);
            if (static_cast<int>(value.size()) > limit) {
                value = value.substr(0, static_cast<std::size_t>(limit));
                // Unlike the FAT warning, this one shows the field's name rather than the value
                // that was cut.
                sayCut("R02PFS ---W- Field string too long:", kFieldNames[field], value);
                raise(1);
            }
            if (field == FS_EXTENSION)
                storeExtension(value);
            else
                store(field, value);
            // current_ becomes field+1, so the order test compares field positions directly.
            current_ = field + 1;
        }
        if (status < 0 || last) break;
    }
}

}  // namespace

// ------------------------------------------------------------------ R02PFS

void R02PFS(std::string_view SPEC, std::array<std::string, 6>& FIELDS, std::string_view FSYS,
            int& IERR) {
    // All fields are blanked first, so every early return leaves them blank.
    for (std::string& f : FIELDS) BLKFILL(f);
    IERR = 0;
    const int length = TRIMLEN(SPEC);
    // The length excludes trailing blanks, so exactly 256 characters is accepted.
    if (length > kMaxSpec) {
        say("R02PFS ---E- Too long file specification, exceeds 256 in");
        say(kContinuation + quoted(SPEC.substr(0, static_cast<std::size_t>(length))));
        IERR = -6;
        return;
    }
    int first, last;
    // first and last are 1-based bounds of the non-blank text; first 0 means SPEC is blank.
    STRBND(SPEC, first, last);
    if (first == 0) {
        IERR = 2;
        return;
    }
    const std::string work(SPEC.substr(static_cast<std::size_t>(first - 1),
                                       static_cast<std::size_t>(last - first + 1)));
    Parser parser(FIELDS, work, FSYS);
    parser.lookUpLimits();
    // This test is case-sensitive, unlike the others. "FAT32" takes this branch with FAT32 limits,
    // while "fat" falls through to -10.
    if (FSYS.substr(0, 3) == "FAT") {
        parser.parseFatOrUnix(true);
    } else if (STARTSW(FSYS, "VMS", 1)) {
        parser.parseVms();
    } else if (STARTSW(FSYS, "UNIX", 1)) {
        parser.parseFatOrUnix(false);
    } else {
        sayUnknownFileSystem("R02PFS", FSYS);
        IERR = -10;
        return;
    }
    parser.report();
    IERR = parser.status;
}

// ------------------------------------------------------------------ R02FSE

std::string R02FSE(std::string_view SPEC, std::string_view ELEMENT, std::string_view FSYS, int& NCH,
                   int& IERR, int LEN) {
    std::array<std::string, 6> fields;
    // Every element holds 128 characters, so any value longer than that gives -5 from R02PFS.
    for (std::string& f : fields) f.assign(128, ' ');
    R02PFS(SPEC, fields, FSYS, IERR);
    static const char* const ids[6] = {"NODE", "DEVICE", "DIRECTORY", "NAME", "EXTENSION", "OTHER"};
    int k = -1;
    for (int i = 0; i < 6 && k < 0; ++i)
        if (STREQ(ELEMENT, ids[i], 1)) k = i;
    // A negative LEN gives an empty result.
    std::string result(static_cast<std::size_t>(std::max(LEN, 0)), ' ');
    if (k < 0) {
        say("R02FSE ---E- Wrong element identifier: " + quotedId(ELEMENT) + ".");
        IERR = -11;
    } else {
        assign(result, trimmed(fields[static_cast<std::size_t>(k)]));
    }
    // NCH is measured after the cut to LEN, so it never exceeds LEN; it is 0 for an unknown
    // ELEMENT.
    NCH = TRIMLEN(result);
    return result;
}

// ------------------------------------------------------------------ R02PFN

void R02PFN(std::string_view FNAME, std::string& NAME, std::string& EXT, std::string_view FSYS,
            int& IERR) {
    BLKFILL(NAME);
    BLKFILL(EXT);
    IERR = 0;
    // Unlike R02PFS's dispatch, this test accepts the identifier in either case.
    const FileSystem fs = fileSystemOf(FSYS);
    if (fs == FileSystem::Unknown) {
        sayUnknownFileSystem("R02PFN", FSYS);
        IERR = -10;
        return;
    }
    const std::string_view fn = trimmed(FNAME);
    if (holdsAny(fn, forbiddenIn(fs))) {
        say(fs == FileSystem::Unix ? "R02PFN ---E- Directory field is not permitted in"
                                   : "R02PFN ---E- Device and directory fields are not permitted in");
        say(kContinuation + quoted(fn));
        IERR = -9;
        return;
    }
    const std::size_t dot = fn.find('.');
    std::string_view name = fn.substr(0, std::min(dot, fn.size()));
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : fn.substr(dot + 1);
    // Outside UNIX a second dot is an error. For example, "A.B.C" leaves NAME "A", EXT "B" and
    // status -1.
    if (fs != FileSystem::Unix) {
        const std::size_t second = ext.find('.');
        if (second != std::string_view::npos) {
            say("R02PFN ---E- Too many dots in " + quoted(fn));
            assign(NAME, name);
            assign(EXT, ext.substr(0, second));
            IERR = -1;
            return;
        }
    }
    if (fs == FileSystem::Fat || fs == FileSystem::Fat32) {
        // FAT allows 8 and 3, FAT32 allows 256 and 256. For example, "LONGFILENAME.TEXT" on FAT
        // gives "LONGFILE" and "TEX", two warnings and status 1.
        const std::size_t nameLimit = static_cast<std::size_t>(limitOf(fs, FS_NAME));
        const std::size_t extLimit = static_cast<std::size_t>(limitOf(fs, FS_EXTENSION));
        if (name.size() > nameLimit) {
            sayCut("R02PFN ---W- File name string too long:", name, name.substr(0, nameLimit));
            name = name.substr(0, nameLimit);
            IERR = 1;
        }
        if (ext.size() > extLimit) {
            sayCut("R02PFN ---W- Extension string too long:", ext, ext.substr(0, extLimit));
            ext = ext.substr(0, extLimit);
            IERR = 1;
        }
    }
    // assign cuts to the sizes of NAME and EXT; the tests below compare the lengths before that
    // cut.
    assign(NAME, name);
    assign(EXT, ext);
    auto tooLong = [&](const char* field) {
        say(std::string("R02PFN ---E- Dimensioned ") + field + " field length exceeded in");
        say(kContinuation + quoted(fn));
        IERR = -5;
    };
    // Both tests may fire, printing two messages. -5 overrides the warning 1.
    if (name.size() > NAME.size()) tooLong("FILE NAME");
    if (ext.size() > EXT.size()) tooLong("EXTENSION");
}

// ------------------------------------------------------------------ R02CFN

void R02CFN(std::string& FNAME, std::string_view NAME, std::string_view EXT, std::string_view FSYS,
            int& IERR) {
    // Blanked first, so the -9 return leaves FNAME blank.
    BLKFILL(FNAME);
    IERR = 0;
    // An unknown kind does not return early. The name is still composed with limits of 256, and
    // -10 is set at the end.
    const FileSystem fs = fileSystemOf(FSYS);
    std::string_view name = trimmed(NAME);
    std::string_view ext = trimmed(EXT);
    if (holdsAny(name, forbiddenIn(fs))) {
        say(fs == FileSystem::Unix ? "R02CFN ---E- Directory fields are not  permitted in"
                                   : "R02CFN ---E- Device and directory fields are not  permitted in");
        say(kContinuation + quoted(name));
        IERR = -9;
        return;
    }
    std::string message;
    const std::size_t nameLimit = static_cast<std::size_t>(limitOf(fs, FS_NAME));
    const std::size_t extLimit = static_cast<std::size_t>(limitOf(fs, FS_EXTENSION));
    // Each later condition replaces the message, so only the last one is printed.
    if (name.size() > nameLimit) {
        name = name.substr(0, nameLimit);
        IERR = 1;
        message = "R02CFN ---W- File name too long, truncated to " + quoted(name);
    }
    if (ext.size() > extLimit) {
        ext = ext.substr(0, extLimit);
        IERR = 1;
        message = "R02CFN ---W- Extension too long, truncated to " + quoted(ext);
    }
    // A blank NAME with an extension gives ".EXT".
    std::string result(name);
    if (!ext.empty()) {
        result += '.';
        result += ext;
    }
    // -5 overrides the warning 1. FNAME then holds the result cut to its length.
    if (result.size() > FNAME.size()) {
        IERR = -5;
        message = "R02CFN ---E- Dimensioned file specification length exceeded.";
    }
    assign(FNAME, result);
    // Set last, so -10 overrides every other status.
    if (fs == FileSystem::Unknown) {
        IERR = -10;
        message = "R02CFN ---E- Unknown file system specified: " + quoted(trimmed(FSYS));
    }
    if (IERR != 0 && !message.empty()) say(message);
}

// ---------------------------------------------------------------- Z03FSLEN

int Z03FSLEN(std::string_view FSYS, std::string_view FIELD, int& IERR) {
    IERR = 0;
    const FileSystem fs = fileSystemOf(FSYS);
    if (fs == FileSystem::Unknown) {
        say("Z03FSLEN -W- Unknown file system identifier: " + quotedId(FSYS) + ".");
        IERR = -10;
    }
    // An unknown kind falls to the 256 column of limitOf, and an unknown FIELD gives 0.
    return limitOf(fs, limitFieldOf(FIELD));
}

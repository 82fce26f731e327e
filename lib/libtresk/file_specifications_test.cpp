/*
 * Table-driven gtest cases fix the behaviour of five routines: R02PFS splitting a file
 * specification into six fields, R02FSE returning one of those fields by element name, R02PFN
 * splitting a bare file name into name and extension, R02CFN joining the two, and Z03FSLEN giving
 * each field's length limit for a file system. Each case names a file system, the input, the
 * expected trimmed outputs, the status and the exact text printed during the call. printed()
 * captures that text, so wording, quoting and line breaks are compared byte for byte.
 */
#include "libtresk/file_specifications.h"

#include <gtest/gtest.h>

#include "test_support/printed.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Drops only trailing blanks, so a leading blank or a leftover '#' from the fill stays visible to
// the comparison; an all-blank string gives npos and becomes empty.
std::string trimmed(const std::string& s) {
    const std::size_t n = s.find_last_not_of(' ');
    return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// A continuation line as printed: the message blank and 13 blanks.
std::string cont(const std::string& text) { return std::string(14, ' ') + text + "\n"; }

// Builds a four-line cut warning: the header after one blank, then three continuation lines
// holding the quoted original, the fixed words truncated to:, and the quoted cut text.
std::string fourLines(const std::string& head, const std::string& what, const std::string& cut) {
    return " " + head + "\n" + cont("\"" + what + "\"") + cont("truncated to:") +
           cont("\"" + cut + "\"");
}

// The message of a specification longer than 256, whose line shows SHOWN.
std::string tooLong(const std::string& shown) {
    // The quote is left open and no newline follows, because the expected line ends exactly where
    // the printed specification is cut.
    return " R02PFS ---E- Too long file specification, exceeds 256 in\n" + cont("\"" + shown);
}

// Two-line error form shared by R02PFS messages: the text followed by in, then the whole
// specification quoted on a continuation line.
std::string error(const std::string& text, const std::string& work) {
    return " R02PFS ---E- " + text + " in\n" + cont("\"" + work + "\"");
}

// One R02PFS case; length is the size each field string is given before the call, and cases with a
// short length exercise the -5 status and the cut extension.
struct SpecCase {
    std::string name;
    std::string fs, spec;
    std::array<std::string, 6> fields;  // NODE .. OTHER, without trailing blanks
    int status;
    std::string output;
    std::size_t length = 128;  // declared length of every field
};

// gtest finds this overload by argument lookup and prints the case name for a failing parameter
// instead of a byte dump.
void PrintTo(const SpecCase& c, std::ostream* os) { *os << c.name; }
// Name generator for the instantiations, so each case's name becomes its test name; the names must
// stay unique within a suite and contain only letters, digits and underscores.
std::string specName(const ::testing::TestParamInfo<SpecCase>& info) { return info.param.name; }

class R02pfs : public ::testing::TestWithParam<SpecCase> {};

// Every field starts as length copies of '#' and ierr as 99, so a position the routine leaves
// unwritten survives trimming and a status it never sets fails the check.
TEST_P(R02pfs, FieldsStatusAndMessages) {
    const SpecCase& c = GetParam();
    std::array<std::string, 6> fields;
    for (std::string& f : fields) f.assign(c.length, '#');
    int ierr = 99;
    // Argument order is specification, fields, file-system identifier, status; the lambda captures
    // by reference so the routine writes straight into fields and ierr.
    const std::string out = printed([&] { R02PFS(c.spec, fields, c.fs, ierr); });
    EXPECT_EQ(ierr, c.status);
    EXPECT_EQ(out, c.output);
    for (int k = 0; k < 6; ++k) {
        // Size is checked apart from content: the routine must blank-pad to the declared length,
        // not resize the string.
        EXPECT_EQ(fields[k].size(), c.length) << "field " << k;
        EXPECT_EQ(trimmed(fields[k]), c.fields[k]) << "field " << k;
    }
}

// 252 characters plus .dat give 256, the longest specification the Longest case accepts; TooLong
// uses 257.
const std::string k252(252, 'x');

// UNIX results: a leading slash is dropped but inner ones stay in the directory, and the extension
// starts at the first dot of the name. A blank or empty specification gives 2, a field out of
// order -2, a field string too short -5 and more than 256 characters -6. Fields parsed before an
// error keep their values and later ones are blank. The cut cases show the quoted line stopping
// before the three bytes after 65 x, before a tab, or before a control byte after 63 x, rather
// than splitting them.
INSTANTIATE_TEST_SUITE_P(
    Unix, R02pfs,
    ::testing::Values(
        SpecCase{"RelativePath", "UNIX", "models/lyso.pdb", {"", "", "models", "lyso", "pdb", ""}, 0, ""},
        SpecCase{"LeadingSlashDropped", "UNIX", "/home/a/b.dat", {"", "", "home/a", "b", "dat", ""}, 0, ""},
        SpecCase{"ExtensionFromFirstDot", "UNIX", "a.tar.gz", {"", "", "", "a", "tar.gz", ""}, 0, ""},
        SpecCase{"BlanksAroundDropped", "unix", "   a.b   ", {"", "", "", "a", "b", ""}, 0, ""},
        SpecCase{"TildeFirst", "UNIX", "~/x.dat", {"", "", "~", "x", "dat", ""}, 0, ""},
        SpecCase{"TildeLater", "UNIX", "a/~/x", {"", "", "a", "", "", ""}, -2,
                 error("DIRECTORY field not in order", "a/~/x")},
        SpecCase{"DirectoryAfterName", "UNIX", "x.dat y/", {"", "", "", "x", "dat", ""}, -2,
                 error("DIRECTORY field not in order", "x.dat y/")},
        SpecCase{"EscapedInTheMessage", "UNIX", "a/~/\x1b[31mx", {"", "", "a", "", "", ""}, -2,
                 error("DIRECTORY field not in order", "a/~/\\x1b[31mx")},
        SpecCase{"FinalSlash", "UNIX", "dir/", {"", "", "dir", "", "", ""}, 0, ""},
        SpecCase{"SlashAlone", "UNIX", "/", {"", "", "/", "", "", ""}, 0, ""},
        SpecCase{"DotDot", "UNIX", "a/../b", {"", "", "a/..", "b", "", ""}, 0, ""},
        SpecCase{"DotDotAlone", "UNIX", "..", {"", "", "..", "", "", ""}, 0, ""},
        SpecCase{"DottedDirectory", "UNIX", "v1.2/x", {"", "", "v1.2", "x", "", ""}, 0, ""},
        // a directory that ends in a dot keeps it
        SpecCase{"DirectoryWithFinalDot", "UNIX", "v1./x", {"", "", "v1.", "x", "", ""}, 0, ""},
        SpecCase{"HiddenFile", "UNIX", ".bashrc", {"", "", "", "", "bashrc", ""}, 0, ""},
        // a later file-name word replaces the name, and the extension when it has one
        SpecCase{"LaterNameKeepsExtension", "UNIX", "a.txt b", {"", "", "", "b", "txt", ""}, 0, ""},
        SpecCase{"LaterNameAndExtension", "UNIX", "a.txt b.c", {"", "", "", "b", "c", ""}, 0, ""},
        SpecCase{"Blank", "UNIX", "    ", {"", "", "", "", "", ""}, 2, ""},
        SpecCase{"Empty", "UNIX", "", {"", "", "", "", "", ""}, 2, ""},
        SpecCase{"Longest", "UNIX", k252 + ".dat", {"", "", "", k252, "dat", ""}, 0, "", 256},
        SpecCase{"TooLong", "UNIX", std::string(257, 'x'), {"", "", "", "", "", ""}, -6,
                 tooLong(std::string(66, 'x'))},
        // The line is cut before a character or an escape that would cross
        // its 80th column, never inside it.
        SpecCase{"TooLongCutBeforeAWholeCharacter", "UNIX", std::string(65, 'x') + "\xe2\x82\xac" + k252,
                 {"", "", "", "", "", ""}, -6, tooLong(std::string(65, 'x'))},
        SpecCase{"TooLongCutBeforeATabEscape", "UNIX", std::string(65, 'x') + "\t" + k252,
                 {"", "", "", "", "", ""}, -6, tooLong(std::string(65, 'x'))},
        SpecCase{"TooLongCutBeforeAByteEscape", "UNIX", std::string(63, 'x') + "\x1b" + k252,
                 {"", "", "", "", "", ""}, -6, tooLong(std::string(63, 'x'))},
        SpecCase{"FieldTooShort", "UNIX", "models/lyso.pdb", {"", "", "", "", "", ""}, -5,
                 error("Dimensioned DIRECTORY field length exceeded", "models/lyso.pdb"), 4},
        SpecCase{"NameTooLongForField", "UNIX", "ab/lysozyme.pdb", {"", "", "ab", "", "", ""}, -5,
                 error("Dimensioned FILE NAME field length exceeded", "ab/lysozyme.pdb"), 4},
        // an extension is cut to its field without a status
        SpecCase{"ExtensionCutToField", "UNIX", "a.abcdef", {"", "", "", "a", "abcd", ""}, 0, "", 4}),
    specName);

// FAT cuts the name to 8 and the extension to 3 characters with status 1, and the device to one
// character; directory components get the same cuts. A second dot in any component gives -1,
// reported first by R02PFN and then by R02PFS, and two devices or a device after a directory are
// errors as well. FAT32 cuts nothing, and an unknown identifier gives -10 with every field blank.
INSTANTIATE_TEST_SUITE_P(
    Fat, R02pfs,
    ::testing::Values(
        SpecCase{"TooManyDots", "FAT", "A.B.C", {"", "", "", "", "", ""}, -1,
                 " R02PFN ---E- Too many dots in \"A.B.C\"\n" +
                     error("Multiple EXTENSION definition", "A.B.C")},
        SpecCase{"LongNameAndExtension", "FAT", "C:\\DOS\\LONGFILENAME.TEXT",
                 {"", "C", "DOS", "LONGFILE", "TEX", ""}, 1,
                 fourLines("R02PFN ---W- File name string too long:", "LONGFILENAME", "LONGFILE") +
                     fourLines("R02PFN ---W- Extension string too long:", "TEXT", "TEX")},
        SpecCase{"LongDevice", "FAT", "AB:X", {"", "A", "", "X", "", ""}, 1,
                 fourLines("R02PFS ---W- DEVICE name too long:", "AB", "A")},
        SpecCase{"DeviceAlone", "FAT", "C:", {"", "C", "", "", "", ""}, 0, ""},
        SpecCase{"TwoDevices", "FAT", "C:D:X", {"", "C", "", "", "", ""}, -1,
                 error("Multiple DEVICE definition", "C:D:X")},
        SpecCase{"DeviceAfterDirectory", "FAT", "DOS\\C:X", {"", "", "DOS", "", "", ""}, -2,
                 error("DEVICE field not in order", "DOS\\C:X")},
        SpecCase{"DirectoryComponentsCut", "FAT", "\\LONGDIRNAME.ABCD\\SUB\\X.Y",
                 {"", "", "LONGDIRN.ABC\\SUB", "X", "Y", ""}, 1,
                 fourLines("R02PFN ---W- File name string too long:", "LONGDIRNAME", "LONGDIRN") +
                     fourLines("R02PFN ---W- Extension string too long:", "ABCD", "ABC")},
        SpecCase{"DottedDirectory", "FAT", "A.B.C\\X", {"", "", "", "", "", ""}, -1,
                 " R02PFN ---E- Too many dots in \"A.B.C\"\n" +
                     error("Multiple EXTENSION definition", "A.B.C\\X")},
        SpecCase{"Fat32Limits", "FAT32", "C:\\LONGDIRNAME\\LONGFILENAME.TEXT",
                 {"", "C", "LONGDIRNAME", "LONGFILENAME", "TEXT", ""}, 0, ""},
        // the parse insists on "FAT" in upper case
        SpecCase{"LowerCaseFat", "fat", "A", {"", "", "", "", "", ""}, -10,
                 " R02PFS ---E- Unknown file system identifier: \"fat\"\n"
                 "              Must be FAT, FAT32, UNIX, VMS, ...\n"
                 "              Check whether \"@sysinf\" is included in the main program.\n"}),
    specName);

// VMS fills all six fields from node::device:[directory]name.extension;version, and angle brackets
// are accepted like square ones. A bracket without its partner gives -3, with an R02GEL line
// naming the bracket printed before the R02PFS error, and a field parsed earlier, such as DISK, is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Vms, R02pfs,
    ::testing::Values(
        SpecCase{"FullSpecification", "VMS", "NODE::DISK:[DIR.SUB]FILE.EXT;3",
                 {"NODE", "DISK", "DIR.SUB", "FILE", "EXT", "3"}, 0, ""},
        SpecCase{"AngleBrackets", "vms", "DISK:<DIR>F", {"", "DISK", "DIR", "F", "", ""}, 0, ""},
        SpecCase{"DeviceAfterExtension", "VMS", "FILE.EXT DISK:X", {"", "", "", "FILE", "EXT", ""}, -2,
                 error("DEVICE field not in order", "FILE.EXT DISK:X")},
        SpecCase{"TwoExtensions", "VMS", "A.B.C", {"", "", "", "A", "B", ""}, -1,
                 error("Multiple EXTENSION definition", "A.B.C")},
        SpecCase{"NodeAfterDevice", "VMS", "DISK:NODE::X", {"", "DISK", "", "", "", ""}, -2,
                 error("NODE field not in order", "DISK:NODE::X")},
        SpecCase{"UnmatchedBracket", "VMS", "DISK:[DIR", {"", "DISK", "", "", "", ""}, -3,
                 " R02GEL ---E- Unmatched boundaries: [\n" + error("Wrong DIRECTORY field", "DISK:[DIR")},
        SpecCase{"StrayCloser", "VMS", "DIR]X", {"", "", "", "", "", ""}, -3,
                 " R02GEL ---E- Unmatched boundaries: ]\n" + error("Wrong DIRECTORY field", "DIR]X")}),
    specName);

// With an unknown file system, six Z03FSLEN warnings, one for each field's limit, come before
// R02PFS's own error, and the status is -10.
TEST(R02pfs, UnknownFileSystemWarnsForEveryLimit) {
    std::array<std::string, 6> fields;
    for (std::string& f : fields) f.assign(16, ' ');
    int ierr = 0;
    const std::string out = printed([&] { R02PFS("a.b", fields, "NTFS", ierr); });
    EXPECT_EQ(ierr, -10);
    std::string expected;
    for (int k = 0; k < 6; ++k) expected += " Z03FSLEN -W- Unknown file system identifier: \"NTFS\".\n";
    expected +=
        " R02PFS ---E- Unknown file system identifier: \"NTFS\"\n"
        "              Must be FAT, FAT32, UNIX, VMS, ...\n"
        "              Check whether \"@sysinf\" is included in the main program.\n";
    EXPECT_EQ(out, expected);
}

// ------------------------------------------------------------------ R02FSE

TEST(R02fse, ElementInEitherCase) {
    // The element name matches in any case. Without a length argument the result is 128
    // characters, and nch counts the element's characters without padding.
    int nch = -1, ierr = 99;
    std::string r;
    EXPECT_EQ(printed([&] { r = R02FSE("models/lyso.pdb", "name", "UNIX", nch, ierr); }), "");
    EXPECT_EQ(r.size(), 128u);
    EXPECT_EQ(trimmed(r), "lyso");
    EXPECT_EQ(nch, 4);
    EXPECT_EQ(ierr, 0);
    // A length of 2 cuts pdb to pd, and nch then reports the 2 characters kept rather than the 3
    // parsed.
    r = R02FSE("models/lyso.pdb", "Extension", "UNIX", nch, ierr, 2);
    EXPECT_EQ(r, "pd");
    EXPECT_EQ(nch, 2);
}

// An unknown element name gives -11, nch 0 and a blank result of the requested length; an empty
// name appears as one blank inside the quotes.
TEST(R02fse, WrongElement) {
    int nch = -1, ierr = 0;
    std::string r;
    EXPECT_EQ(printed([&] { r = R02FSE("models/lyso.pdb", "FILENAME", "UNIX", nch, ierr, 20); }),
              " R02FSE ---E- Wrong element identifier: \"FILENAME\".\n");
    EXPECT_EQ(r, std::string(20, ' '));
    EXPECT_EQ(nch, 0);
    EXPECT_EQ(ierr, -11);
    EXPECT_EQ(printed([&] { r = R02FSE("x", "", "UNIX", nch, ierr); }),
              " R02FSE ---E- Wrong element identifier: \" \".\n");
}

// A parse error still yields what was parsed before it: a from a/~/x, blank-padded to 8, with ierr
// carrying R02PFS's -2.
TEST(R02fse, FieldReturnedAfterAParseError) {
    int nch = 0, ierr = 0;
    std::string r;
    printed([&] { r = R02FSE("a/~/x", "DIRECTORY", "UNIX", nch, ierr, 8); });
    EXPECT_EQ(r, "a       ");
    EXPECT_EQ(ierr, -2);
}

// ------------------------------------------------------------------ R02PFN

struct PfnCase {
    std::string name;
    std::string fs, fname;
    // nameLen and extLen size the two output strings; a size shorter than the text gives -5 with
    // the text cut to fit.
    std::size_t nameLen, extLen;
    std::string outName, outExt;
    int status;
    std::string output;
};

void PrintTo(const PfnCase& c, std::ostream* os) { *os << c.name; }

class R02pfn : public ::testing::TestWithParam<PfnCase> {};

// The same '#' fill and 99 sentinel as in R02pfs make unwritten positions and an unset status
// visible.
TEST_P(R02pfn, Split) {
    const PfnCase& c = GetParam();
    std::string name(c.nameLen, '#'), ext(c.extLen, '#');
    int ierr = 99;
    EXPECT_EQ(printed([&] { R02PFN(c.fname, name, ext, c.fs, ierr); }), c.output);
    EXPECT_EQ(ierr, c.status);
    EXPECT_EQ(name.size(), c.nameLen);
    EXPECT_EQ(ext.size(), c.extLen);
    EXPECT_EQ(trimmed(name), c.outName);
    EXPECT_EQ(trimmed(ext), c.outExt);
}

// UNIX keeps every dot after the first in the extension, while FAT and VMS give -1 for a second
// dot after filling name and extension from the first two parts. FAT cuts the name to 8 with
// status 1 but FAT32 does not, and fat32 is accepted in lower case. Any directory or device part
// gives -9 with both outputs blank, and an unknown file system gives -10.
INSTANTIATE_TEST_SUITE_P(
    Table, R02pfn,
    ::testing::Values(
        PfnCase{"UnixDots", "UNIX", "a.tar.gz", 16, 16, "a", "tar.gz", 0, ""},
        PfnCase{"NoDot", "UNIX", "README", 16, 16, "README", "", 0, ""},
        PfnCase{"FatTooManyDots", "FAT", "A.B.C", 16, 16, "A", "B", -1,
                " R02PFN ---E- Too many dots in \"A.B.C\"\n"},
        PfnCase{"VmsTooManyDots", "VMS", "A.B.C", 16, 16, "A", "B", -1,
                " R02PFN ---E- Too many dots in \"A.B.C\"\n"},
        PfnCase{"FatCut", "FAT", "ABCDEFGHIJ.TXT", 16, 16, "ABCDEFGH", "TXT", 1,
                fourLines("R02PFN ---W- File name string too long:", "ABCDEFGHIJ", "ABCDEFGH")},
        PfnCase{"Fat32NotCut", "fat32", "ABCDEFGHIJ.TEXT", 16, 16, "ABCDEFGHIJ", "TEXT", 0, ""},
        PfnCase{"UnixDirectory", "UNIX", "a/b", 16, 16, "", "", -9,
                " R02PFN ---E- Directory field is not permitted in\n" + cont("\"a/b\"")},
        PfnCase{"FatDevice", "FAT", "C:X", 16, 16, "", "", -9,
                " R02PFN ---E- Device and directory fields are not permitted in\n" + cont("\"C:X\"")},
        PfnCase{"VmsDirectory", "VMS", "[A]X", 16, 16, "", "", -9,
                " R02PFN ---E- Device and directory fields are not permitted in\n" + cont("\"[A]X\"")},
        PfnCase{"NameLongerThanText", "UNIX", "abcdef.x", 3, 16, "abc", "x", -5,
                " R02PFN ---E- Dimensioned FILE NAME field length exceeded in\n" + cont("\"abcdef.x\"")},
        PfnCase{"ExtensionLongerThanText", "UNIX", "a.xyz", 16, 2, "a", "xy", -5,
                " R02PFN ---E- Dimensioned EXTENSION field length exceeded in\n" + cont("\"a.xyz\"")},
        PfnCase{"UnknownFileSystem", "NTFS", "a.b", 16, 16, "", "", -10,
                " R02PFN ---E- Unknown file system identifier: \"NTFS\"\n"
                "              Must be FAT, FAT32, UNIX, VMS, ...\n"
                "              Check whether \"@sysinf\" is included in the main program.\n"}));

// ------------------------------------------------------------------ R02CFN

struct CfnCase {
    std::string name;
    std::string fs, fname, ext;
    // length is the size of the result string, which keeps that size while the joined text is
    // blank-padded into it.
    std::size_t length;
    std::string result;
    int status;
    std::string output;
};

void PrintTo(const CfnCase& c, std::ostream* os) { *os << c.name; }

class R02cfn : public ::testing::TestWithParam<CfnCase> {};

TEST_P(R02cfn, Compose) {
    const CfnCase& c = GetParam();
    std::string out(c.length, '#');
    int ierr = 99;
    EXPECT_EQ(printed([&] { R02CFN(out, c.fname, c.ext, c.fs, ierr); }), c.output);
    EXPECT_EQ(ierr, c.status);
    EXPECT_EQ(out.size(), c.length);
    EXPECT_EQ(trimmed(out), c.result);
}

// Both parts are trimmed before joining, the dot appears only with an extension, and a blank name
// still gives .dat. When FAT cuts both parts only the extension warning is printed. A result
// longer than the string gives -5 with the text cut to fit, and an unknown file system gives -10
// yet still joins a.b.
INSTANTIATE_TEST_SUITE_P(
    Table, R02cfn,
    ::testing::Values(
        CfnCase{"NameAndExtension", "UNIX", "lyso   ", "pdb  ", 32, "lyso.pdb", 0, ""},
        CfnCase{"ExtensionOnly", "UNIX", "   ", "dat", 32, ".dat", 0, ""},
        CfnCase{"NameOnly", "UNIX", "lyso", "", 32, "lyso", 0, ""},
        CfnCase{"FatBothCutOnlyLastMessage", "FAT", "ABCDEFGHIJ", "TEXT", 32, "ABCDEFGH.TEX", 1,
                " R02CFN ---W- Extension too long, truncated to \"TEX\"\n"},
        CfnCase{"FatNameCut", "FAT", "ABCDEFGHIJ", "", 32, "ABCDEFGH", 1,
                " R02CFN ---W- File name too long, truncated to \"ABCDEFGH\"\n"},
        CfnCase{"ResultTooLong", "FAT", "ABCDEFGHIJ", "TXT", 5, "ABCDE", -5,
                " R02CFN ---E- Dimensioned file specification length exceeded.\n"},
        CfnCase{"UnixDirectory", "UNIX", "a/b", "c", 32, "", -9,
                " R02CFN ---E- Directory fields are not  permitted in\n" + cont("\"a/b\"")},
        CfnCase{"FatDevice", "FAT32", "C:B", "c", 32, "", -9,
                " R02CFN ---E- Device and directory fields are not  permitted in\n" + cont("\"C:B\"")},
        CfnCase{"UnknownFileSystem", "NTFS", "a", "b", 32, "a.b", -10,
                " R02CFN ---E- Unknown file system specified: \"NTFS\"\n"}));

// ---------------------------------------------------------------- Z03FSLEN

struct LenCase {
    std::string fs, field;
    int length, status;
    std::string output;
};

void PrintTo(const LenCase& c, std::ostream* os) { *os << c.fs << "/" << c.field; }

class Z03fslen : public ::testing::TestWithParam<LenCase> {};

// n starts at -1 and ierr at 99 so every lookup must set both.
TEST_P(Z03fslen, Limit) {
    const LenCase& c = GetParam();
    int ierr = 99, n = -1;
    EXPECT_EQ(printed([&] { n = Z03FSLEN(c.fs, c.field, ierr); }), c.output);
    EXPECT_EQ(n, c.length);
    EXPECT_EQ(ierr, c.status);
}

// Identifiers and field names match in any case. FAT allows 0 for the node, 1 for the device, 8
// for the name, 3 for the extension and 256 for the directory; the FAT32 name, VMS node and UNIX
// EX get 256, while OTHER and FILE NAME get 0 with status 0. An unknown identifier gives 256 and
// -10, with a warning that shows an empty identifier as one blank and cuts a 90-character one to
// 34 characters with no closing quote.
INSTANTIATE_TEST_SUITE_P(
    Table, Z03fslen,
    ::testing::Values(
        LenCase{"fat32", "name", 256, 0, ""}, LenCase{"FAT", "NODE", 0, 0, ""},
        LenCase{"FAT", "DEVICE", 1, 0, ""}, LenCase{"FAT", "NAME", 8, 0, ""},
        LenCase{"Fat", "extension", 3, 0, ""}, LenCase{"FAT", "DIRECTORY", 256, 0, ""},
        LenCase{"FAT32", "OTHER", 0, 0, ""}, LenCase{"VMS", "NODE", 256, 0, ""},
        LenCase{"UNIX", "EX", 256, 0, ""}, LenCase{"UNIX", "FILE NAME", 0, 0, ""},
        LenCase{"NTFS", "NAME", 256, -10, " Z03FSLEN -W- Unknown file system identifier: \"NTFS\".\n"},
        LenCase{"", "NAME", 256, -10, " Z03FSLEN -W- Unknown file system identifier: \" \".\n"},
        LenCase{std::string(90, 'Q'), "NAME", 256, -10,
                " Z03FSLEN -W- Unknown file system identifier: \"" + std::string(34, 'Q') + "\n"}));

}  // namespace

/*
 * Checks the console dialogs by feeding standard input from a string, then comparing the captured
 * standard output and the texts the routines fill. PRMLINE is checked column by column through a
 * parameter table. The dialogs run inside the Dialog fixture, whose run wrapper turns a thrown
 * Stop into flags so a test can go on after the program would have ended. Expected prompts are
 * rebuilt through PRMLINE itself, so the dialog tests check only the framing around the layout.
 * Several tests close channel 5 before a call to make the line reader fail.
 */
#include "libquib/dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "fortio/fortio.h"
#include "libtresk/channels.h"
#include "libtresk/stop.h"
#include "libtresk/sysinf.h"
#include "test_support/printed.h"
#include "test_support/standard_input.h"

namespace {

// Helpers that build the expected runs of dots and padding.
std::string dots(int n) { return std::string(static_cast<std::size_t>(n), '.'); }
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// ----------------------------------------------------------------- PRMLINE

struct PromptCase {
    std::string name;
    std::string text, dflt;
    int length, endcol, minw;
    std::string line;  // without trailing blanks
};

// Makes gtest name each parameter by its case name in test output rather than dumping every field.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class Prmline : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prmline, Columns) {
    const PromptCase& c = GetParam();
    // The line is prefilled with '#', so any column PRMLINE leaves unset shows up as a mismatch;
    // PRMLINE must blank the whole line first.
    std::string line(static_cast<std::size_t>(c.length), '#');
    PRMLINE(c.text, c.dflt, line, c.endcol, c.minw);
    ASSERT_EQ(line.size(), static_cast<std::size_t>(c.length));
    EXPECT_EQ(line, c.line + blanks(c.length - static_cast<int>(c.line.size())));
}

// Traced: with a 50-character question and an 8-character default the field is 16 wide, so the end
// is max(50+16+1, 57) = 67, which leaves no dots. With 60 characters, 60+16 exceeds the usable 74,
// so the text is cut to 58 and the field ends at column 75.
const std::string kQ60(60, 'q');
const std::string kQ50(50, 'q');

// In DefaultCutToLine the 10-column line limits the field to 10, so the default keeps 10-4 = 6
// letters. In NoRoomForAField a 3-column field is below 5 and is dropped. ZeroEndColumn is raised
// to column 1, and EmptyLine returns before writing anything.
INSTANTIATE_TEST_SUITE_P(
    Table, Prmline,
    ::testing::Values(
        // text 1-15, dots 17-40, "< " 42-43, default 48-55, " >" 56-57
        PromptCase{"DataFile", "Enter data file", "lyso.dat", 75, 57, 16,
                   "Enter data file " + dots(24) + " <" + blanks(5) + "lyso.dat >"},
        PromptCase{"NoDefault", "Enter data file   ", "   ", 75, 57, 16,
                   "Enter data file " + dots(41)},
        // a default longer than 12 characters widens the field
        PromptCase{"LongDefault", "Enter data file", "abcdefghijklmnop", 75, 57, 16,
                   "Enter data file " + dots(20) + " < abcdefghijklmnop >"},
        // a question that needs more room pushes the field end
        PromptCase{"PushedField", kQ50, "lyso.dat", 75, 57, 16,
                   kQ50 + " <" + blanks(5) + "lyso.dat >"},
        // the question is cut so that the field fits before the last column
        PromptCase{"CutQuestion", kQ60, "x", 75, 57, 16, kQ60.substr(0, 58) + " <" + blanks(12) + "x >"},
        PromptCase{"NoText", "", "5", 75, 57, 16, dots(40) + " <" + blanks(12) + "5 >"},
        PromptCase{"LeadingBlankKept", " LM", "15", 75, 57, 16,
                   " LM " + dots(36) + " <" + blanks(11) + "15 >"},
        PromptCase{"DefaultCutToLine", "", "abcdefghijklmnopqrstuvwxyz", 10, 57, 16, "< abcdef >"},
        PromptCase{"NoRoomForAField", "abc", "x", 3, 57, 16, "abc"},
        PromptCase{"ZeroEndColumn", "ab", "", 20, 0, 16, "ab"},
        PromptCase{"EmptyLine", "abc", "x", 0, 57, 16, ""}));

// ------------------------------------------------------------ the dialogs

// Standard input from a string: a temporary file on channel 5.
class Dialog : public ::testing::Test {
protected:
    // Every test starts from empty input, so a test that feeds nothing meets the end of input at
    // its first read.
    void SetUp() override { input(""); }
    void TearDown() override { CHANNELS().close(5); }

    void input(const std::string& text) { stdin_.feed(text); }

    // Runs F with standard output captured; STOPPED tells whether it ended
    // the program (with its exit status in STATUS).
    std::string run(const std::function<void()>& f, bool* stopped = nullptr, int* status = nullptr) {
        // A run that returns normally reports no stop and status -1.
        bool s = false;
        int st = -1;
        std::string out = printed([&] {
            try {
                f();
            } catch (const Stop& e) {
                s = true;
                st = e.status;
            }
        });
        if (stopped != nullptr) *stopped = s;
        if (status != nullptr) *status = st;
        // When the caller does not ask for the stop flag, a stop counts as a failure, so tests
        // that expect the end of input must pass STOPPED.
        if (stopped == nullptr) {
            EXPECT_FALSE(s) << "unexpected stop";
        }
        return out;
    }

    StandardInput stdin_;
};

// The prompt as printed for a 75-column line.
std::string prompt(const std::string& text, const std::string& dflt) {
    // Printed as writePrompt prints it: a leading blank, the line without trailing blanks, then ":
    // ".
    std::string line(75, ' ');
    PRMLINE(text, dflt, line, 57, 16);
    // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the substring
    // is empty.
    return " " + line.substr(0, line.find_last_not_of(' ') + 1) + ": ";
}

// ------------------------------------------------------------------ ASKANS

TEST_F(Dialog, LongQuestionIsPrintedInPiecesBrokenAtBlanks) {
    // Ten groups of nine letters, each followed by a blank, give 100 characters with the last
    // blank at column 100.
    std::string q;
    for (int k = 0; k < 10; ++k) q += std::string(9, static_cast<char>('a' + k)) + " ";
    input("hello\n");
    std::string answer(8, '#');
    const std::string out = run([&] { ASKANS(q, "", answer); });
    // Traced: in the first window of 41 the last blank is at column 40, so the first piece is
    // columns 1-40. The next window reaches column 82 and breaks at 80. The rest, columns 81-99,
    // goes on the prompt line.
    EXPECT_EQ(out, " " + q.substr(0, 40) + "\n " + q.substr(40, 40) + "\n" + prompt(q.substr(80, 19), ""));
    EXPECT_EQ(answer, "hello   ");
}

// With no blank the window grows past the end, so the whole question goes to PRMLINE, which cuts
// it to the 75-column line.
TEST_F(Dialog, QuestionWithoutBlanksStaysOnThePromptLine) {
    const std::string q(100, 'z');
    input("\n");
    std::string answer(8, '#');
    EXPECT_EQ(run([&] { ASKANS(q, "", answer); }), " " + q.substr(0, 75) + ": ");
    EXPECT_EQ(answer, blanks(8));
}

TEST_F(Dialog, AnswerDefaultCommentsAndComments) {
    // The second call reads two lines, the comment line and then the blank-and-tab line, which
    // gives the default just as an empty line does.
    input("\n! only a comment\n  \t\nword ! and a comment\n");
    std::string answer(10, '#');
    std::string out = run([&] { ASKANS("Q", "dflt", answer); });
    EXPECT_EQ(out, prompt("Q", "dflt"));
    EXPECT_EQ(answer, "dflt      ");
    // a line holding only a comment is passed over without a new prompt
    out = run([&] { ASKANS("Q", "dflt", answer); });
    EXPECT_EQ(out, prompt("Q", "dflt"));
    EXPECT_EQ(answer, "dflt      ");
    out = run([&] { ASKANS("Q", "dflt", answer); });
    EXPECT_EQ(answer, "word      ");
}

// The first read meets the end of input, so ask throws Stop(0) after the prompt.
TEST_F(Dialog, EndOfInputEndsTheProgramQuietly) {
    input("");
    std::string answer(10, ' ');
    bool stopped = false;
    int status = -1;
    const std::string out = run([&] { ASKANS("Q", "d", answer); }, &stopped, &status);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, prompt("Q", "d"));  // the prompt and nothing after it
}

// After the comment line the inner read loop reads again without a new prompt and meets the end.
TEST_F(Dialog, EndOfInputAfterAComment) {
    input("! comment\n");
    std::string answer(10, ' ');
    bool stopped = false;
    int status = -1;
    run([&] { ASKANS("Q", "d", answer); }, &stopped, &status);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(status, 0);
}

// READANS reads beyond the 4-character answer, so "abcdefgh" gives status -3, and the message uses
// answer.size().
TEST_F(Dialog, OverlongAnswerIsNotCutButAskedAgain) {
    input("abcdefgh\nabcd\n");
    std::string answer(4, '#');
    const std::string out = run([&] { ASKANS("Q", "", answer); });
    EXPECT_EQ(out, prompt("Q", "") + " ASKANS -E- Answer too long, at most 4 characters.\n" + prompt("Q", ""));
    EXPECT_EQ(answer, "abcd");
}

// ------------------------------------------------------------------ READANS

TEST_F(Dialog, ReadansStatuses) {
    // The five calls cover, in order: an empty line with a default starting with the comment sign,
    // a comment line, an answer with a trailing comment, the end of input, and a zero-length
    // answer.
    input("\n! c\nx ! c\n");
    std::string a = "!dflt ";
    int nch = -1, ierr = -9;
    // a comment that comes with the default
    run([&] { READANS(5, a, nch, "!", ierr); });
    EXPECT_EQ(a, blanks(6));
    EXPECT_EQ(nch, 0);
    EXPECT_EQ(ierr, 2);
    // a comment line: the default, with status 2
    a = "dflt  ";
    run([&] { READANS(5, a, nch, "!", ierr); });
    EXPECT_EQ(a, "dflt  ");
    EXPECT_EQ(nch, 4);
    EXPECT_EQ(ierr, 2);
    a = "dflt  ";
    run([&] { READANS(5, a, nch, "!", ierr); });
    EXPECT_EQ(a, "x     ");
    EXPECT_EQ(nch, 1);
    EXPECT_EQ(ierr, 0);
    a = "dflt  ";
    run([&] { READANS(5, a, nch, "!", ierr); });
    EXPECT_EQ(a, "dflt  ");
    EXPECT_EQ(ierr, 1);
    // An answer text of length 0 gives -2 before anything is read, so no input is consumed.
    std::string none;
    run([&] { READANS(5, none, nch, "!", ierr); });
    EXPECT_EQ(ierr, -2);
}

// Closing channel 5 makes the read fail; the default stays, and the line reader's report appears
// on standard output.
TEST_F(Dialog, ReadansReadErrorGivesTheDefault) {
    CHANNELS().close(5);
    std::string a = "dflt";
    int nch = -1, ierr = 0;
    const std::string out = run([&] { READANS(5, a, nch, "!", ierr); });
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(a, "dflt");
    EXPECT_EQ(nch, 4);
    EXPECT_NE(out.find("I05RSL"), std::string::npos);
}

// ------------------------------------------------------------------ ASKINT

struct IntCase {
    std::string name;
    int value;
    std::string input;
    int result;
    int prompts;  // times the question was shown
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

class Askint : public Dialog, public ::testing::WithParamInterface<IntCase> {};

TEST_P(Askint, Answers) {
    const IntCase& c = GetParam();
    input(c.input);
    int v = c.value;
    const std::string out = run([&] { ASKINT(" Number of points ", v); });
    EXPECT_EQ(v, c.result);
    const std::string p = prompt(" Number of points", std::to_string(c.value));
    int shown = 0;
    // Counts each showing of the prompt whose default is the starting value, which tells how often
    // the question was asked.
    for (std::size_t k = out.find(p); k != std::string::npos; k = out.find(p, k + 1)) ++shown;
    EXPECT_EQ(shown, c.prompts) << out;
}

// OverflowAsksAgain fits in 16 characters, but the conversion refuses it. OverlongAsksAgain is 17
// characters, so READANS reports -3 before any conversion is tried.
INSTANTIATE_TEST_SUITE_P(
    Table, Askint,
    ::testing::Values(IntCase{"EmptyKeepsDefault", 15, "\n", 15, 1},
                      IntCase{"TrailingComma", 15, "20,\n", 20, 1},
                      IntCase{"TrailingSeparators", 15, "20 ;,\n", 20, 1},
                      IntCase{"NotANumberAsksAgain", 15, "abc\n21\n", 21, 2},
                      IntCase{"FractionTruncated", 15, "2.7\n", 2, 1},
                      IntCase{"Negative", 15, "-3\n", -3, 1},
                      IntCase{"Comment", 3, "15 ! points\n", 15, 1},
                      IntCase{"CommentLinePassedOver", 3, "! nothing\n7\n", 7, 1},
                      // a lone separator is no number: the value stays
                      IntCase{"LoneComma", 15, ",\n", 15, 1},
                      IntCase{"OverflowAsksAgain", 15, "99999999999\n1\n", 1, 2},
                      // 17 characters: refused whole, not cut to 16
                      IntCase{"OverlongAsksAgain", 15, "12345678901234567\n4\n", 4, 2}));

// The refusal message is printed by the conversion routine, not by ASKINT.
TEST_F(Dialog, AskintRefusalTellsWhy) {
    input("abc\n5\n");
    int v = 1;
    const std::string out = run([&] { ASKINT("Enter your option ", v); });
    EXPECT_EQ(out, prompt("Enter your option", "1") + " R02C2I1 --E- Not a number: \"abc\".\n" +
                       prompt("Enter your option", "1"));
    EXPECT_EQ(v, 5);
}

// "abc" is refused, and the second read meets the end, so the value is never written.
TEST_F(Dialog, AskintEndOfInput) {
    input("abc\n");
    int v = 1;
    bool stopped = false;
    int status = -1;
    run([&] { ASKINT("Q", v); }, &stopped, &status);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(v, 1);
}

// On a read error the answer holds the default text, which equals the shown default, so askNumber
// returns without converting.
TEST_F(Dialog, AskintReadErrorKeepsTheValue) {
    CHANNELS().close(5);
    int v = 42;
    run([&] { ASKINT("Q", v); });
    EXPECT_EQ(v, 42);
}

// ----------------------------------------------------------------- ASKREAL

TEST_F(Dialog, AskrealEmptyAnswerKeepsTheValueExactly) {
    // 0.33399999141693115 is shown as "0.3340"; "x" is refused, and the empty answer then gives
    // back that text, so VALUE keeps every bit.
    input("x\n\n");
    double v = 0.33399999141693115;
    const std::string out = run([&] { ASKREAL("Solvent density ", v); });
    EXPECT_EQ(v, 0.33399999141693115);
    EXPECT_EQ(out.find(prompt("Solvent density", "0.3340")), 0u) << out;
}

// Typing the shown "0.5000" matches the default text and returns early, so 0.50001 is not rounded
// to 0.5.
TEST_F(Dialog, AskrealDefaultTypedAgainIsNotConverted) {
    input("0.5000\n");
    double v = 0.50001;
    run([&] { ASKREAL("Q", v); });
    EXPECT_EQ(v, 0.50001);
}

TEST_F(Dialog, AskrealAnswers) {
    input("1.5e-3;\n");
    double v = 0.5;
    run([&] { ASKREAL("Q", v); });
    EXPECT_EQ(v, 1.5e-3);
    // After the separators are removed the answer is blank, so the value from the previous call
    // stays.
    input("  ,\n");
    run([&] { ASKREAL("Q", v); });
    EXPECT_EQ(v, 1.5e-3);
    input("-2\n");
    run([&] { ASKREAL("Q", v); });
    EXPECT_EQ(v, -2.0);
}

// A refused answer is asked again with the earlier value as the default:
// an empty answer then keeps that value, never the refused one.
TEST_F(Dialog, RefusedAnswersKeepTheEarlierDefault) {
    // askUntil recopies VALUE before each question, so the -1 never becomes the default, and the
    // empty answer returns 0.334 unchanged.
    input("-1\n\n");
    double v = 0.33399999141693115;
    std::string out =
        run([&] { ASKREAL("Solvent density ", v, [](double x) { return x >= 0; }); });
    EXPECT_EQ(v, 0.33399999141693115);
    EXPECT_EQ(out, prompt("Solvent density", "0.3340") + prompt("Solvent density", "0.3340"));
    // Traced: -2 and -3 are refused in turn, and 0 passes the test x >= 0, so only 0 reaches the
    // value.
    input("-2\n-3\n0\n");
    run([&] { ASKREAL("Q", v, [](double x) { return x >= 0; }); });
    EXPECT_EQ(v, 0.0);

    // 7 is refused; the empty answer then gives back 2, which passes the range test.
    input("7\n\n");
    int n = 2;
    out = run([&] { ASKINT("Enter your option ", n, [](int k) { return k >= 0 && k <= 2; }); });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(out, prompt("Enter your option", "2") + prompt("Enter your option", "2"));
    // The end of input still ends the program, the value untouched.
    input("9\n");
    bool stopped = false;
    run([&] { ASKINT("Q", n, [](int k) { return k < 3; }); }, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(n, 2);
}

// ------------------------------------------------------------------ ASKYON

struct YonCase {
    std::string name;
    std::string dflt, input, answer;
    int helps;
};

void PrintTo(const YonCase& c, std::ostream* os) { *os << c.name; }

class Askyon : public Dialog, public ::testing::WithParamInterface<YonCase> {};

TEST_P(Askyon, Answers) {
    const YonCase& c = GetParam();
    input(c.input);
    // A one-character answer text, so assign keeps only the first letter of the upper-cased
    // answer.
    std::string a(1, '#');
    const std::string out = run([&] { ASKYON("Plot the fit ", c.dflt, a); });
    EXPECT_EQ(a, c.answer);
    const std::string help = " Please answer by Yes, No, or CR for default.\n";
    int shown = 0;
    for (std::size_t k = out.find(help); k != std::string::npos; k = out.find(help, k + 1)) ++shown;
    EXPECT_EQ(shown, c.helps) << out;
}

// QuotedIsNotAnAnswer fails because its first character is a quote. NoDefault uses "?", which
// gives no default, so each empty line brings the help text once.
INSTANTIATE_TEST_SUITE_P(
    Table, Askyon,
    ::testing::Values(YonCase{"YesOverDefaultNo", "N", "yes\n", "Y", 0},
                      YonCase{"EmptyTakesDefaultNo", "N", "\n", "N", 0},
                      YonCase{"EmptyTakesDefaultYes", "y", "\n", "Y", 0},
                      YonCase{"OtherAnswerAsksAgain", "N", "x\ny\n", "Y", 1},
                      YonCase{"NoDefault", "?", "\n\nn\n", "N", 2},
                      YonCase{"QuotedIsNotAnAnswer", "N", "'y'\nno\n", "N", 1},
                      YonCase{"LongAnswer", "N", "yes, please plot it\n", "Y", 0}));

TEST_F(Dialog, AskyonPrompt) {
    input("\n");
    std::string a(1, ' ');
    const std::string out = run([&] { ASKYON(" Fit the experimental curve", "Y", a); });
    // question 2-37, dots 39-40, "< " 42-43, "Yes" 53-55, " >" 56-57
    EXPECT_EQ(out, "  Fit the experimental curve [ Y / N ] .. <" + blanks(10) + "Yes >: ");
    EXPECT_EQ(a, "Y");
}

TEST_F(Dialog, AskyonEndOfInput) {
    input("maybe\n");
    std::string a(1, ' ');
    bool stopped = false;
    int status = -1;
    run([&] { ASKYON("Q", "N", a); }, &stopped, &status);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(status, 0);
}

// A read error leaves a blank answer; with no default, status -1 makes ASKYON throw rather than
// ask forever.
TEST_F(Dialog, AskyonReadErrorWithoutDefaultDoesNotLoop) {
    CHANNELS().close(5);
    std::string a(1, ' ');
    EXPECT_THROW(printed([&] { ASKYON("Q", " ", a); }), fortio::Error);
    // with a default the default answers
    printed([&] { ASKYON("Q", "No", a); });
    EXPECT_EQ(a, "N");
}

// ------------------------------------------------------------------ ASKNAM

struct NamCase {
    std::string name;
    std::string ext, input;
    std::size_t length;
    std::string result;  // without trailing blanks
    int tooLong;         // " ASKNAM -E- File name too long." lines
};

void PrintTo(const NamCase& c, std::ostream* os) { *os << c.name; }

class Asknam : public Dialog, public ::testing::WithParamInterface<NamCase> {};

TEST_P(Asknam, Answers) {
    const NamCase& c = GetParam();
    input(c.input);
    // The '#' fill shows that ASKNAM overwrites the whole name, including its padding.
    std::string fname(c.length, '#');
    const std::string out = run([&] { ASKNAM("Brookhaven file name ", c.ext, fname); });
    ASSERT_EQ(fname.size(), c.length);
    EXPECT_EQ(fname, c.result + blanks(static_cast<int>(c.length - c.result.size())));
    const std::string msg = " ASKNAM -E- File name too long.\n";
    int shown = 0;
    for (std::size_t k = out.find(msg); k != std::string::npos; k = out.find(msg, k + 1)) ++shown;
    EXPECT_EQ(shown, c.tooLong) << out;
}

// LongExtensionCut keeps 11 of the 15 extension letters. In AnswerTooLong, 11 characters exceed
// the 10-character name (status -3). In NameWithExtensionTooLong, 7 characters plus ".pdb" make
// 11. In each case the second answer fits.
INSTANTIATE_TEST_SUITE_P(
    Table, Asknam,
    ::testing::Values(NamCase{"ExtensionAdded", "pdb", "lyso\n", 255, "lyso.pdb", 0},
                      NamCase{"ExtensionTyped", "pdb", "lyso.ent\n", 255, "lyso.ent", 0},
                      NamCase{"Empty", "pdb", "\n", 255, "", 0},
                      NamCase{"DottedDirectory", "pdb", "dir.v2/lyso\n", 255, "dir.v2/lyso.pdb", 0},
                      NamCase{"Comment", "dat", "run1 ! first run\n", 40, "run1.dat", 0},
                      NamCase{"CommentLinePassedOver", "dat", "! which?\nrun2\n", 40, "run2.dat", 0},
                      NamCase{"NoExtensionAsTyped", "", "abc ! c\n", 40, "abc", 0},
                      NamCase{"NoExtensionEmpty", "  ", "\n", 40, "", 0},
                      NamCase{"LongExtensionCut", "abcdefghijklmno", "x\n", 40, "x.abcdefghijk", 0},
                      // the answer itself does not fit
                      NamCase{"AnswerTooLong", "pdb", "abcdefghijk\nabcdef\n", 10, "abcdef.pdb", 1},
                      // the answer fits, with the extension it does not
                      NamCase{"NameWithExtensionTooLong", "pdb", "abcdefg\nabc.e\n", 10, "abc.e", 1},
                      NamCase{"NoExtensionTooLong", "", "abcdefgh\nab\n", 5, "ab", 1}));

// A typed name is shown with its control characters escaped.
TEST_F(Dialog, AsknamParseWarningShowsTheNameEscaped) {
    // The typed name holds an escape character, which must come back escaped in the warning.
    input("a/~/\x1b[31mx\n");
    std::string fname(40, ' ');
    const std::string out = run([&] { ASKNAM("Brookhaven file name ", "pdb", fname); });
    EXPECT_NE(out.find(" ASKNAM --W-: Error parsing file name:\n \"a/~/\\x1b[31mx\"\n"), std::string::npos) << out;
    // The whole captured output, including any message from the parser, must hold no raw escape
    // character.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

TEST_F(Dialog, AsknamPromptAndParseWarning) {
    input("a/~/x\n");
    std::string fname(40, ' ');
    const std::string out = run([&] { ASKNAM("Brookhaven file name ", "pdb", fname); });
    // Traced on the 256-column line: the text takes columns 1-20, dots 22-40, "<" column 42, and
    // ".pdb" columns 52-55. The parse fails with no extension found, so ".pdb" is still appended.
    EXPECT_EQ(out, " Brookhaven file name " + dots(19) + " <" + blanks(9) + ".pdb >: " +
                       " R02PFS ---E- DIRECTORY field not in order in\n" + blanks(14) + "\"a/~/x\"\n" +
                       " ASKNAM --W-: Error parsing file name:\n" + " \"a/~/x\"\n");
    EXPECT_EQ(fname, "a/~/x.pdb" + blanks(31));
}

TEST_F(Dialog, AsknamRefillsTheSystemRecordAndParsesForItsFileSystem) {
    // Other values are set first, so the test can see ASKNAM refill the record before it parses
    // the name.
    SYSINF().fileSystem = SysInfRecord::padded("VMS", 16);
    SYSINF().outputChannel = 9;
    input("dir.v2/lyso\n");
    std::string fname(40, ' ');
    run([&] { ASKNAM("Q", "pdb", fname); });
    EXPECT_EQ(SYSINF().fileSystem, SysInfRecord::padded("UNIX", 16));
    EXPECT_EQ(SYSINF().outputChannel, 6);
    EXPECT_EQ(fname, "dir.v2/lyso.pdb" + blanks(25));
}

TEST_F(Dialog, AsknamEndOfInput) {
    // Both the path with an extension and the one without stop at the end of input after a comment
    // line.
    for (const std::string ext : {"pdb", ""}) {
        input("! only a comment\n");
        std::string fname(40, ' ');
        bool stopped = false;
        int status = -1;
        run([&] { ASKNAM("Q", ext, fname); }, &stopped, &status);
        EXPECT_TRUE(stopped) << ext;
        EXPECT_EQ(status, 0);
    }
}

// On a read error the answer is the blanked text with length 0, so FNAME is set blank without any
// extension appended.
TEST_F(Dialog, AsknamReadErrorGivesABlankName) {
    CHANNELS().close(5);
    std::string fname(40, '#');
    run([&] { ASKNAM("Q", "pdb", fname); });
    EXPECT_EQ(fname, blanks(40));
}

}  // namespace

// Console dialogs: one question to the user, one answer line back.

#include "libquib/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "fortio/fortio.h"
#include "libtresk/channels.h"
#include "libtresk/conversion.h"
#include "libtresk/file_specifications.h"
#include "libtresk/messages.h"
#include "libtresk/shown_names.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"
#include "libtresk/sysinf.h"

namespace {

constexpr int kInput = 5;   // standard input
constexpr int kOutput = 6;  // standard output
constexpr std::string_view kComment = "!";

// Layout of the prompt line.
constexpr std::size_t kPromptLine = 75;
constexpr std::size_t kNamePromptLine = 256;
constexpr int kEndColumn = 57;
constexpr int kMinDefaultWidth = 16;
// Window in which a long question is broken at a blank.
constexpr int kWindow = 41;
// Answer and default texts of the number questions.
constexpr std::size_t kNumberText = 16;
// Question text of ASKYON and the answer text it reads into.
constexpr std::size_t kYesNoQuestion = 80;
constexpr std::size_t kYesNoAnswer = 256;
// Characters of an answer line read beyond the answer's own length, so that
// an over-long answer is seen as such.
constexpr std::size_t kReadSlack = 4096;

std::string_view trimmed(std::string_view s) {
    return s.substr(0, static_cast<std::size_t>(TRIMLEN(s)));
}

// TEXT cut or blank-padded into the fixed-length OUT.
void assign(std::string& out, std::string_view text) {
    BLKFILL(out);
    const std::size_t n = std::min(text.size(), out.size());
    text.copy(out.data(), n);
}

void flushOutput() {
    std::FILE* f = CHANNELS().stream(kOutput);
    std::fflush(f != nullptr ? f : stdout);
}

// One line of standard output, written as it stands.
void writeLine(std::string_view text) { CHANNELS().print(kOutput, "( A )", text); }

// The prompt: a blank, the trimmed line and ": ", without a line end.
void writePrompt(std::string_view line) {
    CHANNELS().print(kOutput, "( 1X, A, ': ', $ )", trimmed(line));
    flushOutput();
}

// Prints the question of ASKANS: the leading pieces as lines, the rest with
// the default on the prompt line.
void showQuestion(std::string_view question, std::string_view dflt) {
    const int end = TRIMLEN(question);
    int start = 1;
    int window = kWindow;
    while (window < end) {
        int blank = 0;
        for (int k = window; k >= start; --k) {
            if (ISBLANK(question[static_cast<std::size_t>(k - 1)])) {
                blank = k;
                break;
            }
        }
        if (blank == 0) {
            ++window;
            continue;
        }
        const std::string_view piece =
            question.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(blank - start + 1));
        CHANNELS().print(kOutput, "( 1X, A )", piece);
        start = blank + 1;
        window = start + kWindow;
    }
    const std::string_view rest =
        start <= end ? question.substr(static_cast<std::size_t>(start - 1),
                                       static_cast<std::size_t>(end - start + 1))
                     : std::string_view();
    std::string line(kPromptLine, ' ');
    PRMLINE(rest, dflt, line, kEndColumn, kMinDefaultWidth);
    writePrompt(line);
}

// ASKANS with the status of the read: 0 (an answer), -1 (read error, the
// answer is the default) or -2 (an answer text of length 0).  Over-long
// answers ask again; the end of input stops the program.
int ask(std::string_view question, std::string_view dflt, std::string& answer) {
    for (;;) {
        showQuestion(question, dflt);
        int ierr;
        for (;;) {
            assign(answer, dflt);
            int nch;
            READANS(kInput, answer, nch, kComment, ierr);
            if (ierr == 1) throw Stop(0);
            if (ierr != 2) break;
        }
        if (ierr != -3) return ierr;
        writeLine(" ASKANS -E- Answer too long, at most " + std::to_string(answer.size()) +
                  " characters.");
    }
}

// The number questions: DTEXT is the default as text (never converted
// back); CONVERT turns an answer into the value and gives its status.
template <class T, class Convert>
void askNumber(std::string_view question, T& value, const std::string& dtext, Convert convert) {
    const int nd = TRIMLEN(dtext);
    for (;;) {
        std::string answer(kNumberText, ' ');
        ask(question, dtext, answer);
        if (TRIMLEN(answer) == nd && answer.compare(0, static_cast<std::size_t>(nd), dtext, 0,
                                                    static_cast<std::size_t>(nd)) == 0)
            return;
        int n;
        RMCHARS(answer, ",;", -4, n);
        // Nothing but separators: the value stays, as for an empty answer.
        if (TRIMLEN(answer) == 0) return;
        int ierr = -10;  // the conversion tells why an answer is refused
        const T v = convert(answer, ierr);
        if (ierr >= 0) {
            value = v;
            return;
        }
    }
}

}  // namespace

// ------------------------------------------------------------------ PRMLINE

void PRMLINE(std::string_view TEXT, std::string_view DEFAULT, std::string& LINE, int ENDCOL,
             int MINW) {
    BLKFILL(LINE);
    const int l = static_cast<int>(LINE.size());
    if (l == 0) return;
    auto put = [&](int col, char c) {
        if (col >= 1 && col <= l) LINE[static_cast<std::size_t>(col - 1)] = c;
    };
    int t = TRIMLEN(TEXT);
    std::string_view dflt = trimmed(DEFAULT);
    const int c = std::max(ENDCOL, 1);

    // The default field: "< ", the default, " >".
    int w = 0;
    if (!dflt.empty()) {
        w = std::min(std::max(static_cast<int>(dflt.size()) + 4, MINW), l);
        if (w < 5)
            w = 0;  // no room to show any of the default
        else if (static_cast<int>(dflt.size()) > w - 4)
            dflt = dflt.substr(0, static_cast<std::size_t>(w - 4));
    }

    int e;  // the field end
    if (t > 0) {
        const int usable = w > 0 ? l - 1 : l;
        if (t + w > usable) t = std::max(usable - w, 0);
        e = std::min(std::max(t + w + 1, c), l);
        for (int k = 1; k <= t; ++k) put(k, TEXT[static_cast<std::size_t>(k - 1)]);
        const int dotsEnd = w > 0 ? e - w - 1 : e;
        for (int k = t + 2; k <= dotsEnd; ++k) put(k, '.');
    } else {
        e = std::min(std::max(w + 1, c), l);
        const int dotsEnd = w > 0 ? e - w - 1 : e;
        for (int k = 1; k <= dotsEnd; ++k) put(k, '.');
    }
    if (w > 0) {
        put(e - w + 1, '<');
        const int d = static_cast<int>(dflt.size());
        for (int i = 0; i < d; ++i) put(e - 2 - d + 1 + i, dflt[static_cast<std::size_t>(i)]);
        put(e, '>');
    }
}

// ------------------------------------------------------------------ READANS

void READANS(int UNIT, std::string& ANSWER, int& NCH, std::string_view COMMENTS, int& IERR) {
    NCH = 0;
    if (ANSWER.empty()) {
        IERR = -2;
        return;
    }
    const std::string dflt = ANSWER;
    std::string line(ANSWER.size() + kReadSlack, ' ');
    I05RSL(UNIT, line, NCH, COMMENTS, IERR);
    if (NCH > static_cast<int>(ANSWER.size())) {
        assign(ANSWER, line);
        NCH = TRIMLEN(ANSWER);
        IERR = -3;
        return;
    }
    assign(ANSWER, line);
    if (NCH == 0 && TRIMLEN(dflt) > 0) ANSWER = dflt;
    NCH = TRIMLEN(ANSWER);
    if (NCH == 0) {
        BLKFILL(ANSWER);
        return;
    }
    if (TRIMLEN(COMMENTS) == 0) return;
    const int p = SCANSET(COMMENTS, ANSWER, 1, 0, 1);
    if (p == 0) return;
    std::fill(ANSWER.begin() + (p - 1), ANSWER.end(), ' ');
    if (p == 1) {
        NCH = 0;
        // A read error stays one: reading again would meet it again.
        if (IERR != 1 && IERR != -1) IERR = 2;
    } else {
        NCH = TRIMLEN(ANSWER);
    }
}

// ------------------------------------------------------------------- ASKANS

void ASKANS(std::string_view QUESTION, std::string_view DEFAULT, std::string& ANSWER) {
    ask(QUESTION, DEFAULT, ANSWER);
}

// ------------------------------------------------------------ ASKINT, ASKREAL

void ASKINT(std::string_view QUESTION, int& VALUE) {
    std::string dtext(kNumberText, ' ');
    int nch, ierr;
    R02I2C1(VALUE, dtext, nch, ierr);
    askNumber(QUESTION, VALUE, dtext,
              [](const std::string& a, int& e) { return R02C2I1(a, e); });
}

void ASKREAL(std::string_view QUESTION, double& VALUE) {
    std::string dtext(kNumberText, ' ');
    int nch, ierr = 0;
    R02R2C1(VALUE, dtext, 1, 3, nch, 2, 1, ierr);
    askNumber(QUESTION, VALUE, dtext,
              [](const std::string& a, int& e) { return R02C2R1(a, e); });
}

namespace {

// ASK(QUESTION, v) from the default VALUE until ACCEPT(v); only an accepted
// answer reaches VALUE.
template <class T, class Ask>
void askUntil(Ask ask, std::string_view question, T& value, const std::function<bool(T)>& accept) {
    for (;;) {
        T v = value;
        ask(question, v);
        if (accept(v)) {
            value = v;
            return;
        }
    }
}

}  // namespace

void ASKINT(std::string_view QUESTION, int& VALUE, const std::function<bool(int)>& ACCEPT) {
    askUntil(static_cast<void (*)(std::string_view, int&)>(ASKINT), QUESTION, VALUE, ACCEPT);
}

void ASKREAL(std::string_view QUESTION, double& VALUE, const std::function<bool(double)>& ACCEPT) {
    askUntil(static_cast<void (*)(std::string_view, double&)>(ASKREAL), QUESTION, VALUE, ACCEPT);
}

// ------------------------------------------------------------------- ASKYON

void ASKYON(std::string_view QUESTION, std::string_view DEFAULT, std::string& ANSWER) {
    const char first = DEFAULT.empty() ? ' ' : DEFAULT[0];
    const std::string_view dtext = (first == 'Y' || first == 'y')   ? "Yes"
                                   : (first == 'N' || first == 'n') ? "No"
                                                                    : "";
    const std::string_view q = trimmed(QUESTION);
    std::string question = q.empty() ? std::string("[ Y / N ]") : std::string(q) + " [ Y / N ]";
    if (question.size() > kYesNoQuestion) question.resize(kYesNoQuestion);
    for (;;) {
        std::string answer(kYesNoAnswer, ' ');
        const int status = ask(question, dtext, answer);
        std::string upper(answer.size(), ' ');
        UPCASE(answer, upper);
        if (upper[0] == 'Y' || upper[0] == 'N') {
            assign(ANSWER, upper);
            return;
        }
        // Asking again would meet the same read error again, and again.
        if (status == -1)
            throw fortio::Error("cannot read the answer to \"" + question +
                                "\" from standard input");
        writeLine(" Please answer by Yes, No, or CR for default.");
    }
}

// ------------------------------------------------------------------- ASKNAM

void ASKNAM(std::string_view QUESTION, std::string_view DEFEXT, std::string& FNAME) {
    storeSystemValues(SYSINF());
    const std::string_view de = trimmed(DEFEXT);
    const std::string ext = "." + std::string(de.substr(0, std::min<std::size_t>(de.size(), 11)));
    const bool withExtension = ext.size() > 1;
    BLKFILL(FNAME);
    const std::string tooLong = " ASKNAM -E- File name too long.";
    for (;;) {
        std::string line(kNamePromptLine, ' ');
        PRMLINE(QUESTION, withExtension ? std::string_view(ext) : std::string_view(), line,
                kEndColumn, kMinDefaultWidth);
        writePrompt(line);

        std::string answer(FNAME.size(), ' ');
        int nch = 0, ierr = 0;
        do {
            BLKFILL(answer);
            READANS(kInput, answer, nch, kComment, ierr);
        } while (ierr == 2);
        if (ierr == 1) throw Stop(0);
        if (ierr == -3 || ierr == -2) {
            writeLine(tooLong);
            if (ierr == -2) return;  // no file name fits a text of length 0
            continue;
        }
        if (!withExtension || nch == 0) {
            assign(FNAME, answer);
            return;
        }
        const std::string_view typed(answer.data(), static_cast<std::size_t>(nch));
        int next = 0, perr = 0;
        R02FSE(typed, "EXTENSION", SYSINF().fileSystem, next, perr);
        if (perr != 0) {
            writeLine(" ASKNAM --W-: Error parsing file name:");
            writeLine(" \"" + shownName(typed) + "\"");
        }
        if (next > 0) {
            assign(FNAME, typed);
            return;
        }
        if (typed.size() + ext.size() > FNAME.size()) {
            writeLine(tooLong);
            continue;
        }
        assign(FNAME, std::string(typed) + ext);
        return;
    }
}

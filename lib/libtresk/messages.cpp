// Message lines and line input/output of the suite library.

#include "libtresk/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fortio/fortio.h"
#include "libtresk/channels.h"
#include "libtresk/conversion.h"
#include "libtresk/shown_names.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"
#include "libtresk/sysinf.h"

namespace {

// Longest line written by I05MES, leading blank included.
constexpr std::size_t kMessageLine = 256;
// Longest line written by I05MES2 and composed by IOERRMSG.
constexpr std::size_t kShortLine = 80;

// The system error number of a failed operation.
inline int failureStatus(int e) { return e != 0 ? e : EIO; }

// Writes one blank and MSG without trailing blanks, cut to MAXLEN characters
// in all, as one record "( A )" on standard output; returns 0 or the error
// number of a failed write.
int writeMessage(std::string_view msg, std::size_t maxLen) {
    char line[kMessageLine];
    line[0] = ' ';
    const std::size_t n = std::min(msg.size(), maxLen - 1);
    if (n > 0) std::memcpy(line + 1, msg.data(), n);
    const std::size_t len = static_cast<std::size_t>(TRIMLEN(std::string_view(line, n + 1)));
    const std::string record =
        fortio::format("( A )", std::string_view(line, len));
    errno = 0;
    if (std::fwrite(record.data(), 1, record.size(), stdout) == record.size()) return 0;
    return failureStatus(errno);
}

}  // namespace

void I05MES(std::string_view MSG) {
    const int ios = writeMessage(MSG, kMessageLine);
    if (ios != 0) IOERRMSG("I05MES", ios);
}

void I05MES2(std::string_view MSG) { (void)writeMessage(MSG, kShortLine); }

void ERRCODESTR(int IOS, std::string& TXT, int& N) {
    std::string digits(16, ' ');
    int nch, ierr;
    R02I2C1(IOS, digits, nch, ierr);
    const std::string text = "Error code: {" + digits.substr(0, static_cast<std::size_t>(nch)) + "}";
    BLKFILL(TXT);
    text.copy(TXT.data(), std::min(TXT.size(), text.size()));
    N = TRIMLEN(TXT);
}

void IOERRMSG(std::string_view NAME, int IOS) {
    std::string line(kShortLine, ' ');
    std::fill(line.begin(), line.begin() + 10, '-');
    const std::size_t l = static_cast<std::size_t>(TRIMLEN(NAME));
    // The name from column 1 and a blank after it; both stay inside the line.
    NAME.copy(line.data(), std::min(l, kShortLine));
    if (l < kShortLine) line[l] = ' ';
    // "-E- ", the error text and "." from column max(L + 2, 10), cut at the
    // end of the line.
    std::string text(32, ' ');
    int n;
    ERRCODESTR(IOS, text, n);
    const std::string tail = "-E- " + text.substr(0, static_cast<std::size_t>(n)) + ".";
    const std::size_t p = std::max<std::size_t>(l + 2, 10);  // 1-based column
    if (p <= kShortLine) tail.copy(line.data() + (p - 1), std::min(tail.size(), kShortLine - (p - 1)));
    I05MES2(line);
}

void I05RSL(int UNIT, std::string& LINE, int& NCH, std::string_view COMMENTS, int& IERR) {
    if (UNIT < 1) {
        std::string msg = "I05RSL --E- Zero or negative input channel number!";
        msg.resize(kShortLine, ' ');
        I05MES(msg);
        IERR = -1;
        throw Stop(1);
    }
    IERR = 0;
    NCH = static_cast<int>(LINE.size());
    if (NCH == 0) {
        IERR = -2;
        return;
    }
    BLKFILL(LINE);
    std::string record;
    bool got;
    errno = 0;
    try {
        got = CHANNELS().readRecord(UNIT, record);
    } catch (const fortio::Error& e) {
        const int ios = failureStatus(errno);
        IERR = -1;
        NCH = 0;
        IOERRMSG("I05RSL", ios);
        // What happened, in words: a line too long to be read, or the
        // system's reason.
        I05MES("I05RSL --E- " + shownName(e.text()));
        return;
    }
    if (!got) {
        IERR = 1;
        NCH = 0;
        return;
    }
    record.copy(LINE.data(), std::min(LINE.size(), record.size()));
    NCH = TRIMLEN(LINE);
    if (NCH == 0 || TRIMLEN(COMMENTS) == 0) return;
    const int p = SCANSET(COMMENTS, LINE, 1, 0, 1);
    if (p == 0) return;
    std::fill(LINE.begin() + (p - 1), LINE.end(), ' ');
    if (p == 1) {
        NCH = 0;
        IERR = 2;
    } else {
        NCH = TRIMLEN(LINE);
    }
}

void I05WSL(int UNIT, std::string_view LINE, int& IOS) {
    IOS = 0;
    if (UNIT <= 0 || UNIT == 5 || UNIT == 6) UNIT = SYSINF().outputChannel;
    if (LINE.empty()) return;
    std::string record = " ";
    record.append(LINE.substr(0, static_cast<std::size_t>(TRIMLEN(LINE))));
    errno = 0;
    try {
        CHANNELS().write(UNIT, "( A )", fortio::List(record));
    } catch (const fortio::Error&) {
        IOS = failureStatus(errno);
    }
}

void TYNOCR(std::string_view TEXT, std::string_view TERMTYPE) {
    const std::size_t n = static_cast<std::size_t>(TRIMLEN(TEXT));
    if (n == 0) return;
    const std::string_view text = TEXT.substr(0, n);
    const std::string_view term = TERMTYPE.substr(0, static_cast<std::size_t>(TRIMLEN(TERMTYPE)));
    const std::string out = term == "VAX" ? fortio::format("( 1H+, A, $ )", text)
                                          : fortio::format("(      A, $ )", text);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

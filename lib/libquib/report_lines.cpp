// Labelled report lines.

#include "libquib/report_lines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "fortio/fortio.h"
#include "libtresk/channels.h"
#include "libtresk/conversion.h"
#include "libtresk/messages.h"
#include "libtresk/string_utilities.h"
#include "libtresk/sysinf.h"

namespace {

// Copies the first COUNT characters of TEXT into BUF from 1-based column
// FIRST, never past the end of BUF; returns the last column written (0 when
// none).
int place(std::string& buf, int first, std::string_view text, int count) {
    // Columns outside 1..D are skipped rather than clipped into range, so a start left of column 1
    // (a right-aligned label) or past the end loses only the characters that fall outside; COUNT
    // must not exceed TEXT's length.
    const int d = static_cast<int>(buf.size());
    int last = 0;
    for (int i = 0; i < count; ++i) {
        const int col = first + i;
        if (col < 1 || col > d) continue;
        buf[static_cast<std::size_t>(col - 1)] = text[static_cast<std::size_t>(i)];
        last = col;
    }
    return last;
}

// Writes BUF(1:N) with I05WSL, or an empty record when nothing was placed.
void writeLabelled(int unit, const std::string& buf, int n, int& ios) {
    if (n > 0) {
        I05WSL(unit, std::string_view(buf).substr(0, static_cast<std::size_t>(n)), ios);
        return;
    }
    // Nothing was placed, so an empty record is written directly on the channel; the channel
    // mapping repeats the one for I05WSL described in the header.
    ios = 0;
    if (unit <= 0 || unit == 5 || unit == 6) unit = SYSINF().outputChannel;
    // Cleared so that a failing write can report its own errno; EIO stands in when the exception
    // leaves errno at 0.
    errno = 0;
    try {
        CHANNELS().write(unit, "( A )", fortio::List(""));
    } catch (const fortio::Error&) {
        ios = errno != 0 ? errno : EIO;
    }
}

void labelledLine(int unit, std::string_view label, std::string_view value, int colpos, char fill,
                  std::size_t length, int& ios) {
    std::string buf(length, ' ');
    int n;
    // Tail empty and TAILPOS 0, so a report line never carries a tail.
    LABLINE(label, value, "", colpos, 0, fill, buf, n);
    writeLabelled(unit, buf, n, ios);
}

}  // namespace

void LABLINE(std::string_view LABEL, std::string_view VALUE, std::string_view TAIL, int COLPOS,
             int TAILPOS, char FILL, std::string& BUF, int& N) {
    const int d = static_cast<int>(BUF.size());
    BLKFILL(BUF);
    N = 0;
    int w = TRIMLEN(LABEL);
    int t = TRIMLEN(VALUE);
    int l = TRIMLEN(TAIL);

    // Fitting: the label gives way first, then the tail, then the value.
    auto need = [&] { return (w > 0 ? w + 1 : 0) + (t > 0 ? t + 1 : 0) + (l > 0 ? l + 1 : 0); };
    bool labelShortened = false;
    // Label 30, value 5, no tail, D 20: need is 31 + 6 = 37, excess 17, so the label keeps 13
    // characters.
    int excess = need() - d;
    if (excess > 0 && w > 0) {
        labelShortened = true;
        if (w > excess) {
            w -= excess;
            excess = 0;
        } else {
            w = 0;
            // Dropping the label also frees its separating blank, so the excess is recomputed
            // instead of subtracted.
            excess = need() - d;
        }
    }
    if (excess > 0 && l > 0) {
        if (l > excess) {
            l -= excess;
            excess = 0;
        } else {
            l = 0;
            excess = need() - d;
        }
    }
    if (excess > 0) t = std::max(0, t - excess);
    // Nothing left to place: BUF stays blank and N stays 0.
    if (w + t + l == 0) return;

    // Columns (1-based): colon F, value start VS.
    const int col = COLPOS < -INT_MAX ? INT_MAX : std::abs(COLPOS);  // |INT_MIN| does not exist
    int f = 0;
    int vs;
    if (w > 0) {
        // Colon at |COLPOS| - 2 but at least one past the label: label 20, COLPOS 60 gives colon
        // 58 and value 60; a label of 58 gives colon 59, value 61.
        f = std::max(w + 1, col - 2);
        // Pulls the colon left so value and tail still fit; with the 13-character label in D 20
        // this gives 13, then 14 to clear the label.
        if (f > d - (t + 1) - (l + 1)) f = std::max(d - (t + 1) - (l + 1), 1);
        f = std::max(f, w + 1);  // the colon never covers the label
        vs = f + 2;
    } else {
        // Without a label the value starts at |COLPOS|, pulled left to fit: value 3, D 20, COLPOS
        // 500 gives column 17.
        vs = std::max(std::min(col, d + 1 - (l + 1) - t), 1);
    }

    int last = 0;
    if (w > 0) {
        // Ends the label at F - 1; COLPOS -20 and label 3 give colon 18 and label in columns
        // 15..17.
        const int start = (COLPOS < 0 && !labelShortened) ? f - w : 1;
        last = place(BUF, start, LABEL, w);
    }
    if (t > 0) {
        if (w > 0) {
            if (FILL != ' ' && COLPOS > 3) {
                // Fill starts one blank after the label; ':' runs up to the colon, any other fill
                // stops one blank before it.
                const int to = FILL == ':' ? f - 1 : f - 2;
                for (int c = w + 2; c <= to && c <= d; ++c) BUF[static_cast<std::size_t>(c - 1)] = FILL;
            }
            last = std::max(last, place(BUF, f, ":", 1));
        }
        last = std::max(last, place(BUF, vs, VALUE, t));
    }
    if (l > 0) {
        // Tail at TAILPOS but at least one blank after the last written column, then pulled back
        // so it ends at D.
        int ts = std::max(TAILPOS, last + 2);
        ts = std::min(std::max(ts, 1), d + 1 - l);
        last = std::max(last, place(BUF, ts, TAIL, l));
    }
    // N is the furthest column written, not a count of characters.
    N = last;
}

void WLABTXT(int UNIT, std::string_view LABEL, std::string_view VALUE, int COLPOS, char FILL,
             int& IOS) {
    labelledLine(UNIT, LABEL, VALUE, COLPOS, FILL, 128, IOS);
}

void WLABINT(int UNIT, std::string_view LABEL, int I, int COLPOS, char FILL, int& IOS) {
    std::string value(16, ' ');
    int nch, ierr;
    R02I2C1(I, value, nch, ierr);
    labelledLine(UNIT, LABEL, value, COLPOS, FILL, 256, IOS);
}

void WLABREAL(int UNIT, std::string_view LABEL, double X, int NI, int NF, int CODE, int COLPOS,
              char FILL, int& IOS) {
    std::string value(16, ' ');
    if (X == 0.0) {
        value.replace(0, 3, "0.0");
    } else {
        // NI + NF summed as long long: INT_MIN + INT_MIN would overflow int.
        if (static_cast<long long>(NI) + NF <= 0) {  // no int overflow for extreme counts
            NI = 1;
            NF = 3;
        }
        int nch;
        int ierr = 0;
        R02R2C1(X, value, NI, NF, nch, 2, CODE, ierr);
    }
    // The formatted real goes out as a 128-column text line.
    WLABTXT(UNIT, LABEL, value, COLPOS, FILL, IOS);
}

void REPTEXT(int UNIT, std::string_view LABEL, std::string_view VALUE) {
    int ios;
    WLABTXT(UNIT, LABEL, VALUE, 60, '.', ios);
}

void REPINT(int UNIT, std::string_view LABEL, int I) {
    int ios;
    WLABINT(UNIT, LABEL, I, 60, '.', ios);
}

void REPREAL(int UNIT, std::string_view LABEL, double X) {
    int ios;
    WLABREAL(UNIT, LABEL, X, 1, 3, 1, 60, '.', ios);
}

// Number and text conversion.

#include "libtresk/conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "libtresk/machine_constants.h"
#include "libtresk/messages.h"
#include "libtresk/shown_names.h"
#include "libtresk/string_utilities.h"

namespace {

// A text of N characters taken from S: cut, or blank-padded.
std::string fixedText(std::string_view s, std::size_t n) {
    // Example: "abc" with n = 5 gives "abc  ", and "abcdef" with n = 3 gives "abc".
    std::string t(n, ' ');
    s.copy(t.data(), std::min(n, s.size()));
    return t;
}

// S without trailing blanks.
std::string_view trimmed(std::string_view s) {
    return s.substr(0, static_cast<std::size_t>(TRIMLEN(s)));
}

// Decimal digits of N, with a minus sign for a negative N.
std::string decimal(int n) {
    // Sixteen characters hold any 32-bit int, "-2147483648" being eleven; to_chars writes no
    // terminator, so the result is taken up to r.ptr.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// ASCII letters only, with no locale lookup; every other character is returned unchanged.
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ------------------------------------------------------------ constants

struct IntegerLimits {
    double largest;  // largest integer, as a double
    int digits;      // its decimal digits
};

const IntegerLimits& integerLimits() {
    // Built on first use as a function-local static and shared by every later call.
    static const IntegerLimits k{static_cast<double>(X02IMDC(12)), X02IMDC(13)};
    return k;
}

// Limits of one precision as the number-to-text conversion uses them.
struct FormatLimits {
    int ndmax;    // decimal digits of precision
    double xmin;  // smallest positive normalised number
    int expmax;   // largest decimal exponent written
    int nexpdig;  // digits of expmax
    double eps;   // relative machine precision
};

FormatLimits makeFormatLimits(int ndmax, double xmin, double log10Safe, double eps) {
    FormatLimits k{};
    k.ndmax = ndmax;
    k.xmin = xmin;
    k.expmax = static_cast<int>(log10Safe + 1.0);
    k.nexpdig = static_cast<int>(decimal(k.expmax).size());
    k.eps = eps;
    return k;
}

const FormatLimits& doubleLimits() {
    static const FormatLimits k =
        makeFormatLimits(X02IMDC(4), X02RMDC(3), X02RMDC(9), X02RMDC(2));
    return k;
}

// Single-precision limits are widened to double so that both precisions share one FormatLimits and
// the same code.
const FormatLimits& singleLimits() {
    static const FormatLimits k = makeFormatLimits(
        X02IMDCS(4), static_cast<double>(X02RMDCS(3)), static_cast<double>(X02RMDCS(9)),
        static_cast<double>(X02RMDCS(2)));
    return k;
}

// Limits of the text-to-double conversion.
struct ReadLimits {
    int maxDecExp;  // integer part of log10 of the largest number
    int minDecExp;  // integer part of log10 of the smallest number
    // rmax and rmin are compared against a read value only when its exponent sits at the edge of
    // the range.
    double rmax;
    double rmin;
};

const ReadLimits& readLimits() {
    static const ReadLimits k{X02IMDC(10), X02IMDC(9), X02RMDC(4), X02RMDC(3)};
    return k;
}

// Exact powers of ten up to 1e22; above that the library's pow.
double powerOfTen(int n) {
    // Powers of ten up to 1e22 are exactly representable in a double, so they are taken from this
    // table; std::pow is used only outside it.
    static const double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (n >= 0 && n <= 22) return exact[n];
    return std::pow(10.0, n);
}

// ------------------------------------------------------------ R02C2I1 scan

// Outcome of the integer scan.
enum class Scan { Done, RealText };

// Reads the squeezed text W as an integer: an optional leading sign, then
// digits.  A character E, D or . hands the text to the real-number path.
Scan scanInteger(std::string_view w, int& value, int& ierr, std::string& msg) {
    const IntegerLimits& k = integerLimits();
    double v = 0.0;
    double sign = 1.0;
    int significant = 0;
    bool digit = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        const char u = upper(c);
        // E, D or '.' hands the text to the real-number path only when it is met before any other
        // non-digit; "1x.5" is rejected at the 'x'.
        if (u == 'E' || u == 'D' || c == '.') return Scan::RealText;
        // A sign counts only in the first position; a later sign fails CHRDIG and is reported as
        // not a number with ierr -1.
        if ((c == '+' || c == '-') && i == 0) {
            sign = c == '-' ? -1.0 : 1.0;
            continue;
        }
        const int d = CHRDIG(c);
        if (d < 0) {
            value = 0;
            ierr = -1;
            msg = " --E- Not a number:";
            return Scan::Done;
        }
        digit = true;
        // Leading zeros are skipped and not counted, so "0007" uses one significant digit.
        if (d == 0 && significant == 0) continue;  // leading zero
        if (++significant > k.digits) {
            value = 0;
            ierr = -2;
            msg = " --E- Too many significant digits in";
            return Scan::Done;
        }
        // The value grows in a double, so passing the largest integer is caught before any
        // conversion to int can overflow.
        v = v * 10.0 + d;
        if (v > k.largest) {
            value = 0;
            ierr = -2;
            msg = " --E- Integer overflow at";
            return Scan::Done;
        }
    }
    // A text made only of a sign, such as "+", has no digit and ends with ierr -3.
    if (!digit) {
        value = 0;
        ierr = -3;
        msg = " --E- Not a number:";
        return Scan::Done;
    }
    // v never exceeds the largest integer here, so the cast is in range; a leading '-' negates the
    // value.
    value = static_cast<int>(sign * v);
    return Scan::Done;
}

// ------------------------------------------------------------ R02R2C1 core

// One formatting pass of R02R2C1 (everything but the checks of the
// arguments and the fitting into TEXT).
struct Pass {
    std::string text;     // the formatted number
    int field = 0;        // field length reserved for the number
    // Status 2 and 4 still leave a usable text; only a negative status means there is no text.
    int status = 0;       // 0, 2 (digits cut), 4 (zero field) or -4
    const char* msg = nullptr;  // error text of status -4
};

// The zero of a code: "0", " 0.000e+000", "0.0", "0.000".
std::string zeroText(int ni, int nf, int code, const FormatLimits& k) {
    // Negative codes give "0". Code 0 with ni 1, nf 3 and nexpdig 3 gives " 0.000e+000". Code 1
    // gives "0.0", or "." and "0." when a width is zero. Codes 2 and 3 give "0." followed by nf
    // zeros.
    if (code < 0) return "0";
    if (code == 0)
        return " " + std::string(static_cast<std::size_t>(ni), '0') + "." +
               std::string(static_cast<std::size_t>(nf), '0') + "e+" +
               std::string(static_cast<std::size_t>(k.nexpdig), '0');
    if (code == 1) return std::string(ni > 0 ? "0" : "") + "." + (nf > 0 ? "0" : "");
    return "0." + std::string(static_cast<std::size_t>(nf), '0');
}

// Lays out sign, digits and point of a number 0.d1d2... x 10^e.  DIG holds
// NSIG digits; the exponential form writes NI digits before the point.
// Returns false when the exponent does not fit its field.
bool PUTDIGS(std::string& out, int nsig, int ni, const int* dig, int code, int e,
             const FormatLimits& k) {
    const int acode = std::abs(code);
    // Positions past the NSIG computed digits are written as '0', which fixed layouts need when e
    // is larger than nsig.
    auto digitAt = [&](int i) { return i < nsig ? DIGCHR(dig[i]) : '0'; };
    // Code 0 is always exponential. Codes ±1 switch to it only when the number falls outside the
    // digits, for example 0.123 x 10^2 with nsig 3 is written "12.3". Codes ±2 and ±3 are always
    // fixed.
    const bool exponential = code == 0 || (acode == 1 && (e < 0 || e > nsig));
    std::size_t point;
    std::size_t mantissaEnd;
    std::string exponent;
    if (exponential) {
        for (int i = 0; i < ni; ++i) out += digitAt(i);
        point = out.size();
        out += '.';
        for (int i = ni; i < nsig; ++i) out += digitAt(i);
        mantissaEnd = out.size();
        // Putting ni digits before the point takes ni off the exponent: 0.12345 x 10^3 with ni 1
        // becomes "1.2345e+2".
        const int x = e - ni;
        // A ±1 code whose shifted exponent is zero writes no exponent at all; code 0 always writes
        // one.
        if (code == 0 || x != 0) {
            std::string digits = decimal(std::abs(x));
            if (static_cast<int>(digits.size()) > k.nexpdig) return false;
            // Code 0 pads the exponent to nexpdig digits: an exponent of 2 with nexpdig 3 is
            // written "e+002".
            if (code == 0)
                digits.insert(0, static_cast<std::size_t>(k.nexpdig) - digits.size(), '0');
            exponent = std::string("e") + (x < 0 ? "-" : "+") + digits;
        }
    } else if (e > 0) {
        for (int i = 0; i < e; ++i) out += digitAt(i);
        point = out.size();
        out += '.';
        for (int i = e; i < nsig; ++i) out += digitAt(i);
        mantissaEnd = out.size();
    } else {
        // For e <= 0 a "0" comes before the point unless the code is ±3 or ni is 0, then -e zeros
        // and the digits: 0.45 x 10^-2 is written "0.0045".
        if (acode != 3 && ni > 0) out += '0';
        point = out.size();
        out += '.';
        out.append(static_cast<std::size_t>(-e), '0');
        for (int i = 0; i < nsig; ++i) out += digitAt(i);
        mantissaEnd = out.size();
    }
    // Trimming only touches the mantissa, and the exponent is appended after it. For negative
    // codes "12.500" becomes "12.5"; "12.000" becomes "12.0" for -1 and "12" for -2 and -3.
    if (code < 0) {
        // Trailing zeros after the point go; -1 keeps one zero, -2 and -3
        // drop the point when nothing follows it.
        std::size_t end = mantissaEnd;
        while (end > point + 1 && out[end - 1] == '0') --end;
        if (end == point + 1) {
            if (code == -1) {
                if (mantissaEnd > point + 1) end = point + 2;
            } else {
                end = point;
            }
        }
        out.erase(end, mantissaEnd - end);
    }
    out += exponent;
    return true;
}

Pass formatOnce(double x, int ni, int nf, int code, const FormatLimits& k) {
    Pass p;
    const int acode = std::abs(code);
    const bool exponentialCode = acode <= 1;
    int nsig = ni + nf;
    // The reserved field is the kept digits plus nexpdig + 4 characters for codes 0 and ±1, or
    // plus 2 for fixed codes. With 8 digits and nexpdig 3 an exponential field is 15.
    p.field = std::min(k.ndmax, nsig) + (exponentialCode ? k.nexpdig + 4 : 2);
    // Asking for more digits than the precision holds is handled in one of two ways. Codes ±2 cap
    // ni and nf separately and say nothing. The other codes take the excess off nf first, then off
    // ni, and report status 2. With ndmax 15, ni 10 and nf 10 the excess is 5 and nf drops to 5.
    if (nsig > k.ndmax) {
        if (acode == 2) {
            nf = std::min(nf, k.ndmax);
            ni = std::min(ni, k.ndmax);
        } else {
            p.status = 2;
            int excess = nsig - k.ndmax;
            const int offNf = std::min(nf, excess);
            nf -= offNf;
            excess -= offNf;
            ni -= excess;
            nsig = k.ndmax;
        }
    }

    const double a = std::fabs(x);
    // Infinity and NaN cannot be laid out, so they fail like an overflow.
    if (!std::isfinite(a)) {
        p.status = -4;
        p.msg = " --E- Exponent overflow.";
        return p;
    }
    // Magnitudes below the smallest normalised number are written as the code's zero, with status
    // 0.
    if (a < k.xmin) {
        p.text = zeroText(ni, nf, code, k);
        return p;
    }

    // Code 0 keeps a blank in the sign place for non-negative numbers, so positive and negative
    // values line up.
    std::string sign = x < 0.0 ? "-" : (code == 0 ? " " : "");

    // Decimal exponent e and mantissa m in [0.1, 1): |x| = m 10^e.
    const double lg = std::log10(a) * (1.0 + k.eps);
    // The log is scaled up by eps before truncation so exact powers are not missed: for 1000, e =
    // 4 and m = 0.1. For 0.0316, lg = -1.5, which truncates to e = -1 and m = 0.316.
    int e = static_cast<int>(lg) + (lg >= 0.0 ? 1 : 0);
    if (std::abs(e) > k.expmax) {
        p.status = -4;
        p.msg = " --E- Exponent overflow.";
        return p;
    }
    double m;
    // When -e is near the exponent limit, 10^-e is applied as two factors so that neither power
    // overflows before the multiplication.
    if (e > 0)
        m = a / powerOfTen(e);
    else if (e < 0 && -e >= k.expmax)  // 10^-e would be close to overflow
        m = (a * powerOfTen(-e / 2)) * powerOfTen(-e - (-e / 2));
    else
        m = a * powerOfTen(-e);
    // One correction step brings m back into [0.1, 1) when the log estimate was off by one.
    if (m >= 1.0) {
        m /= 10.0;
        ++e;
    } else if (m < 0.1) {
        m *= 10.0;
        --e;
    }

    // Codes ±2 derive nsig from the exponent and nf: 0.005 with nf 2 gives nsig 0, which is
    // handled below. An integer part longer than ni fails.
    if (acode == 2) {
        if (e < 0)
            nsig = e + nf;
        else if (e <= ni)
            nsig = std::min(e + nf, k.ndmax);
        else {
            p.status = -4;
            p.msg = " --E- Overflow, use exponential format.";
            return p;
        }
    } else if (acode == 3) {
        // Code ±3 loses one digit for each leading fraction zero, and fails when the integer part
        // is longer than both nsig and ni.
        if (e < 0) nsig += e;
        if (e > nsig && e > ni) {
            p.status = -4;
            p.msg = " --E- Overflow, use exponential format.";
            return p;
        }
    }
    // A fixed-code number that lies wholly below the last fraction place; it may still round up to
    // one digit.
    const bool tooSmall = acode >= 2 && nsig <= 0;

    // nsig digits by repeated multiplication; the remainder rounds.
    int dig[40] = {};
    const int nd = std::max(nsig, 0);
    // Each step moves one digit out of m; what is left in m is the remainder used for rounding.
    for (int i = 0; i < nd; ++i) {
        m *= 10.0;
        const int d = static_cast<int>(m);
        m -= d;
        dig[i] = d;
    }
    // The remainder in units of the last kept digit; a number more than one
    // place below the field has none.
    double r = nsig >= 0 ? m : 0.0;
    // At or beyond the full precision the remainder is replaced by 0.999 when it is at least 0.7,
    // and by zero otherwise.
    if (nsig >= k.ndmax) r = r >= 0.7 ? 0.999 : 0.0;
    // A carry turns trailing nines into zeros; all nines become a single 1 with e raised. With no
    // digits kept, 0.006 at nf 2 (remainder 0.6) becomes one digit 1 with e = -1, written "0.01".
    if (r >= 0.449999999999) {
        if (nd == 0) {
            dig[0] = 1;
            nsig = 1;
            ++e;
        } else {
            int i = nd - 1;
            while (i >= 0 && dig[i] == 9) dig[i--] = 0;
            if (i >= 0) {
                ++dig[i];
            } else {
                dig[0] = 1;
                ++e;
            }
        }
    }
    // A number still without digits after rounding, such as 0.0004 at nf 2, becomes the code's
    // zero with status 4.
    if (tooSmall) {
        if (nsig <= 0) {
            p.status = 4;
            p.text = zeroText(ni, nf, code, k);
            return p;
        }
        p.status = 0;
    }

    p.text = sign;
    // On an exponent too long for its field the partial text is dropped, leaving only the message.
    if (!PUTDIGS(p.text, nsig, ni, dig, code, e, k)) {
        p.text.clear();
        p.status = -4;
        p.msg = " --E- Exceeded exponent field length.";
    }
    return p;
}

// The line of the text-function wrappers for a result that does not fit.
void lengthLine(const char* name, int len, int nch) {
    // The line is cut or padded to 80 characters before it is printed.
    const std::string line = std::string(name) + " --E- Unsufficient length of " + name +
                             ": " + decimal(len) + ", required: " + decimal(nch);
    I05MES(fixedText(line, 80));
}

}  // namespace

// ---------------------------------------------------------------- digits

char DIGCHR(int D) {
    // Values outside 0..9 come out as '*'.
    static const char table[] = "0123456789";
    return (D >= 0 && D <= 9) ? table[D] : '*';
}

int CHRDIG(char C) { return (C >= '0' && C <= '9') ? C - '0' : -1; }

// ------------------------------------------------------- integer to text

void R02I2C1(int N, std::string& TEXT, int& NCH, int& IERR) {
    // NCH starts as the whole length, which is what the caller keeps on the -4 path; the
    // zero-length path also sets NCH to 0.
    const int l = static_cast<int>(TEXT.size());
    NCH = l;
    if (l == 0) {
        I05MES(fixedText("R02I2C1 --E- Zero string length dimensioned.", 80));
        IERR = -2;
        return;
    }
    BLKFILL(TEXT);
    const std::string s = decimal(N);
    // A number longer than TEXT leaves a single '*' in front of blanks: 12345 into 4 characters
    // gives "*   ", IERR -4.
    if (static_cast<int>(s.size()) > l) {
        TEXT[0] = '*';
        IERR = -4;
        return;
    }
    s.copy(TEXT.data(), s.size());
    NCH = static_cast<int>(s.size());
    IERR = 0;
}

// The 32-character work text holds any int, so the only refusal left is a LEN shorter than the
// digits; a negative LEN is treated as 0.
std::string R02I2C2(int N, int& NCH, int& IFAIL, int LEN) {
    const std::size_t len = static_cast<std::size_t>(std::max(LEN, 0));
    std::string work(32, ' ');
    R02I2C1(N, work, NCH, IFAIL);
    if (LEN < NCH) {
        lengthLine("R02I2C2", LEN, NCH);
        IFAIL = -4;
        std::string r(len, ' ');
        if (len > 0) r[0] = '*';
        return r;
    }
    return fixedText(work, len);
}

// ------------------------------------------------------- text to integer

double INTPART(double X, int& RANGEFLAG) {
    struct Limits {
        double eps, big, mid;
        int imax;
    };
    // Built once: mid is the square root of big, and imax is one less than the integer digit
    // count.
    static const Limits k = [] {
        Limits l{};
        l.eps = X02RMDC(2);
        l.big = 0.25 / l.eps;
        l.mid = std::sqrt(l.big);
        l.imax = X02IMDC(13) - 1;
        return l;
    }();
    double mag = std::fabs(X);
    // Nudging the magnitude up by a multiple of the relative precision makes a value one rounding
    // step below a whole number truncate to that number.
    if (mag < k.mid)
        mag += 2.0 * k.eps * mag;
    else if (mag < k.big)
        mag += k.eps * mag;
    // The integer part of log10(mag) exceeds imax when log10(mag) >= imax + 1.
    if (X != 0.0 && std::log10(mag) >= k.imax + 1 && mag > k.big) {
        RANGEFLAG = -1;
        return std::trunc(X);
    }
    RANGEFLAG = 0;
    // Below 2^52 the truncation goes through int64; from 2^52 up every double is already whole, so
    // trunc leaves it unchanged.
    const double t = mag < 4503599627370496.0  // 2^52
                         ? static_cast<double>(static_cast<std::int64_t>(mag))
                         : std::trunc(mag);
    return X < 0.0 ? -t : t;
}

int R02C2I1(std::string_view TEXT, int& IERR) {
    // A caller asks for printed diagnostics by passing IERR below -9; IERR is then overwritten
    // with the result status.
    const bool print = IERR < -9;
    // Only the first 32 characters are read; SQZBLK leaves the squeezed length in n.
    std::string work = fixedText(TEXT, 32);
    int n;
    SQZBLK(work, n);
    IERR = 0;
    std::string msg;
    int value = 0;

    // A blank text gives 0 with IERR 2, a warning-level status, and prints only when diagnostics
    // were asked for.
    if (n == 0) {
        IERR = 2;
        msg = " --E- Empty input string assumes zero, ";
    } else if (scanInteger(std::string_view(work.data(), static_cast<std::size_t>(n)), value,
                           IERR, msg) == Scan::RealText) {
        const char only = upper(work[0]);
        // A lone E, D or '.' would reach the real-number reader as a bare marker; it is refused
        // here as not a number.
        if (n == 1 && (only == 'E' || only == 'D' || only == '.')) {
            value = 0;
            IERR = -3;
            msg = " --E- Not a number:";
        } else {
            // The real-number reader explains its own failures when the
            // caller asked for diagnostics.
            int st = print ? -10 : 0;
            const double x = R02C2R1(work, st);
            // The reader prints its own lines, and msg is left empty here, so the closing message
            // below is not printed a second time.
            if (st < 0) {
                value = 0;
                IERR = -1;
            } else {
                int flag;
                const double ip = INTPART(x, flag);
                // A fractional part larger than 1e-10 of the value only warns: "2.7" reads as 2
                // with IERR 1 and the warning printed.
                if (flag != 0 || std::fabs(x - ip) > std::fabs(x) / 1e10)
                    msg = " --W- Not an integer number:";
                if (std::fabs(x) > integerLimits().largest) {
                    value = 0;
                    IERR = -2;
                    msg = " --E- Integer overflow at";
                } else if (std::fabs(x) < 1.0) {
                    value = 0;
                    IERR = -4;
                    msg = " --E- Not an integer number:";
                } else {
                    int nch;
                    int st2 = 0;
                    // The value is rewritten as 10 significant digits in fixed code 1; the digits
                    // before the point then go through the integer scan. "1e3" becomes
                    // "1000.000000" and reads 1000 with IERR 1.
                    R02R2C1(x, work, 10, 0, nch, 0, 1, st2);
                    // SCANSET's position of the point, less one, is the length of the integer
                    // digits; with no point the trimmed length is used.
                    const int point = SCANSET(".", work, 1, 0, 0);
                    const std::size_t intLen =
                        point > 0 ? static_cast<std::size_t>(point - 1)
                                  : static_cast<std::size_t>(TRIMLEN(work));
                    IERR = 1;
                    scanInteger(std::string_view(work.data(), intLen), value, IERR, msg);
                }
            }
        }
    }

    // A status other than 0 alone does not print: a failure of the real-number reader leaves msg
    // empty. The line is cut to 79 characters.
    if (print && IERR != 0 && TRIMLEN(msg) > 0) {
        std::string line = "R02C2I1" + std::string(trimmed(msg)) + " \"" + shownName(trimmed(TEXT)) + "\".";
        I05MES(fixedText(line, 79));
    }
    return value;
}

// -------------------------------------------------------- text to double

double R02C2R1(std::string_view TEXT, int& IERR) {
    const bool print = IERR < -9;
    const ReadLimits& k = readLimits();
    // Up to 256 characters are read; a blank text returns 0 with IERR 2 and prints nothing.
    std::string work = fixedText(TEXT, 256);
    int n;
    SQZBLK(work, n);
    IERR = 0;
    if (n == 0) {
        IERR = 2;
        return 0.0;
    }

    // Every failure returns 0.0 with its status and, when asked, prints the squeezed text followed
    // by a second line saying no conversion is possible.
    auto failure = [&](int status, const char* msg) {
        IERR = status;
        if (print) {
            const std::string line = "R02C2R1" + std::string(msg) + " \"" +
                                     shownName(std::string_view(work.data(), static_cast<std::size_t>(n))) +
                                     "\".";
            I05MES(fixedText(line, 80));
            I05MES("     No conversion is possible.");
        }
        return 0.0;
    };

    int i = 0;
    bool negative = false;
    bool signSeen = false;
    if (work[0] == '-' || work[0] == '+') {
        negative = work[0] == '-';
        signSeen = true;
        i = 1;
    }
    // A text that is only a sign fails with status -2 and an empty message part.
    if (signSeen && n == 1) return failure(-2, "");

    // Scan: state 0 integer part, 1 fraction, 2 exponent.
    int state = 0;
    bool digit = false;
    bool expSign = false;
    bool expNegative = false;
    bool expDigit = false;
    int exponent = 0;
    std::string intDigits;   // integer digits after leading zeros
    std::string fracDigits;  // all fraction digits
    int leadingFracZeros = 0;
    bool nonZeroFraction = false;
    for (; i < n; ++i) {
        const char c = upper(work[static_cast<std::size_t>(i)]);
        // A point is accepted only in the integer part, so "1e5.2" and "1.2.3" fail.
        if (c == '.') {
            if (state != 0) return failure(-1, " --E- Period dot is not unique:");
            state = 1;
        } else if (c == 'D' || c == 'E') {
            if (state == 2) return failure(-1, " --E- Exponent character is not unique:");
            // An exponent letter needs a digit before it, so "E5" and ".E5" fail.
            if (!digit) return failure(-1, " --E- No digits in the string:");
            state = 2;
        } else if (c == '-' || c == '+') {
            // A sign after digits starts the exponent even without a letter: "1.5-3" reads as
            // 1.5e-3. A second sign before any digit, as in "+-5", fails.
            if (signSeen && !digit)
                return failure(-1, c == '-' ? " --E- No digits in the string:"
                                            : " --E- Not a numeric format:");
            if (expSign || expDigit) return failure(-1, " --E- Exponent sign in not unique:");
            expSign = true;
            expNegative = c == '-';
            state = 2;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            if (state == 0) {
                // Leading integer zeros are dropped. Leading fraction zeros are counted only when
                // there is no integer digit, and they fix the decimal exponent below.
                if (!(intDigits.empty() && c == '0')) intDigits += c;
            } else if (state == 1) {
                fracDigits += c;
                if (c != '0')
                    nonZeroFraction = true;
                else if (intDigits.empty() && !nonZeroFraction)
                    ++leadingFracZeros;
            } else {
                expDigit = true;
                exponent = exponent * 10 + (c - '0');
                // The exponent is checked as it grows, so a long exponent fails before the int
                // could overflow.
                if (exponent > k.maxDecExp) return failure(-1, " --E- Exponent overflow in");
            }
        } else {
            return failure(-1, " --E- String is not a number:");
        }
    }

    // The value: the double nearest to the decimal number written.
    std::string canonical = negative ? "-" : "";
    canonical += intDigits.empty() ? "0" : intDigits;
    canonical += '.';
    canonical += fracDigits.empty() ? "0" : fracDigits;
    canonical += expNegative ? "e-" : "e";
    canonical += decimal(exponent);
    const int written = expNegative ? -exponent : exponent;
    // e is the exponent of the number written as 0.d... x 10^e. For "0.0012e-5" there are two
    // leading fraction zeros, so decExp is -2 and e is -7, matching 1.2e-8 = 0.12 x 10^-7.
    const int decExp =
        intDigits.empty() ? -leadingFracZeros : static_cast<int>(intDigits.size());
    const int e = written + decExp;

    double value = 0.0;
    const auto r = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    // from_chars leaves value unchanged on out-of-range, so it is set here: infinity for a large
    // exponent and zero for a small one, with the sign of the text.
    if (r.ec == std::errc::result_out_of_range)
        value = (e > 0 ? std::numeric_limits<double>::infinity() : 0.0) * (negative ? -1.0 : 1.0);

    // Range test on the decimal exponent of the normalised mantissa.
    const int lim = expNegative ? -k.minDecExp : k.maxDecExp;
    if (std::abs(e) > lim + 1) return failure(-1, " --E- Float-point (exponent) overflow in");
    if (std::abs(e) >= lim) {
        if (!expNegative && std::fabs(value) > k.rmax)
            return failure(-1, " --E- Float-point (mantissa) overflow in");
        if (expNegative && std::fabs(value) < k.rmin)
            return failure(-1, " --E- Float-point (mantissa) underflow in");
    }
    return value;
}

// -------------------------------------------------------- double to text

void R02R2C1(double X, std::string& TEXT, int NI, int NF, int& NCH, int KIND, int CODE,
             int& IERR) {
    const bool print = IERR < -9;
    // KIND 1 selects the single-precision limits; any other KIND uses double precision.
    const FormatLimits& k = KIND == 1 ? singleLimits() : doubleLimits();
    const int l = static_cast<int>(TEXT.size());

    auto warn = [&](const char* msg) {
        if (print) I05MES(fixedText(std::string("R02R2C1") + msg, 80));
    };
    // A failure fills the field, or as much of TEXT as it covers, with '*' and puts '-' first for
    // a negative X; NCH is the length of that star field.
    auto fail = [&](int status, const char* msg, int field) {
        IERR = status;
        NCH = std::min(field, l);
        BLKFILL(TEXT);
        for (int i = 0; i < NCH; ++i) TEXT[static_cast<std::size_t>(i)] = '*';
        if (X < 0.0 && NCH > 0) TEXT[0] = '-';
        if (print) {
            I05MES(fixedText(std::string("R02R2C1") + msg, 80));
            I05MES("     No conversion REAL->CHAR is possible.");
        }
    };

    // Digit counts beyond any field are as good as their limit (and keep the
    // sums below from overflowing).
    NI = std::clamp(NI, -10000, 10000);
    NF = std::clamp(NF, -10000, 10000);
    // An empty TEXT and a mantissa width of zero or less fail before anything is formatted, with
    // NCH 0.
    if (l == 0) return fail(-2, " --E- Zero output string length specified.", 0);
    if (NI + NF <= 0) return fail(-1, " --E- Zero mantissa length specified.", 0);
    IERR = 0;
    // A CODE out of range falls back to 1 with IERR 1. A negative width is taken as positive with
    // IERR 10, which overrides the 1.
    if (CODE < -3 || CODE > 3) {
        CODE = 1;
        IERR = 1;
        warn(" --W- Wrong format, must be 0, +-1, +-2, or +-3, assumed 1.");
    }
    if (NI < 0) {
        NI = -NI;
        IERR = 10;
        warn(" --W- Negative integer field width, assumed positive.");
    }
    if (NF < 0) {
        NF = -NF;
        IERR = 10;
        warn(" --W- Negative fractional field width, assumed positive.");
    }

    bool digitsWarned = false;
    // Up to three passes; a cut in digits is reported once, however many passes repeat it.
    for (int attempt = 0;; ++attempt) {
        const Pass p = formatOnce(X, NI, NF, CODE, k);
        if (p.status < 0) return fail(p.status, p.msg, p.field);
        if (p.status == 2) {
            IERR = 2;
            if (!digitsWarned) warn(" --W- Too many significant digits specified.");
            digitsWarned = true;
        } else if (p.status == 4) {
            IERR = 4;
        }
        const int len = static_cast<int>(p.text.size());
        // The text fits: TEXT is blanked, the text copied to its front, and NCH set to its length.
        if (len <= l) {
            BLKFILL(TEXT);
            p.text.copy(TEXT.data(), p.text.size());
            NCH = len;
            return;
        }
        // Too long for TEXT: fewer fraction digits, then fewer integer
        // digits, and again (twice at most).
        if (attempt == 2) return fail(-3, " --E- No space for mantissa field.", l);
        if (attempt == 0) warn(" --W- Unsufficient space for mantissa field, will be adjusted... ");
        IERR = 3;
        // The overflow comes off NF first, then off NI. With TEXT of 8 characters, "12345.678" (ni
        // 5, nf 3) is 1 too long; nf drops to 2 and the next pass gives "12345.68".
        int excess = len - l;
        const int offNf = std::min(NF, excess);
        NF -= offNf;
        excess -= offNf;
        NI -= std::min(NI, excess);
        // With no mantissa digits left there is nothing to try again, so this fails at once
        // instead of running another pass.
        if (NI + NF <= 0) return fail(-3, " --E- No space for mantissa field.", l);
    }
}

std::string R02R2C2(double X, int NI, int NF, int& NCH, int KIND, int CODE, int& IFAIL,
                    int LEN) {
    // IFAIL below -5 prints the length line here. R02R2C1 prints only below -9, so -6 to -9 print
    // this line alone.
    const bool print = IFAIL < -5;
    const std::size_t len = static_cast<std::size_t>(std::max(LEN, 0));
    std::string work(32, ' ');
    R02R2C1(X, work, NI, NF, NCH, KIND, CODE, IFAIL);
    // A failed conversion still has NCH set to its star field; when LEN holds it, the stars are
    // passed on. A shorter LEN gives IFAIL -3 and a single '*'.
    if (LEN < NCH) {
        if (print) lengthLine("R02R2C2", LEN, NCH);
        IFAIL = -3;
        std::string r(len, ' ');
        if (len > 0) r[0] = '*';
        return r;
    }
    return fixedText(work, len);
}

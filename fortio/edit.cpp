// Numeric and text edit descriptors: the field layouts of the gfortran run
// time, built from correctly rounded decimal digits (std::to_chars rounds
// the exact binary value, exact ties to even, as glibc's printf does).

#include "fortio/detail.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fortio::detail {

namespace {

// Widths and decimals are limited by the format parser (see format.cpp), so
// these buffers always suffice.
constexpr int kDigitBuf = 1600;

void fill(std::string& out, int n, char c) {
    if (n > 0) out.append(static_cast<std::size_t>(n), c);
}

void asterisks(std::string& out, int w) { fill(out, w > 0 ? w : 1, '*'); }

// Rounds v (> 0, finite) to n >= 1 significant digits.  The digits go to
// `dig` and the result X is the decimal exponent with v ~ 0.d1d2...dn * 10^X.
int sigDigits(double v, int n, char* dig) {
    char buf[kDigitBuf];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, n - 1);
    const char* p = buf;
    int k = 0;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') dig[k++] = *p;
    ++p;  // 'e'
    bool neg = *p == '-';
    ++p;
    int e = 0;
    for (; p < r.ptr; ++p) e = e * 10 + (*p - '0');
    return (neg ? -e : e) + 1;
}

// The digits of v * 10^k rounded to d decimals: `ip` the integer part
// without leading zeros (may be empty), `fp` exactly d fraction digits.
// `work` must hold kDigitBuf characters.
void fixedScaled(double v, int d, int k, char* work, std::string_view& ip,
                 std::string_view& fp) {
    const int p = d + k;   // decimals of v itself
    constexpr int off = 160;   // room for leading zeros (|k| <= 100)
    char* D = work + off;
    int len = 0;           // digits in D
    int point = 0;         // digits of D before the decimal point of v
    if (p >= 0) {
        char buf[kDigitBuf];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, p);
        for (const char* q = buf; q < r.ptr; ++q) {
            if (*q == '.') point = len;
            else D[len++] = *q;
        }
        if (p == 0) point = len;
    } else {
        // Rounding to a multiple of 10^-p >= 10: round the exact decimal
        // expansion of v (a double has at most 1074 fraction digits).
        static_assert(kDigitBuf > 320 + 1080, "buffer too small");
        char buf[kDigitBuf];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1080);
        const char* dot = static_cast<const char*>(std::memchr(buf, '.', r.ptr - buf));
        const int L = static_cast<int>(dot - buf);
        const int keep = L + p;   // integer digits kept
        int cmp;                  // discarded part against one half: -1, 0, 1
        auto at = [&](int i) -> char {   // i-th digit of the expansion
            if (i < L) return buf[i];
            const char* q = dot + 1 + (i - L);
            return q < r.ptr ? *q : '0';
        };
        const int total = L + static_cast<int>(r.ptr - dot - 1);
        if (keep < 0) {
            cmp = -1;
        } else {
            char first = at(keep);
            if (first > '5') cmp = 1;
            else if (first < '5') cmp = -1;
            else {
                cmp = 0;
                for (int i = keep + 1; i < total; ++i)
                    if (at(i) != '0') { cmp = 1; break; }
            }
        }
        for (int i = 0; i < keep; ++i) D[len++] = buf[i];
        bool up = cmp > 0 || (cmp == 0 && len > 0 && ((D[len - 1] - '0') & 1));
        if (up) {
            int i = len - 1;
            for (; i >= 0 && D[i] == '9'; --i) D[i] = '0';
            if (i >= 0) ++D[i];
            else { std::memmove(D + 1, D, len); D[0] = '1'; ++len; }
        }
        if (len == 0) D[len++] = '0';
        // D is now the rounded value / 10^-p; the printed value is D * 10^-d.
        point = len - d;
        k = 0;
        if (point < 0) {
            int z = -point;
            D -= z;
            std::memset(D, '0', z);
            len += z;
            point = 0;
        }
        ip = std::string_view(D, point);
        fp = std::string_view(D + point, d);
        while (!ip.empty() && ip.front() == '0') ip.remove_prefix(1);
        return;
    }
    int pos = point + k;
    if (pos < 0) {
        int z = -pos;
        D -= z;
        std::memset(D, '0', z);
        len += z;
        pos = 0;
    }
    ip = std::string_view(D, pos);
    fp = std::string_view(D + pos, len - pos);
    while (!ip.empty() && ip.front() == '0') ip.remove_prefix(1);
}

// Infinity and NaN as gfortran writes them in a w-wide numeric field.
void nonFinite(std::string& out, double x, int w, bool plus) {
    const bool neg = std::signbit(x);
    if (std::isnan(x)) {
        if (w == 0) w = 3;
        if (w < 3) { asterisks(out, w); return; }
        fill(out, w - 3, ' ');
        out += "NaN";
        return;
    }
    char mark = neg ? '-' : (plus ? '+' : 0);
    if (w == 0) w = mark ? 4 : 3;
    if (w < 3 || (neg && w == 3)) { asterisks(out, w); return; }
    if (w == 3) { out += "Inf"; return; }   // no room for an optional '+'
    // "Infinity" as soon as it fits with its sign: from w = 8 unsigned.
    if (w > (mark ? 8 : 7)) {
        if (mark) { fill(out, w - 9, ' '); out += mark; }
        else fill(out, w - 8, ' ');
        out += "Infinity";
    } else {
        if (mark) { fill(out, w - 4, ' '); out += mark; }
        else fill(out, w - 3, ' ');
        out += "Inf";
    }
}

// Lays out sign, integer part, point and fraction right-aligned in w (0:
// minimal).  The integer part's "0" is written only when there is room for
// it (mandatory when there are no decimals).  Returns false on overflow.
bool layoutFixed(std::string& out, bool neg, bool plus, std::string_view ip,
                 std::string_view fp, int w, std::string_view tail = {}) {
    const int sign = (neg || plus) ? 1 : 0;
    bool zero = ip.empty() && fp.empty();   // "0." is needed
    int need = sign + static_cast<int>(ip.size()) + (zero ? 1 : 0) + 1 +
               static_cast<int>(fp.size()) + static_cast<int>(tail.size());
    if (w == 0) w = need;
    if (need > w) return false;
    if (ip.empty() && !zero && need < w) { zero = true; ++need; }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(w));
    char* p = &out[at];
    std::memset(p, ' ', static_cast<std::size_t>(w - need));
    p += w - need;
    if (sign) *p++ = neg ? '-' : '+';
    if (zero) *p++ = '0';
    if (!ip.empty()) std::memcpy(p, ip.data(), ip.size());
    p += ip.size();
    *p++ = '.';
    if (!fp.empty()) std::memcpy(p, fp.data(), fp.size());
    p += fp.size();
    if (!tail.empty()) std::memcpy(p, tail.data(), tail.size());
    return true;
}

}  // namespace

void editI(std::string& out, long long v, int w, int m, bool plus) {
    const bool neg = v < 0;
    unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v)
                                 : static_cast<unsigned long long>(v);
    char buf[32];
    int nd = 0;
    if (mag != 0 || m != 0) {
        auto r = std::to_chars(buf, buf + sizeof buf, mag);
        nd = static_cast<int>(r.ptr - buf);
    }
    const int digits = nd < m ? m : nd;
    const int sign = (neg || plus) && (mag != 0 || m != 0) ? 1 : 0;
    const int need = sign + digits;
    if (w == 0) w = need > 0 ? need : 1;
    if (need > w) { asterisks(out, w); return; }
    fill(out, w - need, ' ');
    if (sign) out += neg ? '-' : '+';
    fill(out, digits - nd, '0');
    out.append(buf, static_cast<std::size_t>(nd));
}

void editF(std::string& out, double x, int w, int d, int scale, bool plus) {
    if (!std::isfinite(x)) { nonFinite(out, x, w, plus); return; }
    char work[kDigitBuf];
    std::string_view ip, fp;
    fixedScaled(std::fabs(x), d, scale, work, ip, fp);
    if (!layoutFixed(out, std::signbit(x), plus, ip, fp, w)) asterisks(out, w);
}

void editE(std::string& out, double x, int w, int d, int e, int scale,
           char letter, bool es, bool plus) {
    if (!std::isfinite(x)) { nonFinite(out, x, w, plus); return; }
    int k = es ? 1 : scale;
    if (!es && (k <= -d || k >= d + 2))
        throw Error("scale factor " + std::to_string(scale) + "P is out of range for " +
                    std::string(1, letter) + std::to_string(w) + "." + std::to_string(d));
    const int n = k > 0 ? d + 1 : d + k;   // significant digits
    char dig[kDigitBuf];
    int expo = 0;
    const double v = std::fabs(x);
    if (v == 0) {
        std::memset(dig, '0', n);
    } else {
        expo = sigDigits(v, n, dig) - k;
    }
    // Exponent part.
    char ex[16];
    int nx = 0;
    const int ae = expo < 0 ? -expo : expo;
    if (e == 0) {
        if (ae <= 99) {
            ex[nx++] = letter;
            ex[nx++] = expo < 0 ? '-' : '+';
            ex[nx++] = static_cast<char>('0' + ae / 10);
            ex[nx++] = static_cast<char>('0' + ae % 10);
        } else if (ae <= 999) {
            ex[nx++] = expo < 0 ? '-' : '+';
            ex[nx++] = static_cast<char>('0' + ae / 100);
            ex[nx++] = static_cast<char>('0' + ae / 10 % 10);
            ex[nx++] = static_cast<char>('0' + ae % 10);
        } else {
            asterisks(out, w);
            return;
        }
    } else {
        // e <= 9 (format parser), |expo| < 400.
        char db[12];
        auto r = std::to_chars(db, db + sizeof db, ae);
        const int nd = static_cast<int>(r.ptr - db);
        if (nd > e) { asterisks(out, w); return; }
        ex[nx++] = letter;
        ex[nx++] = expo < 0 ? '-' : '+';
        for (int i = nd; i < e; ++i) ex[nx++] = '0';
        for (int i = 0; i < nd; ++i) ex[nx++] = db[i];
    }
    // Mantissa.
    char man[kDigitBuf];
    std::string_view ip, fp;
    if (k <= 0) {
        int z = -k;
        std::memset(man, '0', z);
        std::memcpy(man + z, dig, n);
        ip = {};
        fp = std::string_view(man, z + n);
    } else {
        ip = std::string_view(dig, k);
        fp = std::string_view(dig + k, n - k);
    }
    // A leading "0" of the integer part is optional; with ip empty and fp
    // non-empty layoutFixed writes it only when there is room.
    if (!layoutFixed(out, std::signbit(x), plus, ip, fp, w, std::string_view(ex, nx)))
        asterisks(out, w);
}

namespace {

// 10^n by repeated multiplication in T, as the run time forms its bounds.
template <class T>
T powerOfTen(int n) {
    T r = 1;
    for (int i = 0; i < (n >= 0 ? n : -n); ++i) r *= 10;
    return n >= 0 ? r : T(1) / r;
}

// The choice of G editing for m > 0, made the way gfortran's run time makes
// it: the bounds 10^(s-1) * (1 - 0.5 * 10^-d) are formed and compared in the
// item's own precision T, so a float that equals a bound in float (0.95f
// for G.1) is judged against it in float, not by its exact decimal value.
// Returns the decimals of F editing, or -1 for E editing.
template <class T>
int gDecimals(T m, int d) {
    const T r = 0.5;
    const T expd = powerOfTen<T>(d);
    const T rsc = 1 - r / expd;
    volatile T temp = 0.1 * rsc;   // formed in double, rounded to T
    if (m < temp || r >= expd - m) return -1;
    int low = 0, high = d + 1, lbound = 0, ubound = d + 1, mid = 0;
    while (low <= high) {
        mid = (low + high) / 2;
        temp = powerOfTen<T>(mid - 1) * rsc;
        if (m < temp) {
            ubound = mid;
            if (ubound == lbound + 1) break;
            high = mid - 1;
        } else if (m > temp) {
            lbound = mid;
            if (ubound == lbound + 1) { ++mid; break; }
            low = mid + 1;
        } else {
            ++mid;
            break;
        }
    }
    const int decimals = d + 1 - mid;
    return decimals >= 0 ? decimals : -1;
}

}  // namespace

void editG(std::string& out, double x, bool single, int w, int d, int e, int scale,
           bool plus) {
    if (!std::isfinite(x)) { nonFinite(out, x, w, plus); return; }
    // Gw.0 is Ew.0 (valid only under a positive scale factor).
    if (d == 0) { editE(out, x, w, d, e, scale, 'E', false, plus); return; }
    const int nb = e == 0 ? 4 : e + 2;
    const double v = std::fabs(x);
    int decimals;
    if (v == 0) {
        decimals = d - 1;
    } else {
        decimals = single ? gDecimals(static_cast<float>(v), d) : gDecimals(v, d);
        if (decimals < 0) {
            editE(out, x, w, d, e, scale, 'E', false, plus);
            return;
        }
    }
    if (w - nb <= 0) { asterisks(out, w); return; }
    char work[kDigitBuf];
    std::string_view ip, fp;
    fixedScaled(v, decimals, 0, work, ip, fp);
    std::size_t mark = out.size();
    if (!layoutFixed(out, std::signbit(x), plus, ip, fp, w - nb)) {
        out.resize(mark);
        asterisks(out, w);
        return;
    }
    fill(out, nb, ' ');
}

void editA(std::string& out, std::string_view s, int w) {
    if (w < 0) { out.append(s.data(), s.size()); return; }
    const std::size_t uw = static_cast<std::size_t>(w);
    if (s.size() >= uw) {
        out.append(s.data(), uw);
    } else {
        fill(out, static_cast<int>(uw - s.size()), ' ');
        out.append(s.data(), s.size());
    }
}

void listReal(std::string& out, double x) {
    out += ' ';
    if (std::isnan(x)) { out += " NaN"; return; }
    out += (x < 0) ? '-' : ' ';
    if (std::isinf(x)) { out += "Infinity"; return; }
    const double v = std::fabs(x);
    if (v == 0) { out += "0."; return; }
    char dig[16];
    const int P = sigDigits(v, 9, dig) - 1;   // exponent of d.ddd form
    int nd = 9;
    while (nd > 1 && dig[nd - 1] == '0') --nd;
    if (P < -4 || P >= 9) {
        out += dig[0];
        out += '.';
        out.append(dig + 1, static_cast<std::size_t>(nd - 1));
        out += 'E';
        out += P < 0 ? '-' : '+';
        int a = P < 0 ? -P : P;
        if (a < 10) out += '0';
        char eb[8];
        auto r = std::to_chars(eb, eb + sizeof eb, a);
        out.append(eb, r.ptr);
    } else if (P >= 0) {
        for (int i = 0; i <= P; ++i) out += i < nd ? dig[i] : '0';
        out += '.';
        if (nd > P + 1) out.append(dig + P + 1, static_cast<std::size_t>(nd - P - 1));
    } else {
        out += "0.";
        fill(out, -P - 1, '0');
        out.append(dig, static_cast<std::size_t>(nd));
    }
}

// ------------------------------------------------------------------ input

Conv parseInteger(std::string_view s, long long& v) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) { neg = s[i] == '-'; ++i; }
    if (i == s.size() && i > 0) return Conv::Bad;   // a sign alone
    unsigned long long acc = 0;
    const unsigned long long lim = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
    bool range = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return Conv::Bad;
        unsigned dgt = static_cast<unsigned>(c - '0');
        if (acc > (lim - dgt) / 10) range = true;
        else acc = acc * 10 + dgt;
    }
    if (range) return Conv::Range;
    v = neg ? static_cast<long long>(0ULL - acc) : static_cast<long long>(acc);
    return Conv::Ok;
}

Conv parseReal(std::string_view s, int implied, int scale, const Target& t) {
    std::size_t i = 0, n = s.size();
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) { neg = s[i] == '-'; ++i; }
    std::string digits;    // mantissa digits without leading zeros
    digits.reserve(n);
    int frac = 0;          // digits after the point
    bool point = false, any = false;
    for (; i < n; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (point) ++frac;
            if (!digits.empty() || c != '0') digits += c;
            else if (point) { /* leading zero after the point: keep count only */ }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Exponent: a letter E, D or Q with an optional sign, or a sign alone.
    long long ex = 0;
    bool hasExp = false;
    if (i < n) {
        char c = s[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') {
            ++i;
        } else if (c != '+' && c != '-') {
            return Conv::Bad;
        }
        bool eneg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) { eneg = s[i] == '-'; ++i; }
        if (i >= n) return Conv::Bad;
        for (; i < n; ++i) {
            char d = s[i];
            if (d < '0' || d > '9') return Conv::Bad;
            ex = ex * 10 + (d - '0');
            if (ex > 9999) return Conv::Bad;   // gfortran refuses 5-digit exponents
        }
        if (eneg) ex = -ex;
        hasExp = true;
    }
    // A sign alone is +0, as gfortran reads it ("-." and "-E5" are -0).
    if (!any && !point && !hasExp) neg = false;
    // Leading zeros after the point were not stored, so the exponent of the
    // stored digits counts every fraction digit.
    long long e10 = ex - frac;
    if (!point) e10 -= implied;
    if (!hasExp) e10 -= scale;
    // The text "[-]digits e exponent", on the stack for fields of ordinary
    // width (no allocation per value read).
    char small[64];
    std::string big;
    const std::size_t size = digits.size() + 24;   // sign, 'e', exponent, NUL
    char* text = small;
    if (size > sizeof small) {
        big.assign(size, '\0');
        text = &big[0];
    }
    char* q = text;
    if (neg) *q++ = '-';
    if (digits.empty()) {
        *q++ = '0';
    } else {
        std::memcpy(q, digits.data(), digits.size());
        q += digits.size();
        *q++ = 'e';
        q = std::to_chars(q, text + size - 1, e10).ptr;
    }
    *q = '\0';
    return t.setRealText(text) ? Conv::Ok : Conv::Range;
}

std::string location(const Format::RecordSource& src, long long recordsTaken) {
    std::string w = src.where();
    if (!w.empty()) return " (" + w + ")";
    return " (record " + std::to_string(recordsTaken) + ")";
}

}  // namespace fortio::detail

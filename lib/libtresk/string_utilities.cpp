// Fixed-length text utilities.

#include "libtresk/string_utilities.h"

#include <algorithm>

namespace {

// One character converted with a case mode (only ASCII letters change).
inline char convertCase(char c, int mode) {
    // Letters move between the two ranges by the distance between 'a' and 'A'. Anything that is
    // not an ASCII letter comes back unchanged, and so does every character under a mode other
    // than 1, -1 and 2.
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    switch (mode) {
    case 1:
        return lower ? static_cast<char>(c - 'a' + 'A') : c;
    case -1:
        return upper ? static_cast<char>(c - 'A' + 'a') : c;
    case 2:
        if (lower) return static_cast<char>(c - 'a' + 'A');
        if (upper) return static_cast<char>(c - 'A' + 'a');
        return c;
    default:
        return c;
    }
}

// Character equality for a CASE argument: exact for 0, regardless of case
// otherwise.
inline bool sameChar(char a, char b, int caseMode) {
    if (caseMode == 0) return a == b;
    // Non-zero modes compare the upper-case forms, so 'a' matches 'A', but '[' and '{' stay
    // different.
    return convertCase(a, 1) == convertCase(b, 1);
}

// Membership of one character in SET(1..setLen).
inline bool inSet(char c, std::string_view set, int setLen, int caseMode) {
    // Only the first setLen characters are tried. Callers pass the trimmed length of SET, so an
    // inner blank is a member and trailing blanks are not.
    for (int k = 0; k < setLen; ++k)
        if (sameChar(c, set[k], caseMode)) return true;
    return false;
}

// Removes the character at 0-based position p of S(1..n): the rest of the
// trimmed text moves one position left and its old last position becomes a
// space.
inline void removeAt(std::string& s, int p, int& n) {
    // Requires 0 <= p < n, with n the current trimmed length; characters past n are not moved.
    for (int k = p; k < n - 1; ++k) s[k] = s[k + 1];
    s[n - 1] = ' ';
    --n;
}

}  // namespace

void BLKFILL(std::string& S) { std::fill(S.begin(), S.end(), ' '); }

void STRBND(std::string_view S, int& FIRST, int& LAST) {
    // LAST > 0 guarantees a non-blank character exists, so the scan for FIRST needs no bound
    // check.
    LAST = TRIMLEN(S);
    FIRST = 0;
    if (LAST == 0) return;
    int k = 0;
    while (ISBLANK(S[k])) ++k;
    FIRST = k + 1;
}

int STREQ(std::string_view A, std::string_view B, int CASE) {
    const int la = TRIMLEN(A);
    // Unequal trimmed lengths decide the result at once. Leading blanks count, so " abc" differs
    // from "abc".
    if (la != TRIMLEN(B)) return 0;
    for (int k = 0; k < la; ++k)
        if (!sameChar(A[k], B[k], CASE)) return 0;
    return 1;
}

int STARTSW(std::string_view S, std::string_view PREFIX, int CASE) {
    const int l1 = TRIMLEN(S);
    const int l2 = TRIMLEN(PREFIX);
    // A blank prefix matches only a blank S.
    if (l2 == 0) return l1 == 0 ? 1 : 0;
    if (l1 < l2) return 0;
    for (int k = 0; k < l2; ++k)
        if (!sameChar(S[k], PREFIX[k], CASE)) return 0;
    return 1;
}

int CHINSET(std::string_view C, std::string_view SET, int CASE) {
    if (C.empty()) return 0;
    const int ls = TRIMLEN(SET);
    if (ls == 0) return 0;
    // Only C[0] is tested, so a blank C can match an inner blank of SET.
    return inSet(C[0], SET, ls, CASE) ? 1 : 0;
}

int ANYINSET(std::string_view S, std::string_view SET, int CASE) {
    const int l = TRIMLEN(S);
    const int ls = TRIMLEN(SET);
    if (l == 0 || ls == 0) return 0;
    for (int k = 0; k < l; ++k)
        if (inSet(S[k], SET, ls, CASE)) return 1;
    return 0;
}

int FIRSTIN(std::string_view S, std::string_view SET) {
    char c;
    int pos;
    // ENDCHR with mode 0 gives the first non-blank character unconverted; the one-character view
    // then tests it against SET with exact case.
    ENDCHR(c, S, 'L', pos, 0);
    if (pos == 0) return 0;
    return ANYINSET(std::string_view(&c, 1), SET, 0);
}

int SCANSET(std::string_view SET, std::string_view S, int I1, int I2, int CASE) {
    const int d = TRIMLEN(S);
    const int ls = TRIMLEN(SET);
    if (d == 0 || ls == 0) return 0;
    // Trace for "xxaxbx  " (D = 6) with I1 = 10 and I2 = 1: first becomes 6 and last 1, and the
    // backward scan stops at 'b', position 5.
    int first = I1 == 0 ? 1 : (I1 < 0 ? d : I1);
    int last = I2 == 0 ? d : (I2 < 0 ? 1 : I2);
    first = std::min(first, d);
    last = std::min(last, d);
    const int step = first <= last ? 1 : -1;
    // first and last both lie in 1..D, so the loop always reaches k == last and ends.
    for (int k = first;; k += step) {
        if (inSet(S[k - 1], SET, ls, CASE)) return k;
        if (k == last) break;
    }
    return 0;
}

void ENDCHR(char& C, std::string_view S, char SIDE, int& POS, int CASE) {
    int first, last;
    STRBND(S, first, last);
    if (last == 0) {
        C = ' ';
        POS = 0;
        return;
    }
    // Any SIDE other than 'R' or 'r' takes the first position.
    POS = (SIDE == 'R' || SIDE == 'r') ? last : first;
    C = convertCase(S[POS - 1], CASE);
}

void CHCASE(std::string& S, int MODE) {
    const int l = TRIMLEN(S);
    for (int k = 0; k < l; ++k) S[k] = convertCase(S[k], MODE);
}

void UPCASE(std::string_view IN, std::string& OUT) {
    const std::size_t n = std::min(IN.size(), OUT.size());
    int quotes = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = IN[k];
        // The counter goes up before the test. So an opening quote and the text after it are
        // copied as they are until the closing quote makes the count even again. An unmatched
        // quote leaves the rest of IN unconverted.
        if (c == '\'') ++quotes;
        OUT[k] = (quotes % 2 == 0) ? convertCase(c, 1) : c;
    }
}

void SQZBLK(std::string& S, int& N) {
    std::size_t n = 0;
    // The write index never passes the read index, so the in-place copy reads only characters not
    // yet overwritten.
    for (const char c : S)
        if (!ISBLANK(c)) S[n++] = c;
    std::fill(S.begin() + static_cast<std::ptrdiff_t>(n), S.end(), ' ');
    N = static_cast<int>(n);
}

void STRPACK(std::string& S, int I1, int I2, int MODE, int CASE, int& N) {
    const int l = static_cast<int>(S.size());
    N = l;
    if (l == 0 || I1 > l) {
        N = -l;
        return;
    }
    if (I2 > l) I2 = l;
    // A one-character S comes back unchanged; only N moves, to 0 when a negative argument meets a
    // blank character.
    if (l == 1) {
        if (!(I1 >= 0 && I2 >= 0 && MODE >= 0) && ISBLANK(S[0])) N = 0;
        return;
    }

    int first = I1 == 0 ? 1 : I1;
    if (I1 < 0) {
        int f, la;
        STRBND(S, f, la);
        if (la == 0) {
            N = 0;
            return;
        }
        first = f;
    }
    int last = I2 == 0 ? l : I2;
    if (I2 < 0) last = TRIMLEN(S);
    // The whole text with MODE 0 and CASE 0 is left as it is, and N stays size(), with trailing
    // blanks included.
    if (first <= 1 && last == l && MODE == 0 && CASE == 0) return;
    if (last < first) {
        N = -N;
        return;
    }

    // The range is copied forwards onto the start of S; the write position
    // never passes the read position.
    int placed = 0;
    bool prevSpace = false;
    // MODE 0 writes every blank as a space and MODE 1 only the first blank of a run; other modes
    // write none. prevSpace starts false, so under MODE 1 a leading run of blanks keeps one space.
    for (int k = first - 1; k < last; ++k) {
        if (!ISBLANK(S[k])) {
            S[placed++] = S[k];
            prevSpace = false;
        } else if (MODE == 0 || (MODE == 1 && !prevSpace)) {
            S[placed++] = ' ';
            prevSpace = true;
        }
    }
    // Trace "a  b  " with MODE 1: the copy gives "a b " with placed = 4, then the trailing space
    // is dropped and N = 3.
    if (MODE == 1 && placed > 0 && prevSpace) --placed;

    std::fill(S.begin() + placed, S.end(), ' ');
    // CHCASE converts only up to the last non-blank character, and the tail is already spaces.
    if (CASE != 0) CHCASE(S, CASE);
    N = placed;
}

// The range runs from the first to the last non-blank character, so leading blanks go and inner
// blanks of any kind become spaces.
void LJUST(std::string& S, int& N) { STRPACK(S, -1, -1, 0, 0, N); }

void RMCHARS(std::string& S, std::string_view SET, int MODE, int& N) {
    constexpr int kCase = 1;
    N = TRIMLEN(S);
    if (N == 0) return;
    // A one-character view of S[p] goes through CHINSET, and kCase 1 makes every comparison ignore
    // case.
    auto member = [&](int p) {  // 0-based position
        return CHINSET(std::string_view(&S[p], 1), SET, kCase) != 0;
    };

    if (MODE >= 0) {
        const int count = MODE == 0 ? 1 : MODE;
        int removed = 0;
        int p = 0;
        while (p < N && removed < count) {
            // After a removal p stays put, because the next character has moved into it. Trace
            // "a.b.c." with MODE 2: removing at positions 1 and then 2 gives "abc.  " with N = 4.
            if (member(p)) {
                removeAt(S, p, N);
                ++removed;
            } else {
                ++p;
            }
        }
        return;
    }

    switch (MODE) {
    case -2:
        // The last character is tried first, so removing it cannot move the first one. The N > 0
        // test covers a text whose only character was just removed.
        if (member(N - 1)) removeAt(S, N - 1, N);
        if (N > 0 && member(0)) removeAt(S, 0, N);
        break;
    case -3:
        while (N > 0 && member(0)) removeAt(S, 0, N);
        break;
    case -4:
        while (N > 0 && member(N - 1)) removeAt(S, N - 1, N);
        break;
    case -5: {
        // SCANSET returns a 1-based position counted from the start; removeAt takes it 0-based.
        const int p = SCANSET(SET, S, 1, 0, kCase);
        if (p > 0) removeAt(S, p - 1, N);
        break;
    }
    case -6: {
        // Scans backwards from the trimmed end down to 1, so it finds the last occurrence.
        const int p = SCANSET(SET, S, -1, 1, kCase);
        if (p > 0) removeAt(S, p - 1, N);
        break;
    }
    default: {  // -1 and below -6: every member
        int p = 0;
        while (p < N) {
            if (member(p))
                removeAt(S, p, N);
            else
                ++p;
        }
        break;
    }
    }
}


// Fixed-length text utilities: trimmed length, blank tests, case conversion,
// set membership, searching, squeezing and packing.
//
// A text is a fixed-length, blank-padded character string; trailing blanks
// never count.  A text that a routine changes is passed as std::string& whose
// size() is its declared length (the routines never change that size); a text
// that is only read is a std::string_view.  Positions are 1-based and 0 means
// "none".
//
// Blanks are NUL, TAB, LF, VT, FF, CR and the space.  Where a routine writes a
// blank it writes a space.
//
// Case modes: 0 no change, 1 upper case, -1 lower case, 2 swap case, any other
// value no change; only the ASCII letters are converted.  Routines that
// compare characters with a CASE argument compare without regard to case for
// every non-zero CASE and exactly for CASE 0.

#ifndef LIBTRESK_STRING_UTILITIES_H
#define LIBTRESK_STRING_UTILITIES_H

#include <string>
#include <string_view>

#include "libtresk/shown_names.h"

// 1 when C is one of the blanks, else 0.
inline int ISBLANK(char C) {
    const unsigned char c = static_cast<unsigned char>(C);
    constexpr unsigned long long blanks =
        (1ULL << 0) | (1ULL << 9) | (1ULL << 10) | (1ULL << 11) |
        (1ULL << 12) | (1ULL << 13) | (1ULL << 32);
    return (c <= 32 && ((blanks >> c) & 1ULL)) ? 1 : 0;
}

// Length of S without trailing blanks; 0 when S is all blank.
inline int TRIMLEN(std::string_view S) {
    std::size_t n = S.size();
    while (n > 0 && ISBLANK(S[n - 1])) --n;
    return static_cast<int>(n);
}

// The same as TRIMLEN.
inline int LENSTR(std::string_view S) { return TRIMLEN(S); }

// Fills S with spaces.
void BLKFILL(std::string& S);

// Positions of the first and last non-blank characters of S; 0 and 0 when S
// is blank.
void STRBND(std::string_view S, int& FIRST, int& LAST);

// 1 when A and B are equal after their trailing blanks are dropped.
int STREQ(std::string_view A, std::string_view B, int CASE);

// 1 when S begins with PREFIX without its trailing blanks (two blank texts
// give 1, a blank PREFIX of a non-blank S gives 0).
int STARTSW(std::string_view S, std::string_view PREFIX, int CASE);

// 1 when the first character of C is one of the characters of SET up to its
// last non-blank one (a blank inside SET is a member); 0 for an empty C or a
// blank SET.
int CHINSET(std::string_view C, std::string_view SET, int CASE);

// 1 when any character of S, up to its last non-blank one, belongs to SET.
int ANYINSET(std::string_view S, std::string_view SET, int CASE);

// 1 when the first non-blank character of S belongs to SET (exact case).
int FIRSTIN(std::string_view S, std::string_view SET);

// Position of the first character of S(I1..I2) that belongs to SET, 0 when
// none.  I1 = 0 means 1 and I1 < 0 the trimmed length D of S; I2 = 0 means D
// and I2 < 0 means 1; both are limited to D.  A start after the end scans
// backwards.
int SCANSET(std::string_view SET, std::string_view S, int I1, int I2, int CASE);

// C = the first (SIDE 'L', or anything but 'R'/'r') or last (SIDE 'R' or 'r')
// non-blank character of S, converted with CASE, and POS its position; a
// space and 0 for a blank S.
void ENDCHR(char& C, std::string_view S, char SIDE, int& POS, int CASE);

// Converts the case of S up to its last non-blank character.
void CHCASE(std::string& S, int MODE);

// Copies IN to OUT (as many characters as the shorter holds) in upper case,
// leaving text between single quotes as it is; the rest of OUT is untouched.
void UPCASE(std::string_view IN, std::string& OUT);

// Removes every blank from S, packs the rest to the left and blank-fills the
// tail; N = the number of characters kept.
void SQZBLK(std::string& S, int& N);

// Compacts the range I1..I2 of S to the start of S.  I1 = 0 means 1, I1 < 0
// the first non-blank position; I2 = 0 means the end of S, I2 < 0 the last
// non-blank position.  MODE 0 keeps blanks, 1 collapses runs of blanks to one
// space (dropping a single trailing one), any other value removes them; a
// non-zero CASE converts the result with CHCASE.  The rest of S is blanked.
// N = the new length; -size() (S unchanged) when S is empty, I1 lies beyond
// S or the range ends before it starts.
void STRPACK(std::string& S, int I1, int I2, int MODE, int CASE, int& N);

// Removes leading blanks: STRPACK(S, -1, -1, 0, 0, N).
void LJUST(std::string& S, int& N);

// Removes characters of SET (compared without regard to case) from S:
//   MODE n > 0  the first n that belong to SET, left to right
//   MODE 0      the first one
//   MODE -1     every one (also any MODE below -6)
//   MODE -2     the last character if it belongs, then the first if it does
//   MODE -3     the leading run
//   MODE -4     the trailing run
//   MODE -5     the first occurrence
//   MODE -6     the last occurrence
// Each removal shifts the rest of the trimmed text left by one and puts a
// space at its old end.  N = the new trimmed length.
void RMCHARS(std::string& S, std::string_view SET, int MODE, int& N);

#endif

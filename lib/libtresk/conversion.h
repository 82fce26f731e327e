// Number and text conversion.
//
// Integers and double-precision numbers to fixed-length text and back, with
// the library's own grammar, field layouts, range checks and diagnostics.
//
// Status convention of the library (IERR, IFAIL): 0 success, a positive
// value a warning whose result is usable, a negative value an error whose
// result is a substitute (zero, or a field of '*').
//
// Diagnostics are message lines written through I05MES.  The text-to-number
// and number-to-text routines print them only when the status variable holds
// a value below -9 on entry: a caller that wants diagnostics sets its status
// to -10 before the call, a caller that wants silence sets it to 0.
// R02R2C2 prints only when the value on entry is below -5; R02I2C1 prints its
// zero-length error and R02I2C2 its length error always.
//
// Texts that a routine fills are std::string& whose size() is the declared
// length; the routines never change that size and blank-pad what they write.

#ifndef LIBTRESK_CONVERSION_H
#define LIBTRESK_CONVERSION_H

#include <string>
#include <string_view>

// N as left-justified decimal text in TEXT; NCH = characters used.
//   IERR  0  done
//        -2  TEXT of length 0 ("R02I2C1 --E- Zero string length
//            dimensioned." is always printed), NCH = 0
//        -4  TEXT too short: "*" then blanks, NCH = TEXT.size(), no message
void R02I2C1(int N, std::string& TEXT, int& NCH, int& IERR);

// N as text of LEN characters (the function's declared length), converted
// through a 32-character work text.  When LEN is shorter than the NCH the
// number needs, the line "R02I2C2 --E- Unsufficient length of R02I2C2: <LEN>,
// required: <NCH>" is printed (always), IFAIL = -4 and the result is "*"
// followed by blanks.
std::string R02I2C2(int N, int& NCH, int& IFAIL, int LEN = 32);

// The integer written in TEXT (its first 32 characters; blanks anywhere are
// ignored).  A text with "E", "D" or "." is read as a real number and its
// integer part toward zero (after rounding to 10 significant digits) is
// returned with IERR = 1.
//   IERR  2  empty text (value 0)
//         1  read through the real-number path ("Not an integer number:"
//            warning text only when the value had a fraction)
//        -1  a character that is not a digit, or a real text that does not
//            convert
//        -2  more than 10 significant digits, or beyond 2147483647
//        -3  no digits
//        -4  a real value below 1 in magnitude
// On an error the value is 0.
int R02C2I1(std::string_view TEXT, int& IERR);

// The double written in TEXT (its first 256 characters; blanks anywhere are
// ignored).  Grammar: an optional sign, digits with at most one decimal
// point, an optional exponent introduced by E or D (either case) or by a
// bare sign after the mantissa ("1-5" is 1E-5).  The value is the double
// nearest to the decimal number written.
//   IERR  2  empty text (0.0, nothing printed)
//         0  done; a lone decimal point reads as 0.0
//        -2  a lone sign (0.0)
//        -1  every grammar or range error (0.0), with its message line and
//            "     No conversion is possible."
double R02C2R1(std::string_view TEXT, int& IERR);

// X formatted into TEXT.
//   NI, NF  integer and fraction digit counts (their sum is the number of
//           significant digits, at most 16 in double and 7 in single
//           precision)
//   KIND    1 single precision limits, any other value double precision
//   CODE    0   exponential, blank sign position: " 1.235e+004"
//           1   fixed when the point falls inside the NI+NF digits,
//               exponential otherwise: 123.5, 1.235e+4, 1.234e-2
//           2   fixed with NF decimals: 0.031
//           3   fixed with NI+NF significant digits: .0314
//           -1, -2, -3 as 1, 2, 3 with trailing zeros after the point
//           dropped (-1 keeps one zero, -2 and -3 also drop a bare point)
//   NCH     out: characters used
// Digits are rounded up from a remainder of 0.449999999999 on.
//   IERR  1   wrong CODE, 1 used          10  negative NI or NF, made positive
//         2   too many significant digits  3  shortened to fit TEXT
//         4   too small for a fixed field: the field shows zero
//        -1   NI + NF <= 0               -2  TEXT of length 0
//        -3   no room in TEXT            -4  exponent or fixed-field overflow
// On an error the field is filled with '*' (after a "-" for a negative X).
void R02R2C1(double X, std::string& TEXT, int NI, int NF, int& NCH, int KIND,
             int CODE, int& IERR);

// R02R2C1 into a 32-character work text, returned in LEN characters.  When
// LEN is shorter than the NCH the number needs, the line "R02R2C2 --E-
// Unsufficient length of R02R2C2: <LEN>, required: <NCH>" is printed when
// IFAIL < -5 on entry, IFAIL = -3 and the result is "*" followed by blanks.
std::string R02R2C2(double X, int NI, int NF, int& NCH, int KIND, int CODE,
                    int& IFAIL, int LEN = 32);

// The digit character of D (0..9); '*' for any other value.
char DIGCHR(int D);

// 0..9 for the characters '0'..'9', -1 for any other character.
int CHRDIG(char C);

// The integer part of X toward zero, as a double, after raising |X| by a few
// units of roundoff (so that 2.9999999999999996 gives 3).  RANGEFLAG = -1
// when |X| is beyond the range where the fraction is representable (the
// result is then X truncated), else 0.
double INTPART(double X, int& RANGEFLAG);

#endif

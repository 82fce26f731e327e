// Word grammar: splitting a line of text into words.
//
// Three kinds of special characters:
//   delimiters  separate words.  A blank delimiter only separates; a
//               non-blank one (a comma, "=") also ends an empty word when
//               two of them meet, so "a,,b" has three words.
//   boundaries  pairs of opener and closer (quotes, brackets), possibly
//               nested; inside them nothing separates, and the boundary
//               characters belong to the word.  A pair whose opener and
//               closer are the same character (a quote) does not nest.
//   linkers     glue the words on both sides into one and drop the blanks
//               around them ("a - b" with linker "-" is the word "a-b").
// A character list counts up to its last non-blank character (its first 32
// characters; 64 for R02TNW1, NFIELDS and FINDWRD), so a blank inside a list
// is a member.  BOUNDS holds pairs: odd positions open, the character after
// each closes.  Characters of the library's blank set in the line are read
// as a space.
//
// Statuses of the word routines:
//    0  a word was found and the line goes on
//    1  a word was found and the line is used up
//    2  (3) as 0 (1), but the word was longer than WORD and was cut
//   -1  no (further) word
//   -2  a linker with no word on its left
//   -3  unmatched boundaries, or boundaries nested deeper than STACK holds
//   -4  a character in more than one list
//   -5  STATE outside 1..8
//
// Scan states (STATE): 1 start of a new line (set by the caller), 2 in a
// word, 3 after a non-blank delimiter, 4 after a word and blanks, 5 inside
// boundaries, 6 after a linker, 7 line used up, 8 processing failed (stays
// until the caller sets 1).

#ifndef LIBTRESK_WORD_GRAMMAR_H
#define LIBTRESK_WORD_GRAMMAR_H

#include <string>
#include <string_view>
#include <vector>

// One word of LINE.
//   NW      the word wanted: n > 0 the n-th word (the line is always
//           scanned from its start), -1 the next word (the scan goes on from
//           the state held), 0 scan to the end of the line (NFOUND counts
//           the words)
//   JOIN    1: an opening boundary right after a word continues the word;
//           0: it starts a new one
//   WORD    out, blank-padded; NCH its length (at most WORD.size())
//   the scan state, held by the caller between calls:
//   NFOUND  words completed so far        POS    position of the last
//   WSTART  start of the word returned            character read
//   CH      the last character read       DCH    the non-blank delimiter
//   STATE   see above                             before the word, or ' '
//   DEPTH   boundaries open               STACK  their characters,
//                                                 innermost last
// A word longer than WORD loses its excess characters with one warning line
// per character; a nesting deeper than STACK.size() is refused (-3).
void R02GEL(std::string_view LINE, int NW, std::string_view DELIMS, std::string_view BOUNDS,
            std::string_view LINKERS, int JOIN, std::string& WORD, int& NCH, int& NFOUND,
            int& WSTART, int& POS, char& CH, char& DCH, int& STATE, int& DEPTH,
            std::string& STACK, int& IERR);

// Appends C as character NCH (1-based) of WORD when NCH <= MAXLEN (and
// CUT = 0); otherwise drops it, prints "R02GEL ---W- Exceeded maximum word
// length (<MAXLEN>)." and sets CUT = 2.
void WRDADDC(char C, std::string& WORD, int NCH, int MAXLEN, int& CUT);

// The scan state of R02GEL kept in a caller's save array:
//   (1) STATE  (2) NFOUND  (3) POS  (4) trimmed length of the line
//   (5) not used  (6) WSTART  (7) DEPTH  (8) JOIN (0 or 1)  (9) DCH code.
// Element (1) must be 1 when a new line is given.
using SaveTTW = int[9];

// R02GEL with delimiters only (no boundaries, no linkers, JOIN 0).
void R02GEL0(std::string_view LINE, int NW, std::string_view DELIMS, std::string& WORD, int& NCH,
             char& CH, char& DCH, SaveTTW& saveTTW, int& IERR);

// R02GEL with the full grammar and the JOIN flag of saveTTW(8); a word cut in
// the middle of the line (status 2) is returned as -2.
void R02TNW3(std::string_view LINE, int NW, std::string_view DELIMS, std::string_view BOUNDS,
             std::string_view LINKERS, std::string& WORD, int& NCH, SaveTTW& saveTTW,
             std::string& STACK, int& IERR);

// The number of words of LINE; 0 when the line cannot be split (status -2 or
// worse).
int NWORDS(std::string_view LINE, std::string_view DELIMS, std::string_view BOUNDS,
           std::string_view LINKERS);

// The next word of a line split by delimiters only (a blank DELIMS means the
// blank).  Returns true when a word (possibly empty) was returned: IERR 0, 1
// at the end of the line, -2 when the word was longer than WORD (the excess
// is lost).  IERR -1 (false): no further word, or WORD of length 0.
bool R02TNW1(std::string_view LINE, std::string_view DELIMS, std::string& WORD, int& NCH,
             SaveTTW& saveTTW, int& IERR);

// The number of fields of LINE (a blank DELIMS means the blank): non-blank
// delimiters delimit fields, empty ones included (",,," has 4 fields);
// blanks around a non-blank delimiter make no extra field; a blank line has
// none.
int NFIELDS(std::string_view LINE, std::string_view DELIMS);

// Position of PATTERN (without trailing blanks) in LINE between I1 (<= 1
// means 1) and I2 (the last start position that fits when I2 is out of
// range), only at word starts: position 1 or right after a character of
// DELIMS (a blank DELIMS means the blank).  When DELIMS begins with "?"
// every position counts.  CASE not 0 compares without regard to case.
// 0 when absent.
int FINDWRD(std::string_view PATTERN, std::string_view LINE, int I1, int I2,
            std::string_view DELIMS, int CASE);

// Splits a command line into keywords, their values and arguments.
//   A word that begins with one of PREFIXES and names no existing file is a
//   keyword: KEYS(NKEYS), VALUES(NKEYS) blank.  The word right after a
//   keyword, when it is not a keyword itself, is its value.  Every other
//   word is an argument: ARGS(NARGS).
// KEYS, VALUES and ARGS are arrays of fixed-length texts: their size() is
// the number of elements and each element's size() its declared length.
// IERR: -1 the line was split completely; a negative word status (-2 .. -5)
// of R02TNW3; -6 more keywords (or values) or arguments than the arrays
// hold, or a word longer than an element (with a message line; no word is
// dropped silently).  A blank LINE returns at once with nothing set.
void R02TWKV1(std::string_view LINE, std::string_view DELIMS, std::string_view BOUNDS,
              std::string_view LINKERS, std::string_view PREFIXES,
              std::vector<std::string>& KEYS, std::vector<std::string>& VALUES, int& NKEYS,
              std::vector<std::string>& ARGS, int& NARGS, int& IERR);

#endif

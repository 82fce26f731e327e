// Console dialogs: one question to the user, one answer line back.
//
// A question is printed on standard output (channel 6) as a prompt without
// a line end, flushed before the program waits: the question text, a row of
// dots, the default in angle brackets, and ": ", e.g.
//
//    Enter data file ........................ <     lyso.dat >: _
//
// The answer is one line of standard input (channel 5).  An empty answer
// keeps the default; text from a "!" on is a comment, and a line holding
// only a comment is passed over.  The end of standard input at a question
// ends the program at once, quietly: the routines throw Stop{0}.
//
// Answers longer than the answer text are not cut: the question says so and
// is asked again.  A read error of standard input is reported by the line
// reader and the question keeps its default; where no default can answer
// (a yes/no question without one) it ends the run as an input/output
// failure (fortio::Error).
//
// Texts that a routine fills are std::string& whose size() is the declared
// length; texts that are only read are std::string_view.

#ifndef LIBQUIB_DIALOGS_H
#define LIBQUIB_DIALOGS_H

#include <functional>
#include <string>
#include <string_view>

// The prompt line in LINE (its size() is the line length L), laid out so
// that the default field ends at column ENDCOL (at least 1) when the text
// leaves room:
//   TEXT      from column 1 (cut when the default field would not fit), a
//             blank, then dots up to the default field
//   DEFAULT   "< ", the default right-aligned, " >", in a field of at least
//             MINW columns (the default's length + 4 when longer; a default
//             too long for the line is cut); no field for a blank DEFAULT,
//             the dots then run up to ENDCOL
// A question that needs more room pushes the field end to the text's
// length + the field width + 1.  The dialogs use a 75-character line (256
// for file names), ENDCOL 57 and MINW 16.
void PRMLINE(std::string_view TEXT, std::string_view DEFAULT, std::string& LINE, int ENDCOL,
             int MINW);

// Reads one answer line from channel UNIT.  ANSWER holds the default on
// entry and the answer on return (blank-padded); NCH = its length without
// trailing blanks.  An empty line gives the default.  When COMMENTS is not
// blank the answer is blanked from its first comment character on (also
// one that comes with the default).
//   IERR  0  an answer (possibly the default)
//         1  end of input (ANSWER the default)
//         2  the line is a comment only (NCH 0)
//        -1  read error (reported on standard output; ANSWER the default)
//        -2  ANSWER of length 0 (nothing read)
//        -3  the answer is longer than ANSWER, which holds its first
//            ANSWER.size() characters
// The line is read up to ANSWER.size() + 4096 characters, so an over-long
// answer is seen as one.
void READANS(int UNIT, std::string& ANSWER, int& NCH, std::string_view COMMENTS, int& IERR);

// Asks QUESTION with DEFAULT and returns the answer in ANSWER.  A question
// longer than the prompt allows is printed first in lines broken at blanks
// (within windows of 41 characters), the rest goes on the prompt line.
void ASKANS(std::string_view QUESTION, std::string_view DEFAULT, std::string& ANSWER);

// Asks for an integer; VALUE is the default on entry and the answer on
// return.  Trailing commas and semicolons of an answer are dropped (an
// answer of only these keeps the value); a number with a fraction is
// truncated toward zero; an answer that does not convert asks again.
void ASKINT(std::string_view QUESTION, int& VALUE);

// Asks for a double-precision number, as ASKINT.  The default is shown with
// four significant digits; an empty answer (or the shown default typed
// again) keeps VALUE exactly.
void ASKREAL(std::string_view QUESTION, double& VALUE);

// ASKINT and ASKREAL asked again until ACCEPT holds for the answer.  A
// refused answer is not kept: the question comes back with the earlier
// VALUE as its default, so that an empty answer never repeats a refused
// one.  VALUE changes only to an accepted answer.
void ASKINT(std::string_view QUESTION, int& VALUE, const std::function<bool(int)>& ACCEPT);
void ASKREAL(std::string_view QUESTION, double& VALUE, const std::function<bool(double)>& ACCEPT);

// Asks a yes/no question (" [ Y / N ]" is added).  DEFAULT's first letter
// counts: Y or y shows the default "Yes", N or n "No", anything else none.
// ANSWER receives the answer in upper case, its first character "Y" or "N"
// (with the usual one-character ANSWER just that); any other answer prints
// " Please answer by Yes, No, or CR for default." and asks again.
void ASKYON(std::string_view QUESTION, std::string_view DEFAULT, std::string& ANSWER);

// Asks for a file name; FNAME receives it (blank for an empty answer).
// With a default extension DEFEXT (cut to 11 characters), the prompt shows
// "." DEFEXT as the default, and an answer without an extension (as the
// file system of SYSINF parses it) gets it appended; an answer with one is
// taken as typed.  A name that does not fit FNAME prints " ASKNAM -E- File
// name too long." and asks again.  The system-information record is
// refilled with this system's values first.
void ASKNAM(std::string_view QUESTION, std::string_view DEFEXT, std::string& FNAME);

#endif

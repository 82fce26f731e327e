// Labelled report lines: a label, a run of fill characters, a colon and a
// value, e.g. (COLPOS 60, fill "."):
//
//   Maximum order of harmonics ............................. : 15
//
// The label starts in column 1, the colon stands in column |COLPOS| - 2 and
// the value starts in column |COLPOS| (the line writer then puts one blank
// before the whole line).  A label too long for that puts the colon right
// after it.  Everything stays inside the line buffer: when the texts do not
// fit, the label is shortened first, then the tail, then the value.
//
// The writers take a channel number; 0 or less, 5 and 6 mean the output
// channel of the system-information record (see I05WSL).

#ifndef LIBQUIB_REPORT_LINES_H
#define LIBQUIB_REPORT_LINES_H

#include <string>
#include <string_view>

// Builds a labelled line in BUF (its size() is the line length D):
//   LABEL   written from column 1; with a negative COLPOS (and a label that
//           was not shortened) right-aligned to end just before the colon
//   VALUE   after the colon and one blank; a blank VALUE places only the
//           label (and the tail): no colon, no fill
//   TAIL    optional text after the value, from column TAILPOS at the
//           earliest, one blank after the value at least
//   FILL    repeated from one blank after the label to one blank before the
//           colon (up to the colon when FILL is ':'), when not blank and
//           COLPOS > 3
// N = the last column written, 0 when nothing was placed.
void LABLINE(std::string_view LABEL, std::string_view VALUE, std::string_view TAIL, int COLPOS,
             int TAILPOS, char FILL, std::string& BUF, int& N);

// A labelled text line (128 columns) written with I05WSL; a line with
// nothing placed is written as an empty record.  IOS = the write status.
void WLABTXT(int UNIT, std::string_view LABEL, std::string_view VALUE, int COLPOS, char FILL,
             int& IOS);

// A labelled integer line (256 columns): I as left-justified decimal text.
void WLABINT(int UNIT, std::string_view LABEL, int I, int COLPOS, char FILL, int& IOS);

// A labelled real line: X formatted by R02R2C1 (double precision, 16
// characters, NI and NF as given when NI + NF > 0, else 1 and 3, format
// CODE); the value zero is written as "0.0".
void WLABREAL(int UNIT, std::string_view LABEL, double X, int NI, int NF, int CODE, int COLPOS,
              char FILL, int& IOS);

// Report lines of the logs: colon column 60, fill ".".
void REPTEXT(int UNIT, std::string_view LABEL, std::string_view VALUE);
void REPINT(int UNIT, std::string_view LABEL, int I);
void REPREAL(int UNIT, std::string_view LABEL, double X);  // NI 1, NF 3, CODE 1

#endif

// Experimental scattering curves: reading and writing curve files, sorting
// a curve by momentum transfer with the merging of points that share one s,
// and the question for the angular units of a curve.
//
// A curve is three parallel double-precision arrays S, I and SIG of a
// capacity MAXPTS (2048 in vortan), the point count NPTS, the column count
// NCOL (2 without an error column, 3 or more with one) and a title.  With
// NCOL 2 the SIG array is never touched.  Arrays are one point per element,
// element 0 the first point.
//
// Curve file, as read: a text file of lines whose fields are separated by
// blanks, commas or semicolons (blanks around a comma or semicolon add no
// field; two of them in a row, or one at a line's start or end, enclose an
// empty field, which reads as 0).  "!" starts a comment.  Any lines before
// the data block form the header; the title is the first non-empty header
// line that is not a comment, taken whole ("? Data from <file>" when there
// is none).  The data block begins at the first line of the first run of
// three numeric lines with the same field count n >= 2 (empty and
// comment-only lines may stand between them, any other line breaks the
// run) and goes on while lines have n numeric fields; fields 1, 2, 3 are s,
// I and the error, further fields must be numbers and are not stored.
//
// Curve file, as written: the trimmed title, then one line per point with
// s, I (and SIG when NCOL >= 3) in E15.7 fields.
//
// Messages are message lines (I05MES) cut to 80 characters.

#ifndef LIBQUIB_CURVE_FILES_H
#define LIBQUIB_CURVE_FILES_H

#include <string>
#include <string_view>
#include <vector>

// Reads or writes the curve file FNAME on channel CHANNEL.
//   ACTION  beginning with "WRITE" (either case): write the curve.  Any
//           other action reads; one that does not begin with "READ" writes
//           the curve back to the same file after reading (and sorting).
//           "SAS" anywhere in it (either case): reading drops points with
//           s < 0, I = 0, or SIG = 0 when there is an error column.
//   TITLE   out for reading, in for writing; its size() is its length
//   NPTS    reading: in, the wanted count (0: all; at most MAXPTS; a
//           negative count reads until MAXPTS points are stored); out, the
//           points stored.  Writing: the points to write (at most MAXPTS).
//   NCOL    out for reading, in for writing
//   MODE    1 sort by s, 2 sort and merge points of one s, other: no sort
// Statuses:
//    0  done
//   -1  no data block (" LOADATS --E- No data lines recognized."),
//       NPTS = NCOL = 0; the file stays connected
//   -2  MAXPTS points stored before a negative wanted count was reached
//   -3  writing with NPTS = 0     -4  writing with NCOL = 0
//   -5  the file cannot be opened ("LOADATS --E- Cannot open data file
//       "<name>"."), NPTS = NCOL = 0
//   -6  a read or write error ("LOADATS --E- Error I/O with "<name>".")
// When all points were wanted and the file holds more than MAXPTS, the
// first MAXPTS are kept (status 0) and a warning line says so.  When the
// data block ends at a line before the end of the file (the reading rule
// above), the points before it are kept (status 0) and a warning line
// names that line and the number of lines after it ("LOADATS --W- Reading
// stopped at line 83; 119 lines after it were not read.").  WARNINGS, when
// given, receives the warning lines as printed.  Sort statuses of SORTMER
// are passed on.
void LOADATS(std::string_view ACTION, int CHANNEL, std::string_view FNAME, std::string& TITLE,
             double* S, double* I, double* SIG, int MAXPTS, int& NPTS, int& NCOL, int MODE,
             int& IERR, std::vector<std::string>* WARNINGS = nullptr);

// Sorts the curve ascending by S (MODE 1 and 2; other modes do nothing)
// and, in MODE 2, merges every run of points whose s lies below the run's
// first s + w, w = max(eps * max(|s1|, |sN|), TOL * (sN - s1)), eps the
// machine precision, into one point: the mean s, the mean I and, with an
// error column, SIG = sqrt(sum SIG^2) / k.  NPTS decreases accordingly.
//   IERR  0 done; -3 NPTS = 0 ("SORTMER --E- Zero number of output data
//         lines"); -4 NCOL = 0 ("SORTMER --E- Zero number of output data
//         columns")
void SORTMER(double* S, double* I, double* SIG, int& NPTS, int NCOL, double TOL, int MODE,
             int& IERR);

// Heap sort of S(0..N-1) ascending, I moving with S (not stable).  Fewer
// than two elements: nothing is done.
void SORT2(int N, double* S, double* I);

// Heap sort of S(0..N-1) ascending, I and SIG moving with S (not stable).
void HEAPSORT3(int N, double* S, double* I, double* SIG);

// Asks for the angular units of the curve and multiplies S(0..NPTS-1) by
// the unit factor: 1 (1/A), 0.1 (1/nm, single precision), 2 pi
// (2 sin(theta)/lambda in 1/A) or 0.2 pi (in 1/nm).  FACTOR: in, the factor
// guessed before (0.1 offers the answer 2 as the default, anything else 1);
// out, the factor applied.  Any other answer shows the menu again.
void ASKUNITS(int NPTS, double* S, double& FACTOR);

#endif

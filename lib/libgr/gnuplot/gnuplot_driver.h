// Plot driver for gnuplot.
//
// A plot is drawn by writing gnuplot scripts and data files into the
// working directory and then starting gnuplot on them:
//
//   channel 90  "wqgnucmd.tmp"  screen script (terminal x11 by default)
//   channel 92  "wqgnupri.tmp"  printer script (PostScript into the file
//                               "gnu-capture")
//   channel 93  "wqgnuplo.tmp"  the plot command, one clause per curve,
//                               loaded by both scripts
//   channel 91  "wqgnuNNN.tmp"  the x, y points of curve NNN (001, 002, ...)
//
// A plot is built by a fixed sequence of calls: OPENGR, REGLIM, GTITLE,
// AXES (the caller may add its own lines to channel 90), for each curve
// CURSTY and CURVE, GRNOP3, and ENDGR, which closes the scripts, runs
// gnuplot (with an argument vector, no shell) and removes the work files
// that this plot created.  A file that cannot be opened, and a gnuplot that
// is missing or fails, are reported on standard output and the program goes
// on.  Texts from the caller (titles, captions, axis labels) are written as
// single-quoted gnuplot strings, so that gnuplot neither runs backquoted
// text in them nor takes a quote in them for the end of the string.

#ifndef LIBGR_GNUPLOT_GNUPLOT_DRIVER_H
#define LIBGR_GNUPLOT_GNUPLOT_DRIVER_H

#include <string>
#include <string_view>

// The program that ENDGR starts with the two scripts as its arguments:
// "gnuplot", searched along PATH.  Tests put a stand-in here.
std::string& gnuplotProgram();

// Starts a plot: terminals, curve counter 0, both scripts opened and
// headed.  SCREEN is the screen terminal unless blank or one of the size
// words "FULL", "HALF", "QUART", "THRQUART" ("x11" then); PRINTER the
// printer terminal unless blank or one of the position words "UPLEFT",
// "UPRIGHT", "DNLEFT", "DNRIGHT", "CENTER", "UPCENTER", "DNCENTER"
// ("postscript" then).  Refills the system-information record.
void OPENGR(std::string_view SCREEN, std::string_view PRINTER);

// Ranges, size, border and key into both scripts: x from XMIN - |XMAX| 1e-6
// to XMAX + |XMAX| 1e-6, y from YMIN - |YMIN| 1e-6 to YMAX + |YMAX| 1e-6,
// size X1 + X2 by Y1 + Y2; FRAME > 0 a full border, otherwise the left and
// lower border only, and FRAME = -1 also no key.
void REGLIM(double X1, double Y1, double X2, double Y2, int FRAME, double XMIN, double XMAX,
            double YMIN, double YMAX);

// The title (FLAG > 0) or a caption at the lower left (FLAG <= 0), TITLE
// without leading and trailing blanks (at most 256 characters).
void GTITLE(std::string_view TITLE, int FLAG);

// Axis labels (each the first 20 characters, without leading and trailing
// blanks) and the grid (on when XGRID > 0 or YGRID > 0).  The other values
// are not used by this driver.
void AXES(std::string_view XLABEL, double XVAL1, double XVAL2, int XGRID, std::string_view YLABEL,
          double YVAL, int YGRID);

// Line and mark style of the next curve: no effect in this driver.
void CURSTY(int LINESTYLE, int MARKSTYLE);
void GRNOP1(int VALUE);
void GRNOP2(int VALUE);
// Called after the last curve: does nothing.
void GRNOP3();

// One curve of N points X, Y: its data file and its clause of the plot
// command.  STYLE 0 lines, > 0 lines and points, < 0 dots when MARK begins
// with "." and points otherwise.  At most 999 curves make one plot.
void CURVE(int N, const double* X, const double* Y, std::string_view MARK, int STYLE);

// Ends the plot: closes the scripts, runs gnuplot on them (" ERROR running
// Gnuplot" when it fails or cannot be started) and removes the work files.
// Without any curve there is nothing to draw and gnuplot is not started.
void ENDGR();

// "GP", the code of this driver.
std::string GRTYPE();

#endif

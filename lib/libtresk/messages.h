// Message lines of the suite library.
//
// Every diagnostic of the library is a message line on standard output: the
// routine's name, one to three dashes, a severity tag ("E-" or "W-") and the
// text, e.g. "R02GEL ---E- Unmatched boundaries:".  The lines are written
// through C stdio (stdout), so that they interleave correctly with the
// formatted output of the Fortran-compatible I/O module.

#ifndef LIBTRESK_MESSAGES_H
#define LIBTRESK_MESSAGES_H

#include <string_view>

// Writes one blank followed by MSG without its trailing blanks as one line of
// standard output; the line holds at most 256 characters (the blank and the
// first 255 characters of MSG).  An all-blank MSG writes an empty line.
void I05MES(std::string_view MSG);

#endif

// The standard descriptors of a program and the end of its standard output.
//
// Lines that standard output could not take (a full disk, a closed pipe)
// are a failed run, also when everything else went well: every program
// ends through this check.

#ifndef LIBPLON_STANDARD_OUTPUT_H
#define LIBPLON_STANDARD_OUTPUT_H

namespace plon {

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file the program opens later takes the number of a standard
// stream (a screen closed by the caller would otherwise write into the
// first file opened).  Each is opened so that its use still fails as on a
// closed descriptor: standard input write-only, standard output and
// standard error read-only.  Called first in main, before anything may
// open a file.  When /dev/null cannot be opened, writes "<program>: cannot
// open /dev/null for the closed standard <stream>: <reason>" on standard
// error (when that is open) and ends the process at once with status 2.
void open_closed_standard_descriptors(const char* program);

// Flushes standard output.  When it could not be written, writes
// "<program>: error writing standard output" on standard error and returns
// 2 in place of a STATUS of 0; otherwise returns STATUS.
int finish_standard_output(const char* program, int status);

}  // namespace plon

#endif

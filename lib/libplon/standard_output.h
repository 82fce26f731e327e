// The end of a program's standard output.
//
// Lines that standard output could not take (a full disk, a closed pipe)
// are a failed run, also when everything else went well: every program
// ends through this check.

#ifndef LIBPLON_STANDARD_OUTPUT_H
#define LIBPLON_STANDARD_OUTPUT_H

namespace plon {

// Flushes standard output.  When it could not be written, writes
// "<program>: error writing standard output" on standard error and returns
// 2 in place of a STATUS of 0; otherwise returns STATUS.
int finish_standard_output(const char* program, int status);

}  // namespace plon

#endif

// The pause prompt.
//
// Writes, as free-format lines on standard output,
//    PAUSE <message>
//    To resume execution, type go.  Other input will terminate the job.
// ("PAUSE" alone without a message) and reads one free-format item from
// standard input (channel 5): empty lines are passed over, the item ends at
// a blank, comma, slash or the line end and may stand between quotes or
// apostrophes; its first two characters count.  "go" (lower case) or two
// blanks (an empty item, such as a line that begins with a comma or a
// slash) return and the program goes on; any other answer ends the program
// at once with exit status 1 (Stop).  The end of standard input is an input
// failure: fortio::EndOfFile propagates, and main reports it on standard
// error with exit status 2.

#ifndef LIBPLON_PAUSE_H
#define LIBPLON_PAUSE_H

#include <string_view>

void PAUSE();
void PAUSE(std::string_view MESSAGE);

#endif

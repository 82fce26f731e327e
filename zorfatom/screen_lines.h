// Lines that carry text of the input files (file names, the title and job
// name of a case, fields of records) to the screen.  The screen shows that
// text with its control characters escaped, so that the bytes of a binary
// or hostile input never reach the terminal as they stand; the log and the
// results files keep it as read.

#ifndef ZORFATOM_SCREEN_LINES_H
#define ZORFATOM_SCREEN_LINES_H

#include <initializer_list>
#include <string>
#include <string_view>

#include "fortio/fortio.h"

namespace zorfatom {

// The records TEXT (each ended by '\n') as the screen shows them: the
// control characters of every record escaped (shownName), the record ends
// kept.  A record of an input file never holds a line end (the readers end
// it there), so the line ends of TEXT are those of its records.
std::string screenText(std::string_view text);

// One layout written to each of UNITS in turn, formatted once: the screen
// (kScreen) gets its screen text, every other unit the records as they are.
void writeShown(fortio::Units& u, std::initializer_list<int> units, std::string_view fmt,
                const fortio::List& list);
template <class... A>
void printShown(fortio::Units& u, std::initializer_list<int> units, std::string_view fmt, const A&... a) {
    writeShown(u, units, fmt, fortio::List(a...));
}

}  // namespace zorfatom

#endif

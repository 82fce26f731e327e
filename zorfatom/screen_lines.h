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

// One layout written to each of UNITS in turn, formatted once: the screen
// (kScreen) gets each record with its control characters escaped
// (shownLines; a record of an input file never holds a line end, as the
// readers end it there, so the line ends are those of the records), every
// other unit the records as they are.
void writeShown(fortio::Units& u, std::initializer_list<int> units, std::string_view fmt,
                const fortio::List& list);
template <class... A>
void printShown(fortio::Units& u, std::initializer_list<int> units, std::string_view fmt, const A&... a) {
    writeShown(u, units, fmt, fortio::List(a...));
}

}  // namespace zorfatom

#endif

// Names in message lines: a name is shown with its control characters
// escaped.  A library of its own, which programs that use no other part of
// the suite library link too.

#ifndef LIBTRESK_SHOWN_NAMES_H
#define LIBTRESK_SHOWN_NAMES_H

#include <string>
#include <string_view>

// NAME as a message line shows it: a tab, a line end and every other
// control character written as \t, \n, \r or \xNN, so that no message
// line is broken or carries raw control bytes.
std::string shownName(std::string_view name);

// TEXT of several lines (each ended by '\n') as message lines show it:
// each line escaped as shownName escapes it, the line ends kept.
std::string shownLines(std::string_view text);

// True when NAME holds a control character (what shownName escapes).
bool holdsControl(std::string_view name);

#endif

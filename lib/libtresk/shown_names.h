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

// True when NAME holds a control character (what shownName escapes).
bool holdsControl(std::string_view name);

#endif

// Names in message lines: a name is shown with its control characters and
// the bytes that are no UTF-8 escaped.  A library of its own, which
// programs that use no other part of the suite library link too.

#ifndef LIBTRESK_SHOWN_NAMES_H
#define LIBTRESK_SHOWN_NAMES_H

#include <string>
#include <string_view>

// NAME as a message line shows it: a tab and a line end written as \t,
// \n or \r, every other control character (below 0x20, DEL, and each
// byte of a C1 control U+0080 to U+009F) and every byte that is not part
// of a well-formed UTF-8 character written as \xNN, so that no message
// line is broken or carries bytes a terminal acts on.  Printable UTF-8
// characters are kept as they are.
std::string shownName(std::string_view name);

// TEXT of several lines (each ended by '\n') as message lines show it:
// each line escaped as shownName escapes it, the line ends kept.
std::string shownLines(std::string_view text);

// The longest beginning of SHOWN (a text holding names as shownName shows
// them) of at most LIMIT bytes that ends at the end of a whole character
// or escape (\t, \n, \r, \xNN): a message cut to its width shows no part
// of either.
std::string_view shownPrefix(std::string_view shown, std::size_t limit);

// True when NAME holds a byte below 0x20 or DEL (a tab, a line end or
// another C0 control): a name that cannot pass the joined command line.
// C1 controls and bytes that are no UTF-8 do not count: shownName escapes
// them, but such a name can still be taken.
bool holdsControl(std::string_view name);

#endif

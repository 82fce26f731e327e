// Whether a name holds a NUL character: such a name is refused by every
// file operation here, since the system would take only the part before it
// and so act on another file.

#ifndef LIBPLON_HOLDS_NUL_H
#define LIBPLON_HOLDS_NUL_H

#include <string_view>

namespace plon {

inline bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

}  // namespace plon

#endif

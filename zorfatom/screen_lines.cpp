// Lines with text of the input files, escaped on the screen.

#include "screen_lines.h"

#include "context.h"
#include "libtresk/shown_names.h"

namespace zorfatom {

void writeShown(fortio::Units& u, std::initializer_list<int> units, std::string_view fmt,
                const fortio::List& list) {
    const std::string text = fortio::Format::get(fmt).write(list);
    for (int unit : units) u.writeText(unit, unit == kScreen ? shownLines(text) : text);
}

}  // namespace zorfatom

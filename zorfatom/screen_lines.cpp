// Lines with text of the input files, escaped on the screen.

#include "screen_lines.h"

#include "context.h"
#include "libtresk/shown_names.h"

namespace zorfatom {

std::string screenText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            shown += shownName(text.substr(start));
            break;
        }
        shown += shownName(text.substr(start, end - start));
        shown += '\n';
        start = end + 1;
    }
    return shown;
}

void writeShown(fortio::Units& u, std::initializer_list<int> units, std::string_view fmt,
                const fortio::List& list) {
    const std::string text = fortio::Format::get(fmt).write(list);
    for (int unit : units) u.writeText(unit, unit == kScreen ? screenText(text) : text);
}

}  // namespace zorfatom

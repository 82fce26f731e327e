// Names in message lines.

#include "libtresk/shown_names.h"

namespace {
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }
}  // namespace

bool holdsControl(std::string_view name) {
    for (const char ch : name)
        if (isControl(static_cast<unsigned char>(ch))) return true;
    return false;
}

std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!isControl(c)) {
            shown += ch;
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        }
    }
    return shown;
}

std::string shownLines(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        shown += shownName(text.substr(start, end - start)) + '\n';
    return shown + shownName(text.substr(start));
}

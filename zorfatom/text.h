// Fixed-length, blank-padded texts: trailing blanks never count.

#ifndef ZORFATOM_TEXT_H
#define ZORFATOM_TEXT_H

#include <string>
#include <string_view>

namespace zorfatom {

// The text without its trailing blanks (blank, NUL, tab, line feed,
// vertical tab, form feed, carriage return).
inline std::string trimBlanks(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0) {
        const char c = s[n - 1];
        if (c == ' ' || c == '\0' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            --n;
        else
            break;
    }
    return std::string(s.substr(0, n));
}

// A CHARACTER*n value: the text cut or blank-padded to n characters.
inline std::string fixedText(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, n));
    out.resize(n, ' ');
    return out;
}

}  // namespace zorfatom

#endif

// Names of the rows of parameterised tests from what the rows hold, so that
// a name picks the same row in every build: rowName("type", 1, "a", 7.5f)
// is "type1_a7p5".  Numbers are written as a stream writes them, with "-"
// as "m", "." as "p" and "+" left out; any other character that a test
// name cannot hold becomes "_".

#ifndef ZORFATOM_ROW_NAMES_FOR_TESTS_H
#define ZORFATOM_ROW_NAMES_FOR_TESTS_H

#include <sstream>
#include <string>

namespace zorfatom {

template <class... A>
std::string rowName(const A&... parts) {
    std::ostringstream joined;
    ((joined << parts), ...);
    std::string name;
    for (const char c : joined.str()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
        else if (c == '-')
            name += 'm';
        else if (c == '.')
            name += 'p';
        else if (c != '+')
            name += '_';
    }
    return name;
}

}  // namespace zorfatom

#endif

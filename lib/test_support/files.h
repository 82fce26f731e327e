// Tests that look at whole files: the bytes of a file, and a file written
// from a string.

#ifndef TEST_SUPPORT_FILES_H
#define TEST_SUPPORT_FILES_H

#include <fstream>
#include <sstream>
#include <string>

// The contents of NAME ("" when it cannot be read).
inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes TEXT as the whole of NAME.
inline void writeFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

#endif

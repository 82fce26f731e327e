// Tests that look at whole files: the bytes of a file, and a file written
// from a string.

#ifndef TEST_SUPPORT_FILES_H
#define TEST_SUPPORT_FILES_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The lines of TEXT, without their line ends.
inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

#endif

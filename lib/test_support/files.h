// Tests that look at whole files: the bytes of a file, a file written from a
// string, whether a name exists, and fresh names for scratch files.

#ifndef TEST_SUPPORT_FILES_H
#define TEST_SUPPORT_FILES_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

// Whether NAME exists (a file, a directory, a device...).
inline bool pathExists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

// The name of a new empty file in the temporary directory, its name begun by
// STEM and the process id; the caller removes it.
inline std::string tempFileName(const std::string& stem) {
    std::string tmpl = (std::filesystem::temp_directory_path() /
                        (stem + "_" + std::to_string(::getpid()) + "_XXXXXX"))
                           .string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return tmpl;
}

#endif

// Whether two file names lead to one file.
//
// A program that writes an output must not write it over one of its own
// inputs: an output name may be a symbolic or hard link to an input, and
// opening it for writing would empty the input before it is read.  Two
// names lead to one file when, after every symbolic link is followed, they
// name the same file system object (the same device and inode number).
// Every program checks its output names with these functions before it
// opens them for writing.

#ifndef LIBPLON_SAME_FILE_H
#define LIBPLON_SAME_FILE_H

#include <string>
#include <vector>

namespace plon {

// True when both names exist and lead to the same file.  A name that does
// not exist (or cannot be examined) is the same file as nothing.
bool same_file(const std::string& a, const std::string& b);

// The first of INPUTS that leads to the same file as OUTPUT, or nullptr
// when there is none (empty input names are passed over).
const std::string* input_behind(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace plon

#endif

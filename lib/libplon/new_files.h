// New output files that never take the place of another file.
//
// An output is created as a new directory entry (O_CREAT | O_EXCL): an
// entry already at its name, whether a file, a folder or a symbolic link
// (dangling or not), makes the creation fail with EEXIST, so nothing is
// ever written through a link or over a file of someone else.  A file
// written in one go is written under a temporary name beside its final
// name and gets the final name only when complete, so that a run ended
// while writing (a kill, a full disk) never leaves a partial file under
// the final name; the final name is taken only when no entry holds it.

#ifndef LIBPLON_NEW_FILES_H
#define LIBPLON_NEW_FILES_H

#include <string>

namespace plon {

// Creates NAME as a new file for writing (mode 0666 less the umask) and
// returns its descriptor, or -1 with errno set (EEXIST when any entry is
// at NAME).
int create_new_file(const std::string& name);

// Creates a new file beside FINAL (in its folder) under a temporary name:
// FINAL followed by ".part", then ".part1", ".part2" ... while those names
// are taken; a final name too long for a suffix has its last element cut
// for the temporary one.  Returns the descriptor and sets TEMPORARY, or
// -1 with errno set.
int create_beside(const std::string& final_name, std::string& temporary);

// Gives the file TEMPORARY the name FINAL when no entry holds FINAL.
// Returns 0, or the system error number (EEXIST when FINAL is taken; the
// temporary file then keeps its name).
int rename_no_replace(const std::string& temporary, const std::string& final_name);

}  // namespace plon

#endif

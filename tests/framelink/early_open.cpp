// A library whose initialiser opens a file and keeps it open, as the static
// code of a library that a program loads may do before the program's own
// initialisers run.  The framelink tests preload it into a run; the file is
// the one that EARLY_OPENED_FILE names (none when it is not set).

#include <fcntl.h>

#include <cstdlib>

__attribute__((constructor)) static void open_early()
{
    const char *name = std::getenv("EARLY_OPENED_FILE");
    if (name != nullptr) static_cast<void>(open(name, O_WRONLY | O_CREAT | O_APPEND, 0644));
}

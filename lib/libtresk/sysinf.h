// The system-information record of the suite library.
//
// vortan fills it at start-up (the help-file path from the MELBO directory,
// the other fields with the values of this system); the file-name prompt and
// the plot driver store the same values again in every field but the
// help-file path.  Of its fields, the output channel is read by the line and
// report writers (a channel of 0 or less, 5 or 6 given to them means this
// one), the operating-system name by the listing, deletion and plotting
// commands, and the file-system kind by the file-name parser; the others are
// written and not read.
//
// The record starts out holding the values of this system and a blank
// help-file path, so that the library works before start-up has run.

#ifndef LIBTRESK_SYSINF_H
#define LIBTRESK_SYSINF_H

#include <string>

struct SysInfRecord {
    int inputChannel = 5;   // standard input
    int outputChannel = 6;  // standard output
    int ints1[3] = {80, 25, 60};
    int unset[2] = {0, 0};  // left unset by start-up
    int ints2[2] = {250, 250};
    std::string helpFile = std::string(256, ' ');  // 256 characters
    std::string title = padded(". MELBO TOOLS", 256);
    std::string osName = padded("UNIX", 16);
    std::string fileSystem = padded("UNIX", 16);
    std::string machine = padded("x86_64", 16);

    // TEXT cut or blank-padded to N characters.
    static std::string padded(const std::string& text, std::size_t n) {
        std::string s = text.substr(0, n);
        s.resize(n, ' ');
        return s;
    }
};

// The record of the process.
SysInfRecord& SYSINF();

// Stores the values of this system in every field of R but the help-file
// path (the unset integers are left as they are).
void storeSystemValues(SysInfRecord& R);

#endif

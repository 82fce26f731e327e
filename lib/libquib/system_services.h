// System services: the local date and time as fixed-layout texts, the
// command line as one joined text and its word count, the program's start
// and end hooks and the entry of the file-selection dialog.
//
// Layouts:
//   date   11 characters  DD-Mon-YYYY   ("05-Mar-2009")
//   time    8 characters  HH:MM:SS      ("14:07:09", 24-hour clock)
//   stamp  24 characters  two blanks, the date, three blanks, the time
// A text that a routine fills is a std::string& whose size() is its declared
// length: the routines never change that size, cut what does not fit and
// blank-pad the rest.
//
// The command line is the process's arguments 1..n joined by single blanks;
// an argument holding a blank or a comma is enclosed in double quotes, every
// other argument is taken as it is (trailing blanks removed).  NCMDARG and
// CMDLINE each build it once, on their first call, and keep it for the life
// of the process.  The joined line holds at most 1024 characters.  A longer
// line, or one that the word grammar cannot split (an unmatched apostrophe
// or double quote in a file name, a leading "="), is refused: a message on
// standard output and a stop with exit status 1, so that the program never
// goes on with a line cut inside a word nor mistakes the line for an empty
// one.
//
// The clock and the argument vector come from systemHooks(), so that tests
// can set them; main records the real argument vector with
// setProcessArguments() before anything else runs.

#ifndef LIBQUIB_SYSTEM_SERVICES_H
#define LIBQUIB_SYSTEM_SERVICES_H

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the routines read the clock and the process's arguments.
struct SystemHooks {
    // One reading of the local clock as broken-down local time.  Empty: the
    // system clock (time(2) and localtime_r(3)).
    std::function<std::tm()> localTime;
    // The argument vector of the process, element 0 the program itself.
    // Not set: the vector the kernel holds for the process
    // (/proc/self/cmdline).
    std::optional<std::vector<std::string>> arguments;
};

// The hooks of the process.
SystemHooks& systemHooks();

// Records ARGV[0..ARGC-1] as the process's argument vector and forgets the
// command lines built so far.  main calls it first.
void setProcessArguments(int argc, const char* const* argv);

// Forgets the command lines built by NCMDARG and CMDLINE, so that their next
// calls read the argument vector again (for tests).
void resetCommandLineStores();

// The local date, DD-Mon-YYYY, into DATE.  A DATE shorter than 11
// characters prints "S_DATECH -E- Unsufficient length of S_DATECH, must be
// at least 11." and receives the first characters that fit.
void S_DATECH(std::string& DATE);

// The local time, HH:MM:SS, into TIME.  A TIME shorter than 8 characters
// prints "S_TIMECH -E- Unsufficient length of S_TIMECH, must be at least 8."
// and receives the first characters that fit.
void S_TIMECH(std::string& TIME);

// The 24-character stamp into STAMP (cut or blank-padded, no message).
// Date and time come from one reading of the clock, so a stamp taken at
// midnight is never a day off.
void DATETIME(std::string& STAMP);

// The number of words of the joined command line (delimiters blank and
// comma, apostrophes and double quotes as boundaries, "=" as linker); 0
// without arguments.  The count is taken on the first call and returned
// again on every later one.
int NCMDARG();

// One argument as the joined command line holds it: between double quotes
// when it holds a blank or a comma, else as it is (trailing blanks
// dropped).
std::string joinedArgument(std::string_view arg);

// Blanks LINE, copies the joined command line into it and returns its
// length (0 without arguments).  A line longer than LINE (or than 1024
// characters) prints "CMDLINE -E- Command line is longer than <n>
// characters!" and stops (status 1).
int CMDLINE(std::string& LINE);

// Argument K of the process (0 the program) into ARG, cut or blank-padded;
// all blank when there is no such argument.
void GETARG(int K, std::string& ARG);

// The number of process arguments after the program itself (GETARG's K
// runs from 1 to it).
int IARGC();

// Start and end hooks of the main program: they do nothing.
void PRGBEG();
void PRGEND();

// Entry of a graphical file chooser, which this system does not have: PATH
// and NAME are filled with blanks whatever the other arguments, so that the
// caller asks for the file name at the console.
//   CHANNEL  the channel the caller will open the file on
//   PROGRAM  the program name          TITLE   the chooser's title line
//   FILTER   "label(pattern),pattern;" repeated
//   STATUS   the open status ("OLD")
void FILEDLG(int CHANNEL, std::string_view PROGRAM, std::string_view TITLE,
             std::string_view FILTER, std::string_view STATUS, std::string& PATH,
             std::string& NAME);

#endif

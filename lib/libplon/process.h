// Safe process layer: listing, deleting and changing the mode of files, and
// starting programs, on the user's behalf without a shell.
//
// The programs list input files, delete their own work and output files and
// start gnuplot and themselves.  The words involved (file names, wildcards,
// keyword values) come from the user, so nothing here passes through a
// shell: file patterns go to glob(3), files are removed with unlink(2) and
// changed with chmod(2), and programs are started with an argument vector
// (posix_spawnp).  No file name, keyword value or pattern can change what
// an operation does.
//
// Patterns ("words").  Only "*" (any run of characters) and "?" (any one
// character) are wildcards, as in the shell; every other character, "[",
// "]" and "\" included, stands for itself.  As in the shell, a wildcard does
// not match a leading "." of a name nor a "/".  Matches come back as the
// paths were matched (with the word's directory part, as `ls` prints them),
// sorted in the C library's collation order (byte order when no locale is
// set), which is the order in which `ls` prints them.  A match that is a
// directory is listed by its name, not by its contents.
//
// Words and names are taken exactly as given: the caller removes the
// trailing blanks of fixed-length texts.  A word or name holding a NUL
// character is refused (EINVAL), since it could only name another file.
//
// Failures are reported, not printed: the Status carries the system error
// number, the system's text for it (strerror) and the name concerned, so
// that the caller can print the text in its own message form.  Where a
// pattern matches several files, every match is still handled and the
// first failure is reported, as `rm` and `chmod` do.

#ifndef LIBPLON_PROCESS_H
#define LIBPLON_PROCESS_H

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace plon {

struct Status {
    // 0 on success.  For the file operations: the system error number of
    // the (first) failure.  For run_program: the exit status of the
    // program, 127 when it could not be started, 128 + the signal number
    // when a signal ended it, -1 when waiting for it failed.
    int status = 0;
    int error = 0;      // system error number of the failure, 0 when none
    std::string text;   // the system's text for the failure, empty when none
    std::string name;   // file, pattern or program the failure concerns
    // run_program with Signals::EndWithCaller: the signal that reached the
    // caller while the program ran and was passed on to it; 0 when none.
    int signal = 0;

    bool ok() const { return status == 0; }
};

// The glob(3) pattern for a user word: "*" and "?" stay wildcards, "[",
// "]" and "\" are escaped so that they match themselves.
std::string glob_pattern(std::string_view word);

// The files matching WORD, in `ls` order, in NAMES (cleared first).  No
// match: ENOENT ("No such file or directory"), as `ls` and `rm` report it.
Status match_files(std::string_view word, std::vector<std::string>& names);

// "ls WORD" kept in memory: appends the files matching WORD to NAMES, in
// `ls` order, every name as it is (the caller judges whether it can take
// a name holding a line end).
Status list_names(std::string_view word, std::vector<std::string>& names);

// "rm NAME": deletes the one file NAME; no wildcards.  A directory is not
// deleted (EISDIR).
Status remove_file(std::string_view name);

// "rm WORD": deletes every file matching WORD.
Status remove_matching(std::string_view word);

// "chmod MODE WORD": sets the permission bits MODE on every file matching
// WORD.
Status chmod_matching(std::string_view word, mode_t mode);

// Flushes every open C stdio output stream (all program output goes
// through C stdio) and the C++ standard streams.
void flush_all_output();

// How a program that run_program starts meets the signals sent to the
// caller while it runs.
enum class Signals {
    // As with the C library's system(): the terminal's interrupt and quit
    // signals go to the program only (the caller ignores them meanwhile);
    // any other signal acts on the caller alone.
    LikeSystem,
    // The program ends with the caller.  SIGTERM, SIGINT and SIGHUP (each
    // unless the caller ignores it) are passed on to the program; the caller
    // waits for the program to end and reports the first such signal in
    // Status::signal, after which it should end itself by that signal
    // (end_by_signal).  Should the caller die without passing a signal on
    // (SIGKILL), the program receives SIGTERM; SIGKILL when it started with
    // SIGTERM ignored or blocked (as the caller had it), which SIGTERM
    // would not end.
    EndWithCaller,
};

// Starts the program ARGS[0] with the arguments ARGS (ARGS[0] becomes the
// program's argument 0) and waits for it to end.  A name without "/" is
// searched along PATH, as the shell does.  All output is flushed first so
// that it comes before the program's own.  Standard input, output and error
// are shared with the program.  SIGNALS says how the caller's signals reach
// the program.  The Status holds the program's exit status (see Status).
// While the program runs, the action of SIGCHLD is the default one for the
// whole process (a caller's own handler does not run meanwhile, and one
// that the caller ignored does not reap the program); the caller's action,
// with its flags, is given back when the program has ended.  The signal
// actions and mask are the process's: the call is not for a program with
// threads of its own.
Status run_program(const std::vector<std::string>& args,
                   Signals signals = Signals::LikeSystem);

// Ends the process by the signal SIG with its default action, so that the
// shell sees the conventional status (128 + SIG).  Returns only when the
// signal does not end the process.
void end_by_signal(int sig);

}  // namespace plon

#endif

// Running a command text through the POSIX shell.
//
// S_SYSTEM is for a command text that is itself the job (a command line
// the program composes from fixed words); commands that carry file names,
// patterns or keyword values from the user go through the safe process
// layer (libplon/process.h) instead, so that no user word is read by a
// shell.  S_RUNQQ starts a program with arguments without any shell.
//
// Before a command starts, every open output file and standard output are
// flushed, so that the program's own output comes first; the call waits
// for the command to end.
//
// Statuses:
//    0   the command ran and ended with exit status 0
//   -1   the command was refused (too long) and not run
//   >0   it failed: the system error number when the system gave one (the
//        shell or program could not be started; its text is printed as a
//        message line), else the command's exit status (128 + the signal
//        number when a signal ended it; 127 when the shell found no such
//        command), so that a failed command is never reported as success.

#ifndef LIBPLON_SHELL_RUNNER_H
#define LIBPLON_SHELL_RUNNER_H

#include <string_view>

// Runs COMMAND (without its trailing blanks) with "/bin/sh -c".  A command
// longer than 1024 characters prints "S_SYSTEM -E- Command line is longer
// than 1024 characters!" and returns -1.
int S_SYSTEM(std::string_view COMMAND);

// Starts the program PROGRAM (searched along PATH when it holds no "/")
// with the blank-separated words of ARGS as its arguments, each word taken
// literally.  When the trimmed lengths of PROGRAM and ARGS add up to more
// than 1023 (the command, with the blank between them, would exceed 1024
// characters) it prints "S_RUNQQ --E- Command line is longer than 1024
// characters!" and returns -1.  A failure's text is cut to 80 characters.
int S_RUNQQ(std::string_view PROGRAM, std::string_view ARGS);

#endif
